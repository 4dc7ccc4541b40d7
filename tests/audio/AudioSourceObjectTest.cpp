// Audio sources on the engine: actions on events with their fades, several positions, external
// sources, obstruction toward the listener.

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "AudioTestSupport.h"
#include "audio/AudioManager.h"
#include "audio/AudioSourceObject.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "native/sound/SoundEngine.h"

namespace {

using kx::AudioManager;
using kx::AudioSourceRef;
using kx::CurveInterpolation;
using engine::Quaternion;
using engine::Vector3;
using native::sound::ActionOnEventType;
using native::sound::MultiPositionType;
using native::sound::Operation;
using native::sound::Result;

using Positions = std::optional<std::vector<Vector3>>;
using Rotations = std::optional<std::vector<Quaternion>>;

// The tests share a freshly initialised sound engine with an audio manager already running on it.
// Sources are created through AudioManager's static calls, and their effect is read back from the
// engine's object state, its call log and the captured log lines.
class AudioSourceObjectTest : public kxtest::AudioTest {
 protected:
  void SetUp() override {
    // The base must run first: it resets the engine, which would destroy a manager started
    // earlier, and it initialises the sound engine that the manager runs on.
    AudioTest::SetUp();
    StartManager();
  }
  AudioSourceRef Fixed() { return AudioManager::CreateAudioSourceAt(Vector3::Zero(), Quaternion::Identity()); }
};

TEST_F(AudioSourceObjectTest, ActionsOnEventsSendWholeMillisecondsAndTheirCurve) {
  AudioSourceRef source = Fixed();
  // This posts the one instance that all three actions in the table work on.
  source->PostEvent(77);
  struct Case {
    // A pointer to member lets one loop drive three methods that share the same parameters: event,
    // seconds and curve.
    void (kx::AudioSourceObject::*act)(std::uint32_t, float, CurveInterpolation);
    float seconds;
    CurveInterpolation curve;
    ActionOnEventType expected;
    int ms;
  };
  // The fade is cut to whole milliseconds, not rounded: 0.0015 s is 1.5 ms and must arrive as 1.
  // Stop has to be the last row, because it ends the instance that the other rows inspect.
  const Case cases[] = {
      {&kx::AudioSourceObject::PauseEvent, 0.0015f, CurveInterpolation::Sine, ActionOnEventType::Pause, 1},
      {&kx::AudioSourceObject::ResumeEvent, 0.25f, CurveInterpolation::SCurve, ActionOnEventType::Resume, 250},
      {&kx::AudioSourceObject::StopEvent, 1.0f, CurveInterpolation::Linear, ActionOnEventType::Stop, 1000},
  };
  for (const Case& c : cases) {
    ((*source).*c.act)(77, c.seconds, c.curve);
    const auto instances = Sound().PlayingInstances();
    // A stopped instance has left the map, so its last action can no longer be read; its absence
    // is the check.
    if (c.expected == ActionOnEventType::Stop) {
      EXPECT_TRUE(instances.empty());
    } else {
      // This has to be an ASSERT, since begin() of an empty map must not be dereferenced below.
      ASSERT_EQ(instances.size(), 1u);
      const native::sound::PlayingInstance& p = instances.begin()->second;
      EXPECT_EQ(p.lastAction, c.expected);
      EXPECT_EQ(p.lastTransitionMs, c.ms);
      EXPECT_EQ(p.lastCurve, static_cast<int>(c.curve));
    }
  }
  // Without clearing, the three calls made by the loop would still be in the log. Event 0 must be
  // dropped before it reaches the engine.
  Sound().ClearCallLog();
  source->StopEvent(0, 1.0f, CurveInterpolation::Linear);
  EXPECT_TRUE(Calls(Operation::ExecuteActionOnEvent).empty());

  // Event 77 was stopped above, so the failure is injected rather than provoked. The log line must
  // carry both the method's name and the engine's result.
  Sound().InjectResult(Operation::ExecuteActionOnEvent, Result::Fail);
  source->PauseEvent(77, 0.0f, CurveInterpolation::Linear);
  EXPECT_TRUE(Logged("PauseEvent() error Fail"));
}

TEST_F(AudioSourceObjectTest, SeveralPositionsFaceTheirRotationsAndAreSetOnce) {
  AudioSourceRef area = AudioManager::CreateAreaAudioSourceAt(
      Positions{{Vector3(1, 0, 0), Vector3(2, 0, 0)}}, Rotations{{Quaternion::Identity(), Quaternion::Euler(0, 90, 0)}});
  const auto state = Sound().GameObject(area->ID());
  ASSERT_TRUE(state.has_value());
  ASSERT_EQ(state->positions.size(), 2u);
  EXPECT_EQ(state->multiPositionType, MultiPositionType::MultiDirections);
  EXPECT_EQ(state->positions[1].position, Vector3(2, 0, 0));
  // Identity faces along z, so a turn of 90 degrees about y brings forward to (1, 0, 0). The
  // tolerance covers the rounding in the quaternion arithmetic.
  EXPECT_NEAR(state->positions[1].forward.x, 1.0f, 1e-6f);
  EXPECT_TRUE(area->IsMultiPositions());

  AudioSourceRef multi =
      AudioManager::CreateMultiPositionsAudioSourceAt(Positions{{Vector3(5, 0, 0)}}, Rotations{{Quaternion::Identity()}});
  // The type follows the factory used, not the number of positions: a single position still gives
  // MultiSources.
  EXPECT_EQ(Sound().GameObject(multi->ID())->multiPositionType, MultiPositionType::MultiSources);

  // Once set, the positions stay: a second call, a fixed placement or a follow only log.
  multi->SetPositionsAreaLike(Positions{{Vector3(9, 0, 0)}}, Rotations{{Quaternion::Identity()}});
  EXPECT_TRUE(Logged("Update positionis of a multiple positions audio source is not allowed."));
  multi->SetPosition(Vector3(9, 9, 9), Quaternion::Identity());
  EXPECT_TRUE(Logged("SetPosition() on a multiple positions audio source is not allowed."));
  multi->FollowTransform(engine::GameObject::Create("t")->GetTransform());
  EXPECT_TRUE(Logged("FollowTransform() on a multiple positions audio source is not allowed."));
  // The refused calls carried other values, (9, 0, 0) and (9, 9, 9), so either one getting through
  // would show here. The area-like call would also have turned the type into MultiDirections.
  EXPECT_EQ(Sound().GameObject(multi->ID())->positions[0].position, Vector3(5, 0, 0));
  EXPECT_EQ(Sound().GameObject(multi->ID())->multiPositionType, MultiPositionType::MultiSources);

  // Multi-position sources are not moved by the frame step, and recycle like the others.
  engine::Engine::RunFrame(1.0f / 30.0f);
  EXPECT_FALSE(multi->Expired());
  multi->Release();
  engine::Engine::RunFrame(1.0f / 30.0f);
  // The area source was never released, so the pool holds just the one that was, after the frame
  // that follows its Release.
  EXPECT_EQ(AudioManager::PooledCount(), 1u);
  // A source taken from the pool must have lost its multi-position mark, or this ordinary
  // placement would be refused like the ones above.
  EXPECT_FALSE(AudioManager::CreateAudioSourceAt(Vector3::Zero(), Quaternion::Identity())->IsMultiPositions());
}

TEST_F(AudioSourceObjectTest, BadPositionArraysRaiseAndLeakNoSource) {
  // The four shapes are positions missing, rotations missing, both present but empty, and two
  // positions against one rotation. The optional is what tells a missing array from an empty one.
  const std::pair<Positions, Rotations> bad[] = {
      {std::nullopt, Rotations{{Quaternion::Identity()}}},
      {Positions{{Vector3::Zero()}}, std::nullopt},
      {Positions{std::vector<Vector3>{}}, Rotations{std::vector<Quaternion>{}}},
      {Positions{{Vector3::Zero(), Vector3::One()}}, Rotations{{Quaternion::Identity()}}},
  };
  // Registrations made before the loop, such as any from the manager's start, are subtracted so
  // that only those of the failed attempts are compared.
  const std::size_t registeredBefore = Calls(Operation::RegisterGameObj).size();
  // Each pair goes through both factories, which makes eight failed attempts. A source kept by any
  // of them would show in the counts below.
  for (const auto& [positions, rotations] : bad) {
    EXPECT_THROW(AudioManager::CreateMultiPositionsAudioSourceAt(positions, rotations), engine::ArgumentException);
    EXPECT_THROW(AudioManager::CreateAreaAudioSourceAt(positions, rotations), engine::ArgumentException);
  }
  EXPECT_EQ(AudioManager::ActiveCount(), 0u);
  // Every id registered for them was given back.
  EXPECT_EQ(Calls(Operation::RegisterGameObj).size() - registeredBefore, Calls(Operation::UnregisterGameObj).size());
  EXPECT_EQ(AudioManager::PooledCount(), 1u);  // one source, fetched and recycled each time
}

TEST_F(AudioSourceObjectTest, ExternalSourceAndObstructionTowardTheListener) {
  AudioSourceRef source = Fixed();
  source->PlayExternal(5, "voice/line01.wem", 12, kx::Codec::VORBIS);
  const auto instances = Sound().PlayingInstances();
  ASSERT_EQ(instances.size(), 1u);
  // This refers into the local instances map, which therefore has to outlive the checks on it.
  const auto& external = instances.begin()->second.externalSources;
  ASSERT_EQ(external.size(), 1u);
  EXPECT_EQ(external[0].fileName, "voice/line01.wem");
  EXPECT_EQ(external[0].cookie, 12u);
  EXPECT_EQ(external[0].codecID, 4u);

  // Without a listener transform the levels go toward no listener, which the engine refuses.
  source->SetObstructionAndOcclusion(0.5f, 0.25f);
  const auto calls = Calls(Operation::SetObjectObstructionAndOcclusion);
  // The refused call is still recorded, so its arguments can be examined even though it had no
  // effect.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("listener=none"), std::string::npos) << calls[0];
  EXPECT_TRUE(Logged("SetObstructionAndOcclusion() error"));

  AudioManager::SetListenerTransform(engine::GameObject::Create("ears")->GetTransform());
  source->SetObstructionAndOcclusion(0.5f, 0.25f);
  const auto levels = Sound().GameObject(source->ID())->obstruction;
  // Levels are kept on the source per listener, keyed by the listener's id. Here that id is the
  // top bit plus one, 0x8000000000000001.
  ASSERT_EQ(levels.count(kxtest::kVirtual + 1), 1u);
  EXPECT_FLOAT_EQ(levels.at(kxtest::kVirtual + 1).obstruction, 0.5f);
  EXPECT_FLOAT_EQ(levels.at(kxtest::kVirtual + 1).occlusion, 0.25f);
}

TEST_F(AudioSourceObjectTest, SceneObjectsReachTheEngineThroughTheManagersHash) {
  engine::GameObject* go = engine::GameObject::Create("speaker");
  const std::uint64_t id = native::sound::SoundEngineBinding::RegisterGameObject(go);
  // The binding must register the object under the id that the manager's hash yields; otherwise
  // sources and scene objects could not refer to the same engine object.
  EXPECT_EQ(id, AudioManager::EngineObjectHash(go));
  EXPECT_TRUE(Sound().IsRegistered(id));
  // The immediate form destroys the manager before the next line runs. The hash must go with it,
  // so that the binding does not keep calling into a manager that is gone.
  engine::Object::DestroyImmediate(AudioManager::Instance());
  EXPECT_FALSE(native::sound::SoundEngineBinding::HasGameObjectHash());
}

}  // namespace
