// The audio manager's start, ids, listener and the life of its audio sources across frames.

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "AudioTestSupport.h"
#include "audio/AudioManager.h"
#include "audio/AudioSourceObject.h"
#include "audio/SoundKitAPIExport.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "native/sound/SoundEngine.h"

namespace {

using kx::AudioManager;
using kx::AudioSourceRef;
using kxtest::kVirtual;
using engine::Quaternion;
using engine::Vector3;
using native::sound::Operation;
using native::sound::Result;

// Length in seconds of the frames these tests run, a thirtieth of a second.
constexpr float kFrame = 1.0f / 30.0f;

class AudioManagerTest : public kxtest::AudioTest {};

TEST_F(AudioManagerTest, StartRegistersListenerAndGlobalSourcesWithFixedIds) {
  AudioManager* manager = StartManager();
  ASSERT_EQ(AudioManager::Instance(), manager);
  EXPECT_TRUE(AudioManager::Initialized());
  EXPECT_EQ(manager->GetExecutionOrder(), -200);

  // The start loads one bank. Later tests that look at loaded banks have to count it.
  EXPECT_EQ(Sound().LoadedBanks().size(), 1u);  // Init.bnk
  const std::optional<native::sound::GameObjectState> listener = Sound().GameObject(kVirtual + 1);
  ASSERT_TRUE(listener.has_value());
  EXPECT_EQ(listener->name, "Kestrix.AudioManager");
  EXPECT_EQ(Sound().DefaultListeners(), std::set<std::uint64_t>{kVirtual + 1});
  // Ids are handed out one after the other: the listener has kVirtual + 1, and the four global
  // sources take kVirtual + 2 to kVirtual + 5. That leaves kVirtual + 6 for the first ordinary
  // source.
  for (int type = 0; type < AudioManager::kGlobalAudioSourceCount; ++type) {
    AudioSourceRef global = AudioManager::GetGlobalAudioSource(type);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->ID(), kVirtual + 2 + static_cast<std::uint64_t>(type));
    EXPECT_TRUE(Sound().IsRegistered(global->ID()));
  }
  EXPECT_TRUE(Logged("Kestrix.AudioManager intialized"));
  // The next id goes to the first source handed out.
  EXPECT_EQ(AudioManager::CreateAudioSourceAt(Vector3::Zero(), Quaternion::Identity())->ID(), kVirtual + 6);

  // The valid types are 0 to 3, so these are the values just past each end. Both give null and an
  // error message.
  for (int bad : {4, -1}) {
    EXPECT_EQ(AudioManager::GetGlobalAudioSource(bad), nullptr);
    EXPECT_TRUE(Logged("Value " + std::to_string(bad) + " is not a valid global audio source type."));
  }
  // The global sources are shared by all callers, so a release is refused with a message and the
  // source stays usable.
  AudioManager::GetGlobalAudioSource(1)->Release();
  EXPECT_TRUE(Logged("Release a global audio source is not allowed."));
  EXPECT_FALSE(AudioManager::GetGlobalAudioSource(1)->Expired());
}

TEST_F(AudioManagerTest, StartFailsWithoutEngineOrInitBankAndTheComponentGoes) {
  // The first bank load of the start is that of Init.bnk, so the injected failure hits it.
  Sound().InjectResult(Operation::LoadBank, Result::Fail);
  engine::GameObject* go = engine::GameObject::Create("SoundKitManager");
  // The manager starts inside AddComponent. When the start fails it removes itself at once, so the
  // lookup right after finds nothing and no frame has to be run.
  go->AddComponent<AudioManager>();
  EXPECT_EQ(go->GetComponent<AudioManager>(), nullptr);
  EXPECT_EQ(AudioManager::Instance(), nullptr);
  EXPECT_FALSE(AudioManager::Initialized());
  EXPECT_FALSE(Sound().IsInitialized());  // the engine is terminated on a failed init bank
  EXPECT_TRUE(Logged("Init.bnk"));
}

TEST_F(AudioManagerTest, SecondManagerDestroysItselfAndTheFirstStays) {
  AudioManager* first = StartManager();
  engine::GameObject* other = engine::GameObject::Create("other");
  other->AddComponent<AudioManager>();
  EXPECT_EQ(other->GetComponent<AudioManager>(), nullptr);
  EXPECT_EQ(AudioManager::Instance(), first);
  EXPECT_TRUE(AudioManager::Initialized());
  // The second manager must not undo the start of the first while it goes: the listener is still
  // registered under its id.
  EXPECT_TRUE(Sound().IsRegistered(kVirtual + 1));
}

