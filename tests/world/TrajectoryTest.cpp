// Trajectories: the curve arithmetic with the worked numbers, flights stepped frame by frame on
// exactly representable frame times (so every arrival frame is exact), homing on a moving target,
// the manager's walk with its pool, and the scripts' side.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/TrajectoryCfgLoader.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "script/binding/LuaEnv.h"
#include "support/TestSupport.h"
#include "world/TrajectoryManager.h"
#include "world/TrajectoryObject.h"
#include "world/TrajectoryPreview.h"
#include "world/TrajectoryUtil.h"

namespace {

using engine::GameObject;
using engine::Vector3;
using kx::TrajectoryManager;
using kx::TrajectoryObject;
using kx::TrajectoryUtil;

// EXPECT_NEAR does not stop the test, so a mismatch on one axis still lets the other axes report.
// A failure points at this helper, so table-driven callers add SCOPED_TRACE to name the case.
void ExpectNear(const Vector3& got, const Vector3& want, float eps = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
}

TEST(TrajectoryUtilTest, BezierIsClampedAndMappedOntoTheFlight) {
  const Vector3 p0(0, 0, 0), p1(0, 0, 2), p2(0, 0, 8), p3(0, 0, 10);
  // At t = 0.5 the local z is 0.75 + 3 + 1.25 = 5, half of the local axis of length 10. Mapped
  // onto the segment from (5, 0, 0) to (5, 0, 20), that becomes z = 10 with x = 5.
  ExpectNear(TrajectoryUtil::GetBezierPoint(p0, p1, p2, p3, 0.5f, {5, 0, 0}, {5, 0, 20}), {5, 0, 10});
  ExpectNear(TrajectoryUtil::GetBezierPoint(p0, p1, p2, p3, -1.0f), p0);
  ExpectNear(TrajectoryUtil::GetBezierPoint(p0, p1, p2, p3, 2.0f), p3);
  // u^3 p0 + 3u^2 t p1 + 3u t^2 p2 + t^3 p3 at t = 0.25 on the z axis.
  EXPECT_NEAR(TrajectoryUtil::GetBezierPoint(p0, p1, p2, p3, 0.25f).z,
              3 * 0.5625f * 0.25f * 2 + 3 * 0.75f * 0.0625f * 8 + 0.015625f * 10, 1e-5f);
}

TEST(TrajectoryUtilTest, CardinalSplinePassesItsEndsAndIsNotClamped) {
  const Vector3 prev(-1, 0, 0), start(0, 0, 0), end(1, 1, 0), next(2, 1, 0);
  ExpectNear(TrajectoryUtil::GetCatmullRomPoint(prev, start, end, next, 0.0f, 0.5f), start);
  ExpectNear(TrajectoryUtil::GetCatmullRomPoint(prev, start, end, next, 1.0f, 0.5f), end);
  // Beyond t = 1 the curve goes on instead of stopping at the end point.
  const Vector3 beyond = TrajectoryUtil::GetCatmullRomPoint(prev, start, end, next, 2.0f, 0.5f);
  // A clamped curve would return the end point itself, at distance 0, so the threshold tells the
  // two behaviours apart without fixing the exact overshoot.
  EXPECT_GT((beyond - end).Magnitude(), 0.5f);
  // The world form maps its local axis p0 -> p3 onto the segment.
  ExpectNear(TrajectoryUtil::GetCatmullRomPoint({0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {0, 0, 10}, 1.0f, 0.5f,
                                                {5, 0, 0}, {5, 0, 20}),
             {5, 0, 20});
}

TEST(TrajectoryUtilTest, ParabolaExamples) {
  // Level flight: the apex half-way, 0.5 g t^2 above.
  const Vector3 a(0, 8, 0), b(0, 8, 20);
  ExpectNear(TrajectoryUtil::GetParabolaPoint(a, b, -9.8f, 1.0f, 2.0f), {0, 8 + 4.9f, 10});
  ExpectNear(TrajectoryUtil::GetParabolaPoint(a, b, -9.8f, 2.0f, 2.0f), b);
  ExpectNear(TrajectoryUtil::GetParabolaPoint(a, b, -9.8f, 0.0f, 2.0f), a);
  // Height 8 down to 0 in 1 s under g = -1: the apex time is below 0, so the single form, which
  // still lands on the end height.
  const Vector3 c(0, 8, 0), d(4, 0, 0);
  // Falling 8 in 1 s under g = -1 needs a launch speed of -8 + 0.5 = -7.5. That is already
  // downward, which puts the apex at -7.5 s, before the flight begins.
  ExpectNear(TrajectoryUtil::GetParabolaPoint(c, d, -1.0f, 1.0f, 1.0f), d);
  // y = 8 + (-8 + 0.5) e - 0.5 e^2 at e = 0.5.
  ExpectNear(TrajectoryUtil::GetParabolaPoint(c, d, -1.0f, 0.5f, 1.0f), {2, 8 - 7.5f * 0.5f - 0.125f, 0});
  // x and z stop at the end after the duration.
  EXPECT_NEAR(TrajectoryUtil::GetParabolaPoint(c, d, -1.0f, 3.0f, 1.0f).x, 4.0f, 1e-5f);
}

TEST(TrajectoryUtilTest, LocalToWorldKeepsSidewaysAndUpwardOffsets) {
  // pos is given in the frame of the local axis l0 -> l1, and want is the same point carried over
  // to the world segment w0 -> w1. The first two cases stretch a length of 10 onto 20, so offsets
  // double; the other two keep the length and show the turn alone.
  struct Case {
    const char* label;
    Vector3 pos, l0, l1, w0, w1, want;
  };
  const Case cases[] = {
      {"on the axis", {0, 0, 5}, {0, 0, 0}, {0, 0, 10}, {0, 0, 0}, {20, 0, 0}, {10, 0, 0}},
      {"upward offset scales with the length", {0, 1, 5}, {0, 0, 0}, {0, 0, 10}, {0, 0, 0}, {20, 0, 0}, {10, 2, 0}},
      // Facing +z the sideways vector is up x forward = +x; facing +x it is -z.
      {"sideways offset", {1, 0, 0}, {0, 0, 0}, {0, 0, 10}, {0, 0, 0}, {10, 0, 0}, {0, 0, -1}},
      {"vertical local axis uses back as sideways", {0, 0, -1}, {0, 0, 0}, {0, 10, 0}, {0, 0, 0}, {0, 0, 10}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectNear(TrajectoryUtil::TransformPointFromLocalToWorld(c.pos, c.l0, c.l1, c.w0, c.w1), c.want);
  }
}

// The manager's state is static and would leak from one test into the next, so the fixture clears
// it on both sides of a test. Tests step flights by running engine frames, and use the rows loaded
// here as trajectory ids 1 to 4.
class TrajectoryTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    TrajectoryManager::Clear();
    // Some tests change this static limit and TearDown does not put it back, so it has to be set
    // again here.
    TrajectoryManager::TRAJECTORY_POOL_SIZE = 50;
    TrajectoryManager::CreateInstance();
    TrajectoryManager::SetConfigLoader(&loader);
    // The tests show how the types behave: 1 flies a line, 2 a parabola and 3 a bezier curve. With
    // Speed 10, a distance of 20 takes 2 s, or eight default frames.
    Row(1, 1, R"({"Speed": 10})");
    Row(2, 2, R"({"Speed": 10, "VAcceleration": -9.8})");
    Row(3, 3, R"({"Speed": 10, "p0": {"x": 0, "y": 0, "z": 0}, "p1": {"x": 0, "y": 4, "z": 2},
                  "p2": {"x": 0, "y": 4, "z": 8}, "p3": {"x": 0, "y": 0, "z": 10}})");
    Row(4, 7, R"({"Speed": 10})");  // no such type
  }
  // The manager is emptied and detached from the loader while the engine is still up. The loader
  // is a member of this fixture, so the manager must not keep its address past this point.
  void TearDown() override {
    TrajectoryManager::Clear();
    TrajectoryManager::SetConfigLoader(nullptr);
    EngineTest::TearDown();
  }
  // ASSERT_TRUE needs a void function and returns from this helper alone: SetUp carries on after a
  // failure, though the test is marked as failed. The row carries the same id as the key it is
  // stored under.
  void Row(int id, int type, const std::string& data) {
    auto row = std::make_shared<kx::TrajectoryCfg>();
    row->ID = id;
    row->Type = type;
    row->Data = data;
    ASSERT_TRUE(loader.SetTempConfig(id, row));
  }
  static GameObject* Model(const Vector3& at) {
    GameObject* go = GameObject::Create("shot");
    go->GetTransform()->SetPosition(at);
    return go;
  }
  // A quarter second is exact in binary, so elapsed times add up without rounding.
  static void Frame(float dt = 0.25f) { engine::Engine::RunFrame(dt); }

