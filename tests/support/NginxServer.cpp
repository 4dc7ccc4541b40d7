/*
 * Runs a real nginx as a child process out of a temporary prefix folder. The constructor makes the
 * folder and calls Start, which writes a config, forks nginx and polls the port until it connects;
 * the destructor stops the child and deletes the folder. m_pid is above zero only while there is a
 * child still to be reaped, and Start and Stop both rely on that. Tests put files under the root
 * with WriteFile and read the requests back through AccessLog.
 */
#include "support/NginxServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kxtest {

namespace fs = std::filesystem;

namespace {

const char* const kEchoModule = "/usr/lib/nginx/modules/ngx_http_echo_module.so";

std::string NginxBinary() {
  for (const char* candidate : {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx"}) {
    if (::access(candidate, X_OK) == 0) return candidate;
  }
  throw std::runtime_error("nginx is not installed (scripts/setup installs nginx-light)");
}

// A port that was free a moment ago; nginx may still lose it to someone else, so Start retries.
int FreePort() {
  // Binding to port 0 lets the kernel choose; getsockname then reads the choice back. The socket
  // is closed before returning so that nginx can bind the same port.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

// True when something accepts a TCP connection on the port; it can't tell who is listening.
bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// A file that can't be opened reads as an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

NginxServer::NginxServer() : NginxServer(Options{}) {}

NginxServer::NginxServer(const Options& options) {
  std::string pattern = (fs::temp_directory_path() / "kxrt-nginx-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make the nginx prefix folder");
  m_prefix = pattern;
  // The config's relative paths resolve against this prefix, and nginx expects the parent folders
  // of its logs and temp paths to exist.
  for (const char* sub : {"conf", "logs", "html", "tmp"}) fs::create_directories(m_prefix / sub);
  try {
    Start(options);
  } catch (...) {
    // A constructor that throws gets no destructor call, so the folder is removed here.
    std::error_code ec;
    fs::remove_all(m_prefix, ec);
    throw;
  }
}

NginxServer::~NginxServer() {
  Stop();
  std::error_code ec;
  fs::remove_all(m_prefix, ec);
}

void NginxServer::Start(const Options& options) {
  const std::string binary = NginxBinary();
  if (::access(kEchoModule, R_OK) != 0) {
    throw std::runtime_error("nginx's echo module is missing (nginx-light brings libnginx-mod-http-echo)");
  }
  for (int attempt = 0; attempt < 5; ++attempt) {
    m_port = FreePort();
    {
      // The inner scope closes the stream, so the whole config is on disk before nginx starts to
      // read it.
      std::ofstream conf(m_prefix / "conf" / "nginx.conf", std::ios::trunc);
      // With no master process and no daemon, the forked pid is the server itself, which is what
      // waitpid and SIGTERM in this class act on. The log format's $echo_client_request_headers
      // comes from the echo module, hence the load_module line and the check above. The caller's
      // options.http lands inside the http block, options.server inside the server block after
      // listen and root.
      conf << "load_module " << kEchoModule << ";\n"
           << "master_process off;\ndaemon off;\nworker_processes 1;\n"
           << "pid logs/nginx.pid;\nerror_log logs/error.log warn;\n"
           << "events { worker_connections 256; }\n"
           << "http {\n"
           << "  default_type application/octet-stream;\n"
           << "  log_format kx '$request_method $uri $status|$echo_client_request_headers';\n"
           << "  access_log logs/access.log kx;\n"
           << "  client_body_temp_path tmp/body; proxy_temp_path tmp/proxy; fastcgi_temp_path tmp/fastcgi;\n"
           << "  uwsgi_temp_path tmp/uwsgi; scgi_temp_path tmp/scgi;\n"
           << "  sendfile on;\n"
           << options.http << "\n"
           << "  server {\n"
           << "    listen 127.0.0.1:" << m_port << ";\n"
           << "    root html;\n"
           << options.server << "\n"
           << "  }\n"
           << "}\n";
    }
    const std::string prefix = m_prefix.string() + "/";
    const std::string errorLog = (m_prefix / "logs" / "error.log").string();
    std::vector<std::string> args = {binary, "-p", prefix, "-c", "conf/nginx.conf", "-e", errorLog};
    // Built before the fork, so the child needs no allocation before execv. The pointers refer
    // into args, which must stay unchanged until then; execv needs the closing null.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot start nginx");
    if (pid == 0) {
      // nginx goes with the process that started it, even one that crashed or never ran the
      // destructor; it holds none of the parent's output streams.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      // A parent that died before prctl took effect would send no signal; a changed parent pid
      // reveals that case.
      if (::getppid() != parent) ::_exit(127);
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
      }
      ::execv(binary.c_str(), argv.data());
      ::_exit(127);
    }
    m_pid = pid;
    // Each attempt has its own 20 seconds, so five that all time out take about 100 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // Checked before the connection, since another process that took the port would accept too.
      // This waitpid has already reaped the child, so m_pid is cleared to keep Stop from
      // signalling a pid that may be reused.
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        m_pid = 0;
        break;  // it exited: most likely the port was taken meanwhile
      }
      if (Accepts(m_port)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Ends a child that ran out of time; after an early exit m_pid is 0 and this does nothing.
    Stop();
  }
  throw std::runtime_error("nginx did not start: " + ReadAll(m_prefix / "logs" / "error.log"));
}

void NginxServer::Stop() {
  // Makes a second call harmless, and keeps kill from getting 0, which would signal the caller's
  // whole process group.
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  // Waits until nginx is gone, so no zombie stays and the folder can then be deleted.
  int status = 0;
  ::waitpid(m_pid, &status, 0);
  m_pid = 0;
}

std::string NginxServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void NginxServer::WriteFile(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
  const fs::path path = Root() / relative;
  // Lets relative name subfolders that don't exist yet.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void NginxServer::WriteFile(const std::string& relative, std::string_view text) const {
  WriteFile(relative, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::string> NginxServer::AccessLog() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadAll(m_prefix / "logs" / "access.log"));
  // One entry per request, such as "GET /a.bin 200|" followed by the request headers, whose line
  // breaks nginx escapes. nginx logs a request when it finishes it, so an entry may appear
  // slightly after the client has its response.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace kxtest
