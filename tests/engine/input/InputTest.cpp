/*
 * Drives the static Input class through a scripted source and checks what readers see frame by
 * frame. A test changes the source, then calls Frame(), after which the queries answer from the
 * newly read state. Down and Up compare that state with the previous frame's, so the order of
 * changes and frames matters in each test. The fixture installs a fresh source and resets Input
 * afterwards, since its state is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Exceptions.h"
#include "engine/input/Input.h"
#include "support/TestSupport.h"

namespace {

using engine::Input;
using engine::KeyCode;
using engine::ScriptedInputSource;
using engine::Touch;
using engine::TouchPhase;

class InputTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    kxtest::EngineTest::SetUp();
    source = std::make_shared<ScriptedInputSource>();
    Input::SetSource(source);
  }
  void TearDown() override {
    Input::Reset();
    kxtest::EngineTest::TearDown();
  }
  std::shared_ptr<ScriptedInputSource> source;
};

TEST_F(InputTest, DownAndUpHoldForTheOneFrameInWhichTheStateChanged) {
  kxtest::Frame();
  // Reads the still untouched source for this frame, so the changes below come too late for it.
  Input::Update();
  source->SetMouse({10, 20});
  source->SetMouseButton(1, true);
  source->SetKey(KeyCode::Escape, true);
  source->SetAxis("Horizontal", -0.5f);
  // Changes reach readers only from the next frame: the state is read once per frame.
  EXPECT_FALSE(Input::GetMousePresent());
  kxtest::Frame();
  EXPECT_TRUE(Input::GetMousePresent());
  EXPECT_EQ(Input::GetMousePosition().x, 10.0f);
  EXPECT_TRUE(Input::GetMouseButton(1) && Input::GetMouseButtonDown(1) && !Input::GetMouseButtonUp(1));
  EXPECT_FALSE(Input::GetMouseButton(0));
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
  // An axis away from zero also counts as a held button, whichever its sign; -0.5 presses it here
  // and 0 releases it later.
  EXPECT_TRUE(Input::GetButtonDown("Horizontal"));
  EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), -0.5f);
  EXPECT_FLOAT_EQ(Input::GetAxisRaw("Unknown"), 0.0f);
  EXPECT_FALSE(Input::GetButton("Unknown"));

  kxtest::Frame();
  EXPECT_TRUE(Input::GetMouseButton(1) && !Input::GetMouseButtonDown(1));
  EXPECT_TRUE(Input::GetKey(KeyCode::Escape) && !Input::GetKeyDown(KeyCode::Escape));

  source->SetMouseButton(1, false);
  source->SetKey(KeyCode::Escape, false);
  source->SetAxis("Horizontal", 0.0f);
  kxtest::Frame();
  EXPECT_TRUE(Input::GetMouseButtonUp(1));
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
  EXPECT_TRUE(Input::GetButtonUp("Horizontal"));
  kxtest::Frame();
  EXPECT_FALSE(Input::GetMouseButtonUp(1) || Input::GetKeyUp(KeyCode::Escape));

  // Mouse buttons run from 0 to 2; another index throws, whereas an unknown axis or button name
  // just reads as 0 or false.
  EXPECT_THROW(Input::GetMouseButton(3), engine::ArgumentException);
}

TEST_F(InputTest, TouchesWithTheirPhasesAndTheMultiTouchSwitch) {
  Touch a;
  a.fingerId = 4;
  a.phase = TouchPhase::Moved;
  Touch b;
  b.fingerId = 9;
  b.phase = TouchPhase::Began;
  source->SetTouches({a, b});
  kxtest::Frame();
  EXPECT_TRUE(Input::GetTouchSupported());
  ASSERT_EQ(Input::GetTouchCount(), 2);
  // The argument is a position in the touch list, not a finger id: position 1 holds finger 9.
  EXPECT_EQ(Input::GetTouch(1).fingerId, 9);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_THROW(Input::GetTouch(2), engine::IndexOutOfRangeException);

  // The switch acts at once, without a new frame, and also narrows the valid indices to 0.
  Input::SetMultiTouchEnabled(false);
  EXPECT_EQ(Input::GetTouchCount(), 1);
  EXPECT_THROW(Input::GetTouch(1), engine::IndexOutOfRangeException);
  Input::SetMultiTouchEnabled(true);

  // A new source starts from nothing held: its first frame's presses are presses.
  auto other = std::make_shared<ScriptedInputSource>();
  other->SetKey(KeyCode::Space, true);
  Input::SetSource(other);
  // No Frame() is needed after SetSource: the new source is already visible to the next query, and
  // the old source's touches are gone.
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
  EXPECT_EQ(Input::GetTouchCount(), 0);
  // A null source is allowed and reads as nothing held and no mouse.
  Input::SetSource(nullptr);
  EXPECT_FALSE(Input::GetKey(KeyCode::Space));
  EXPECT_FALSE(Input::GetMousePresent());
}

}  // namespace
