// The movement modes through the entity: positions frame by frame for each mode, the run's
// speed and leftover time across waypoints, the refused run without a duration, and mode switching.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EntityTestSupport.h"
#include "world/EntityMovementModes.h"

namespace {

using engine::Vector3;
using entitytest::EntityTest;
using kx::EntityObject;
using kx::MovementMode;

using EntityMovementTest = EntityTest;

void Start(EntityObject& e, MovementMode mode) {
  switch (mode) {
    case MovementMode::Run: e.StartRunMovement(); break;
    case MovementMode::Rush: e.StartRushMovement(); break;
    case MovementMode::PullBack: e.StartPullBackMovement(); break;
    case MovementMode::PullWalk: e.StartPullWalkMovement(); break;
    default: break;
  }
}

TEST_F(EntityMovementTest, PositionsFrameByFrame) {
  struct Case {
    const char* name;
    MovementMode mode;
    int duration;                 // 0: the mode's own
    std::vector<Vector3> path;    // Run: the waypoints the map gives
    Vector3 dest;
    std::vector<float> frames;    // seconds
    std::vector<Vector3> expected;  // the entity's position after each frame
    bool idleAtEnd;
  };
  const Case cases[] = {
      // Linear in the elapsed fraction taken before the frame's advance; no final placement.
      {"pullwalk", MovementMode::PullWalk, 300, {}, {10, 0, 0}, {0.1f, 0.1f, 0.1f, 0.1f},
       {{0, 0, 0}, {10.0f / 3, 0, 0}, {20.0f / 3, 0, 0}, {20.0f / 3, 0, 0}}, true},
      // Cubic ease-in from the fixed start.
      {"pullback", MovementMode::PullBack, 300, {}, {10, 0, 0}, {0.1f, 0.1f, 0.1f},
       {{0, 0, 0}, {10.0f / 27, 0, 0}, {80.0f / 27, 0, 0}}, true},
      // The mode's default 100 ms; each frame covers f^3 of what is left, stopping short.
      {"rush", MovementMode::Rush, 0, {}, {10, 0, 0}, {0.025f, 0.025f, 0.025f, 0.025f},
       {{0, 0, 0}, {0.15625f, 0, 0}, {1.38671875f, 0, 0}, {5.0204468f, 0, 0}}, true},
      // 7 units in 1000 ms: 7 u/s. The first waypoint is reached in frame 2 with 0.5 u left over,
      // spent in frame 3 (0.25 s + 1/14 s at 7 u/s = 2.25 u).
      {"run", MovementMode::Run, 1000, {{3, 0, 0}, {3, 0, 4}}, {3, 0, 4}, {0.25f, 0.25f, 0.25f, 0.25f, 0.25f},
       {{1.75f, 0, 0}, {3, 0, 0}, {3, 0, 2.25f}, {3, 0, 4}, {3, 0, 4}}, true},
      // A frame longer than the whole path: the rest is carried, the end is taken.
      {"run-long-frame", MovementMode::Run, 500, {{2, 0, 0}}, {2, 0, 0}, {1.0f},
       {{2, 0, 0}}, true},
  };
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kx::EntityManager::Clear();
    m_paths->waypoints = c.path;
    auto e = Dressed(++id);
    e->SetPosition(0, 0, 0);
    Start(*e, c.mode);
    if (c.duration > 0) {
      e->MoveTo(c.dest, c.duration);
    } else {
      e->MoveTo(c.dest);
    }
    ASSERT_EQ(c.frames.size(), c.expected.size());
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      SCOPED_TRACE(i);
      Frame(c.frames[i]);
      const Vector3 p = e->GetPosition();
      EXPECT_NEAR(p.x, c.expected[i].x, 1e-4f);
      EXPECT_NEAR(p.y, c.expected[i].y, 1e-4f);
      EXPECT_NEAR(p.z, c.expected[i].z, 1e-4f);
    }
    auto* mode = e->GetMovementController().Current();
    ASSERT_NE(mode, nullptr);
    if (c.mode == MovementMode::Run) {
      EXPECT_EQ(static_cast<kx::EntityRunMovement*>(mode)->IsIdle(), c.idleAtEnd);
    } else {
      EXPECT_EQ(static_cast<kx::EntityTimedMovement*>(mode)->IsIdle(), c.idleAtEnd);
    }
  }
}

TEST_F(EntityMovementTest, RunSpeedAndAnimatorSpeedFollowThePathLength) {
  m_paths->waypoints = {{0, 0, 3}, {4, 0, 3}};  // 3 + 4 = 7 units
  auto e = Dressed(1);
  e->SetPosition(0, 2, 0);
  e->StartRunMovement();
  e->MoveTo(Vector3(4, 0, 3), 2000);
  Frame(0.1f);
  EXPECT_FLOAT_EQ(e->GetAnimatorSpeed(), 3.5f);  // 7 units in 2 s
  EXPECT_NEAR(e->GetPosition().z, 0.35f, 1e-5f);
  for (int i = 0; i < 40; ++i) {
    Frame(0.1f);
    EXPECT_FLOAT_EQ(e->GetPosition().y, 2.0f);  // the height never changes in a run
  }
  EXPECT_EQ(e->GetPosition(), Vector3(4, 2, 3));
  EXPECT_FALSE(e->GetAnimator()->GetBool("walk"));  // idle again at the end
}

