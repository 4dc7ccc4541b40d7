#pragma once
// A real nginx for HTTP tests: started by the test on 127.0.0.1 and a free port, in a prefix folder
// of its own (configuration, logs, temporary files, and the served root "html"), as one process
// (no master, no user switch), and stopped with the fixture. The access log records each request's
// line, status and the request headers exactly as received.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kxtest {

class NginxServer {
 public:
  struct Options {
    std::string http;    // extra directives in the http block
    std::string server;  // extra directives in the server block (locations...)
  };

  NginxServer();  // throws std::runtime_error when nginx cannot start
  explicit NginxServer(const Options& options);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  int Port() const { return m_port; }
  // "http://127.0.0.1:PORT" + path (which starts with "/").
  std::string Url(std::string_view path) const;
  const std::filesystem::path& Prefix() const { return m_prefix; }
  std::filesystem::path Root() const { return m_prefix / "html"; }
  // Writes a file under the served root (folders made as needed).
  void WriteFile(const std::string& relative, const std::vector<std::uint8_t>& bytes) const;
  void WriteFile(const std::string& relative, std::string_view text) const;
  // The access log's lines so far: "METHOD URI STATUS|HEADERS", the headers as nginx received them
  // with line breaks written as \x0D\x0A.
  std::vector<std::string> AccessLog() const;

 private:
  void Start(const Options& options);
  void Stop();

  std::filesystem::path m_prefix;
  int m_port = 0;
  int m_pid = 0;
};

}  // namespace kxtest