TEST_F(AudioManagerTest, ReleasingFortySourcesPoolsThirtyAndDropsTen) {
  StartManager();
  std::vector<AudioSourceRef> sources;
  for (int i = 0; i < 40; ++i) {
    sources.push_back(AudioManager::CreateAudioSourceAt(Vector3(float(i), 0, 0), Quaternion::Identity()));
  }
  for (const AudioSourceRef& s : sources) EXPECT_TRUE(Sound().IsRegistered(s->ID()));
  // The ids are copied before the release because a released source loses its id in the manager's
  // step, and the engine could not be asked about it afterwards.
  std::vector<std::uint64_t> oldIds;
  for (const AudioSourceRef& s : sources) {
    oldIds.push_back(s->ID());
    s->Release();
  }
  EXPECT_EQ(AudioManager::ActiveCount(), 40u);  // they leave in the manager's step
  // The manager's step unregisters all 40 sources. The first 30 go to the pool, which is then
  // full, and the last 10 are dropped. The vector still holds references, so the dropped ones can
  // be checked as well.
  engine::Engine::RunFrame(kFrame);
  EXPECT_EQ(AudioManager::ActiveCount(), 0u);
  EXPECT_EQ(AudioManager::PooledCount(), 30u);
  for (std::uint64_t id : oldIds) EXPECT_FALSE(Sound().IsRegistered(id));
  for (const AudioSourceRef& s : sources) EXPECT_EQ(s->ID(), AudioManager::INVALID_SOUNDOBJECT_ID);

  // Pooled sources come back last in, first out, each with a fresh id.
  AudioSourceRef again = AudioManager::CreateAudioSourceAt(Vector3::Zero(), Quaternion::Identity());
  // The sources were pooled in the order 0 to 29, so index 29 went in last and comes out first.
  EXPECT_EQ(again, sources[29]);
  // The 40 sources used kVirtual + 6 to kVirtual + 45, so the reused one gets kVirtual + 46. Old
  // ids are not given out again.
  EXPECT_EQ(again->ID(), kVirtual + 6 + 40);
  EXPECT_FALSE(again->Expired());
  EXPECT_EQ(AudioManager::PooledCount(), 29u);
}

TEST_F(AudioManagerTest, PoolSizeIsSettableAndNeverNegative) {
  StartManager();
  // A negative size is stored as 0. With no room in the pool, the source released below is dropped
  // in the next step instead of being kept.
  AudioManager::SetAudioPoolSize(-5);
  EXPECT_EQ(AudioManager::AudioPoolSize(), 0);
  AudioManager::CreateAudioSourceAt(Vector3::Zero(), Quaternion::Identity())->Release();
  engine::Engine::RunFrame(kFrame);
  EXPECT_EQ(AudioManager::PooledCount(), 0u);
  EXPECT_EQ(AudioManager::ActiveCount(), 0u);
}

// Moves its object in its own step; the audio manager, first of all components, sends the
// placement of before the move.
class Mover : public engine::Component {
  KX_COMPONENT(Mover)
 public:
  void Update() override {
    engine::Transform* t = GetTransform();
    t->SetPosition(t->GetPosition() + Vector3(1, 0, 0));
  }
};

TEST_F(AudioManagerTest, FollowingSourceSendsPlacementFirstAndExpiresWhenTheTargetGoes) {
  engine::GameObject* moving = engine::GameObject::Create("moving");
  moving->AddComponent<Mover>();  // created before the manager: order alone puts the manager first
  StartManager();
  AudioSourceRef source = AudioManager::CreateAudioSourceFollow(moving->GetTransform());
  // The placement is sent when the source is created, before any frame has run.
  EXPECT_EQ(Sound().GameObject(source->ID())->transform.position, Vector3(0, 0, 0));

  engine::Engine::RunFrame(kFrame);
  // Read from the object instead of assumed, so the test does not depend on how far it moved in
  // the first frame.
  const float x1 = moving->GetTransform()->GetPosition().x;
  engine::Engine::RunFrame(kFrame);
  // The manager sends first and Mover moves afterwards, so the engine is one step behind: if x1 is
  // 1, the engine has 1 while the object already stands at 2.
  EXPECT_EQ(Sound().GameObject(source->ID())->transform.position, Vector3(x1, 0, 0));
  EXPECT_EQ(moving->GetTransform()->GetPosition().x, x1 + 1);

  // Saved now, because the source gives up its id when it expires.
  const std::uint64_t id = source->ID();
  // One frame is enough for the whole way out: the target goes, the source expires, is
  // unregistered and lands in the pool without a call to Release.
  engine::Object::Destroy(moving);
  engine::Engine::RunFrame(kFrame);
  EXPECT_TRUE(source->Expired());
  EXPECT_FALSE(Sound().IsRegistered(id));
  EXPECT_EQ(AudioManager::PooledCount(), 1u);
  EXPECT_EQ(AudioManager::ActiveCount(), 0u);
}

