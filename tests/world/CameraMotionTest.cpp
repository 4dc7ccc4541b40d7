// Camera motion frame by frame at 30 frames a second: shakes along curves and at random in unscaled
// time with the pose before the shake coming back exactly, which request wins over a running shake,
// presets outside the list; and the chapter carousel's settling, drags and callbacks.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/assets/AssetBundleBuilder.h"
#include "engine/assets/DataAsset.h"
#include "engine/core/Engine.h"
#include "engine/core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "resources/ResourceManager.h"
#include "resources/ResourceTestSupport.h"
#include "script/binding/LuaEnv.h"
#include "support/TestSupport.h"
#include "world/CameraAroundBall.h"
#include "world/CameraShake.h"
#include "world/ShakeCurveAsset.h"

namespace {

using engine::AnimationCurve;
using engine::GameObject;
using engine::Keyframe;
using engine::Quaternion;
using engine::Vector3;
using kx::CameraAroundBall;
using kx::CameraShake;
using kx::ShakeCurveAsset;

// Half a second is 15 of these frames and two seconds is 60. 1/30 has no exact binary form, so
// added-up clocks may round either way and the checks on a shake's length allow a small range of
// frames.
constexpr float kDt = 1.0f / 30.0f;

void Frame() { engine::Engine::RunFrame(kDt); }

// A curve through (0, 0), (0.5, peak), (1, 0) in straight pieces.
AnimationCurve Tent(float peak) {
  // The last two numbers of a key are its slopes in and out. They equal the slope of the chord,
  // peak / 0.5 = 2 * peak, which makes the cubic pieces straight: Tent(1) at 0.25 gives exactly
  // half the peak, 0.5.
  return AnimationCurve({Keyframe(0.0f, 0.0f, 0.0f, 2.0f * peak), Keyframe(0.5f, peak, 2.0f * peak, -2.0f * peak),
                         Keyframe(1.0f, 0.0f, -2.0f * peak, 0.0f)});
}

// x and y get opposite peaks, so swapped axes or a lost sign show up. The roll peaks at 5 degrees
// whatever `peak` is, and style_id stays at its default, which the shake plays along the curves.
ShakeCurveAsset* CurvePreset(float seconds, float peak) {
  auto* preset = engine::DataAsset::CreateInstance<ShakeCurveAsset>();
  preset->curvePositionX = Tent(peak);
  preset->curvePositionY = Tent(-peak);
  preset->curveRotationZ = Tent(5.0f);
  preset->totleTime = seconds;
  return preset;
}

// Fixture with a posed camera and four curve presets of 2 s each, peaks 1 to 4. Valid indices are
// therefore 0 to 3, and the index alone tells the strength apart.
class CameraShakeTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    object = GameObject::Create("Main Camera");
    object->GetTransform()->SetPositionAndRotation(start, startRotation);
    // The pose is read back from the transform instead of reusing `start`, because ExpectAtStart
    // compares with == and the stored quaternion may differ from the one passed in by its last
    // bits.
    before = object->GetTransform()->GetPosition();
    beforeRotation = object->GetTransform()->GetRotation();
    shake = object->AddComponent<CameraShake>();
    for (int i = 0; i < 4; ++i) shake->m_shakeCurveAssets.emplace_back(CurvePreset(2.0f, 1.0f + i));
    Frame();  // the component starts
  }
  // The time scale and the random source are global to the engine. A scale of 0 or the constant
  // source set by one test would otherwise carry over into the next.
  void TearDown() override {
    engine::Time::SetTimeScale(1.0f);
    engine::Random::ResetSource();
    EngineTest::TearDown();
  }
  // Exact equality is the point: the shake has to store the pose and write it back. Adding and
  // then subtracting offsets would leave rounding errors, and the camera would creep a little with
  // each shake.
  void ExpectAtStart() const {
    const Vector3 p = object->GetTransform()->GetPosition();
    const Quaternion q = object->GetTransform()->GetRotation();
    EXPECT_EQ(p.x, before.x);
    EXPECT_EQ(p.y, before.y);
    EXPECT_EQ(p.z, before.z);
    EXPECT_EQ(q.x, beforeRotation.x);
    EXPECT_EQ(q.y, beforeRotation.y);
    EXPECT_EQ(q.z, beforeRotation.z);
    EXPECT_EQ(q.w, beforeRotation.w);
  }
  // Frames until the shake is over (at most `limit`).
  int FramesUntilStill(int limit) {
    int frames = 0;
    // `limit` keeps a shake that doesn't end from hanging the run. In that case the count returned
    // is `limit` itself, which the callers' upper bounds or follow-up pose checks then reject.
    while (shake->IsShaking() && frames < limit) {
      Frame();
      ++frames;
    }
    return frames;
  }

  const Vector3 start{1.25f, 7.5f, -3.0f};
  const Quaternion startRotation = Quaternion::Euler(35.0f, 20.0f, 0.0f);
  Vector3 before;  // the pose as the transform keeps it
  Quaternion beforeRotation;
  GameObject* object = nullptr;
  CameraShake* shake = nullptr;
};

