// The safe area, the image picker and the voice service over fake Java classes of the application
// package, and the desktop road the safe area takes when no such class is there.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/bridge/JavaBridge.h"
#include "engine/bridge/JavaObject.h"
#include "engine/core/GameObject.h"
#include "engine/render/Screen.h"
#include "platform/ImagePicker.h"
#include "platform/SafeAreaHelper.h"
#include "platform/Voice.h"
#include "support/TestSupport.h"

namespace {

using engine::JavaArguments;
using engine::JavaClassStandIn;
using engine::JavaObjectStandIn;
using engine::JavaValue;
using engine::Rect;
using engine::ScreenOrientation;

class DeviceBridgesTest : public kxtest::EngineTest {
 protected:
  // A safe-area helper answering the cut-out flag and four paddings, each call logged.
  void RegisterSafeArea(bool cutout, float left, float top, float right, float bottom) {
    auto cls = std::make_shared<JavaClassStandIn>(kx::SafeAreaHelper::kJavaClass);
    cls->StaticMethod("updateCutoutRect", [this, cutout](const JavaArguments& a) {
      a.ExpectCount(0);
      calls.push_back("updateCutoutRect");
      return JavaValue(cutout);
    });
    // Builds one handler per padding. Name and value are captured by copy because the handler runs
    // long after this function has returned.
    const auto padding = [this](std::string name, float value) {
      return [this, name, value](const JavaArguments& a) {
        a.ExpectCount(0);
        calls.push_back(name);
        return JavaValue(value);
      };
    };
    // The bridge finds methods by their text, so getPaddingButtom must keep this exact spelling
    // here and in the expected call list.
    cls->StaticMethod("getPaddingLeft", padding("getPaddingLeft", left))
        .StaticMethod("getPaddingTop", padding("getPaddingTop", top))
        .StaticMethod("getPaddingRight", padding("getPaddingRight", right))
        .StaticMethod("getPaddingButtom", padding("getPaddingButtom", bottom));
    engine::JavaBridge::RegisterClass(cls);
  }

  // Compares with a tolerance because sizes such as 1 - 0.05 are not exact in float. Tests
  // expecting the whole screen on the Java road compare exactly instead.
  static void ExpectRect(const Rect& got, const Rect& want) {
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.width, want.width, 1e-5f);
    EXPECT_NEAR(got.height, want.height, 1e-5f);
  }

  std::vector<std::string> calls;
};

// Used by the tests whose answer must be the same in every orientation.
constexpr ScreenOrientation kOrientations[] = {ScreenOrientation::Portrait, ScreenOrientation::PortraitUpsideDown,
                                               ScreenOrientation::LandscapeLeft, ScreenOrientation::LandscapeRight,
                                               ScreenOrientation::AutoRotation};

TEST_F(DeviceBridgesTest, SafeAreaFollowsTheOrientationTable) {
  // Paddings left 0.05, top 0.02, right 0, bottom 0: w = 0.95, h = 0.98.
  struct Case {
    ScreenOrientation orientation;
    Rect want;
  };
  // Portrait starts at x = 0.05, the left padding, while upside down starts at y = 0.02, the top
  // padding. The landscape rows swap width and height to 0.98 by 0.95, and LandscapeLeft takes x
  // from the top padding and y from the left one. AutoRotation expects the same rectangle as
  // Portrait.
  const Case cases[] = {
      {ScreenOrientation::Portrait, Rect(0.05f, 0.0f, 0.95f, 0.98f)},
      {ScreenOrientation::PortraitUpsideDown, Rect(0.0f, 0.02f, 0.95f, 0.98f)},
      {ScreenOrientation::LandscapeLeft, Rect(0.02f, 0.05f, 0.98f, 0.95f)},
      {ScreenOrientation::LandscapeRight, Rect(0.0f, 0.0f, 0.98f, 0.95f)},
      {ScreenOrientation::AutoRotation, Rect(0.05f, 0.0f, 0.95f, 0.98f)},
  };
  RegisterSafeArea(true, 0.05f, 0.02f, 0.0f, 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.orientation));
    calls.clear();
    engine::Screen::SetOrientation(c.orientation);
    ExpectRect(kx::SafeAreaHelper::rectInPercent(), c.want);
    // The flag and all four paddings are asked for again in every pass, so the helper may not
    // cache them between calls.
    EXPECT_EQ(calls, (std::vector<std::string>{"updateCutoutRect", "getPaddingLeft", "getPaddingTop",
                                               "getPaddingRight", "getPaddingButtom"}));
  }
}

