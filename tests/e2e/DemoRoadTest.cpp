// The demo end to end: kxclient's app with the demo content against kxserver on 127.0.0.1. The
// demo scenario's road must complete with exit code 0 and exactly the client frames the road
// needs; a road that breaks (refused login, the server gone or silent, a scene without a level, no
// server at all, too few frames) must end non-zero with its reason.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>


#include "E2eFixture.h"

namespace {

namespace pb = KXEngineProtocol;
namespace fs = std::filesystem;

using kxtest::Custom;
using kxtest::IsClockQuery;

class DemoRoadTest : public kxtest::E2eTest {};

TEST_F(DemoRoadTest, TheDemoRoadCompletesWithExactlyTheFramesItNeeds) {
  kxserver::KxServer server(kxserver::Scenario::Load(KX_DEMO_SCENARIO));
  const fs::path passwordFile = work / "password";
  std::ofstream(passwordFile) << "e2e-secret\n";
  kxapp::ClientOptions options = Options(server.Port());
  options.passwordFile = passwordFile.string();
  kxapp::ClientApp app(options);

  const auto unixMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const std::int64_t runStart = unixMs();
  EXPECT_EQ(app.Run(), kxapp::kExitCompleted) << (app.Outcome() ? app.Outcome()->reason : "no outcome");
  const std::int64_t runEnd = unixMs();
  const auto result = server.WaitForSessionEnd(kxtest::kWaitLimit);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->completed) << result->message;

  // The road's frames in order, the clock's periodic queries aside (they run on a timer of their own).
  std::vector<kxserver::ReceivedFrame> road;
  std::vector<kxserver::ReceivedFrame> clock;
  for (const auto& frame : server.ReceivedFrames()) {
    EXPECT_EQ(frame.connection, 1);
    (IsClockQuery(frame) ? clock : road).push_back(frame);
  }
  std::vector<int> opcodes;
  for (const auto& frame : road) opcodes.push_back(frame.opcode);
  // Login, role choice, ready after the level, the hello, the time-check acknowledgement.
  ASSERT_EQ(opcodes, (std::vector<int>{1, 4, 5, 6, 8}));

  auto login = std::dynamic_pointer_cast<const pb::LoginRequestMsg>(road[0].message);
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->account(), "demo");
  EXPECT_EQ(login->accounttoken(), "e2e-secret");
  auto choose = std::dynamic_pointer_cast<const pb::ChooseRoleRequestMsg>(road[1].message);
  ASSERT_NE(choose, nullptr);
  EXPECT_EQ(choose->rguid(), 10001);
  ASSERT_NE(std::dynamic_pointer_cast<const pb::ClientReadyMsg>(road[2].message), nullptr);
  auto hello = Custom(road[3]);
  ASSERT_NE(hello, nullptr);
  const auto& items = hello->customargs().args();
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items[0].type(), pb::DWORD);
  EXPECT_EQ(items[0].intval(), 1001);
  EXPECT_EQ(items[1].type(), pb::STRING);
  EXPECT_EQ(items[1].stringval(), "hello");
  EXPECT_EQ(items[2].type(), pb::QWORD);
  EXPECT_EQ(items[2].int64val(), 10001);  // the main player
  EXPECT_EQ(items[3].type(), pb::DWORD);
  EXPECT_EQ(items[3].intval(), 8);  // the greeting's item count, as the script received it
  ASSERT_NE(std::dynamic_pointer_cast<const pb::AckSrvTimeChkMsg>(road[4].message), nullptr);

  // The clock asked at least once (the scenario answers one query), each time with the client's
  // Unix time in milliseconds.
  ASSERT_FALSE(clock.empty());
  for (const auto& frame : clock) {
    const auto& args = Custom(frame)->customargs().args();
    ASSERT_EQ(args.size(), 2);
    EXPECT_EQ(args[1].type(), pb::QWORD);
    EXPECT_GE(args[1].int64val(), runStart - 1000);
    EXPECT_LE(args[1].int64val(), runEnd + 1000);
  }

  // What the scripts saw, in their own words.
  for (const char* line : {
           "LUA: [login] connected; logging in as demo",
           "LUA: [scene] the server enters us into scene 1: loading level training",
           "LUA: [scene] level training ready",
           "LUA: [world] Watch Tower is here (object 20001, config 2001)",
           "LUA: [world] main player Astra (object 10001, config 1001): Name Astra, Level 3, HP 120, Speed 4.5, "
           "Gold 1500, Online 1, Luck 0.25",
           "LUA: [world] record Bag: 3 columns, 0 rows",
           "LUA: [records] Bag row 0 added: 1, Potion, 5",
           "LUA: [records] Bag row 1 added: 2, Elixir, 1",
           "LUA: [records] Quests row 0 added: 100, 1",
           "LUA: [player] HP: 120 -> 100",
           "LUA: [player] Gold: 1500 -> 1600",
           "LUA: [records] Bag row 1, column 2: 1 -> 3",
           "LUA: [records] Bag row 0 removed: 1, Potion, 5",
           "LUA: [view] view 7 opened: 4 slots, 0 in use",
           "LUA: [view] view 7 slot 1: Potion x5",
           "LUA: [view] view 7 slot 2: Elixir x1",
           "LUA: [chat] the server greets us: 1, 2, 3, 4000000000, 1.5, 2.25, welcome, 10001",
           "LUA: [chat] the server replies: pong",
           "LUA: [clock] server time ",
           "kxclient: road completed: the server closed the session; all 9 steps done",
       }) {
    EXPECT_TRUE(log.Contains(line)) << line;
  }
  EXPECT_EQ(log.Count(engine::LogType::Error), 0);
  EXPECT_EQ(log.Count(engine::LogType::Exception), 0);
  for (const auto& entry : log.Entries()) EXPECT_EQ(entry.message.find("e2e-secret"), std::string::npos) << entry.message;
}

