// kxclient with the demo content broken in one place, against kxserver on 127.0.0.1: a script error
// that ends the road, and a level whose scene cannot be read, end the run at once with exit code 1
// and the error (never by waiting for the stall guard); a stop signal interrupts a script that never
// returns and ends the program with exit code 4.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "E2eFixture.h"
#include "kxpack/ContentPacker.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Replaces the one occurrence of `from` in the file.
void Patch(const fs::path& path, const std::string& from, const std::string& to) {
  std::string text = ReadText(path);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " in " << path;
  text.replace(at, from.size(), to);
  WriteText(path, text);
}

class BrokenContentTest : public kxtest::E2eTest {
 protected:
  // The demo content with the edit made to a copy of its folder, packed as the build packs it.
  fs::path Pack(const std::function<void(const fs::path&)>& edit) {
    const fs::path dir = work / "content";
    const fs::path out = work / "packed";
    fs::remove_all(dir);
    fs::remove_all(out);
    fs::copy(KX_DEMO_CONTENT_DIR, dir, fs::copy_options::recursive);
    edit(dir);
    return kxpack::ContentPacker::Build(dir, out).package;
  }

  kxapp::ClientOptions Options(const fs::path& package, std::uint16_t port) const {
    kxapp::ClientOptions options = E2eTest::Options(port);
    options.content = package.string();
    // Far beyond the test's own time limit: a run that waits for the guard fails the test.
    options.stallSeconds = 3600;
    return options;
  }
};

TEST_F(BrokenContentTest, AScriptErrorOrAnUnreadableLevelEndsTheRoadAtOnceWithExitOne) {
  const std::string scene = "assets/arts/scenes/levels/training.scene.json";
  const struct {
    const char* name;
    std::function<void(const fs::path&)> edit;
    bool damageScene;  // the packed scene's text cut short (the packer takes only valid scenes)
    const char* reason;
  } cases[] = {
      {"a syntax error in the launcher script",
       [](const fs::path& dir) { WriteText(dir / "lua/launcher.lua", "function GameReady(\n"); }, false,
       "a script error ended the road: lua/launcher.lua:2:"},
      {"an error while the game module loads",
       [](const fs::path& dir) { Patch(dir / "lua/game/main.lua", "local main = {}", "error('the game module is broken')"); },
       false, "the game module is broken"},
      {"an error in a message handler the road needs",
       [](const fs::path& dir) {
         Patch(dir / "lua/game/main.lua", "kx.net.on(CMD_GREETING, function(args)",
               "kx.net.on(CMD_GREETING, function(args) error('the greeting handler fails')");
       },
       false, "the greeting handler fails"},
      {"a level whose scene cannot be read", [](const fs::path&) {}, true, "the level training could not be loaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path package = Pack(c.edit);
    if (c.damageScene) {
      const std::string text = ReadText(fs::path(KX_DEMO_CONTENT_DIR) / scene);
      std::string zip = ReadText(package);
      const std::size_t at = zip.find(text);
      ASSERT_NE(at, std::string::npos);
      zip[at + text.rfind('}')] = ' ';
      WriteText(package, zip);
    }
    kxserver::KxServer server(kxserver::Scenario::Load(KX_DEMO_SCENARIO));
    kxapp::ClientApp app(Options(package, server.Port()));
    EXPECT_EQ(app.Run(), kxapp::kExitScriptsFailed);
    ASSERT_TRUE(app.Outcome().has_value());
    EXPECT_NE(app.Outcome()->reason.find(c.reason), std::string::npos) << app.Outcome()->reason;
    EXPECT_TRUE(log.Contains("kxclient: road failed (exit code 1): "));
    if (c.damageScene) {
      EXPECT_FALSE(log.Contains("level training loaded"));
    }
    server.Stop();
    Restart();
  }
}

// The program itself: its output up to a line, then a signal, then its exit status.
class ClientProcess {
 public:
  explicit ClientProcess(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(pipeFds[1], STDOUT_FILENO);
      ::dup2(pipeFds[1], STDERR_FILENO);
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(KX_CLIENT_PROGRAM));
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(KX_CLIENT_PROGRAM, argv.data());
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    m_output = pipeFds[0];
  }
  ~ClientProcess() {
    if (m_pid > 0 && !m_reaped) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_output >= 0) ::close(m_output);
  }
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  bool Started() const { return m_pid > 0 && m_output >= 0; }
  // Reads until the output holds the text; false when the program ends or the limit passes first.
  bool ReadUntil(const std::string& text) {
    const auto limit = std::chrono::steady_clock::now() + kxtest::kWaitLimit;
    while (m_text.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > limit || !ReadSome(100)) return false;
    }
    return true;
  }
  // The exit status once the program has ended; -1 when it did not end within the limit.
  int Wait() {
    const auto limit = std::chrono::steady_clock::now() + kxtest::kWaitLimit;
    while (std::chrono::steady_clock::now() < limit) {
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_reaped = true;
        while (ReadSome(0)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      ReadSome(20);
    }
    return -1;
  }
  void Signal(int signal) const { ::kill(m_pid, signal); }
  const std::string& Output() const { return m_text; }

 private:
  // False at the end of the output.
  bool ReadSome(int waitMs) {
    pollfd fd{m_output, POLLIN, 0};
    if (::poll(&fd, 1, waitMs) <= 0) return waitMs > 0;
    char buffer[4096];
    const ssize_t got = ::read(m_output, buffer, sizeof buffer);
    if (got <= 0) return false;
    m_text.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  pid_t m_pid = -1;
  int m_output = -1;
  bool m_reaped = false;
  std::string m_text;
};

TEST_F(BrokenContentTest, AStopSignalInterruptsAScriptThatNeverReturnsAndEndsWithExitFour) {
  // The inner loop's interruption is caught, and the outer one starts it again: the interruption
  // must hold until the script has let go.
  const fs::path package = Pack([](const fs::path& dir) {
    WriteText(dir / "lua/launcher.lua",
              "function GameReady()\n"
              "  kx.log.info('loop', 'looping')\n"
              "  while true do pcall(function() while true do end end) end\n"
              "end\n");
  });
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    kxserver::KxServer server(std::string_view("hold\n"));
    ClientProcess client({"--fast", "--quiet", "--stall-seconds", "3600", "--root", DataRoot().string(),
                          "--content", package.string(), "--server", "127.0.0.1:" + std::to_string(server.Port()),
                          "--delivery", delivery.Address().ToString()});
    ASSERT_TRUE(client.Started());
    ASSERT_TRUE(client.ReadUntil("LUA: [loop] looping")) << client.Output();
    client.Signal(signal);
    EXPECT_EQ(client.Wait(), kxapp::kExitUnfinished) << client.Output();
    EXPECT_NE(client.Output().find("kxclient: road failed (exit code 4): stopped before the scripts finished"),
              std::string::npos)
        << client.Output();
    EXPECT_NE(client.Output().find("interrupted: kxclient was asked to stop"), std::string::npos) << client.Output();
    server.Stop();
  }
}

}  // namespace
