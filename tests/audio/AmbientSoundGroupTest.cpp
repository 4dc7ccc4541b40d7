// Ambient sound groups: their sources, banks, prepared media and probe group from enable to
// disable, and what they do with missing or odd entries.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "AudioTestSupport.h"
#include "audio/AmbientSoundGroup.h"
#include "audio/AmbientSoundProbeGroup.h"
#include "audio/AudioManager.h"
#include "audio/SoundKitManager.h"
#include "engine/assets/ObjectTreeLoader.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "native/sound/ShortIDGenerator.h"

namespace {

using kx::AmbientSoundGroup;
using kx::AmbientSoundPositionMode;
using kx::AmbientSoundTransform;
using kx::AudioManager;
using engine::Quaternion;
using engine::Vector3;
using native::sound::Operation;

// Builds ambient sound groups on inactive objects, switches them on and off through their object's
// active state, and compares the group's source list with what the sound engine holds: loaded
// banks, prepared events, playing instances and recorded calls. Enabling turns entry i and event i
// into source i; disabling stops the sources and clears the list, while the bank stays loaded
// until a frame has run. Groups come either from the fixture's helper or from JSON read by the
// object tree loader. Tests that expect sound must start the audio manager before the group is
// enabled; the others check that a refused or failed start leaves nothing behind.
constexpr float kFrame = 1.0f / 30.0f;

class AmbientSoundGroupTest : public kxtest::AudioTest {
 protected:
  // Probe groups keep static state that outlives a test. Resetting it after the base teardown also
  // wipes whatever that teardown still changes in it, so the next test starts from defaults.
  void TearDown() override {
    AudioTest::TearDown();
    kx::AmbientSoundProbeGroup::ResetForTests();
  }

  // An inactive object with the group, so fields can be set before it is enabled.
  AmbientSoundGroup* MakeGroup(std::vector<AmbientSoundTransform> transforms, std::vector<std::uint32_t> events,
                               std::string bank = "Ambient.bnk") {
    // Each call replaces the remembered object, so a test that builds several groups must
    // deactivate the current one before asking for the next.
    holder = engine::GameObject::Create("ambient");
    // Must come before AddComponent: on an active object the group would be enabled at once, with
    // no entries, events or bank name set.
    holder->SetActive(false);
    auto* group = holder->AddComponent<AmbientSoundGroup>();
    group->soundTransforms = std::move(transforms);
    group->eventIDs = std::move(events);
    group->soundBankName = std::move(bank);
    return group;
  }

  // Only the mode and position are set; the arrays stay unset, as a single position does not need
  // them.
  static AmbientSoundTransform Single(Vector3 at) {
    AmbientSoundTransform t;
    t.positionMode = AmbientSoundPositionMode::Single;
    t.position = at;
    return t;
  }
  // Gives as many rotations as positions, two of each, which the multi-position modes require. A
  // test that needs a bad entry removes one rotation from the result.
  static AmbientSoundTransform Spread(AmbientSoundPositionMode mode) {
    AmbientSoundTransform t;
    t.positionMode = mode;
    t.positionArray = std::vector<Vector3>{Vector3(1, 0, 0), Vector3(2, 0, 0)};
    t.rotationArray = std::vector<Quaternion>{Quaternion::Identity(), Quaternion::Identity()};
    return t;
  }
  // The sound engine knows banks by a 32-bit hash, not by text, so the name is hashed first. It is
  // passed with its extension, just as the group's field holds it.
  static bool BankLoaded(const char* name) {
    return Sound().IsBankLoaded(native::sound::ShortIDGenerator::Hash32(name));
  }