// The parameter is the engine's time scale.
class CurveShakeAtTimeScale : public CameraShakeTest, public ::testing::WithParamInterface<float> {};

TEST_P(CurveShakeAtTimeScale, RunsItsSecondsOfUnscaledTimeAndEndsExactlyWhereItStarted) {
  engine::Time::SetTimeScale(GetParam());
  shake->Shake(0);
  EXPECT_FALSE(shake->IsCode());
  // Frame n puts on the pose worked out late in frame n - 1, at normalised time (n - 1) / 60.
  for (int n = 1; n <= 16; ++n) Frame();
  // Frame 16 shows normalised time 15 / 60 = 0.25, halfway up the tent: 0.5 on x, -0.5 on y and
  // 2.5 of the 5 degrees of roll.
  const Vector3 p = object->GetTransform()->GetPosition();
  EXPECT_NEAR(p.x, start.x + 0.5f, 1e-4f);  // the tent of peak 1 at 0.25
  EXPECT_NEAR(p.y, start.y - 0.5f, 1e-4f);
  // The roll is multiplied on the right, so it turns about the camera's own z axis and not the
  // world's.
  EXPECT_NEAR(Quaternion::Angle(object->GetTransform()->GetRotation(), startRotation * Quaternion::Euler(0, 0, 2.5f)),
              0.0f, 1e-2f);
  // The 16 frames already run count towards the 2 s. FramesUntilStill adds what is left.
  const int frames = 16 + FramesUntilStill(200);
  EXPECT_GE(frames, 60);  // about 2 s of 1/30 s frames, plus the step that ends it
  EXPECT_LE(frames, 62);
  ExpectAtStart();
  EXPECT_EQ(shake->GetRunShakeID(), 0);
  // One more frame shows that no offset worked out earlier is still waiting to be put on after the
  // end.
  Frame();
  ExpectAtStart();
}

// At scale 0 the scaled frame time is 0. A shake that counted scaled time would still be running
// after 200 frames, and the sum of 216 would break the upper bound of 62.
INSTANTIATE_TEST_SUITE_P(TimeScales, CurveShakeAtTimeScale, ::testing::Values(1.0f, 0.0f));

TEST_F(CameraShakeTest, ALowerIndexIsIgnoredWhileAHigherRunsAndTheSameRestartsFromTheRestoredPose) {
  shake->Shake(3);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_NE(object->GetTransform()->GetPosition().x, start.x);
  // The clock is kept to show that the refused Shake(2) neither takes over nor rewinds the running
  // shake.
  const float counter = shake->GetCounterTime();
  shake->Shake(2);
  EXPECT_EQ(shake->GetRunShakeID(), 3);
  EXPECT_EQ(shake->GetCounterTime(), counter);
  // The order inside a restart matters: the pose is put back first and recorded second. Recording
  // while the camera is still displaced would make that displaced pose the new home, and repeated
  // hits would carry the camera away.
  shake->Shake(3);
  ExpectAtStart();  // put back at once, and taken as the pose to come back to
  EXPECT_EQ(shake->GetCounterTime(), 0.0f);
  EXPECT_EQ(shake->GetDefaultPosition(), before);
  // At least 60 further frames means the restart gets its full 2 s, not just the time left over
  // from the first run.
  EXPECT_GE(FramesUntilStill(200), 60);
  ExpectAtStart();
  // Index 1 is lower than the 3 that ran before, but the comparison applies only while a shake is
  // running.
  shake->Shake(1);  // idle again: any index runs
  EXPECT_EQ(shake->GetRunShakeID(), 1);
}