TEST_F(AudioManagerTest, MisusedPlacementsLogAndChangeNothing) {
  StartManager();
  AudioSourceRef global = AudioManager::GetGlobalAudioSource(0);
  global->FollowTransform(engine::GameObject::Create("x")->GetTransform());
  global->SetPosition(Vector3(1, 2, 3), Quaternion::Identity());
  EXPECT_TRUE(Logged("FollowTransform() on a global audio source is not allowed."));
  EXPECT_TRUE(Logged("SetPosition() on a global audio source is not allowed."));
  // The refused call has left no target behind on the global source.
  EXPECT_FALSE(global->Target().hasTransform);

  AudioSourceRef source = AudioManager::CreateAudioSourceFollow(nullptr);
  EXPECT_TRUE(Logged("AudioSourceObject::FollowTransform(null)"));
  EXPECT_TRUE(AudioManager::IsActive(source));  // still handed out, at the origin
  // The refusals are not logged at the same level: after all three messages there is a single
  // warning.
  EXPECT_EQ(Lines(engine::LogType::Warning).size(), 1u);
}

TEST_F(AudioManagerTest, FixedSourceFacesItsRotation) {
  // A turn of 90 degrees about the y axis swings forward from +z to +x and leaves up unchanged.
  // The components are compared with a tolerance because the rotation is computed in floats.
  StartManager();
  AudioSourceRef source =
      AudioManager::CreateAudioSourceAt(Vector3(1, 2, 3), Quaternion::Euler(0, 90, 0));
  const native::sound::ObjectTransform t = Sound().GameObject(source->ID())->transform;
  EXPECT_EQ(t.position, Vector3(1, 2, 3));
  EXPECT_NEAR(t.forward.x, 1.0f, 1e-6f);
  EXPECT_NEAR(t.forward.z, 0.0f, 1e-6f);
  EXPECT_NEAR(t.up.y, 1.0f, 1e-6f);
}

TEST_F(AudioManagerTest, ListenerFollowsItsTransformOnceSet) {
  StartManager();
  // The listener object has been registered since the start, but its id is reported as invalid
  // until it has a transform to follow.
  EXPECT_EQ(AudioManager::GetDefaultListenerID(), AudioManager::INVALID_SOUNDOBJECT_ID);
  // Filled with nines to show that the failed call writes zero into the argument and does not just
  // leave it untouched.
  Vector3 position(9, 9, 9);
  EXPECT_FALSE(AudioManager::GetDefaultListenerPosition(position));
  EXPECT_EQ(position, Vector3::Zero());
  engine::Engine::RunFrame(kFrame);
  EXPECT_TRUE(Calls(Operation::SetPosition).empty());  // nothing is sent without a listener

  engine::GameObject* ears = engine::GameObject::Create("ears");
  ears->GetTransform()->SetPosition(Vector3(4, 5, 6));
  AudioManager::SetListenerTransform(ears->GetTransform());
  EXPECT_EQ(AudioManager::GetDefaultListenerID(), kVirtual + 1);
  // Setting the transform changes the reported id at once; the position is checked after the
  // manager's next step has sent it.
  engine::Engine::RunFrame(kFrame);
  EXPECT_EQ(Sound().GameObject(kVirtual + 1)->transform.position, Vector3(4, 5, 6));
  Vector3 forward, up;
  EXPECT_TRUE(AudioManager::GetDefaultListenerTransformData(position, forward, up));
  EXPECT_EQ(position, Vector3(4, 5, 6));
  // The object was moved but not turned, so its forward is the plain forward axis.
  EXPECT_EQ(forward, Vector3::Forward());
}

TEST_F(AudioManagerTest, DestroyingTheManagerDeinitialises) {
  AudioManager* manager = StartManager();
  AudioSourceRef source = AudioManager::CreateAudioSourceAt(Vector3::Zero(), Quaternion::Identity());
  // Destroyed at once and not at the end of a frame, so the effects can be checked without running
  // one.
  engine::Object::DestroyImmediate(manager);
  EXPECT_FALSE(AudioManager::Initialized());
  EXPECT_EQ(AudioManager::Instance(), nullptr);
  EXPECT_EQ(AudioManager::ActiveCount(), 0u);
  EXPECT_TRUE(Sound().DefaultListeners().empty());
  EXPECT_FALSE(Sound().IsRegistered(source->ID()));
  // Type 0 is valid, but the global sources went with the manager, so null comes back here too.
  EXPECT_EQ(AudioManager::GetGlobalAudioSource(0), nullptr);
  EXPECT_TRUE(Logged("Kestrix.AudioManager deinitialized"));
}