  // Object of the group made last; its active state is the switch the tests use to enable and
  // disable that group.
  engine::GameObject* holder = nullptr;
};

// One entry per position mode, with events 11, 12 and 13, so each index can be followed from entry
// to source to sound engine object.
TEST_F(AmbientSoundGroupTest, EnabledGroupPlaysOneSourcePerEntryAndStopsThemWhenDisabled) {
  StartManager();
  engine::GameObject* probes = engine::GameObject::Create("probes");
  auto* probeGroup = probes->AddComponent<kx::AmbientSoundProbeGroup>();
  AmbientSoundGroup* group = MakeGroup({Single(Vector3(0, 0, 5)), Spread(AmbientSoundPositionMode::Multiple),
                                        Spread(AmbientSoundPositionMode::Area)},
                                       {11, 12, 13});
  // Set while the object is still inactive, because the group hands its sources to the probe group
  // when it is enabled.
  group->probeGroup = probeGroup;
  group->transitionDuration = 0.5f;
  holder->SetActive(true);

  ASSERT_TRUE(group->AudioSrcInstances().has_value());
  // Copied on purpose: disabling empties the group's own list, and the expiry check further down
  // still needs these references.
  const std::vector<kx::AudioSourceRef> sources = *group->AudioSrcInstances();
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_TRUE(BankLoaded("Ambient.bnk"));
  // Each event is counted as prepared exactly once; a count of 2 would need a second release on
  // disable to get back to an empty map.
  EXPECT_EQ(Sound().PreparedEvents(), (std::map<std::uint32_t, int>{{11, 1}, {12, 1}, {13, 1}}));
  EXPECT_EQ(Sound().GameObject(sources[0]->ID())->transform.position, Vector3(0, 0, 5));
  // Both entries carry the same two positions, so the mode alone decides the type: Multiple
  // becomes MultiSources and Area becomes MultiDirections.
  EXPECT_EQ(Sound().GameObject(sources[1]->ID())->multiPositionType, native::sound::MultiPositionType::MultiSources);
  EXPECT_EQ(Sound().GameObject(sources[2]->ID())->multiPositionType, native::sound::MultiPositionType::MultiDirections);
  EXPECT_EQ(Sound().PlayingInstances().size(), 3u);
  EXPECT_EQ(group->RegisteredProbeGroup(), probeGroup);
  EXPECT_EQ(probeGroup->AudioSources(), sources);

  holder->SetActive(false);
  EXPECT_FALSE(group->AudioSrcInstances().has_value());
  EXPECT_TRUE(Sound().PlayingInstances().empty());  // stopped, with their fade
  const auto stops = Calls(Operation::ExecuteActionOnEvent);
  ASSERT_EQ(stops.size(), 3u);
  // The fade is set in seconds but passed on in milliseconds: 0.5 becomes 500, looked for in the
  // text of each recorded stop call.
  for (const std::string& stop : stops) EXPECT_NE(stop.find("500"), std::string::npos) << stop;
  EXPECT_TRUE(Sound().PreparedEvents().empty());
  EXPECT_TRUE(probeGroup->AudioSources().empty());
  for (const auto& source : sources) EXPECT_TRUE(source->Expired());
  EXPECT_TRUE(BankLoaded("Ambient.bnk"));  // unloaded late in the frame
  // The deferred unload needs a frame to pass. The same frame is also run before the pool is
  // counted, where all three sources must be back and none active.
  engine::Engine::RunFrame(kFrame);
  EXPECT_FALSE(BankLoaded("Ambient.bnk"));
  EXPECT_EQ(AudioManager::PooledCount(), 3u);
  EXPECT_EQ(AudioManager::ActiveCount(), 0u);
}

// A level's scene carries the ambient group, its probe group and the data components by class name.
TEST_F(AmbientSoundGroupTest, SceneGivesTheGroupItsEntriesEventsBankAndProbeGroup) {
  // The JSON names its components by class, so all four classes must be registered before the tree
  // is built.
  AmbientSoundGroup::Register();
  kx::AmbientSoundProbeGroup::Register();
  kx::AmbientSound::Register();
  kx::SoundKitInitializerFix::Register();
  StartManager();
  // 3735928559 is beyond what a float holds exactly: event ids are written as records.
  const std::string json = R"({"components": [{"class": "SoundKitInitializerFix"},
        {"class": "AmbientSound", "fields": {"positionMode": 2, "eventID": 7, "positionOffset": [0, 1, 0],
         "valueGuid": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 255]}},
        {"class": "AmbientSoundGroup", "fields": {"soundBankName": "Wind.bnk", "transitionDuration": 0.25,
         "soundTransforms": [{"positionMode": 0, "position": [0, 0, 5], "rotation": [0, 90, 0]},
                             {"positionMode": 2, "positionArray": [1, 0, 0, 2, 0, 0],
                              "rotationArray": [0, 0, 0, 1, 0, 0, 0, 1]}],
         "eventIDs": [{"id": 3735928559}, {"id": 12}],
         "probeGroup": {"$ref": "probes", "component": "AmbientSoundProbeGroup"}}}],
      "children": [{"name": "probes", "components": [{"class": "AmbientSoundProbeGroup", "fields": {
         "layerMask": 256, "probeType": 1, "fullVisibleCountThreshold": 2,
         "probePositions": [{"value": [1, 2, 3]}, {"value": [4, 5, 6]}]}}]}]})";
  holder = engine::GameObject::Create("holder");
  // The template is built under this inactive parent, so its components are not enabled and its
  // loaded fields can be checked without any sound starting.
  holder->SetActive(false);
  // Drops earlier lines, so that the warning count after the build speaks only for this scene.
  log.Clear();
  // The asset lookup answers null to everything, which is enough here: the only reference in the
  // JSON points to the child "probes" in the same tree.
  engine::GameObject* templ = engine::ObjectTreeLoader::BuildTemplate(
      json, holder->GetTransform(), [](std::string_view, const engine::AssetType&) { return nullptr; }, "level");
  ASSERT_NE(templ, nullptr);
  // A list that does not fit is reported as a warning, so a count of zero shows that the lists
  // were accepted, not just that the tree was built.
  EXPECT_EQ(log.Count(engine::LogType::Warning), 0);
  EXPECT_NE(templ->GetComponent<kx::SoundKitInitializerFix>(), nullptr);
  const auto* data = templ->GetComponent<kx::AmbientSound>();
  ASSERT_NE(data, nullptr);
  // The scene writes modes as numbers: 2 is Area here, and probe type 1 below is Occlusion.
  EXPECT_EQ(data->positionMode, AmbientSoundPositionMode::Area);
  EXPECT_EQ(data->eventID, 7);
  EXPECT_EQ(data->positionOffset, Vector3(0, 1, 0));
  // Index 15 is the last of the sixteen values, and 255 is the largest a byte holds, so this
  // catches both a short read and a signed one.
  EXPECT_EQ(data->valueGuid[15], 255);
  const auto* probes = templ->GetTransform()->Find("probes")->GetGameObject()->GetComponent<kx::AmbientSoundProbeGroup>();
  ASSERT_NE(probes, nullptr);
  EXPECT_EQ(probes->layerMask, 256);
  EXPECT_EQ(probes->probeType, kx::AmbientSoundProbeType::Occlusion);
  EXPECT_EQ(probes->fullVisibleCountThreshold, 2);
  // Probe positions are written as records with a "value" triple, unlike an entry's positionArray,
  // which is one flat run of numbers.
  EXPECT_EQ(probes->probePositions, (std::vector<Vector3>{Vector3(1, 2, 3), Vector3(4, 5, 6)}));

  // Placed in the level, the copy plays its entries on its own probe group.
  engine::GameObject* level = engine::Object::Instantiate(templ);
  // The copy is not under the inactive parent, so its group is enabled by the time Instantiate
  // returns and its sources can be read without running a frame.
  auto* group = level->GetComponent<AmbientSoundGroup>();
  ASSERT_NE(group, nullptr);
  ASSERT_TRUE(group->AudioSrcInstances().has_value());
  const std::vector<kx::AudioSourceRef> sources = *group->AudioSrcInstances();
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_TRUE(BankLoaded("Wind.bnk"));
  EXPECT_EQ(Sound().GameObject(sources[0]->ID())->transform.position, Vector3(0, 0, 5));
  // The flat positionArray of six numbers is cut into threes, giving two positions; the eight
  // rotation numbers are cut into fours, giving two rotations to match.
  EXPECT_EQ(Sound().GameObject(sources[1]->ID())->positions.size(), 2u);
  EXPECT_EQ(Sound().GameObject(sources[1]->ID())->multiPositionType, native::sound::MultiPositionType::MultiDirections);
  std::vector<std::uint32_t> posted;
  for (const auto& [id, instance] : Sound().PlayingInstances()) posted.push_back(instance.eventID);
  // Instances are listed by playing id, so the events are sorted to make the comparison
  // independent of the order in which they were posted.
  std::sort(posted.begin(), posted.end());
  // An exact match proves the id never passed through a float: between 2^31 and 2^32 neighbouring
  // floats are 256 apart, so it would have been rounded.
  EXPECT_EQ(posted, (std::vector<std::uint32_t>{12u, 3735928559u}));
  const auto* ownProbes = level->GetTransform()->Find("probes")->GetGameObject()->GetComponent<kx::AmbientSoundProbeGroup>();
  // The reference must follow the copy. If it still pointed at the template's child, the sources
  // would be registered with a probe group that is never enabled.
  EXPECT_EQ(group->RegisteredProbeGroup(), ownProbes);
  EXPECT_EQ(ownProbes->AudioSources(), sources);
}

