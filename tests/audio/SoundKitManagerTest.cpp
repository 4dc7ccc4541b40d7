// The sound manager facade: each operation's engine calls, gates, answers and log lines.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioTestSupport.h"
#include "audio/AudioManager.h"
#include "audio/SoundKitManager.h"
#include "core/SingletonRegistry.h"
#include "engine/core/GameObject.h"
#include "native/sound/ShortIDGenerator.h"
#include "native/sound/SoundEngineBinding.h"
#include "native/sound/SoundListener.h"

namespace {

using kx::SoundKitManager;
using native::sound::Operation;
using native::sound::Result;
using native::sound::ShortIDGenerator;
using native::sound::SoundEngineBinding;

// This fixture sets up the facade but starts no AudioManager, so most operations are exercised
// against the sound engine alone. Facade state is static and outlives a test, which is why it is
// reset both before and after each one.
class SoundKitManagerTest : public kxtest::AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    // The resets come after the engine reset and before Instance(), so that the facade is built
    // anew on an object of the current engine. Calling Instance() earlier would leave it pointing
    // at an object the reset destroys.
    kx::SingletonRegistry::ResetAllForTests();
    SoundKitManager::ResetForTests();
    manager = SoundKitManager::Instance();
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the pointer
    // without checking it.
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    // The engine's objects are destroyed first, while the registry and the facade's static state
    // still exist; those are cleared afterwards.
    AudioTest::TearDown();
    kx::SingletonRegistry::ResetAllForTests();
    SoundKitManager::ResetForTests();
  }

  // The event of the one instance playing, and the object it plays on.
  std::pair<std::uint32_t, std::uint64_t> OnlyPlaying() const {
    const auto playing = Sound().PlayingInstances();
    // None and several both give {0, 0}, so a test must stop earlier instances before it asks
    // about a new one.
    if (playing.size() != 1) return {0, 0};
    return {playing.begin()->second.eventID, playing.begin()->second.gameObject};
  }

  // The facade is not owned here; SetUp fetches it again for each test.
  SoundKitManager* manager = nullptr;
};

TEST_F(SoundKitManagerTest, PlayAudioAndPlayBgmAreGatedByTheirOwnSwitch) {
  engine::GameObject* button = engine::GameObject::Create("button");
  SoundKitManager::InitConfig(1001, "Play_UI_Click");
  SoundKitManager::InitConfig(2001, "Play_BGM_Login");
  EXPECT_FALSE(SoundKitManager::IsAudio());
  EXPECT_EQ(SoundKitManager::PlayAudio(1001, button), 0u);
  EXPECT_EQ(SoundKitManager::PlayBGM(2001, button), 0u);
  // The answer 0 alone could also come from a failed post. The empty call log shows that the
  // switches are checked before the engine is called.
  EXPECT_TRUE(Calls(Operation::PostEvent).empty());

  SoundKitManager::BGMEnable(true);  // music only: effects stay off
  EXPECT_EQ(SoundKitManager::PlayAudio(1001, button), 0u);
  const std::uint32_t bgm = SoundKitManager::PlayBGM(2001, nullptr);
  EXPECT_NE(bgm, 0u);
  // None plays on the manager's own object.
  EXPECT_EQ(OnlyPlaying(), std::make_pair(ShortIDGenerator::Hash32("Play_BGM_Login"),
                                          SoundEngineBinding::GetGameObjectID(manager->GetGameObject())));
  SoundKitManager::StopEvent(bgm);
  // The music has to be gone before the next sound plays, because OnlyPlaying accepts exactly one
  // instance.
  EXPECT_TRUE(Sound().PlayingInstances().empty());

  SoundKitManager::BGMEnable(false);
  SoundKitManager::AudioEnable(true);
  // This is the reverse of the case above: with effects on and music off, the same music id is
  // refused and the click plays.
  EXPECT_EQ(SoundKitManager::PlayBGM(2001, button), 0u);
  EXPECT_NE(SoundKitManager::PlayAudio(1001, button), 0u);
  EXPECT_EQ(OnlyPlaying().second, SoundEngineBinding::GetGameObjectID(button));
  EXPECT_EQ(SoundKitManager::PlayAudio(9999, button), 0u);  // not in the table
  EXPECT_TRUE(log.Entries().empty());  // neither ever logs
}