// Each broken road ends the run with its code and its reason; the server's own record says how far
// the client got (the clock's queries aside).
TEST_F(DemoRoadTest, ABrokenRoadEndsNonZeroWithItsReason) {
  struct Case {
    const char* name;
    const char* scenario;  // none: nobody listens on the port
    int code;
    const char* reason;
    std::vector<int> frames;  // the opcodes the server received
    long frameLimit = 0;      // 0: none
    long stallSeconds = 20;
  };
  const Case cases[] = {
      {"a refused login", "login refuse=1007\nclose\n", kxapp::kExitScriptsFailed,
       "the server refused the login (error code 1007)", {1}},
      {"the server closes before the scene", "login roles=10001:Astra\nrole choose guid=10001\nclose\n",
       kxapp::kExitScriptsFailed, "lost the connection to the server before: log in", {1, 4}},
      // No ready message: the client never loaded a level.
      {"a scene the content has no level for",
       "login roles=10001:Astra\nrole choose guid=10001\nenter scene=2 player=10001\nhold\n",
       kxapp::kExitScriptsFailed, "the server entered scene 2, which has no level in demo_settings", {1, 4}},
      {"nobody listens", nullptr, kxapp::kExitScriptsFailed, "could not connect to 127.0.0.1:", {}},
      {"a server that never enters a scene", "login roles=10001:Astra\nrole choose guid=10001\nhold\n",
       kxapp::kExitStalled, "stalled: no progress for 1 s while at step \"log in\"", {1, 4}, 0, 1},
      {"too few frames", "hold\n", kxapp::kExitUnfinished, "the scripts never finished within 3 frames", {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<kxserver::KxServer> server;
    std::uint16_t port = 0;
    if (c.scenario) {
      server = std::make_unique<kxserver::KxServer>(std::string_view(c.scenario));
      port = server->Port();
    } else {
      kxserver::KxServer gone(std::string_view("hold\n"));
      port = gone.Port();
    }
    kxapp::ClientOptions options = Options(port);
    if (c.frameLimit) options.frames = c.frameLimit;
    options.stallSeconds = c.stallSeconds;
    kxapp::ClientApp app(options);
    EXPECT_EQ(app.Run(), c.code);
    ASSERT_TRUE(app.Outcome().has_value());
    EXPECT_NE(app.Outcome()->reason.find(c.reason), std::string::npos) << app.Outcome()->reason;
    EXPECT_TRUE(log.Contains(std::string("kxclient: road failed (exit code ") + std::to_string(c.code) + "): " + c.reason));
    if (server) {
      server->Stop();
      std::vector<int> opcodes;
      for (const auto& frame : server->ReceivedFrames()) {
        if (!IsClockQuery(frame)) opcodes.push_back(frame.opcode);
      }
      EXPECT_EQ(opcodes, c.frames);
    }
    // The next case starts from a fresh engine, as a new process would.
    Restart();
  }
}

}  // namespace