// A list that does not fit is refused whole, with a warning naming the field; the field keeps its value.
TEST_F(AmbientSoundGroupTest, SceneListsThatDoNotFitAreWarnedAndLeaveTheFieldAsItWas) {
  AmbientSoundGroup::Register();
  kx::AmbientSoundProbeGroup::Register();
  std::string tooMany = "[";
  // The loop includes kMaxProbes itself, so it writes kMaxProbes + 1 records, the shortest list
  // that is over the limit.
  for (std::size_t i = 0; i <= kx::AmbientSoundProbeGroup::kMaxProbes; ++i) tooMany += std::string(i ? "," : "") + R"({"value": [0, 0, 0]})";
  tooMany += "]";
  struct Case {
    const char* name;
    std::string klass;
    std::string field;
    std::string value;
  };
  // Each row breaks one rule: 3 numbers do not divide by 4, 2 do not divide by 3, and an id must
  // be a record with a non-negative number. In the mixed list the first id is valid, yet it must
  // not be kept either.
  const Case cases[] = {
      {"rotations not in fours", "AmbientSoundGroup", "soundTransforms", R"([{"positionMode": 1, "rotationArray": [0, 0, 1]}])"},
      {"positions not in threes", "AmbientSoundGroup", "soundTransforms", R"([{"positionMode": 1, "positionArray": [1, 2]}])"},
      {"an event id that is no number", "AmbientSoundGroup", "eventIDs", R"([{"id": 12}, {"name": "wind"}])"},
      {"a negative event id", "AmbientSoundGroup", "eventIDs", R"([{"id": -3}])"},
      {"a plain number list", "AmbientSoundGroup", "eventIDs", R"([12, 13])"},
      {"too many probes", "AmbientSoundProbeGroup", "probePositions", tooMany},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    // Builds a tree with a single component and a single field, so a warning can only come from
    // the value under test.
    const std::string json =
        R"({"components": [{"class": ")" + c.klass + R"(", "fields": {")" + c.field + R"(": )" + c.value + "}}]}";
    engine::GameObject* parent = engine::GameObject::Create("holder");
    parent->SetActive(false);
    engine::GameObject* templ = engine::ObjectTreeLoader::BuildTemplate(
        json, parent->GetTransform(), [](std::string_view, const engine::AssetType&) { return nullptr; }, "level");
    ASSERT_NE(templ, nullptr);
    // Counts only warnings that contain the field's name, and wants exactly one: a warning per bad
    // element would fail here.
    EXPECT_EQ(log.Count(engine::LogType::Warning, c.field), 1);
    // Only one component is in the tree, so its presence tells which defaults to check: unset
    // optionals for the sound group, an empty vector for the probe group.
    if (const auto* group = templ->GetComponent<AmbientSoundGroup>()) {
      EXPECT_FALSE(group->soundTransforms.has_value());
      EXPECT_FALSE(group->eventIDs.has_value());
    } else {
      EXPECT_TRUE(templ->GetComponent<kx::AmbientSoundProbeGroup>()->probePositions.empty());
    }
  }
}