TEST_F(AudioManagerTest, EngineFailuresAreLoggedOnlyWhileTheEngineRuns) {
  StartManager();
  AudioSourceRef source = AudioManager::CreateAudioSourceAt(Vector3::Zero(), Quaternion::Identity());
  // A result is injected before each call that has to fail, also for the operation used twice. The
  // source and the global setter share SetRTPCValue but write different messages.
  Sound().InjectResult(Operation::SetRTPCValue, Result::Fail);
  source->SetRTPC(7, 1.0f);
  EXPECT_TRUE(Logged("SetParameter() error Fail"));
  Sound().InjectResult(Operation::SetSwitch, Result::Fail);
  source->SetSwtich(1, 2);
  EXPECT_TRUE(Logged("SetSwtich() error Fail"));
  Sound().InjectResult(Operation::SetRTPCValue, Result::Fail);
  AudioManager::SetGlobalRTPC(7, 1.0f);
  // The list is exact, so the two failures of the source above were not logged as warnings.
  EXPECT_EQ(Lines(engine::LogType::Warning), std::vector<std::string>{"SetGlobalRTPC failed.(Fail)"});
  source->PostEvent(0);  // event 0 posts nothing
  EXPECT_TRUE(Calls(Operation::PostEvent).empty());
  source->PostEvent(42);
  EXPECT_EQ(Sound().PlayingInstances().size(), 1u);

  // From here on the calls on the source and on the manager fail quietly. The log length is taken
  // after Term, so lines written by the stop do not count.
  Sound().Term();
  const std::size_t before = log.Entries().size();
  source->SetRTPC(7, 1.0f);
  std::uint32_t state = 0;
  source->GetSwitch(1, state);
  source->PostEvent(42);
  AudioManager::PostGlobalEvent(42);
  AudioManager::SetGlobalState(1, 2);
  EXPECT_EQ(log.Entries().size(), before);
}

TEST_F(AudioManagerTest, EngineObjectHashOfSceneObjectsAndAssets) {
  EXPECT_EQ(AudioManager::EngineObjectHash(nullptr), AudioManager::INVALID_SOUNDOBJECT_ID);
  engine::GameObject* go = engine::GameObject::Create("speaker");
  // The hash is the negated instance id cut to its low 31 bits: -12 gives 12, and 12 gives
  // 0x7FFFFFF4. It is therefore below 2^31 and cannot meet the ids that carry the kVirtual bit.
  const auto expected = static_cast<std::uint64_t>(static_cast<std::uint32_t>(-go->GetInstanceID()) & 0x7FFFFFFFu);
  EXPECT_EQ(AudioManager::EngineObjectHash(go), expected);
  EXPECT_EQ(AudioManager::EngineObjectHash(go->GetTransform()), expected);  // a component names its object
  EXPECT_LT(expected, std::uint64_t{1} << 31);
  EXPECT_EQ(expected & kVirtual, 0u);  // never a virtual id

  engine::TextAsset asset("x");
  asset.SetName("notes");
  // An asset belongs to no scene object, so it has no hash and an error is logged. The count of
  // one also shows that the null passed at the top was accepted in silence.
  EXPECT_EQ(AudioManager::EngineObjectHash(&asset), AudioManager::INVALID_SOUNDOBJECT_ID);
  EXPECT_EQ(Lines(engine::LogType::Error).size(), 1u);
}

}  // namespace

namespace {

// Kept apart from the tests above because here the engine is stopped before the manager wakes.
class AudioManagerStartTest : public kxtest::AudioTest {};

TEST_F(AudioManagerStartTest, WakingStartsTheEngineThroughTheControllerAndDestroyStopsIt) {
  // The engine must be down first, otherwise the manager would find it running and its own start
  // would not be seen.
  Sound().Term();
  kx::AudioManager* manager = StartManager();
  ASSERT_TRUE(Sound().IsInitialized());
  EXPECT_TRUE(kx::AudioManager::Initialized());
  // The controller's default of 2048 kilobytes has reached the engine in bytes, which shows that
  // the start went through the controller's settings.
  EXPECT_EQ(Sound().Settings().init.defaultPoolSize, 2048u * 1024u);
  // Destroying the manager also stops the engine it started.
  engine::Object::DestroyImmediate(manager);
  EXPECT_FALSE(Sound().IsInitialized());
}

}  // namespace
