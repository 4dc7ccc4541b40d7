// The demo's battle end to end: kxclient's app with the demo content against kxserver on 127.0.0.1.
// The demo scenario's battle is played whole (units spawned, paths walked, attacks flown and
// landed, hits, the fallen, the winner), with its overhead bars, damage numbers, sounds, camera
// shakes and the battle panel its input script drives; a battle that goes wrong ends the run non-zero with its
// reason: a winner the client did not see win, a march the map has no path for, a skill the
// battle does not know, and the server gone in the middle of the fight.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "E2eFixture.h"
#include "engine/core/Engine.h"
#include "world/CameraManager.h"

namespace {

namespace fs = std::filesystem;

// The road to the battle: the login, the scene with the two camps (objects come before the main
// player, who comes last), as the demo scenario opens it.
constexpr const char* kOpening = R"(timeout 10
login roles=10001:Astra
role choose guid=10001
attrs Name:string Level:dword HP:dword Camp:dword MaxHP:dword X:float Z:float
records Bag:dword,string,word Quests:dword,byte
enter scene=1 player=10001 Name="Training Grounds"
custom 3001 string:"Test skirmish" dword:4
add 20002 cfg=2101 Name="Blue Tower" Camp=1 HP=500 MaxHP=500 X=-12.5 Z=0.5
add 30001 cfg=4001 Name="Blue Soldier" Camp=1 HP=120 MaxHP=120 X=-10.5 Z=2.5
add 20003 cfg=2101 Name="Red Tower" Camp=2 HP=300 MaxHP=300 X=12.5 Z=0.5
add 30004 cfg=4002 Name="Red Archer" Camp=2 HP=80 MaxHP=80 X=10.5 Z=-1.5
add 10001 cfg=1001 Name="Astra" Level=3 HP=120
)";

class BattleRoadTest : public kxtest::E2eTest {};