  kx::TrajectoryCfgLoader loader;
  std::vector<std::pair<int, int>> arrivals;
  // The callback captures this fixture, so it may run only while the test is alive. It stores
  // pairs in the order told, which lets tests check both the count and the arguments.
  TrajectoryManager::Callback Recorder() {
    return [this](int owner, int id) { arrivals.emplace_back(owner, id); };
  }
};

TEST_F(TrajectoryTest, LineFlightFrameByFrame) {
  TrajectoryManager::SetOnTrajectoryComplete(Recorder());
  GameObject* go = Model({0, 8, 0});
  // Hidden beforehand so that the check after Play proves that Play itself shows the model.
  go->SetActive(false);
  auto t = TrajectoryManager::Play(7, 70, go, 1, 0, 8, 20);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(go->IsActiveSelf());
  // The flight time is worked out from the start position passed in: 20 units at speed 10 give 2
  // s. Leaving this call out would leave the time at 0 and end the flight on its first step.
  t->UpdateTotleTime(0, 8, 0);
  EXPECT_FLOAT_EQ(t->GetTotalTime(), 2.0f);
  // Seven frames reach 1.75 s, one short of arrival, and each moves the model 10 * 0.25 = 2.5
  // units. The eighth is checked separately below.
  for (int frame = 1; frame <= 7; ++frame) {
    Frame();
    SCOPED_TRACE(frame);
    EXPECT_FLOAT_EQ(t->GetElapsed(), 0.25f * frame);
    ExpectNear(go->GetTransform()->GetPosition(), {0, 8, 2.5f * frame});
    EXPECT_FLOAT_EQ(t->GetTimeRemain(), 2.0f - 0.25f * frame);
    EXPECT_TRUE(arrivals.empty());
    EXPECT_FALSE(t->GetFinished());
  }
  ExpectNear(go->GetTransform()->GetForward(), {0, 0, 1});
  Frame();  // 2.0 s: arrival, told once
  ASSERT_EQ(arrivals.size(), 1u);
  EXPECT_EQ(arrivals[0], std::make_pair(7, 70));
  EXPECT_TRUE(t->GetFinished());
  EXPECT_FLOAT_EQ(t->GetTimeRemain(), 0.0f);
  ExpectNear(go->GetTransform()->GetPosition(), {0, 8, 20});
  // Ended, never expired by the scripts: kept in the live list and skipped.
  go->GetTransform()->SetPosition({1, 1, 1});
  // The model was moved by hand, so a finished flight that was still being stepped would pull it
  // back to the target. Both the manager's walk and a direct Update must leave it alone.
  Frame();
  t->Update();
  EXPECT_EQ(arrivals.size(), 1u);
  ExpectNear(go->GetTransform()->GetPosition(), {1, 1, 1});
  EXPECT_EQ(TrajectoryManager::ActiveTrajectories().size(), 1u);
  EXPECT_TRUE(go->IsActiveSelf());  // visible until the scripts hide it
}

