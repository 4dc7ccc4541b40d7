// The script utilities: Util's screen and text helpers with their exact numbers and log lines,
// the device score, and UtilManager's references, chores and tween helpers over frames.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "core/JsonParse.h"
#include "core/Util.h"
#include "core/UtilManager.h"
#include "engine/core/Application.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/render/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Screen.h"
#include "engine/core/Time.h"
#include "platform/DeviceInfo.h"
#include "platform/FQPerf.h"
#include "platform/SDKProxyManager.h"
#include "platform/ScreenCapruerUtil.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;
using engine::Vector3;
using kx::Util;
using kx::UtilManager;

// The fallback SDK, except that it says whether this is an emulator.
class EmulatorSdk : public kx::SimpleSDK {
 public:
  explicit EmulatorSdk(bool emulator) : m_emulator(emulator) {}
  // Only the IsEmulator key is answered here, as the text true or false; other keys fall through
  // to the fallback SDK, so the rest of its behaviour stays the same.
  std::string Get(const std::string& key) override {
    return key == "IsEmulator" ? (m_emulator ? "true" : "false") : SimpleSDK::Get(key);
  }

 private:
  bool m_emulator;
};

// Util keeps its sizes and cached score in statics, and the performance tables are global
// resources that some tests remove. Both are therefore put back before and after each test, which
// keeps the tests independent of their order.
class UtilTest : public apitest::ApiScriptTest {
 protected:
  void SetUp() override {
    ApiScriptTest::SetUp();
    engine::Screen::Reset();
    Util::ResetForTests();
    kx::FQPerf::RegisterBuiltinTables();
  }
  void TearDown() override {
    // Runs before the base teardown, and also restores a table that a test removed and left out,
    // such as cpu2.
    Util::ResetForTests();
    kx::FQPerf::RegisterBuiltinTables();
    ApiScriptTest::TearDown();
  }

  // The interface root the launcher scene holds, and a main camera.
  static void BuildUiScene(bool withUiCamera = true) {
    // Lays out the objects that UtilManager looks for. Without the UI camera the rest of the scene
    // is still built, so a test can isolate that one absence. It must run before the first call of
    // UtilManager::Instance() in a test that needs the manager's references.
    GameObject* main = GameObject::Create("Main Camera");
    main->SetTag("MainCamera");
    main->AddComponent<engine::Camera>();
    GameObject* root = GameObject::Create("UIRoot");
    if (withUiCamera) {
      GameObject* ui = GameObject::Create("UICamera");
      ui->AddComponent<engine::Camera>();
      ui->GetTransform()->SetParent(root->GetTransform());
    }
    GameObject* top = GameObject::Create("TopCamera");
    top->AddComponent<engine::Camera>();
    top->GetTransform()->SetParent(root->GetTransform());
    GameObject* canvas = GameObject::Create("FunctionCanvas");
    canvas->GetTransform()->SetParent(root->GetTransform());
    // This scale is the number that GetUIScale is expected to return.
    canvas->GetTransform()->SetLocalScale({0.5f, 0.5f, 1.0f});
    GameObject* mask = GameObject::Create("img_mask");
    mask->GetTransform()->SetParent(canvas->GetTransform());
  }

  static void Frames(int n) {
    for (int i = 0; i < n; ++i) kxtest::Frame();
  }
};