TEST_F(CameraShakeTest, RandomAmplitudeFallsLinearlyToNothing) {
  auto* preset = engine::DataAsset::CreateInstance<ShakeCurveAsset>();
  // In this style the curves are read once, at totleTime = 1, for the amplitude of each axis: 2 on
  // x, and -1 on y from a single key that holds everywhere. z has no keys and gives 0.
  preset->curvePositionX = AnimationCurve({Keyframe(0.0f, 0.0f), Keyframe(1.0f, 2.0f)});
  preset->curvePositionY = AnimationCurve({Keyframe(1.0f, -1.0f)});
  preset->totleTime = 1.0f;
  // Style 1 selects the random shake, which IsCode reports. The curves then give sizes instead of
  // a path.
  preset->style_id = 1;
  shake->m_shakeCurveAssets = {preset};
  // Every draw at the top of its range: each axis moves by its whole current amplitude.
  engine::Random::SetSource([] { return std::numeric_limits<std::uint32_t>::max(); });
  shake->Shake(0);
  EXPECT_TRUE(shake->IsCode());
  EXPECT_EQ(shake->GetShakeDir(), Vector3(2.0f, -1.0f, 0.0f));  // the curves at totleTime
  // The first frame has no offset to show yet, since a pose is worked out late in one frame and
  // put on in the next. The loop therefore starts at n = 2, where k = 1 and x should be off by 2.
  Frame();
  std::vector<float> x;
  for (int n = 2; shake->IsShaking() && n < 100; ++n) {
    Frame();
    const Vector3 offset = object->GetTransform()->GetPosition() - start;
    // Late in frame n - 1 the clock stood at 1 - (n - 2) / 30 of the preset.
    const float k = 1.0f - static_cast<float>(n - 2) * kDt;
    // The frame that ends the shake has already put the pose back, so its zero offset must not be
    // compared with k.
    if (!shake->IsShaking()) break;
    // Worked example: at n = 17, k = 1 - 15 / 30 = 0.5, so x is off by 1 and y by 0.5. The y
    // offset is positive although its curve value is -1, because the top of the range is the size
    // of the amplitude.
    EXPECT_NEAR(offset.x, 2.0f * k, 1e-4f) << "frame " << n;
    EXPECT_NEAR(offset.y, k, 1e-4f) << "frame " << n;
    EXPECT_EQ(offset.z, 0.0f);
    x.push_back(offset.x);
  }
  // One second is about 30 frames. The lower bound also keeps the loop from passing with hardly
  // any frame compared.
  EXPECT_GE(x.size(), 28u);
  EXPECT_LE(x.size(), 31u);
  // Equal steps of 2 / 30, about 0.067 a frame, show that the fall is linear and not eased.
  for (std::size_t i = 1; i < x.size(); ++i) EXPECT_NEAR(x[i - 1] - x[i], 2.0f * kDt, 1e-4f);
  ExpectAtStart();
  EXPECT_EQ(shake->GetTotalTime(), 0.0f);
}

TEST_F(CameraShakeTest, APresetOfNoDurationEndsAtOnceInsteadOfDividingByZero) {
  shake->m_shakeCurveAssets = {CurvePreset(0.0f, 1.0f)};
  shake->Shake(0);
  // With totleTime 0 the normalised time would be 0 / 0. A NaN pose would fail ExpectAtStart as
  // well, since NaN equals nothing, not even itself.
  Frame();
  EXPECT_FALSE(shake->IsShaking());
  ExpectAtStart();
}