TEST_F(TrajectoryTest, FlightTimesByType) {
  struct Case {
    const char* label;
    int trajectory;
    Vector3 from, to;
    float want;
  };
  // The line counts all axes: sqrt(30^2 + 40^2) = 50, over speed 10 gives 5 s. The parabola uses
  // the horizontal 20 and drops the height of 5. The bezier uses the straight distance of 25, not
  // the length of its curve.
  const Case cases[] = {
      {"line", 1, {0, 0, 0}, {0, 30, 40}, 5.0f},
      {"parabola ignores heights", 2, {0, 0, 0}, {0, 5, 20}, 2.0f},
      {"bezier", 3, {0, 0, 0}, {0, 0, 25}, 2.5f},
      {"invalid type: one second", 4, {0, 0, 0}, {0, 0, 25}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Cleared per case so that the count below covers this flight alone. The invalid type must
    // stay last in the table, because the check after the loop reads the log it leaves behind.
    log.Clear();
    auto t = TrajectoryManager::Play(1, 1, Model(c.from), c.trajectory, c.to);
    ASSERT_NE(t, nullptr);
    t->UpdateTotleTime(c.from.x, c.from.y, c.from.z);
    EXPECT_FLOAT_EQ(t->GetTotalTime(), c.want);
    EXPECT_EQ(log.Count(engine::LogType::Error, "Invalid trajectory type"), c.trajectory == 4 ? 1 : 0);
  }
  EXPECT_TRUE(log.Contains("Invalid trajectory type Invalid of 4"));
}

TEST_F(TrajectoryTest, ParabolaAndBezierFlightsFollowTheirCurves) {
  GameObject* shell = Model({0, 8, 0});
  auto parabola = TrajectoryManager::Play(1, 1, shell, 2, 0, 8, 20);
  parabola->UpdateTotleTime(0, 8, 0);
  GameObject* arrow = Model({0, 0, 0});
  auto bezier = TrajectoryManager::Play(1, 2, arrow, 3, 0, 0, 20);
  bezier->UpdateTotleTime(0, 0, 0);
  ASSERT_FLOAT_EQ(parabola->GetTotalTime(), 2.0f);
  ASSERT_FLOAT_EQ(bezier->GetTotalTime(), 2.0f);
  // Stopping after three frames gives the position at 0.75 s, so the fourth frame's step can be
  // compared with the direction the arrow faces.
  for (int i = 0; i < 3; ++i) Frame();
  const Vector3 before = arrow->GetTransform()->GetPosition();
  Frame();
  ExpectNear(shell->GetTransform()->GetPosition(), {0, 8 + 4.9f, 10});
  // The curve's local axis of length 10 is stretched onto 20: the control height 4 gives 3 at the
  // middle, doubled.
  ExpectNear(arrow->GetTransform()->GetPosition(), {0, 6, 10});
  // Turned along its last step, world up as up.
  ExpectNear(arrow->GetTransform()->GetForward(), (arrow->GetTransform()->GetPosition() - before).Normalized(), 1e-4f);
}

TEST_F(TrajectoryTest, HomingFlightClosesOnTheMovingTarget) {
  TrajectoryManager::SetOnTrajectoryComplete(Recorder());
  GameObject* go = Model({0, 0, 0});
  GameObject* enemy = Model({0, 0, 20});
  auto t = TrajectoryManager::Play(1, 1, go, 1, enemy->GetTransform());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetTo(), Vector3(0, 0, 20));
  t->UpdateTotleTime(0, 0, 0);
  // The target moves after the flight time was set. The flight still takes 2 s, and the base line
  // still runs to the old place (0, 0, 20); the pull towards the target makes up the difference.
  enemy->GetTransform()->SetPosition({8, 0, 20});
  for (int i = 0; i < 4; ++i) Frame();
  // Half time: the line point (0, 0, 10) moved an eighth of the way to the target's current place.
  const Vector3 curve(0, 0, 10);
  // The pull is (8, 0, 10) * 0.125 = (1, 0, 1.25), so the model is expected at (1, 0, 11.25).
  ExpectNear(go->GetTransform()->GetPosition(), curve + (Vector3(8, 0, 20) - curve) * 0.125f);
  // Moved again before the second half: the landing must use the target's place at arrival,
  // neither the one at launch nor the one at half time.
  enemy->GetTransform()->SetPosition({9, 1, 22});
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(arrivals.size(), 1u);
  ExpectNear(go->GetTransform()->GetPosition(), {9, 1, 22});
}