TEST_F(UtilTest, DesignContentScaleFromTheDisplay) {
  // A display wider than the design widens it: 2340x1080 gives 640 * 2340 / 1080 = 1386.67,
  // expected as 1387. A taller one raises the height: 2048x1536 gives 1136 * 1536 / 2048 = 852.
  // The widths are not plain roundings, as 1920x1080 works out at 1137.78 and expects 1136. A
  // display smaller than the design, 960x540, leaves it alone.
  const struct {
    int w, h;
    int scaledW, scaledH;
  } cases[] = {
      {1136, 640, 1136, 640}, {2340, 1080, 1387, 640}, {960, 540, 1136, 640},
      {1920, 1080, 1136, 640}, {2048, 1536, 1137, 852},
  };
  for (const auto& c : cases) {
    // The first call after a reset differs from later ones, so each case has to start from a
    // reset.
    Util::ResetForTests();
    engine::Screen::SetResolution(c.w, c.h, true);
    log.Clear();
    Run("Util.UpdateDesignContentScale()");
    EXPECT_EQ(Eval<int>("Util.scaleWidth"), c.scaledW) << c.w << "x" << c.h;
    EXPECT_EQ(Eval<int>("Util.scaleHeight"), c.scaledH) << c.w << "x" << c.h;
    EXPECT_EQ(Util::DeviceWidth, c.w);
    EXPECT_EQ(Util::DeviceHeight, c.h);
    EXPECT_TRUE(log.Contains("手机分辨率 " + std::to_string(c.w) + "*" + std::to_string(c.h)));
    EXPECT_TRUE(log.Contains("游戏实际分辨率 " + std::to_string(c.scaledW) + "*" + std::to_string(c.scaledH)));
    // Every later call gives the design size.
    Run("Util.UpdateDesignContentScale()");
    EXPECT_EQ(Util::scaleWidth, 1136) << c.w << "x" << c.h;
    EXPECT_EQ(Util::scaleHeight, 640) << c.w << "x" << c.h;
  }
  // The design size is the scripts' to change.
  Util::ResetForTests();
  engine::Screen::SetResolution(1000, 1000, true);
  Run("Util.GameWidth = 800 Util.GameHeight = 600 Util.UpdateDesignContentScale()");
  // The square display is taller in shape than 800x600, so the height becomes 800 * 1000 / 1000 =
  // 800.
  EXPECT_EQ(Util::scaleWidth, 801);
  EXPECT_EQ(Util::scaleHeight, 800);

  // A widened design beyond the int range saturates: far wider than the display, so not a scaled
  // size (a wrapped negative width would have passed for one).
  Util::ResetForTests();
  engine::Screen::SetResolution(16384, 1, true);
  Run("Util.GameWidth = 1 Util.GameHeight = 2147483647 Util.UpdateDesignContentScale()");
  EXPECT_EQ(Util::scaleWidth, 1);
  EXPECT_EQ(Util::scaleHeight, 2147483647);
}

TEST_F(UtilTest, CutoutSizeInDesignUnits) {
  engine::Screen::SetSize(2340, 1080);
  Run("size, isWidth = Util.GetCutoutSize()");
  EXPECT_TRUE(Eval<bool>("isWidth"));
  // The height sets the scale, 1080 / 640 = 1.6875. The display is then 1386.67 design units wide,
  // 250.67 more than the design, and the result is the half that falls on one side.
  EXPECT_NEAR(Eval<float>("size"), (2340.0f / 1.6875f - 1136.0f) * 0.5f, 1e-3f);
  EXPECT_NEAR(Eval<float>("size"), 125.33f, 0.01f);

  engine::Screen::SetSize(1136, 800);  // relatively taller: the extra height
  Run("size, isWidth = Util.GetCutoutSize()");
  EXPECT_FALSE(Eval<bool>("isWidth"));
  // With the width at scale 1 the spare height is 800 - 640 = 160, and it is returned whole,
  // unlike the width, which is halved.
  EXPECT_FLOAT_EQ(Eval<float>("size"), 160.0f);

  engine::Screen::SetSize(1136, 640);
  Run("size, isWidth = Util.GetCutoutSize()");
  // A display of exactly the design's shape counts as the width case, with size 0.
  EXPECT_TRUE(Eval<bool>("isWidth"));
  EXPECT_FLOAT_EQ(Eval<float>("size"), 0.0f);
}

TEST_F(UtilTest, ResolutionSwitchesApplyOnlyOnChange) {
  engine::Screen::SetResolution(2340, 1080, true);
  Util::UpdateDesignContentScale();
  // Taken after the setup has changed the resolution, so the counts below cover the switches
  // alone.
  const int before = engine::Screen::GetResolutionChangeCount();
  // The second call of each pair finds the resolution already in place, so it must add neither a
  // log line nor a change. Low uses the first-call design size for this display, 1387x640, and
  // high goes back to the device's 2340x1080.
  Run("Util.SetResolutionLow() Util.SetResolutionLow()");
  EXPECT_EQ(log.Count(engine::LogType::Info, "SetResolutionLow = 1387  640"), 1);
  EXPECT_EQ(engine::Screen::GetResolutionChangeCount(), before + 1);
  EXPECT_EQ(engine::Screen::GetCurrentResolution().width, 1387);
  EXPECT_TRUE(engine::Screen::IsFullScreen());
  Run("Util.SetResolutionHigh() Util.SetResolutionHigh()");
  EXPECT_EQ(log.Count(engine::LogType::Info, "SetResolutionHigh = 2340  1080"), 1);
  EXPECT_EQ(engine::Screen::GetResolutionChangeCount(), before + 2);
}