TEST_F(CameraShakeTest, AnIndexOutsideThePresetsOrAMissingPresetIsRefusedAndChangesNothing) {
  // SetUp made four presets, so 4 is the first index past the end.
  EXPECT_THROW(shake->Shake(-1), engine::IndexOutOfRangeException);
  EXPECT_THROW(shake->Shake(4), engine::IndexOutOfRangeException);
  // Now index 4 is inside the list but holds nothing, and that is reported by a different
  // exception than an index out of range.
  shake->m_shakeCurveAssets.emplace_back(nullptr);
  EXPECT_THROW(shake->Shake(4), engine::InvalidOperationException);
  EXPECT_FALSE(shake->IsShaking());
  kx::lua::LuaEnv env;
  env.SetGlobal("shake", shake);
  // pcall gets the method and its object separately, so the C++ exception reaches the script as an
  // ordinary Lua error. The valid call after it shows that the refused one left the shaker usable.
  const auto r = env.DoString(R"(
    local ok, err = pcall(shake.Shake, shake, 7)
    local ok2 = pcall(shake.Shake, shake, 1)
    return ok, tostring(err), ok2
  )");
  ASSERT_EQ(r.size(), 3u);
  // The script's booleans are read as numbers here: 0 is false, 1 is true.
  EXPECT_EQ(r[0].ToDouble(), 0);
  EXPECT_NE(r[1].ToString().find("no preset 7"), std::string::npos) << r[1].ToString();
  EXPECT_EQ(r[2].ToDouble(), 1);
  EXPECT_EQ(shake->GetRunShakeID(), 1);
}

// Presets are data records of a bundle, named by a shaker template's list.
class ShakePresetBundleTest : public kxtest::ResourceTest {};

TEST_F(ShakePresetBundleTest, ATemplateShakesWithThePresetsItsBundleHolds) {
  // Registered before loading, because the template names its component class only as a string.
  CameraShake::Register();
  engine::AssetBundleBuilder b("camera/shakes");
  // A key is written [time, value, slope in, slope out] or just [time, value]. Curves left out of
  // the record come back with no keys, as curvePositionY does below.
  b.AddData("camera/hit.data",
            R"({"curvePositionX": [[0, 0, 4, 4], [0.5, 2, 0, 0], [1, 0, -4, -4]], "curveRotationZ": [[0, 3]],
                "totleTime": 0.5, "style_id": 0})",
            "ShakeCurveAsset", "hit");
  b.AddData("camera/quake.data", R"({"curvePositionY": [[0, 0], [1, 0.5]], "totleTime": 1.5, "style_id": 2})",
            "ShakeCurveAsset", "quake");
  b.AddTemplate("camera/shaker.template", R"({"components": [{"class": "CameraShake", "fields": {
                  "m_shakeCurveAssets": [{"asset": {"$asset": "camera/hit.data", "type": "ShakeCurveAsset"}},
                                         {"asset": {"$asset": "camera/quake.data", "type": "ShakeCurveAsset"}}],
                  "Force": 2}}]})",
                "shaker");
  AddBundle(b);
  Start();
  auto* templ = kx::ResourceManager::LoadAsset<GameObject>("camera/shakes", "shaker");
  ASSERT_NE(templ, nullptr);
  GameObject* shaker = engine::Object::Instantiate(templ);
  CameraShake* shake = shaker->GetComponent<CameraShake>();
  ASSERT_NE(shake, nullptr);
  ASSERT_EQ(shake->m_shakeCurveAssets.size(), 2u);
  const ShakeCurveAsset* hit = shake->m_shakeCurveAssets[0].Get();
  const ShakeCurveAsset* quake = shake->m_shakeCurveAssets[1].Get();
  ASSERT_NE(hit, nullptr);
  ASSERT_NE(quake, nullptr);
  EXPECT_EQ(hit->totleTime, 0.5f);
  EXPECT_EQ(hit->style_id, 0);
  EXPECT_EQ(hit->curvePositionX.GetLength(), 3);
  // A curve with one key has that key's value at any time, so 0.7 needs no key near it.
  EXPECT_EQ(hit->curveRotationZ.Evaluate(0.7f), 3.0f);
  EXPECT_EQ(hit->curvePositionY.GetLength(), 0);
  EXPECT_EQ(quake->style_id, 2);
  EXPECT_EQ(shake->Force, 2.0f);
  shake->Shake(1);
  // Style 2 is played in code as well. The amplitude is read at totleTime 1.5, past the last key
  // at 1, where the curve holds its end value 0.5.
  EXPECT_TRUE(shake->IsCode());
  EXPECT_EQ(shake->GetShakeDir(), Vector3(0.0f, 0.5f, 0.0f));
}