TEST_F(TrajectoryTest, VanishedTargetEndsTheFlightWithoutCallback) {
  TrajectoryManager::SetOnTrajectoryComplete(Recorder());
  GameObject* go = Model({0, 0, 0});
  GameObject* enemy = Model({0, 0, 20});
  auto t = TrajectoryManager::Play(1, 1, go, 1, enemy->GetTransform());
  t->UpdateTotleTime(0, 0, 0);
  Frame();
  const Vector3 at = go->GetTransform()->GetPosition();
  // Destroyed at once rather than at the end of a frame, so the very next step already finds the
  // target gone.
  engine::Object::DestroyImmediate(enemy);
  Frame();
  // Finished and IsFlightOver differ here: the flight has ended, yet its time has not run out. The
  // step that notices the loss neither adds to the elapsed time nor moves the model.
  EXPECT_TRUE(t->GetFinished());
  EXPECT_FALSE(t->IsFlightOver());
  EXPECT_FLOAT_EQ(t->GetElapsed(), 0.25f);
  EXPECT_EQ(go->GetTransform()->GetPosition(), at);
  // Ten more frames are 2.5 s, longer than the whole 2 s flight, so a late arrival would have
  // shown up.
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_TRUE(arrivals.empty());
}

TEST_F(TrajectoryTest, InvalidTypeSitsAtTheOriginForOneSecondThenAtTheTarget) {
  // The start is away from the origin, so the jump to (0, 0, 0) on the first frame cannot be
  // mistaken for a model that stayed put.
  GameObject* go = Model({3, 3, 3});
  auto t = TrajectoryManager::Play(1, 1, go, 4, 0, 0, 20);
  t->UpdateTotleTime(3, 3, 3);
  Frame();
  ExpectNear(go->GetTransform()->GetPosition(), {0, 0, 0});
  for (int i = 0; i < 3; ++i) Frame();
  ExpectNear(go->GetTransform()->GetPosition(), {0, 0, 20});
  EXPECT_TRUE(t->GetFinished());
}

