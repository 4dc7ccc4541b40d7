// The demo end to end: kxclient's app with the demo content against kxserver on 127.0.0.1. The
// whole demo (the launcher's update from the delivery network, the game scene, the login road and
// the battle) must complete with exit code 0 and exactly the client frames the road needs, on the
// first start and on the second; a road that breaks (refused login, the server gone or silent, a
// scene without a level, no server at all, too few frames) must end non-zero with its reason.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "E2eFixture.h"

namespace {

namespace pb = KXEngineProtocol;
namespace fs = std::filesystem;

using kxtest::Custom;
using kxtest::IsClockQuery;

class DemoRoadTest : public kxtest::E2eTest {};

// The whole demo as scripts/demo plays it, started twice on one data root: the launcher updates
// from the delivery network (the first start downloads the main package and the patch, the second
// finds them whole and downloads nothing), the game scene starts, the scripts play the login road
// against kxserver and the battle at the ford. Both starts complete with camp 1 the winner, as the
// scenario says, and send the server exactly the same frames.
TEST_F(DemoRoadTest, TheWholeDemoTwiceFirstDownloadingThenOnlyVerifyingWithExactlyTheFramesItNeeds) {
  PublishContent();
  const fs::path passwordFile = work / "password";
  std::ofstream(passwordFile) << "e2e-secret\n";
  const auto requests = [&](const std::string& what) {
    const auto lines = delivery.Nginx().AccessLog();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(what) != std::string::npos; });
  };
  const auto unixMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  // The road's frames in order, the clock's periodic queries aside: the login, the role choice, the
  // ready after the level, the hello, the time-check acknowledgement. The battle needs none.
  const std::vector<std::pair<int, std::string>> expected = {
      {1, R"(LoginRequestMsg { Account: "demo" AccountToken: "e2e-secret" })"},
      {4, "ChooseRoleRequestMsg { RGuid: 10001 }"},
      {5, "ClientReadyMsg {}"},
      // The hello: the main player and the greeting's item count, as the script received them.
      {6, R"(ClientCustomMsg { CustomArgs { args { type: DWORD intVal: 1001 } args { type: STRING stringVal: "hello" } )"
          R"(args { type: QWORD int64Val: 10001 } args { type: DWORD intVal: 8 } } })"},
      {8, "AckSrvTimeChkMsg {}"},
  };

  long mainGets = 0;
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "the first start" : "the second start");
    if (!first) Restart();
    const std::int64_t runStart = unixMs();
    const kxtest::ClientRun run = Play([&](kxapp::ClientOptions& options) { options.passwordFile = passwordFile.string(); });
    const std::int64_t runEnd = unixMs();
    ASSERT_EQ(run.code, kxapp::kExitCompleted) << run.reason;
    EXPECT_EQ(run.reason, "the server closed the session; all 9 steps done");
    ASSERT_TRUE(run.session.has_value());
    EXPECT_TRUE(run.session->completed) << run.session->message;

    std::vector<std::pair<int, std::string>> road;
    std::vector<kxserver::ReceivedFrame> clock;
    for (const auto& frame : run.frames) {
      EXPECT_EQ(frame.connection, 1);
      if (IsClockQuery(frame)) {
        clock.push_back(frame);
      } else {
        road.emplace_back(frame.opcode, frame.text);
      }
    }
    EXPECT_EQ(road, expected);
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

    // The launch: the first start downloads both packages (the console's last progress line of
    // each), verifies them and fetches the server list; the second reads the patch list, finds the
    // packages whole and the server list at its version, and downloads nothing.
    EXPECT_TRUE(log.Contains("kxclient: the launcher scene is up"));
    EXPECT_TRUE(log.Contains("update: content up to date"));
    EXPECT_TRUE(log.Contains("kxclient: the launch is through; the game scene is loaded"));
    EXPECT_FALSE(log.Contains("dialog "));
    EXPECT_EQ(requests("server_list.zip"), 1);
    EXPECT_EQ(requests("GET /res/1.0.0/0_1.pkg"), 1);
    if (first) {
      EXPECT_TRUE(log.Contains("update: main.pkg [####################] 100%"));
      EXPECT_TRUE(log.Contains("update: 0_1.pkg [####################] 100%"));
      EXPECT_TRUE(log.Contains("update: package verified"));
      mainGets = requests("GET /res/1.0.0/main.pkg");
      EXPECT_GE(mainGets, 1);
    } else {
      EXPECT_FALSE(log.Contains("update: main.pkg ["));
      EXPECT_FALSE(log.Contains("update: 0_1.pkg ["));
      EXPECT_EQ(requests("GET /res/1.0.0/main.pkg"), mainGets);
    }

    // What the scripts saw, in their own words, up to the battle's winner.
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
             "LUA: [battle] Skirmish at the ford on the map of training: 6 units in two camps",
             "LUA: [battle] camp 1 wins with 3 units standing; fallen: Red Soldier 30003, Red Tower 20003; 5 hits, 5 "
             "attacks landed",
             "LUA: [clock] server time ",
             "kxclient: road completed: the server closed the session; all 9 steps done",
         }) {
      EXPECT_TRUE(log.Contains(line)) << line;
    }
    EXPECT_EQ(log.Count(engine::LogType::Error), 0);
    EXPECT_EQ(log.Count(engine::LogType::Exception), 0);
    for (const auto& entry : log.Entries()) {
      EXPECT_EQ(entry.message.find("e2e-secret"), std::string::npos) << entry.message;
    }
  }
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