TEST_F(UtilTest, TextHelpers) {
  // Full-width letters, digits and punctuation up to ～ become ASCII, and the wide space becomes a
  // plain one. The character ｟ comes directly after ～ in Unicode and stays, which pins the upper
  // end of the range.
  EXPECT_EQ(Eval<std::string>("Util.ExchangeFullChars('ＡＢｚ０９！～　Ｘ｟中文ab')"), "ABz09!~ X｟中文ab");
  EXPECT_EQ(Eval<std::string>("Util.ExchangeFullChars('')"), "");
  EXPECT_EQ(ErrorOf("Util.ExchangeFullChars(nil)"), "ExchangeFullChars needs a string");

  EXPECT_EQ(Eval<std::string>(R"(Util.SerializeStringList('a"b'))"), R"(["a\"b"])");
  // The result is the text of the first element: later elements are dropped, a number comes back
  // as its digits, and nil, an empty list, an object or broken JSON all give an empty string.
  const struct {
    const char* lua;
    const char* text;
  } lists[] = {{R"('["x","y"]')", "x"}, {"'[]'", ""}, {"'not json'", ""}, {R"('{"a":1}')", ""},
               {"'[5]'", "5"}, {"nil", ""}, {R"(Util.SerializeStringList('中'))", "中"}};
  for (const auto& l : lists) {
    EXPECT_EQ(Eval<std::string>(std::string("Util.DeserializeStringList(") + l.lua + ")"), l.text) << l.lua;
  }
  // Nesting is bounded: a hostile text far deeper than the call stack is no list; one within the
  // bound gives its first element's JSON text.
  const auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
  };
  EXPECT_EQ(kx::Util::DeserializeStringList(nested(200000)), "");
  EXPECT_EQ(kx::Util::DeserializeStringList(nested(kx::kMaxJsonDepth + 1)), "");
  // Taking the first element strips the outermost pair of brackets, so the expected text is one
  // level shallower.
  EXPECT_EQ(kx::Util::DeserializeStringList(nested(kx::kMaxJsonDepth)), nested(kx::kMaxJsonDepth - 1));
  // The character 中 takes three bytes in UTF-8 and the letter one, so the length counts bytes and
  // not characters.
  EXPECT_EQ(Eval<int>("#Util.GetBytes('中a')"), 4);

  // Values are turned to text on the way to the log: nil becomes nothing after the prefix, and
  // true is written with a capital T.
  Run("Util.Print('hello') Util.Warn(3) Util.Error(nil) Util.Print(true)");
  EXPECT_EQ(log.Count(engine::LogType::Info, "LUA: hello"), 1);
  EXPECT_EQ(log.Count(engine::LogType::Warning, "LUA: 3"), 1);
  EXPECT_EQ(log.Count(engine::LogType::Error, "LUA: "), 1);
  EXPECT_EQ(log.Count(engine::LogType::Info, "LUA: True"), 1);
  EXPECT_FALSE(Eval<bool>("Util.IsEditor()"));
  Run("Util.Quit()");
  EXPECT_TRUE(engine::Application::IsQuitRequested());
}

TEST_F(UtilTest, BitMasksAndDeviceQueries) {
  // The second argument works as a mask and not as a bit position: 6 and 3 share the bit worth 2,
  // while 6 and 1 share none. With -1 all bits are set, so the mask itself comes back.
  const struct {
    int value, index, result;
  } bits[] = {{6, 3, 2}, {6, 1, 0}, {7, 4, 4}, {-1, 255, 255}};
  for (const auto& b : bits) {
    EXPECT_EQ(Eval<int>("UtilManager.Bit(" + std::to_string(b.value) + ", " + std::to_string(b.index) + ")"),
              b.result);
  }
  engine::Application::SetSystemLanguage(engine::SystemLanguage::ChineseSimplified);
  EXPECT_EQ(Eval<std::string>("UtilManager.GetSystemLanguage()"), "ChineseSimplified");
  EXPECT_FALSE(Eval<bool>("UtilManager.IsIos()"));
  kx::SDKProxyManager::Initialize();
  EXPECT_FALSE(Eval<bool>("UtilManager.IsEmulator()"));  // the fallback SDK does not know
  kx::SDKProxyManager::SetProxy(std::make_shared<EmulatorSdk>(true));
  EXPECT_TRUE(Eval<bool>("UtilManager.IsEmulator()"));
}

TEST_F(UtilTest, CalcScoreIsCachedAndEmulatorsScore101WithoutTheTables) {
  kx::SDKProxyManager::SetProxy(std::make_shared<EmulatorSdk>(true));
  // With the table gone, a score of 101 can only have come from the emulator branch.
  engine::BuiltinResources::Remove("gpu");  // would fail if the score object were made
  EXPECT_EQ(Eval<int>("Util.GetCalcScore()"), 101);
  EXPECT_FALSE(log.Contains("no illegal"));
  kx::FQPerf::RegisterBuiltinTables();

  // A real device: computed once and logged; UtilManager.CalcScore computes afresh.
  Util::ResetForTests();
  kx::SDKProxyManager::SetProxy(std::make_shared<EmulatorSdk>(false));
  // The expected score is computed directly, since it depends on the device data and the tables
  // and has no fixed value here.
  const int score = kx::FQPerf().CalcScore();
  EXPECT_EQ(Eval<int>("Util.GetCalcScore()"), score);
  EXPECT_EQ(log.Count(engine::LogType::Info, "!!!!!!!!!!!!!!!!!!!非模拟器   " + std::to_string(score)), 1);
  // Less memory lowers a fresh score, so the unchanged cached value and the lower computed one
  // tell the two functions apart.
  kx::DeviceInfo::Current().systemMemorySize = 256;
  EXPECT_EQ(Eval<int>("Util.GetCalcScore()"), score);
  EXPECT_LT(Eval<int>("UtilManager.CalcScore()"), score);

  // A missing table reaches the caller and leaves 101 cached.
  Util::ResetForTests();
  engine::BuiltinResources::Remove("cpu2");
  EXPECT_NE(ErrorOf("Util.GetCalcScore()").find("no illegal cpu2.json"), std::string::npos);
  // The value 101 is already stored when the failure comes out, so a failed computation does not
  // leave the cache in its reset state.
  EXPECT_EQ(Util::m_calcScore, 101);
}

TEST_F(UtilTest, ManagerFindsTheInterfaceRootAndMeasuresTheCutout) {
  BuildUiScene();
  engine::Screen::SetSize(2340, 1080);
  // The area starts at 100 and is 2140 wide on a 2340 display, which leaves 100 free at both
  // sides.
  engine::Screen::SetSafeArea(engine::Rect(100, 0, 2140, 1080));
  ASSERT_NE(UtilManager::Instance(), nullptr);
  EXPECT_EQ(Eval<std::string>("UtilManager.GetUIRoot().gameObject.name"), "UIRoot");
  EXPECT_EQ(Eval<std::string>("UtilManager.GetMainCamera().gameObject.name"), "Main Camera");
  EXPECT_EQ(Eval<std::string>("UtilManager.GetUICamera().gameObject.name"), "UICamera");
  EXPECT_EQ(Eval<std::string>("UtilManager.GetTopCamera().gameObject.name"), "TopCamera");
  EXPECT_EQ(Eval<std::string>("UtilManager.GetFunctionCanvas().gameObject.name"), "FunctionCanvas");
  EXPECT_EQ(Eval<std::string>("UtilManager.GetMask().gameObject.name"), "img_mask");
  EXPECT_FLOAT_EQ(Eval<float>("UtilManager.GetUIScale().x"), 0.5f);
  EXPECT_EQ(Eval<int>("UtilManager.GetCutoutSize()"), 88);
  engine::Screen::ClearSafeArea();
  // The cutout is measured again after the safe area is cleared, and a display without one gives
  // 0.
  Run("UtilManager.InitCutoutSize()");
  EXPECT_EQ(Eval<int>("UtilManager.GetCutoutSize()"), 0);
}

TEST_F(UtilTest, ManagerCreationFailsWithoutTheCameras) {
  BuildUiScene(false);
  UtilManager::Instance();
  // The failure may be logged as an exception or as an error, so the two counts are added and
  // either one will do.
  EXPECT_GT(log.Count(engine::LogType::Exception, "UICamera") + log.Count(engine::LogType::Error, "UICamera"), 0);
  // UIRoot and TopCamera do exist in this scene; their getters still give null because creation
  // did not complete.
  EXPECT_EQ(UtilManager::GetUIRoot(), nullptr);
  EXPECT_EQ(UtilManager::GetTopCamera(), nullptr);
}

TEST_F(UtilTest, ScreenShotGoesThroughTheMainCamera) {
  const fs::path file = fs::path(::testing::TempDir()) / "kx_util_shot.jpg";
  // A file left by an earlier run would satisfy the later existence check.
  fs::remove(file);
  EXPECT_EQ(ErrorOf("Util.ScreenShot('" + file.string() + "')"),  // no manager yet
            "Util.ScreenShot needs UtilManager's main camera");
  BuildUiScene();
  UtilManager::Instance();
  Run("Util.ScreenShot('" + file.string() + "')");
  GameObject* main = GameObject::Find("Main Camera");
  EXPECT_NE(main->GetComponent<kx::ScreenCapruerUtil>(), nullptr);
  // The call only requests the picture; the file appears with the next frame.
  EXPECT_FALSE(fs::exists(file));
  kxtest::Frame();
  EXPECT_TRUE(fs::exists(file));
  Run("Util.ScreenShot('" + file.string() + "')");  // the component is reused
  EXPECT_EQ(main->GetComponents<kx::ScreenCapruerUtil>().size(), 1u);
  // Lets the second picture be written before the file is removed, so that it does not reappear
  // afterwards.
  kxtest::Frame();
  fs::remove(file);
}

TEST_F(UtilTest, ChoresOnObjects) {
  GameObject* parent = GameObject::Create("parent");
  for (const char* name : {"a", "b", "c"}) GameObject::Create(name)->GetTransform()->SetParent(parent->GetTransform());
  GameObject* model = GameObject::Create("model");
  auto* renderer = model->AddComponent<engine::MeshRenderer>();
  renderer->SetSharedMaterial(engine::Object::New<engine::Material>());
  Run("UtilManager.ClearAll(GameObject.Find('parent')) UtilManager.SetModelColorGray(GameObject.Find('model'))");
  // The checks wait one frame so that the removal of the children has taken effect.
  kxtest::Frame();
  EXPECT_EQ(parent->GetTransform()->ChildCount(), 0);
  EXPECT_EQ(renderer->GetMaterial()->GetColor(), engine::Color(0.5f, 0.5f, 0.5f, 1.0f));
}

TEST_F(UtilTest, TweenHelpersRunOverFrames) {
  GameObject* go = GameObject::Create("mover");
  // The odd z values make the difference visible: the move brings z from 5 to 0, while the scale
  // helper leaves its z at 3.
  go->GetTransform()->SetLocalPosition({0, 0, 5});
  go->GetTransform()->SetLocalScale({1, 1, 3});
  Run(R"(
    mover = GameObject.Find('mover')
    done = 0
    UtilManager.DoLocalMoveXY(mover, 10, 21, 0.5, function() done = done + 1 end, 0, false)
    UtilManager.DoScaleXY(mover.transform, 2, 2, 0.5, nil, 0, false)
  )");
  Frames(4);
  const Vector3 mid = go->GetTransform()->GetLocalPosition();
  EXPECT_EQ(mid.x, std::round(mid.x));  // snapped to whole numbers
  EXPECT_EQ(mid.y, std::round(mid.y));
  Frames(20);
  EXPECT_EQ(go->GetTransform()->GetLocalPosition(), Vector3(10, 21, 0));  // z goes to 0
  EXPECT_EQ(go->GetTransform()->GetLocalScale(), Vector3(2, 2, 3));       // z scale kept
  EXPECT_EQ(Eval<int>("done"), 1);

  // Unscaled time runs while the game is paused; a delay holds the start; kill stops without completing.
  engine::Time::SetTimeScale(0.0f);
  Run(R"(
    UtilManager.DoLocalMoveXY(mover, 0, 0, 0.2, nil, 0, true)
  )");
  // Time scale is 0 here, so the move can finish only because its last argument selects unscaled
  // time.
  Frames(10);
  EXPECT_EQ(go->GetTransform()->GetLocalPosition(), Vector3(0, 0, 0));
  engine::Time::SetTimeScale(1.0f);

  Run(R"(
    values = {}
    ended = false
    tw = UtilManager.DoNumber(0, 10, 0.3, function(v) values[#values + 1] = v end, function() ended = true end)
    UtilManager.DoLocalMoveY(mover, 30, 1, function() moved = true end, 0.5)
  )");
  // Twelve frames must cover the number tween's 0.3 seconds yet stay within the 0.5 second delay
  // of the move. With a step of 1/30 second that is 0.4 seconds, and the ten frames that follow
  // pass the delay but not the end of the move.
  Frames(12);
  EXPECT_TRUE(Eval<bool>("ended"));
  EXPECT_GT(Eval<int>("#values"), 2);
  EXPECT_DOUBLE_EQ(Eval<double>("values[#values]"), 10.0);
  EXPECT_FLOAT_EQ(go->GetTransform()->GetLocalPosition().y, 0.0f);  // still in its delay
  Frames(10);
  EXPECT_LT(go->GetTransform()->GetLocalPosition().y, 30.0f);
  EXPECT_GT(go->GetTransform()->GetLocalPosition().y, 0.0f);  // started after its delay
  Run("UtilManager.DoLocalKill(mover)");
  const float stopped = go->GetTransform()->GetLocalPosition().y;
  Frames(40);
  EXPECT_FLOAT_EQ(go->GetTransform()->GetLocalPosition().y, stopped);
  // A Lua global that was not assigned reads as nil, so this shows that the completion callback
  // did not run, even after more frames than the move had left.
  EXPECT_TRUE(Eval<bool>("moved == nil"));

  Run(R"(
    tw = UtilManager.DoNumber(0, 1, 1, nil, function() killedEnded = true end)
    UtilManager.Kill(tw)
  )");
  Frames(40);
  EXPECT_TRUE(Eval<bool>("killedEnded == nil"));
  EXPECT_FALSE(Eval<bool>("tw.isActive"));
}

TEST_F(UtilTest, RotateAndShakeHelpers) {
  GameObject* go = GameObject::Create("spinner");
  Run(R"(
    spinner = GameObject.Find('spinner')
    UtilManager.DoLocalRotate(spinner, 0, 0, 720, 1, function() spun = true end, 0)
  )");
  Frames(10);
  // Beyond 360: a third of the way the angle has moved, not gone the short way to 0.
  EXPECT_GT(go->GetTransform()->GetLocalEulerAngles().z, 1.0f);
  Frames(30);
  EXPECT_TRUE(Eval<bool>("spun"));
  // Angles read back within one turn, so 720 ends where the rotation began; the check made partway
  // is what proves that it turned at all.
  EXPECT_NEAR(go->GetTransform()->GetLocalEulerAngles().z, 0.0f, 1e-2f);

  Run(R"(
    UtilManager.DoLocalShake(spinner, 0.2, 0, 0, 30, 10, 90, 2)
    UtilManager.DOShakeScale(spinner, 0.2, 1, 10, 90, function() shook = true end)
  )");
  // One sample of a shake could happen to fall on the starting scale, so any of five frames may
  // show the change.
  bool scaled = false;
  for (int i = 0; i < 5; ++i) {
    kxtest::Frame();
    scaled = scaled || go->GetTransform()->GetLocalScale() != Vector3::One();
  }
  EXPECT_TRUE(scaled);
  Frames(30);
  EXPECT_TRUE(Eval<bool>("shook"));
  EXPECT_NEAR(go->GetTransform()->GetLocalScale().x, 1.0f, 1e-4f);  // back at the start
  EXPECT_NEAR(go->GetTransform()->GetLocalEulerAngles().z, 0.0f, 1e-2f);
}

}  // namespace