TEST_F(TrajectoryTest, UnknownTrajectoryIsRefusedAndNothingMoves) {
  GameObject* go = Model({1, 2, 3});
  // A refused Play returns null and adds nothing to the live list, so callers have to check the
  // result before using it.
  EXPECT_EQ(TrajectoryManager::Play(1, 1, go, 99, 0, 0, 0), nullptr);
  EXPECT_TRUE(log.Contains("Failed to find config of trajectory 99"));
  EXPECT_TRUE(TrajectoryManager::ActiveTrajectories().empty());
  Frame();
  EXPECT_EQ(go->GetTransform()->GetPosition(), Vector3(1, 2, 3));
}

TEST_F(TrajectoryTest, FlightTimeIsTheCallersAndAPooledObjectKeepsItsOld) {
  // Without UpdateTotleTime a new object (time 0) arrives at its first step.
  TrajectoryManager::SetOnTrajectoryComplete(Recorder());
  GameObject* go = Model({0, 0, 0});
  auto t = TrajectoryManager::Play(1, 1, go, 1, 0, 0, 20);
  Frame();
  EXPECT_EQ(arrivals.size(), 1u);
  ExpectNear(go->GetTransform()->GetPosition(), {0, 0, 20});
  t->UpdateTotleTime(0, 0, 0);  // 2 s, kept into its next use
  // Expired is a request: the object stays in the live list until the next walk moves it to the
  // pool and clears the flag, ready for reuse.
  t->SetExpired(true);
  Frame();
  ASSERT_EQ(TrajectoryManager::Pool().size(), 1u);
  EXPECT_FALSE(t->GetExpired());
  // The pool hands back the very same object, so a holder of the old pointer now watches the new
  // flight. No flight time is set this time; the 2 s left from before apply, which puts arrival at
  // the eighth frame.
  auto again = TrajectoryManager::Play(2, 2, go, 1, 0, 0, -20);
  EXPECT_EQ(again, t);
  EXPECT_TRUE(TrajectoryManager::Pool().empty());
  for (int i = 0; i < 7; ++i) Frame();
  EXPECT_EQ(arrivals.size(), 1u);
  Frame();
  EXPECT_EQ(arrivals.size(), 2u);
}

