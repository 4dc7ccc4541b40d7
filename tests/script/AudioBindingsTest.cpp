// The sound manager as scripts use it, fed with the demo content's audio table.

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ApiTestSupport.h"
#include "audio/SoundKitManager.h"
#include "core/SingletonRegistry.h"
#include "native/sound/ShortIDGenerator.h"
#include "native/sound/SoundEngineBinding.h"

namespace {

using native::sound::SoundEngineBinding;

// Plays one event of the demo audio table from Lua and checks the result in the native sound
// engine. The engine and the manager are process-wide, so the fixture shuts down and resets both
// before and after a test, and starts the engine afresh in between. Events are registered and
// banks loaded before anything is played.
class AudioBindingsTest : public apitest::ApiScriptTest {
 protected:
  void SetUp() override {
    ApiScriptTest::SetUp();
    SoundEngineBinding::Shutdown();
    kx::SoundKitManager::ResetForTests();
    ASSERT_EQ(SoundEngineBinding::Engine().Init(native::sound::EngineSettings{}), native::sound::Result::Success);
  }
  void TearDown() override {
    kx::SoundKitManager::ResetForTests();
    SoundEngineBinding::Shutdown();
    ApiScriptTest::TearDown();
  }

  // A file that cannot be opened gives an empty string, which the test rejects before running any
  // Lua.
  static std::string DemoAudioTable() {
    std::ifstream in(KX_DEMO_AUDIO_CFG);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(AudioBindingsTest, TheDemoAudioTablePlaysByIdThroughTheFacade) {
  const std::string table = DemoAudioTable();
  ASSERT_FALSE(table.empty());
  // The text becomes a function body that is called at once, so the table it returns lands in
  // audio_cfg.
  Run("audio_cfg = (function() " + table + " end)()");
  Run("for id, name in pairs(audio_cfg.events) do SoundKitManager.InitConfig(id, name) end");
  EXPECT_EQ(kx::SoundKitManager::Events().at(1001), "Play_UI_Click");
  EXPECT_GE(Eval<int>("#audio_cfg.banks"), 3);
  Run("for _, bank in ipairs(audio_cfg.banks) do SoundKitManager.LoadBank(bank) end");
  EXPECT_TRUE(SoundEngineBinding::Engine().IsBankLoaded(native::sound::ShortIDGenerator::Hash32("UI.bnk")));

  EXPECT_EQ(Eval<int>("SoundKitManager.PlayAudio(1001, nil)"), 0);  // effects are off at start
  Run("SoundKitManager.AudioEnable(true)");
  const int playing = Eval<int>("SoundKitManager.PlayAudio(1001, nil)");
  EXPECT_NE(playing, 0);
  const auto instances = SoundEngineBinding::Engine().PlayingInstances();
  ASSERT_EQ(instances.size(), 1u);
  // The engine knows events by the hash of their name, so this proves that id 1001 was mapped to
  // Play_UI_Click.
  EXPECT_EQ(instances.begin()->second.eventID, native::sound::ShortIDGenerator::Hash32("Play_UI_Click"));

  Run("SoundKitManager.StopEvent(" + std::to_string(playing) + ")");
  EXPECT_TRUE(SoundEngineBinding::Engine().PlayingInstances().empty());
  Run("SoundKitManager.SetState('Music', 'Battle') SoundKitManager.SetState(1, 2)");
  // A failed load raises no Lua error: it returns false, then 0 as the id.
  Run("ok, id = SoundKitManager.LoadFilePackage('missing.pck')");
  EXPECT_FALSE(Eval<bool>("ok"));
  EXPECT_EQ(Eval<int>("id"), 0);
  EXPECT_FALSE(Eval<bool>("SoundKitManager.GetAudioIsLoad(true)"));
}

}  // namespace
