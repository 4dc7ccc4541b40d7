#pragma once
// A scripted HTTP server for tests: cpp-httplib on 127.0.0.1 at a free port, listening on a thread
// of its own. The suite that includes this links cpp-httplib itself.

#include <httplib.h>

#include <string>
#include <thread>

#include "support/TestSupport.h"

namespace kxtest {

class HttpTestServer {
 public:
  HttpTestServer() = default;
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;
  ~HttpTestServer() { Stop(); }

  // Where the handlers are registered, before Start.
  httplib::Server& Server() { return m_server; }

  // Binds a free port and listens; false when no port could be bound or the server was not up
  // within the tests' wait limit (a stop before the accept loop runs would be lost, and the join
  // would wait for ever). Idle connections are closed after a second, else Stop would wait for them.
  bool Start() {
    m_server.set_keep_alive_timeout(1);
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) return false;
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    return WaitUntil([this] { return m_server.is_running(); });
  }
  // Stops listening and waits for the thread; again, nothing more happens.
  void Stop() {
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
  }

  int Port() const { return m_port; }
  std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }
  std::string Url(const std::string& path) const { return "http://" + Host() + path; }

 private:
  httplib::Server m_server;
  std::thread m_thread;
  int m_port = 0;
};

}  // namespace kxtest