// The carousel: "Rotation" turned about x; callbacks recorded with the frame they came in.
class CameraAroundBallTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Nothing here hands this object to the component, yet GetRotationObject is expected to return
    // it. It is therefore created before the carousel.
    rotation = GameObject::Create("Rotation");
    ball = GameObject::Create("Carousel")->AddComponent<CameraAroundBall>();
    ball->RegisterRotateComplete([this](std::int32_t index) { completes.push_back({frame, index}); },
                                 [this](std::int32_t index) { halves.push_back({frame, index}); });
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      // Counted before the engine runs, so callbacks raised during the nth frame are recorded with
      // n, starting at 1.
      ++frame;
      Frame();
    }
  }
  float Pitch() const { return ball->GetCurrentAngle(); }
  void ExpectRotationAt(float degrees) const {
    // Compares the turn itself, whereas Pitch returns the plain number of degrees, such as 240,
    // that the component keeps.
    EXPECT_NEAR(Quaternion::Angle(rotation->GetTransform()->GetRotation(), Quaternion::Euler(degrees, 0, 0)), 0.0f,
                1e-2f);
  }
  // Brings the carousel to rest after Init, 15 frames being its default 0.5 s, and drops the calls
  // made on the way so that a test counts only its own.
  void Settle() {
    Frames(15);
    ASSERT_FALSE(ball->IsSettling());
    completes.clear();
    halves.clear();
  }

  struct Call {
    int frame;
    int index;
    // EXPECT_EQ on whole vectors of calls needs this comparison.
    bool operator==(const Call&) const = default;
  };
  GameObject* rotation = nullptr;
  CameraAroundBall* ball = nullptr;
  int frame = 0;
  std::vector<Call> completes;
  std::vector<Call> halves;
};

TEST_F(CameraAroundBallTest, AFreshCarouselSettlesOnTheChapterWithinItsTimeTellingEveryFrame) {
  EXPECT_EQ(ball->GetRotationObject(), rotation);
  ball->Init(5, 3);
  // Chapters count from 1 and lie 60 degrees apart: (3 - 1) * 60 = 120.
  EXPECT_EQ(ball->GetDestinationAngle(), 120.0f);
  EXPECT_EQ(Pitch(), 0.0f);  // settles from where it stands
  Frames(15);                // 0.5 s
  // Exact, not near: the last step has to land on the target itself, or small errors would build
  // up from one chapter to the next.
  EXPECT_EQ(Pitch(), 120.0f);
  ExpectRotationAt(120.0f);
  std::vector<Call> everyFrame;
  // The second callback comes in all 15 settling frames, the last included; the first one comes
  // once, on arrival in frame 15.
  for (int f = 1; f <= 15; ++f) everyFrame.push_back({f, 3});
  EXPECT_EQ(halves, everyFrame);
  EXPECT_EQ(completes, (std::vector<Call>{{15, 3}}));
  Frames(10);  // settled: nothing more
  EXPECT_EQ(halves.size(), 15u);
  EXPECT_EQ(completes.size(), 1u);
  EXPECT_EQ(Pitch(), 120.0f);
}

TEST_F(CameraAroundBallTest, SettlingEasesTowardsTheTargetFromTheCurrentAngle) {
  ball->Init(5, 2);  // 60 degrees
  Frames(1);
  // One frame of 0.5 s covers 1/15 of what is left.
  EXPECT_NEAR(Pitch(), 60.0f / 15.0f, 1e-4f);
  Frames(1);
  // The fraction is time elapsed over 0.5 s and applies to what is left from the current angle: 4
  // + 56 * 2 / 15 = 11.47, where an even turn would be at 8. It reaches 1 in the last frame, which
  // closes the gap entirely.
  EXPECT_NEAR(Pitch(), 4.0f + (60.0f - 4.0f) * 2.0f / 15.0f, 1e-4f);
}

struct DragCase {
  int chapter;
  float drag;
  int expectedChapter;
  float expectedAngle;
};

