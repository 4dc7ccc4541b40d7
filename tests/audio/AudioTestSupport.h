#pragma once
// A fresh engine and a running sound engine for each audio test, with the engine log captured.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioManager.h"
#include "audio/SoundKitAPIExport.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "native/sound/SoundEngine.h"
#include "native/sound/SoundEngineBinding.h"

namespace kxtest {

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::SetConsoleEnabled(false);
    engine::Engine::Reset();
    kx::AudioManager::ResetForTests();
    native::sound::SoundEngineBinding::Shutdown();
    ASSERT_EQ(Sound().Init(native::sound::EngineSettings{}), native::sound::Result::Success);
    Sound().ClearCallLog();
  }

  void TearDown() override {
    engine::Engine::Reset();  // destroys a live audio manager, which deinitialises
    kx::AudioManager::ResetForTests();
    native::sound::SoundEngineBinding::Shutdown();
    engine::Log::SetConsoleEnabled(true);
  }

  static native::sound::SoundEngine& Sound() { return kx::SoundKitAPIExport::Engine(); }

  // The audio manager on its own object, started.
  kx::AudioManager* StartManager() {
    engine::GameObject* go = engine::GameObject::Create("SoundKitManager");
    return go->AddComponent<kx::AudioManager>();
  }

  std::vector<std::string> Lines(engine::LogType type) const {
    std::vector<std::string> out;
    for (const engine::LogEntry& e : log.Entries()) {
      if (e.type == type) out.push_back(e.message);
    }
    return out;
  }
  bool Logged(const std::string& text) const {
    for (const engine::LogEntry& e : log.Entries()) {
      if (e.message.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // The calls of one operation in the sound engine's log, by their argument texts.
  std::vector<std::string> Calls(native::sound::Operation op) const {
    std::vector<std::string> out;
    for (const native::sound::CallRecord& r : Sound().CallLog()) {
      if (r.op == op) out.push_back(r.args);
    }
    return out;
  }

  engine::LogCapture log;
};

inline constexpr std::uint64_t kVirtual = std::uint64_t{1} << 63;

}  // namespace kxtest