TEST_F(TrajectoryTest, ExpiredBeforeArrivalIsRecycledUnmovedAndUntold) {
  TrajectoryManager::SetOnTrajectoryComplete(Recorder());
  GameObject* go = Model({0, 0, 0});
  auto t = TrajectoryManager::Play(1, 1, go, 1, 0, 0, 5);
  t->UpdateTotleTime(0, 0, 0);  // 0.5 s
  Frame();
  const Vector3 at = go->GetTransform()->GetPosition();
  // The next frame would reach 0.5 s and arrive. Expiry is handled ahead of stepping, so that
  // frame neither moves the model nor calls back.
  t->SetExpired(true);
  Frame();
  EXPECT_TRUE(arrivals.empty());
  EXPECT_EQ(go->GetTransform()->GetPosition(), at);
  EXPECT_EQ(TrajectoryManager::Pool().size(), 1u);
  EXPECT_TRUE(TrajectoryManager::ActiveTrajectories().empty());
}

TEST_F(TrajectoryTest, FullPoolDestroysTheObjectWithItsModel) {
  TrajectoryManager::TRAJECTORY_POOL_SIZE = 2;
  std::vector<std::shared_ptr<TrajectoryObject>> all;
  // A Ref tests false once its object is destroyed, which a raw pointer could not tell. The shared
  // pointers above likewise keep the third trajectory object readable after the manager drops it.
  std::vector<engine::Ref<GameObject>> models;
  for (int i = 0; i < 3; ++i) {
    GameObject* go = Model({0, 0, 0});
    models.emplace_back(go);
    all.push_back(TrajectoryManager::Play(1, i, go, 1, 0, 0, 1));
  }
  // All three expire in the same walk and are taken in the order played, so the first two fill the
  // pool and the third finds no room.
  for (auto& t : all) t->SetExpired(true);
  Frame();
  Frame();  // destruction lands at the end of a frame
  EXPECT_EQ(TrajectoryManager::Pool().size(), 2u);
  EXPECT_TRUE(models[0] && models[1]);
  EXPECT_FALSE(models[2]);
  EXPECT_EQ(all[2]->GetMovingObject(), nullptr);
  EXPECT_FALSE(all[2]->GetExpired());
  all[2]->Update();  // still harmless for a holder
}

TEST_F(TrajectoryTest, CallbacksArePlayingAndRaisingDuringTheWalk) {
  GameObject* first = Model({0, 0, 0});
  GameObject* second = Model({0, 0, 0});
  std::shared_ptr<TrajectoryObject> played;
  int told = 0;
  // The callback does three awkward things in the middle of a walk: it starts a flight, asks for
  // another walk and throws. The new flight has id 3, so its own arrival would not enter this
  // branch again.
  TrajectoryManager::SetOnTrajectoryComplete([&](int, int id) {
    ++told;
    if (id == 1) {
      played = TrajectoryManager::Play(1, 3, Model({0, 0, 0}), 1, 0, 0, 20);
      // A flight time is needed here, or the new flight would end at its first step and the
      // elapsed checks below could not tell when it joined.
      played->UpdateTotleTime(0, 0, 0);
      TrajectoryManager::UpdateTrajectories();  // a nested walk is refused
      throw std::runtime_error("callback failed");
    }
  });
  auto a = TrajectoryManager::Play(1, 1, first, 1, 0, 0, 1);
  auto b = TrajectoryManager::Play(1, 2, second, 1, 0, 0, 1);
  Frame();  // both arrive (no flight time set); the first one's callback raises
  // The second flight is still told although the first one's callback threw: the exception is
  // logged and the walk goes on.
  EXPECT_EQ(told, 2);
  EXPECT_EQ(log.Count(engine::LogType::Exception, "callback failed"), 1);
  EXPECT_TRUE(a->GetFinished());
  EXPECT_TRUE(b->GetFinished());
  ASSERT_NE(played, nullptr);
  EXPECT_FLOAT_EQ(played->GetElapsed(), 0.0f);  // joined during the walk: first stepped next frame
  Frame();
  EXPECT_FLOAT_EQ(played->GetElapsed(), 0.25f);
}

