#pragma once
// The widget tests' fixture: the input scene (InputSceneSupport.h: an event system with the custom
// input module fed by scripted touches, an overlay canvas with a raycaster, boxes laid out in screen
// pixels), and a running sound engine whose posted events show the click sounds.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/AudioManager.h"
#include "audio/SoundKitAPIExport.h"
#include "audio/SoundKitManager.h"
#include "core/SingletonRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Screen.h"
#include "InputSceneSupport.h"
#include "native/sound/SoundEngine.h"
#include "native/sound/SoundEngineBinding.h"
#include "native/tween/TweenManager.h"
#include "support/TestSupport.h"
#include "ui/CustomInputModule.h"

namespace widgettest {

using engine::GameObject;
using engine::Touch;
using engine::TouchPhase;
using engine::Vector2;

class WidgetTest : public InputSceneTest {
 protected:
  void SetUp() override {
    kxtest::EngineTest::SetUp();
    engine::Screen::Reset();
    kx::AudioManager::ResetForTests();
    native::sound::SoundEngineBinding::Shutdown();
    kx::SingletonRegistry::ResetAllForTests();
    kx::SoundKitManager::ResetForTests();
    ASSERT_EQ(Sound().Init(native::sound::EngineSettings{}), native::sound::Result::Success);
    kx::SoundKitManager::Instance();
    kx::SoundKitManager::AudioEnable(true);
    kx::SoundKitManager::InitConfig(kClickSound, "Play_UI_Click");
    Sound().ClearCallLog();

    BuildInputScene();
    source->State().touchSupported = true;
    kxtest::Frame();  // the module is chosen in the first frame and processes from the next
  }
  void TearDown() override {
    native::tween::TweenManager::KillAll();
    engine::Input::Reset();
    engine::Screen::Reset();
    engine::Time::SetTimeScale(1.0f);
    kxtest::EngineTest::TearDown();
    kx::SingletonRegistry::ResetAllForTests();
    kx::SoundKitManager::ResetForTests();
    kx::AudioManager::ResetForTests();
    native::sound::SoundEngineBinding::Shutdown();
  }

  static native::sound::SoundEngine& Sound() { return kx::SoundKitAPIExport::Engine(); }
  // Events posted to the sound engine since the fixture started.
  std::size_t SoundsPosted() const {
    std::size_t n = 0;
    for (const auto& call : Sound().CallLog()) {
      if (call.op == native::sound::Operation::PostEvent) ++n;
    }
    return n;
  }

  void TouchFrame(std::vector<Touch> touches) {
    source->SetTouches(std::move(touches));
    kxtest::Frame();
  }
  void Down(Vector2 p, int finger = 0) { TouchFrame({At(finger, p, TouchPhase::Began)}); }
  void Hold(Vector2 p, int frames, int finger = 0) {
    for (int i = 0; i < frames; ++i) TouchFrame({At(finger, p, TouchPhase::Stationary)});
  }
  void Move(Vector2 p, int finger = 0) { TouchFrame({At(finger, p, TouchPhase::Moved)}); }
  void Up(Vector2 p, int finger = 0) {
    TouchFrame({At(finger, p, TouchPhase::Ended)});
    TouchFrame({});
  }
  void Tap(Vector2 p) {
    Down(p);
    Up(p);
  }
  // Frames with no touch.
  void Idle(int frames) {
    for (int i = 0; i < frames; ++i) TouchFrame({});
  }

  static constexpr int kClickSound = 1001;
};

}  // namespace widgettest