TEST_F(BattleRoadTest, TheDemoBattleIsPlayedWholeWithItsBarsNumbersSoundsShakesAndPanel) {
  kxserver::KxServer server(kxserver::Scenario::Load(KX_DEMO_SCENARIO));
  kxapp::ClientApp app(Options(server.Port()));
  // The main camera as each frame leaves it, once its manager has it: whether a shake runs, and where
  // the camera stands.
  struct Pose {
    bool shaking;
    engine::Vector3 position;
  };
  std::vector<Pose> poses;
  const int sampler = engine::Engine::AddPhaseHandler(engine::FramePhase::EndOfFrame, [&poses] {
    const kx::CameraShake* shake = kx::CameraManager::GetCameraShake();
    const engine::Transform* camera = kx::CameraManager::GetMainCameraTransform();
    if (shake != nullptr && camera != nullptr) poses.push_back({shake->IsShaking(), camera->GetPosition()});
  });
  EXPECT_EQ(app.Run(), kxapp::kExitCompleted) << (app.Outcome() ? app.Outcome()->reason : "no outcome");
  engine::Engine::RemovePhaseHandler(sampler);
  // Every shake (the tower's two hits, its fall; a shake that starts while one runs joins it) moved
  // the main camera and left it exactly where it stood before.
  int shakes = 0;
  for (std::size_t i = 1; i < poses.size(); ++i) {
    if (!poses[i].shaking || poses[i - 1].shaking) continue;
    const engine::Vector3 before = poses[i - 1].position;
    std::size_t end = i;
    bool moved = false;
    for (; end < poses.size() && poses[end].shaking; ++end) {
      if (poses[end].position != before) moved = true;
    }
    ++shakes;
    EXPECT_TRUE(moved) << "shake " << shakes;
    ASSERT_LT(end, poses.size()) << "shake " << shakes << " never ended";
    EXPECT_TRUE(poses[end].position.Equals(before)) << "shake " << shakes;
  }
  EXPECT_GE(shakes, 2);
  EXPECT_LE(shakes, 3);
  const auto result = server.WaitForSessionEnd(kxtest::kWaitLimit);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->completed) << result->message;

  for (const char* line : {
           "LUA: [battle] Skirmish at the ford on the map of training: 6 units in two camps",
           "LUA: [battle] Blue Tower 20002 joins camp 1 at (-12.5, 0.5) with 500/500 HP",
           "LUA: [battle] Red Archer 30004 joins camp 2 at (10.5, -1.5) with 80/80 HP",
           // Through the ford: the river lies between the banks, so the path bends.
           "LUA: [battle] Blue Soldier 30001 marches from (-10.5, 2.5) to (3.5, 2.5): a path of ",
           "LUA: [battle] Blue Soldier 30001 reaches ",
           "LUA: [battle] Red Soldier 30003 reaches ",
           "LUA: [battle] Red Archer 30004 casts arrow at Blue Soldier 30001",
           "LUA: [battle] Red Archer 30004's arrow lands on Blue Soldier 30001",
           "LUA: [battle] Blue Soldier 30001 takes 30 damage: 90/120 HP",
           "LUA: [battle] Blue Soldier 30001's blade lands on Red Soldier 30003",
           "LUA: [battle] Red Soldier 30003 falls (0 HP left)",
           "LUA: [battle] Red Tower 20003 takes 120 damage: 0/300 HP",
           "LUA: [battle] Red Tower 20003 falls (0 HP left)",
           "LUA: [battle] camp 1 wins with 3 units standing; fallen: Red Soldier 30003, Red Tower 20003; 5 hits, 5 "
           "attacks landed",
           "kxclient: road completed: the server closed the session; all 9 steps done",
           "kxclient: frame times over ",
       }) {
    EXPECT_TRUE(log.Contains(line)) << line;
  }
  // The last attack landed before its hit was told.
  const auto at = [&](const std::string& text) {
    const auto& entries = log.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].message.find(text) != std::string::npos) return i;
    }
    return entries.size();
  };
  EXPECT_LT(at("LUA: [battle] Blue Archer 30002's arrow lands on Red Tower 20003"),
            at("LUA: [battle] Red Tower 20003 takes 120 damage"));

  // What the battle shows on the way (one run: the scenario's sleeps are real time).
  const auto& entries = log.Entries();
  const auto count = [&](const std::string& text) {
    std::size_t n = 0;
    for (const auto& e : entries) n += e.message.find(text) != std::string::npos ? 1 : 0;
    return n;
  };
  // In the order the battle shows them: the panel's input script switches the sounds off after the
  // second hit and the numbers off after the third, both on again after the fourth.
  const char* const inOrder[] = {
      "LUA: [battle] panel: the battle panel opens (2 buttons, 2 toggles, a list)",
      "LUA: [battle] Blue Tower 20002 carries a building bar at 100%",
      "LUA: [battle] Red Archer 30004 carries a monster bar at 100%",
      "LUA: [battle] panel: the list shows 6 units",
      "LUA: [battle] sound 3002 Play_Skill_Cast: Red Archer 30004 casts",
      "LUA: [battle] Blue Soldier 30001's bar shows 75%",
      "LUA: [battle] a damage number 30 flies up from Blue Soldier 30001",
      "LUA: [battle] sound 3003 Play_Hit: Blue Soldier 30001 is hit",
      "LUA: [battle] panel: focus pressed: Blue Soldier 30001 at 90/120 HP",
      "LUA: [battle] a damage number 80 flies up from Red Soldier 30003",
      "LUA: [battle] sound 3003 Play_Hit: Red Soldier 30003 is hit",
      "LUA: [battle] panel: sounds off",
      "LUA: [battle] Red Soldier 30003's bar shows 0%",
      "LUA: [battle] a damage number 40 flies up from Red Soldier 30003",
      "LUA: [battle] panel: damage numbers off",
      "LUA: [battle] Red Soldier 30003's bar is taken away",
      "LUA: [battle] Red Tower 20003's bar shows 40%",
      "LUA: [battle] the camera shakes (hit): Red Tower 20003 is hit",
      "LUA: [battle] panel: sounds on",
      "LUA: [battle] panel: damage numbers on",
      "LUA: [battle] sound 3002 Play_Skill_Cast: Blue Archer 30002 casts",
      "LUA: [battle] a damage number 120 flies up from Red Tower 20003",
      "LUA: [battle] sound 3003 Play_Hit: Red Tower 20003 is hit",
      "LUA: [battle] panel: focus pressed: Red Tower 20003 at 0/300 HP",
      "LUA: [battle] Red Tower 20003's bar is taken away",
      "LUA: [battle] the camera shakes (tower_fall): Red Tower 20003 falls",
      "LUA: [battle] camp 1 wins with 3 units standing",
      "LUA: [battle] panel: close pressed: the battle panel closes with 6 rows",
  };
  std::size_t last = 0;
  for (const char* line : inOrder) {
    const std::size_t i = at(line);
    ASSERT_LT(i, entries.size()) << "missing: " << line;
    EXPECT_GE(i, last) << "out of order: " << line;
    last = i;
  }
  // What the toggles switched off stayed off: no sound for the third hit or the casts between,
  // no number for the fourth hit.
  EXPECT_EQ(count("LUA: [battle] sound 3003 Play_Hit: Red Soldier 30003 is hit"), 1u);
  EXPECT_EQ(count("LUA: [battle] sound 3002 Play_Skill_Cast: Blue Archer 30002 casts"), 1u);
  EXPECT_EQ(count("LUA: [battle] sound 3002 Play_Skill_Cast: Blue Soldier 30001 casts"), 1u);
  EXPECT_EQ(count("LUA: [battle] a damage number 180 flies up"), 0u);
  EXPECT_EQ(count("carries a "), 6u);
  EXPECT_EQ(count("'s bar is taken away"), 2u);
  EXPECT_EQ(log.Count(engine::LogType::Error), 0);
  EXPECT_EQ(log.Count(engine::LogType::Warning), 0);
}

TEST_F(BattleRoadTest, ABattleThatGoesWrongEndsTheRunWithItsReason) {
  struct Case {
    const char* name;
    const char* fight;  // after the opening
    const char* reason;
  };
  const Case cases[] = {
      {"the server names a winner whose tower fell",
       "set 20002 HP=0\ncustom 3004 object:20002\nset 20003 HP=0\ncustom 3004 object:20003\ncustom 3009 dword:1\nhold\n",
       "the server names camp 1 the winner, but the towers standing are of camps: "},
      {"a march into the wall", "custom 3002 object:30001 float:-15.5 float:11.5\nhold\n",
       "no path for Blue Soldier 30001 from (-10.5, 2.5) to (-15.5, 11.5)"},
      {"a skill the battle does not know", "custom 3003 object:30001 object:30004 dword:9\nhold\n",
       "the server used skill 9, which the battle does not know"},
      {"the server gone mid-fight", "custom 3003 object:30004 object:30001 dword:1\nsleep 100\nclose\n",
       "lost the connection to the server during the battle, before: march"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kxserver::KxServer server(std::string(kOpening) + c.fight);
    kxapp::ClientApp app(Options(server.Port()));
    EXPECT_EQ(app.Run(), kxapp::kExitScriptsFailed);
    ASSERT_TRUE(app.Outcome().has_value());
    EXPECT_NE(app.Outcome()->reason.find(c.reason), std::string::npos) << app.Outcome()->reason;
    server.Stop();
    engine::Engine::Reset();
    kx::SingletonRegistry::ResetAllForTests();
    log.Clear();
  }
}

}  // namespace