TEST_F(SoundKitManagerTest, SecondInitConfigReplacesTheEventAndTheTableIsBounded) {
  SoundKitManager::AudioEnable(true);
  SoundKitManager::InitConfig(7, "Play_First");
  SoundKitManager::InitConfig(7, "Play_Second");
  SoundKitManager::PlayAudio(7, nullptr);
  // The event was set as "Play_Second" and is looked up in lower case: Hash32 ignores letter case,
  // so both spellings give the same id.
  EXPECT_EQ(OnlyPlaying().first, ShortIDGenerator::Hash32("play_second"));

  // The name is one character over the limit. It is refused rather than shortened, so id 8 gets no
  // entry at all.
  SoundKitManager::InitConfig(8, std::string(SoundKitManager::kMaxEventNameLength + 1, 'x'));
  EXPECT_EQ(SoundKitManager::Events().count(8), 0u);
  // Entry 7 already takes one place, so the loop goes by the table's size and not by a fixed
  // count. Ids from 100000 up cannot collide with 7 and replace it.
  for (int id = 0; SoundKitManager::Events().size() < SoundKitManager::kMaxEvents; ++id) {
    SoundKitManager::InitConfig(100000 + id, "e");
  }
  // A new id needs a free place, and none is left.
  SoundKitManager::InitConfig(-1, "one too many");
  EXPECT_EQ(SoundKitManager::Events().count(-1), 0u);
  SoundKitManager::InitConfig(7, "Play_Third");  // replacing still works when full
  EXPECT_EQ(SoundKitManager::Events().at(7), "Play_Third");
  // One warning is for the long name and one for the full table; replacing an entry logs nothing.
  EXPECT_EQ(Lines(engine::LogType::Warning).size(), 2u);
}

TEST_F(SoundKitManagerTest, FilePackageAnswersAndTheirLines) {
  std::uint32_t id = 0;
  EXPECT_FALSE(SoundKitManager::LoadFilePackage("missing.pck", id));
  EXPECT_EQ(Lines(engine::LogType::Error), std::vector<std::string>{"LoadFilePackage() error FileNotFound"});
  Sound().InjectResult(Operation::UnloadFilePackage, Result::Fail);
  EXPECT_FALSE(SoundKitManager::UnloadFilePackage(3));
  Sound().InjectResult(Operation::UnloadAllFilePackages, Result::Fail);
  EXPECT_FALSE(SoundKitManager::UnloadAllFilePackages());
  // Comparing the whole list also proves the order and that no call logged twice.
  EXPECT_EQ(Lines(engine::LogType::Error),
            (std::vector<std::string>{"LoadFilePackage() error FileNotFound", "UnloadFilePackage() error Fail",
                                      "UnloadAllFilePackages() error Fail"}));
  // An injected result is used up by one call, so the same operation succeeds now without any
  // reset.
  EXPECT_TRUE(SoundKitManager::UnloadAllFilePackages());

  // Kept as it is: without a running engine a failure answers true, silently.
  Sound().Term();
  // The error lines from above are still captured, so silence is measured as an unchanged count.
  const std::size_t before = log.Entries().size();
  // The same name answered false while the engine ran. A caller therefore cannot take true as
  // proof that a package is loaded.
  EXPECT_TRUE(SoundKitManager::LoadFilePackage("missing.pck", id));
  EXPECT_TRUE(SoundKitManager::UnloadFilePackage(3));
  EXPECT_TRUE(SoundKitManager::UnloadAllFilePackages());
  EXPECT_EQ(log.Entries().size(), before);
}

TEST_F(SoundKitManagerTest, BanksLoadDirectlyAndUnloadThroughTheCountedTable) {
  // This load goes straight to the engine and leaves no count in the binding's table, which
  // matters for the unload further down.
  SoundKitManager::LoadBank("UI.bnk");
  SoundKitManager::LoadBank("UI.bnk", true, true);  // already loaded: silent
  EXPECT_TRUE(log.Entries().empty());
  EXPECT_TRUE(Sound().IsBankLoaded(ShortIDGenerator::Hash32("UI.bnk")));
  EXPECT_EQ(Calls(Operation::LoadAndDecodeBank).size(), 0u);  // the flags are ignored

  Sound().InjectResult(Operation::LoadBank, Result::InsufficientMemory);
  SoundKitManager::LoadBank("Battle.bnk");
  // A failed bank load is reported as Info with the bank's name, unlike the package operations,
  // which log errors.
  EXPECT_EQ(Lines(engine::LogType::Info), std::vector<std::string>{"LoadBank(Battle.bnk) InsufficientMemory"});

  // Not in the binding's table, so it stays loaded.
  SoundKitManager::UnloadBank("UI.bnk");
  EXPECT_TRUE(Sound().IsBankLoaded(ShortIDGenerator::Hash32("UI.bnk")));
  // Loading through the binding gives the bank a count of one, so a single UnloadBank brings it to
  // zero and really unloads it.
  ASSERT_EQ(SoundEngineBinding::Banks().LoadBank("Ambient.bnk"), Result::Success);
  SoundKitManager::UnloadBank("Ambient.bnk");
  EXPECT_FALSE(Sound().IsBankLoaded(ShortIDGenerator::Hash32("Ambient.bnk")));
  // UI.bnk is still loaded at this point, yet the answer is false.
  EXPECT_FALSE(SoundKitManager::GetAudioIsLoad(true));
}