TEST_F(DeviceBridgesTest, NoCutoutIsTheWholeScreenWithoutAskingThePaddings) {
  // The paddings are deliberately not zero: if they were applied, the width would be 1 - 0.1 - 0.1
  // = 0.8 and the comparison with the whole screen would fail.
  RegisterSafeArea(false, 0.1f, 0.1f, 0.1f, 0.1f);
  for (const ScreenOrientation orientation : kOrientations) {
    SCOPED_TRACE(static_cast<int>(orientation));
    calls.clear();
    engine::Screen::SetOrientation(orientation);
    EXPECT_EQ(kx::SafeAreaHelper::rectInPercent(), Rect(0, 0, 1, 1));
    EXPECT_EQ(calls, std::vector<std::string>{"updateCutoutRect"});
  }
}

TEST_F(DeviceBridgesTest, SafeAreaHandleIsKeptAndAMissingCallRaises) {
  auto cls = std::make_shared<JavaClassStandIn>(kx::SafeAreaHelper::kJavaClass);
  // Answering true sends the helper on to the paddings, which this class does not define, and that
  // call raises.
  cls->StaticMethod("updateCutoutRect", [](const JavaArguments&) { return JavaValue(true); });
  engine::JavaBridge::RegisterClass(cls);
  EXPECT_THROW(kx::SafeAreaHelper::rectInPercent(), engine::JavaException);

  // The handle made on first use stays, even when the bridge's class goes away.
  engine::JavaBridge::UnregisterClass(kx::SafeAreaHelper::kJavaClass);
  // Changes the answer on the same class object the helper already holds. With false no padding is
  // needed, so the call that raised before now succeeds.
  cls->StaticMethod("updateCutoutRect", [](const JavaArguments&) { return JavaValue(false); });
  EXPECT_EQ(kx::SafeAreaHelper::rectInPercent(), Rect(0, 0, 1, 1));
}

TEST_F(DeviceBridgesTest, DesktopRoadGivesTheEngineSafeAreaInEveryOrientation) {
  // Without the Java class the engine's safe area (already in the screen's frame) comes back whole.
  engine::Screen::SetSize(2340, 1080);
  for (const ScreenOrientation orientation : kOrientations) {
    SCOPED_TRACE(static_cast<int>(orientation));
    engine::Screen::SetOrientation(orientation);
    // Drops the area set at the end of the previous pass, so that each orientation starts from the
    // default.
    engine::Screen::ClearSafeArea();
    EXPECT_EQ(kx::SafeAreaHelper::rectInPercent(), Rect(0, 0, 1, 1));
    // In fractions of the screen: 117 / 2340 = 0.05, 54 / 1080 = 0.05, 2106 / 2340 = 0.9 and 972 /
    // 1080 = 0.9.
    engine::Screen::SetSafeArea(Rect(117, 54, 2106, 972));
    ExpectRect(kx::SafeAreaHelper::rectInPercent(), Rect(0.05f, 0.05f, 0.9f, 0.9f));
    // An inset on one side only: 2223 / 2340 = 0.95 of the width and the full height, with no swap
    // in any orientation.
    engine::Screen::SetSafeArea(Rect(0, 0, 2223, 1080));
    ExpectRect(kx::SafeAreaHelper::rectInPercent(), Rect(0.0f, 0.0f, 0.95f, 1.0f));
  }
}

// The Java picker: open(config, objectName) logged.
class ImagePickerTest : public DeviceBridgesTest {
 protected:
  // Called by the test rather than from SetUp, so that another test can open a picker with no Java
  // class present.
  void RegisterPicker() {
    auto cls = std::make_shared<JavaClassStandIn>(kx::ImagePicker::kJavaClass);
    cls->StaticMethod("open", [this](const JavaArguments& a) {
      a.ExpectCount(2);
      calls.push_back(a.String(0) + "|" + a.String(1));
      return JavaValue();
    });
    engine::JavaBridge::RegisterClass(cls);
  }
};