TEST_F(TrajectoryTest, StopHidesAndForgetsTheCallback) {
  TrajectoryManager::SetOnTrajectoryComplete(Recorder());
  GameObject* go = Model({0, 0, 0});
  auto t = TrajectoryManager::Play(1, 1, go, 1, 0, 0, 20);
  t->UpdateTotleTime(0, 0, 0);
  Frame();
  t->Stop();
  EXPECT_FALSE(go->IsActiveSelf());
  EXPECT_FALSE(t->HasCallback());
  EXPECT_TRUE(t->GetFinished());
  GameObject* marker = Model({9, 9, 9});
  // The stopped flight still has its model: the marker, placed elsewhere on purpose, ends up at
  // the same position as the hidden model.
  t->AlignTransform(marker->GetTransform());
  EXPECT_EQ(marker->GetTransform()->GetPosition(), go->GetTransform()->GetPosition());
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_TRUE(arrivals.empty());
}

TEST_F(TrajectoryTest, ScriptsPlayTimeAndExpireAFlight) {
  kx::lua::LuaEnv env;
  GameObject* go = Model({0, 8, 0});
  env.SetGlobal("shot", go);
  // The script callback packs both arguments into one number, so owner 3 and id 4 must give 3 *
  // 100 + 4 = 304. Play takes the target as a Vector3 here and as three numbers in the later
  // script.
  env.DoString(R"(
    told = {}
    TrajectoryManager.OnTrajectoryComplete = function(owner, id) told[#told + 1] = owner * 100 + id end
    TrajectoryManager.TRAJECTORY_POOL_SIZE = 7
    flight = TrajectoryManager.Play(3, 4, shot, 1, Vector3(0, 8, 20))
    flight:UpdateTotleTime(0, 8, 0)
    remain = flight.TimeRemain
  )");
  EXPECT_EQ(TrajectoryManager::TRAJECTORY_POOL_SIZE, 7);
  EXPECT_EQ(env.GetGlobal<float>("remain"), 2.0f);
  for (int i = 0; i < 8; ++i) Frame();
  // Expired is set after arrival, so the flight waits for the next frame to be pooled. Trajectory
  // 42 has no row, and the refused Play reaches the script as nil.
  env.DoString(R"(
    finished = flight.Finished
    z = flight.Position.z
    count = #told
    first = told[1]
    flight.Expired = true
    missing = TrajectoryManager.Play(3, 5, shot, 42, 0, 0, 0)
  )");
  EXPECT_TRUE(env.GetGlobal<bool>("finished"));
  EXPECT_EQ(env.GetGlobal<float>("z"), 20.0f);
  EXPECT_EQ(env.GetGlobal<int>("count"), 1);
  EXPECT_EQ(env.GetGlobal<int>("first"), 304);
  EXPECT_TRUE(env.DoString("return missing")[0].IsNull());
  Frame();
  EXPECT_EQ(TrajectoryManager::Pool().size(), 1u);
}

TEST_F(TrajectoryTest, PreviewArrivesAtItsFirstStepAndEnds) {
  GameObject* holder = GameObject::Create("preview");
  auto* preview = holder->AddComponent<kx::TrajectoryPreview>();
  GameObject* go = Model({0, 0, 0});
  preview->go = go;
  preview->from = Model({0, 0, 0})->GetTransform();
  preview->to = Model({0, 0, 30})->GetTransform();
  preview->Play();  // no data: nothing
  EXPECT_EQ(preview->trajectoryObj, nullptr);
  preview->data = R"({"Speed": 5})";
  preview->Play();
  ASSERT_NE(preview->trajectoryObj, nullptr);
  // The preview puts its data into the loader under id -1, apart from the ids 1 to 4 used by the
  // fixture.
  EXPECT_EQ(loader.GetConfig(-1)->Data, R"({"Speed": 5})");
  // At speed 5 a distance of 30 would take 6 s, but no flight time is set, so the model arrives at
  // once. Two frames are enough for the arrival and for the preview to stop the flight and let go
  // of it.
  Frame();
  Frame();
  EXPECT_EQ(preview->trajectoryObj, nullptr);
  ExpectNear(go->GetTransform()->GetPosition(), {0, 0, 30});
  EXPECT_FALSE(go->IsActiveSelf());  // stopped once finished
}

}  // namespace