TEST_F(AmbientSoundGroupTest, MissingOrMismatchedArraysCreateNothingAndLoadNoBank) {
  StartManager();
  struct Case {
    std::optional<std::vector<AmbientSoundTransform>> transforms;
    std::optional<std::vector<std::uint32_t>> events;
  };
  // The rows are: no entries, no events, one entry against two events, and two empty lists. The
  // last one matters because its sizes do agree, yet it must still give no source list instead of
  // an empty one.
  const Case cases[] = {
      {std::nullopt, std::vector<std::uint32_t>{1}},
      {std::vector<AmbientSoundTransform>{Single(Vector3::Zero())}, std::nullopt},
      {std::vector<AmbientSoundTransform>{Single(Vector3::Zero())}, std::vector<std::uint32_t>{1, 2}},
      {std::vector<AmbientSoundTransform>{}, std::vector<std::uint32_t>{}},
  };
  for (const Case& c : cases) {
    AmbientSoundGroup* group = MakeGroup({}, {});
    // Overwrites the helper's empty lists, since the helper takes plain vectors and cannot leave a
    // field unset.
    group->soundTransforms = c.transforms;
    group->eventIDs = c.events;
    holder->SetActive(true);
    EXPECT_FALSE(group->AudioSrcInstances().has_value());
    holder->SetActive(false);
  }
  // Checking once after the loop is enough: no frame has run, so a bank loaded by any row would
  // still be waiting for its unload.
  EXPECT_FALSE(BankLoaded("Ambient.bnk"));
  EXPECT_EQ(AudioManager::ActiveCount(), 0u);
  EXPECT_TRUE(Calls(Operation::PrepareEvent).empty());
}