TEST_F(ImagePickerTest, PickersGetUniqueNamesAndTheAnswerReachesTheirCallback) {
  auto* first = engine::GameObject::Create("Picker")->AddComponent<kx::ImagePicker>();
  auto* second = engine::GameObject::Create("Picker")->AddComponent<kx::ImagePicker>();
  // Both objects were created as "Picker"; the component appends its number, which keeps the names
  // distinct for answers addressed by name. The expected 1 and 2 need the counter to be at zero
  // when the test begins.
  EXPECT_EQ(first->GetGameObject()->GetName(), "Picker1");
  EXPECT_EQ(second->GetGameObject()->GetName(), "Picker2");
  EXPECT_EQ(kx::ImagePicker::NEXT_ID, 2);

  RegisterPicker();
  first->Open(R"({"crop":true})");
  second->Open("");
  // The configuration text passes through unchanged, and an empty one is still sent, leaving
  // nothing before the bar.
  EXPECT_EQ(calls, (std::vector<std::string>{R"({"crop":true}|Picker1)", "|Picker2"}));

  std::vector<std::string> got;
  second->onResult = [&](std::string result) { got.push_back("second " + result); };
  // The Java side answers by object name; the first picker has no callback and does nothing.
  engine::JavaBridge::SendMessage("Picker1", kx::ImagePicker::kResultMessage, "/sdcard/a.png");
  engine::JavaBridge::SendMessage("Picker2", kx::ImagePicker::kResultMessage, "/sdcard/b.png");
  EXPECT_TRUE(got.empty());  // answers arrive with the next frame
  kxtest::Frame();
  EXPECT_EQ(got, std::vector<std::string>{"second /sdcard/b.png"});
  EXPECT_EQ(log.Count(engine::LogType::Error, ""), 0);
}

TEST_F(ImagePickerTest, OpenWithoutTheJavaClassRaises) {
  auto* picker = engine::GameObject::Create("Picker")->AddComponent<kx::ImagePicker>();
  // Creating the component needs no Java class; only Open does, and unlike the safe area it has no
  // desktop road.
  EXPECT_THROW(picker->Open("{}"), engine::JavaException);
}

// The recorder and the player, each call logged with its arguments.
class VoiceTest : public DeviceBridgesTest {
 protected:
  void SetUp() override {
    DeviceBridgesTest::SetUp();
    recorder = MakeObject(kx::Voice::kRecorderClass, "recorder");
    player = MakeObject(kx::Voice::kPlayerClass, "player");
  }

  // Makes the object and a class whose getInstance hands out that same object, then registers the
  // class. The who text prefixes the log lines and also selects the results.
  std::shared_ptr<JavaObjectStandIn> MakeObject(const char* className, std::string who) {
    auto object = std::make_shared<JavaObjectStandIn>(className);
    const auto logged = [this, who](std::string name, JavaValue result) {
      return [this, who, name, result](const JavaArguments& a) {
        std::string line = who + "." + name + "(";
        for (std::size_t i = 0; i < a.Count(); ++i) {
          if (i > 0) line += ",";
          const JavaValue& v = a[i];
          // Doubles are cut to four characters, so 1.5 is logged as "1.50" and -2.0 as "-2.0"; the
          // sign takes one of the four places.
          if (v.GetKind() == JavaValue::Kind::Bool) line += v.AsBool() ? "true" : "false";
          else if (v.GetKind() == JavaValue::Kind::Double) line += std::to_string(v.AsDouble()).substr(0, 4);
          else line += v.AsString();
        }
        calls.push_back(line + ")");
        return result;
      };
    };
    // Stop and getVolume give different results for the two objects, so a call routed to the wrong
    // one shows in the value as well as in the log.
    object->Method("enableSoundTouch", logged("enableSoundTouch", {}))
        .Method("setTempo", logged("setTempo", {}))
        .Method("setPitchSemiTones", logged("setPitchSemiTones", {}))
        .Method("setSpeed", logged("setSpeed", {}))
        .Method("start", logged("start", {}))
        .Method("stop", logged("stop", JavaValue(who == "recorder" ? 1500 : 0)))
        .Method("getVolume", logged("getVolume", JavaValue(who == "recorder" ? 42 : 17)))
        .Method("isRunning", logged("isRunning", JavaValue(true)));
    auto cls = std::make_shared<JavaClassStandIn>(className);
    cls->StaticMethod("getInstance", [this, object, who](const JavaArguments& a) {
      a.ExpectCount(0);
      calls.push_back(who + " getInstance");
      return JavaValue(object);
    });
    engine::JavaBridge::RegisterClass(cls);
    return object;
  }