class CarouselDrag : public CameraAroundBallTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(CarouselDrag, ADragTurnsByItsSignAndTheReleaseSettlesOnTheNeighbouringChapter) {
  const DragCase c = GetParam();
  ball->Init(5, c.chapter);
  Settle();
  const float settled = Pitch();
  // `false` means pressed. It returns the current chapter and changes nothing about it.
  EXPECT_EQ(ball->SetPointerUpValue(false), c.chapter);
  for (int i = 0; i < 3; ++i) {
    // The drag is given again before each frame because one value turns the carousel for one frame
    // only, as the two frames without a drag show below.
    ball->SetDragLength(c.drag);
    Frames(1);
  }
  // 10 degrees a second against the drag's sign, nothing settles while pressed.
  EXPECT_NEAR(Pitch(), settled - (c.drag > 0 ? 1.0f : -1.0f), 1e-4f);
  EXPECT_TRUE(halves.empty());
  Frames(2);  // pressed without a new drag: the carousel stays
  EXPECT_NEAR(Pitch(), settled - (c.drag > 0 ? 1.0f : -1.0f), 1e-4f);
  // The release picks the chapter from the drag's sign, not from the angle reached: 1 degree of
  // turn is enough to go from chapter 3 at 119 degrees to chapter 2. The result is returned at
  // once, before any settling.
  EXPECT_EQ(ball->SetPointerUpValue(true), c.expectedChapter);
  EXPECT_EQ(ball->GetDestinationAngle(), c.expectedAngle);
  Frames(15);
  EXPECT_EQ(Pitch(), c.expectedAngle);
  ExpectRotationAt(c.expectedAngle);
  // At the first and last chapter the carousel settles back to where it was, and that still counts
  // as a full settling with its callbacks.
  ASSERT_EQ(completes.size(), 1u);
  EXPECT_EQ(completes[0].index, c.expectedChapter);
  EXPECT_EQ(halves.size(), 15u);
}

INSTANTIATE_TEST_SUITE_P(Chapters, CarouselDrag,
                         ::testing::Values(DragCase{1, 30.0f, 1, 0.0f},     // no chapter before the first
                                           DragCase{3, 30.0f, 2, 60.0f},    // positive: previous
                                           DragCase{3, -30.0f, 4, 180.0f},  // negative: next
                                           DragCase{5, -30.0f, 5, 240.0f}));  // no chapter after the last

TEST_F(CameraAroundBallTest, CallbacksAddUpAndGoWithTheComponent) {
  int extra = 0;
  // Registering again adds to the fixture's callbacks instead of replacing them. The null second
  // callback must be skipped in all 15 settling frames.
  ball->RegisterRotateComplete([&extra](std::int32_t) { ++extra; }, nullptr);
  ball->Init(5, 2);
  Frames(15);
  EXPECT_EQ(completes.size(), 1u);
  EXPECT_EQ(extra, 1);
  engine::Object::DestroyImmediate(ball);
  // The component is gone, so the fixture must not keep a pointer to it.
  ball = nullptr;
}

TEST_F(CameraAroundBallTest, ScriptsDriveTheCarousel) {
  kx::lua::LuaEnv env;
  env.SetGlobal("ball", ball);
  // No frame runs between press and release, so the angle is still 0 when the script returns. The
  // drag of -5 alone moves the choice from chapter 2 to 3.
  const auto r = env.DoString(R"(
    done = {}
    ball:RegisterRotateComplete(function(i) done[#done + 1] = i end, function(i) end)
    ball.m_oneChapterTime = 0.2
    ball:Init(4, 2)
    ball:SetPointerUpValue(false)
    ball:SetDragLength(-5)
    return ball:SetPointerUpValue(true), ball.onechapterAngle, ball.speed
  )");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].ToDouble(), 3);
  EXPECT_EQ(r[1].ToDouble(), 60);
  EXPECT_EQ(r[2].ToDouble(), 10);
  // The script set the settling time to 0.2 s, which is 6 frames of 1/30 s.
  Frames(6);
  EXPECT_EQ(Pitch(), 120.0f);
  // `done` is a Lua global, so a second chunk in the same environment can read what the callback
  // stored.
  const auto done = env.DoString("return #done, done[1]");
  EXPECT_EQ(done[0].ToDouble(), 1);
  EXPECT_EQ(done[1].ToDouble(), 3);
}

}  // namespace