TEST_F(SoundKitManagerTest, StatesSwitchesParametersAndVolume) {
  engine::GameObject* go = engine::GameObject::Create("hero");
  SoundKitManager::SetState("Music", "Battle");
  std::uint32_t state = 0;
  // The text overload passes hashes of its names, so the engine is asked by hash. The numeric
  // overload below passes 5 and 6 on unchanged.
  ASSERT_EQ(Sound().GetState(ShortIDGenerator::Hash32("music"), state), Result::Success);
  EXPECT_EQ(state, ShortIDGenerator::Hash32("battle"));
  SoundKitManager::SetState(5u, 6u);
  ASSERT_EQ(Sound().GetState(5u, state), Result::Success);
  EXPECT_EQ(state, 6u);

  SoundKitManager::SetSwitch("Surface", "Grass", go);
  SoundKitManager::SetSwitch(10u, 11u, go);
  // The state is fetched after both switches are set, and one lookup then serves to check the
  // named and the numeric form.
  const auto hero = Sound().GameObject(SoundEngineBinding::GetGameObjectID(go));
  ASSERT_TRUE(hero.has_value());
  EXPECT_EQ(hero->switches.at(ShortIDGenerator::Hash32("surface")), ShortIDGenerator::Hash32("grass"));
  EXPECT_EQ(hero->switches.at(10u), 11u);

  SoundKitManager::SetRTPCValue("Speed", 3.0f, nullptr);  // none: global
  float value = 0.0f;
  native::sound::RtpcValueType type = native::sound::RtpcValueType::Global;
  // Asking with the invalid object id reads the global value, which is where a call with no object
  // must have stored it.
  ASSERT_EQ(Sound().GetRTPCValue(ShortIDGenerator::Hash32("speed"), native::sound::kInvalidGameObject, value, type),
            Result::Success);
  EXPECT_EQ(value, 3.0f);
  SoundKitManager::SetRTPCValue("Speed", 4.0f, go);
  // With an object given, the value is stored on that object under the same hashed name.
  EXPECT_EQ(Sound().GameObject(SoundEngineBinding::GetGameObjectID(go))->rtpcs.at(ShortIDGenerator::Hash32("speed")),
            4.0f);

  SoundKitManager::SetBGMVolume(-40.0f);
  const auto volume = Calls(Operation::SetVolumeThreshold);
  ASSERT_EQ(volume.size(), 1u);
  EXPECT_NE(volume[0].find("-40"), std::string::npos) << volume[0];

  // Failures of these are ignored: no line.
  Sound().InjectResult(Operation::SetState, Result::Fail);
  SoundKitManager::SetState("Music", "Calm");
  // Nothing has been posted in this test, so 1 names no playing instance, and the call must still
  // stay silent.
  SoundKitManager::BreakEvent(1);
  SoundKitManager::Deinitialize();
  // The log is captured from the start of the test, so this covers the successful calls as well as
  // the ignored failures.
  EXPECT_TRUE(log.Entries().empty());
  EXPECT_TRUE(Sound().IsInitialized());  // Deinitialize leaves the engine running
}

TEST_F(SoundKitManagerTest, InitializedAddsTheAudioManagerAndListenerOnce) {
  EXPECT_FALSE(SoundKitManager::IsInitialized());
  // The second call must find the components already there; adding them again would give two of
  // each on the object.
  SoundKitManager::Initialized();
  SoundKitManager::Initialized();
  engine::GameObject* go = manager->GetGameObject();
  EXPECT_EQ(go->GetComponents<kx::AudioManager>().size(), 1u);
  EXPECT_EQ(go->GetComponents<native::sound::SoundListener>().size(), 1u);
  EXPECT_TRUE(SoundKitManager::IsInitialized());
  // The audio manager lives on the facade's own object, not on a separate one.
  EXPECT_EQ(kx::AudioManager::Instance()->GetGameObject(), go);
}

TEST_F(SoundKitManagerTest, PostEventByNameOnTheManagerOrAnObject) {
  // No InitConfig was made and both switches are off: posting by name uses neither the event table
  // nor the gates.
  EXPECT_NE(SoundKitManager::PostEvent("Play_Hit"), 0u);
  EXPECT_EQ(OnlyPlaying().second, SoundEngineBinding::GetGameObjectID(manager->GetGameObject()));
  // Otherwise two instances would be playing and OnlyPlaying would answer {0, 0}.
  Sound().StopAll();
  engine::GameObject* go = engine::GameObject::Create("target");
  EXPECT_NE(SoundKitManager::PostEvent("Play_Hit", go), 0u);
  EXPECT_EQ(OnlyPlaying().second, SoundEngineBinding::GetGameObjectID(go));
  Sound().InjectResult(Operation::PostEvent, Result::Fail);
  // An engine failure reaches the caller as playing id 0.
  EXPECT_EQ(SoundKitManager::PostEvent("Play_Hit", go), 0u);
}

}  // namespace