  std::shared_ptr<JavaObjectStandIn> recorder;
  std::shared_ptr<JavaObjectStandIn> player;
};

TEST_F(VoiceTest, EachOperationIsOneCallOnTheRecorderOrThePlayer) {
  struct Case {
    const char* name;
    std::function<int()> run;  // the operation's result (0 for those without one)
    int result;
    std::vector<std::string> calls;
  };
  using kx::Voice;
  // Parameter 0 is tempo, 1 pitch and 2 speed; any other index tried here, 3, reaches neither
  // object. Cancel makes the same stop call as RecordStop but returns no length. The second
  // argument of PlayStart does not appear among the arguments of the Java call.
  const Case cases[] = {
      {"enable", [] { Voice::RecordEnableSoundTouch(true); return 0; }, 0, {"recorder.enableSoundTouch(true)"}},
      {"tempo", [] { Voice::RecordSetParam(0, 1.5); return 0; }, 0, {"recorder.setTempo(1.50)"}},
      {"pitch", [] { Voice::RecordSetParam(1, -2.0); return 0; }, 0, {"recorder.setPitchSemiTones(-2.0)"}},
      {"speed", [] { Voice::RecordSetParam(2, 0.5); return 0; }, 0, {"recorder.setSpeed(0.50)"}},
      {"other param", [] { Voice::RecordSetParam(3, 9.0); return 0; }, 0, {}},
      {"record", [] { return Voice::RecordStart("/tmp/v.amr"); }, 0, {"recorder.start(/tmp/v.amr)"}},
      {"stop", [] { return Voice::RecordStop(); }, 1500, {"recorder.stop()"}},
      {"cancel", [] { Voice::RecordCancel(); return 0; }, 0, {"recorder.stop()"}},
      {"record volume", [] { return Voice::RecordGetVolume(); }, 42, {"recorder.getVolume()"}},
      {"play", [] { return Voice::PlayStart("/tmp/v.amr", 3); }, 0, {"player.start(/tmp/v.amr)"}},
      {"play stop", [] { Voice::PlayStop(); return 0; }, 0, {"player.stop()"}},
      {"play volume", [] { return Voice::PlayGetVolume(); }, 17, {"player.getVolume()"}},
      {"playing", [] { return Voice::IsPlaying() ? 1 : 0; }, 1, {"player.isRunning()"}},
  };
  // Both objects are fetched once, at the first operation.
  Voice::PlayStop();
  // A player operation fetches the recorder too, and first. Doing this before the loop keeps
  // getInstance out of the lists of the cases.
  EXPECT_EQ(calls, (std::vector<std::string>{"recorder getInstance", "player getInstance", "player.stop()"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    EXPECT_EQ(c.run(), c.result);
    EXPECT_EQ(calls, c.calls);
  }
}

TEST_F(VoiceTest, AMissingClassRaisesAndTheHeldObjectIsNotFetchedAgain) {
  engine::JavaBridge::UnregisterClass(kx::Voice::kPlayerClass);
  // A recorder operation raises here although it needs nothing from the player, because both
  // objects are fetched before any call is made.
  EXPECT_THROW(kx::Voice::RecordGetVolume(), engine::JavaException);
  // The recorder was held before the player failed; only the player is asked for again.
  MakeObject(kx::Voice::kPlayerClass, "player");
  // Removes the recorder's getInstance line left by the failed attempt, so a second fetch of it
  // would show up below.
  calls.clear();
  EXPECT_EQ(kx::Voice::RecordGetVolume(), 42);
  EXPECT_EQ(calls, (std::vector<std::string>{"player getInstance", "recorder.getVolume()"}));
}

}  // namespace