TEST_F(AmbientSoundGroupTest, BeforeTheAudioManagerRunsTheGroupStaysSilentAndSaysSoOnce) {
  // The manager is deliberately not started. Two entries are used so that a warning per entry
  // would show up as 2 instead of 1.
  AmbientSoundGroup* group = MakeGroup({Single(Vector3::Zero()), Single(Vector3::One())}, {1, 2});
  holder->SetActive(true);
  EXPECT_FALSE(group->AudioSrcInstances().has_value());
  EXPECT_EQ(Lines(engine::LogType::Warning).size(), 1u);
  EXPECT_EQ(AudioManager::ActiveCount(), 0u);
  EXPECT_EQ(AudioManager::PooledCount(), 0u);
  holder->SetActive(false);  // nothing to undo
  // Disabling must not release what enabling never took; an unload call here would have no load to
  // match.
  EXPECT_TRUE(Calls(Operation::UnloadBank).empty());
}

TEST_F(AmbientSoundGroupTest, AnEntryOfUnknownModeGetsNoSourceAndIsSkippedOnDisable) {
  StartManager();
  AmbientSoundTransform odd = Single(Vector3::Zero());
  // A value outside the modes the group handles, as scene data could carry, since modes are stored
  // there as plain numbers.
  odd.positionMode = static_cast<AmbientSoundPositionMode>(7);
  AmbientSoundGroup* group = MakeGroup({odd, Single(Vector3::One())}, {1, 2}, "");
  engine::GameObject* probes = engine::GameObject::Create("probes");
  group->probeGroup = probes->AddComponent<kx::AmbientSoundProbeGroup>();
  holder->SetActive(true);
  ASSERT_TRUE(group->AudioSrcInstances().has_value());
  // The slot is kept as null instead of being dropped, so source i still belongs to entry i and
  // event i.
  EXPECT_EQ((*group->AudioSrcInstances())[0], nullptr);
  EXPECT_NE((*group->AudioSrcInstances())[1], nullptr);
  // The probe group gets only the real source; the null slot is filtered out before the list is
  // handed over.
  EXPECT_EQ(group->probeGroup.Get()->AudioSources().size(), 1u);
  EXPECT_EQ(Sound().PlayingInstances().size(), 1u);
  holder->SetActive(false);
  EXPECT_TRUE(Sound().PlayingInstances().empty());
  EXPECT_TRUE(Calls(Operation::LoadBank).size() == 1u);  // the init bank only: no bank name
  engine::Engine::RunFrame(kFrame);
  // Only the valid entry ever had a source, so one comes back to the pool, not two.
  EXPECT_EQ(AudioManager::PooledCount(), 1u);
}

TEST_F(AmbientSoundGroupTest, BadMultiPositionEntryRaisesWithoutLeakingAndDisableStillBalances) {
  StartManager();
  AmbientSoundTransform bad = Spread(AmbientSoundPositionMode::Area);
  // Leaves two positions with one rotation, a mismatch that raises an error when the entry's
  // source is set up.
  bad.rotationArray->pop_back();
  AmbientSoundGroup* group = MakeGroup({Single(Vector3::Zero()), bad}, {1, 2});
  holder->SetActive(true);  // the argument error is logged by the engine's life-cycle call
  // The list is already in place when the second entry fails. Disable depends on this: without it
  // the first source could not be found and would play on.
  ASSERT_TRUE(group->AudioSrcInstances().has_value());
  EXPECT_EQ((*group->AudioSrcInstances())[1], nullptr);
  // Only the first entry's source counts as active; the one meant for the failed entry must not be
  // left behind.
  EXPECT_EQ(AudioManager::ActiveCount(), 1u);
  holder->SetActive(false);
  engine::Engine::RunFrame(kFrame);
  // Although enabling broke off midway, disabling must still give back the bank, the first source
  // and the prepared events.
  EXPECT_FALSE(BankLoaded("Ambient.bnk"));
  EXPECT_EQ(AudioManager::ActiveCount(), 0u);
  EXPECT_TRUE(Sound().PreparedEvents().empty());
}

}  // namespace