TEST_F(EntityMovementTest, RunWithoutAnyDurationIsRefused) {
  auto e = Dressed(1);
  e->SetPosition(1, 0, 1);
  e->StartRunMovement();
  e->MoveTo(Vector3(5, 0, 5));  // no duration was ever given
  Frame();
  Frame();
  const Vector3 p = e->GetPosition();
  EXPECT_EQ(p, Vector3(1, 0, 1));
  EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.z));
  EXPECT_TRUE(static_cast<kx::EntityRunMovement*>(e->GetMovementController().Current())->IsIdle());
  EXPECT_EQ(log.Count(engine::LogType::Error, "EntityRunMovement"), 1);
  // A later duration lets it go.
  e->MoveTo(Vector3(5, 0, 1), 400);
  Frame(0.1f);
  EXPECT_NEAR(e->GetPosition().x, 2.0f, 1e-5f);
}

TEST_F(EntityMovementTest, NoPathOrExpiredOwnerStartsNothing) {
  m_paths->none = true;
  auto e = Dressed(1);
  e->StartRunMovement();
  e->MoveTo(Vector3(5, 0, 0), 500);
  Frame();
  EXPECT_EQ(e->GetPosition(), Vector3(0, 0, 0));
  EXPECT_EQ(m_paths->queries, 1);

  // A new query empties the buffer the run walks: it ends at its current waypoint.
  m_paths->none = false;
  m_paths->waypoints = {{1, 0, 0}, {1, 0, 5}};
  e->MoveTo(Vector3(1, 0, 5), 600);
  Frame(0.05f);
  m_paths->none = true;
  e->MoveTo(Vector3(9, 0, 9), 600);
  for (int i = 0; i < 30; ++i) Frame(0.05f);
  EXPECT_EQ(e->GetPosition(), Vector3(1, 0, 0));
}

TEST_F(EntityMovementTest, TwoRequestsInOneFrameAndZeroTimeKeepsTheLastDuration) {
  auto e = Dressed(1);
  e->StartPullWalkMovement();
  e->MoveTo(Vector3(100, 0, 0), 1000);
  e->MoveTo(Vector3(10, 0, 0), 200);  // replaces the first
  Frame(0.1f);
  Frame(0.1f);
  EXPECT_NEAR(e->GetPosition().x, 5.0f, 1e-4f);
  auto* mode = static_cast<kx::EntityTimedMovement*>(e->GetMovementController().Current());
  EXPECT_TRUE(mode->IsIdle());
  e->MoveTo(Vector3(0, 0, 0), 0);  // keeps 200 ms
  EXPECT_FLOAT_EQ(mode->TotalTime(), 200.0f);
  Frame(0.1f);
  EXPECT_FLOAT_EQ(mode->TotalTime(), 200.0f);
  // The animator walks at distance / duration.
  EXPECT_FLOAT_EQ(e->GetAnimatorSpeed(), 25.0f);
}

TEST_F(EntityMovementTest, PullWalkInPlaceKeepsSpeedOneAndDoesNotTurn) {
  auto e = Dressed(1, 1);
  e->StartPullWalkMovement();
  e->MoveTo(Vector3(0, 0, 0), 300);
  Frame();
  EXPECT_FLOAT_EQ(e->GetAnimatorSpeed(), 1.0f);
  EXPECT_FALSE(e->IsRotating());
}

TEST_F(EntityMovementTest, ModeSwitching) {
  auto e = Dressed(1);
  kx::EntityMovementController& c = e->GetMovementController();
  EXPECT_TRUE(c.SetMode(MovementMode::Run));
  e->MoveTo(Vector3(5, 0, 0), 1000);
  Frame(0.1f);
  EXPECT_FALSE(c.SetMode(MovementMode::Run));  // already current: the move goes on
  Frame(0.1f);
  EXPECT_NEAR(e->GetPosition().x, 1.0f, 1e-4f);
  EXPECT_FALSE(c.SetMode(MovementMode::Invalid));  // stops the run, leaves none
  EXPECT_EQ(c.CurrentMode(), MovementMode::Invalid);
  EXPECT_FALSE(c.SetMode(MovementMode::Max));
  Frame(0.1f);
  EXPECT_NEAR(e->GetPosition().x, 1.0f, 1e-4f);
  EXPECT_TRUE(c.SetMode(MovementMode::Rush));
  c.DisableMode(MovementMode::Run);
  c.ResetToDefaultMode();
  EXPECT_EQ(c.CurrentMode(), MovementMode::Rush);
  c.EnableMode(MovementMode::Run);  // occupied slot: untouched, flag stays cleared
  c.ResetToDefaultMode();
  EXPECT_EQ(c.CurrentMode(), MovementMode::Rush);
  // SetMoveTime(0) stops a timed mode.
  e->MoveTo(Vector3(0, 0, 9), 500);
  Frame(0.1f);
  c.SetMoveTime(0);
  EXPECT_TRUE(static_cast<kx::EntityTimedMovement*>(c.Current())->IsIdle());
}

}  // namespace
