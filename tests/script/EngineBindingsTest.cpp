// Scripts using the engine and core classes as the game scripts do.

#include "ScriptTestSupport.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace scripttest {
namespace {

// Runs short Lua snippets against the bound engine and core classes and compares what the scripts
// see with what the engine holds. Run executes statements and leaves their globals for later calls
// in the same test, Eval reads one expression back as a C++ type, and ErrorOf returns the text of
// the error a statement raises. The tests cover object hierarchies, engine statics, conversion
// helpers and logging.
class EngineBindingsTest : public ScriptTest {};

TEST_F(EngineBindingsTest, ScriptsBuildAndMoveAHierarchy) {
  Run(R"(
    root = GameObject.New('root')
    child = GameObject.New('child')
    child.transform:SetParent(root.transform, false)
    root.transform.position = Vector3(10, 0, 0)
    child.transform.localPosition = Vector3(1, 2, 3)
    child.transform:Rotate(Vector3.up, 90)
    child.tag = 'Player'
    child:SetActive(false)
  )");
  // The child is reached through its parent by index, which also proves that SetParent took effect
  // on the engine side.
  engine::GameObject* child = engine::GameObject::Find("root")->GetTransform()->GetChild(0)->GetGameObject();
  EXPECT_EQ(child->GetName(), "child");
  EXPECT_FALSE(child->IsActiveSelf());
  EXPECT_EQ(child->GetTag(), "Player");
  // The root is neither rotated nor scaled, so the world x is 10 + 1 = 11; turning the child about
  // its own origin leaves its position alone.
  EXPECT_FLOAT_EQ(child->GetTransform()->GetPosition().x, 11.0f);
  EXPECT_NEAR(child->GetTransform()->GetLocalEulerAngles().y, 90.0f, 1e-3f);
  // rawequal skips any __eq metamethod, so this holds only if both paths hand the script the very
  // same Lua value for one object.
  EXPECT_TRUE(Eval<bool>("rawequal(child.transform.parent, root.transform)"));
  EXPECT_EQ(Eval<int>("root.transform.childCount"), 1);
  EXPECT_TRUE(Eval<bool>("rawequal(root.transform:Find('child'), child.transform)"));
  EXPECT_EQ(Eval<std::string>("tostring(root)"), "root (GameObject)");
  Run("clone = Object.Instantiate(root) clone.name = 'copy'");
  EXPECT_NE(engine::GameObject::Find("copy"), nullptr);
}

TEST_F(EngineBindingsTest, TimeAndApplicationReadTheEngine) {
  engine::Engine::RunFrame(0.5f);
  EXPECT_FLOAT_EQ(Eval<float>("Time.deltaTime"), 0.5f);
  EXPECT_EQ(Eval<int>("Time.frameCount"), 1);
  Run("Time.timeScale = 2 Application.targetFrameRate = 30 Application.sleepTimeout = Application.NeverSleep");
  EXPECT_FLOAT_EQ(engine::Time::TimeScale(), 2.0f);
  EXPECT_EQ(engine::Application::TargetFrameRate(), 30);
  EXPECT_EQ(engine::Application::SleepTimeout(), engine::Application::NeverSleep);
  EXPECT_EQ(ErrorOf("Time.timeScale = -1"), "Time scale must not be negative.");
  EXPECT_EQ(ErrorOf("Time.frameCount = 3"), "property 'Time.frameCount' is read-only");
  EXPECT_EQ(Eval<int>("Application.platform"), static_cast<int>(engine::Application::Platform()));
  engine::Application::SetInternetReachability(engine::InternetReachability::CarrierDataNetwork);
  EXPECT_TRUE(Eval<bool>("Application.internetReachability == NetworkReachability.ReachableViaCarrierDataNetwork"));
}

TEST_F(EngineBindingsTest, CoreHelpersFromScripts) {
  EXPECT_EQ(Eval<std::string>("MD5.MD5UTF8String('abc')"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(ErrorOf("MD5.MD5UTF8String(nil)"), "Value cannot be null.");
  EXPECT_EQ(Eval<int>("GameConvert.IntConvert('42', 0)"), 42);
  EXPECT_EQ(Eval<int>("GameConvert.IntConvert(nil, 7)"), 7);
  EXPECT_EQ(Eval<int>("GameConvert.IntConvert(2.5)"), 2);  // halves to even
  EXPECT_TRUE(Eval<bool>("GameConvert.BoolConvert('TRUE', false)"));
  EXPECT_TRUE(Eval<bool>("GameConvert.BoolConvert(1, false)"));
  EXPECT_TRUE(Eval<bool>("GameConvert.Vector3Convert('1,2,3', ',') == Vector3(1, 2, 3)"));
  // The separator may also be a character code: string.byte('|') passes 124.
  EXPECT_TRUE(Eval<bool>("GameConvert.Vector3Convert('1|2|3', string.byte('|')) == Vector3(1, 2, 3)"));
  // The empty piece between the two commas counts: 'a', '' and 'b'.
  EXPECT_EQ(Eval<int>("#GameConvert.StringSplit('a,,b', ',')"), 3);
  EXPECT_EQ(Eval<std::int64_t>("TimeUtil.ToUnixTime(TimeUtil.FromUnixTime(1234567890123))"), 1234567890123);
  Run("crc = CRC32() crc:Update('123456789', 9)");
  // The checksum is 3421780262, above the largest 32-bit signed int, so it is read as a 64-bit
  // value.
  EXPECT_EQ(Eval<std::int64_t>("crc:Final()"), 0xCBF43926);
}

TEST_F(EngineBindingsTest, LoggerCallsGoThroughTheBuildSwitches) {
  Run(R"(
    Logger.Log('plain line')
    Logger.LogWarningFormat('{0} of {1}', 3, 'four')
    Logger.LogError(12)
    Logger.LogDebug('never written')
    Logger.LogFormat(GameObject.New('ctx'), 'with {0}', 'context')
  )");
  EXPECT_EQ(log.Count(engine::LogType::Info, "plain line"), 1);
  EXPECT_EQ(log.Count(engine::LogType::Warning, "3 of four"), 1);
  EXPECT_EQ(log.Count(engine::LogType::Error, "12"), 1);
  EXPECT_EQ(log.Count(engine::LogType::Info, "with context"), 1);
  // LogDebug ran without an error above but must leave no line in this build.
  EXPECT_FALSE(log.Contains("never written"));
}

}  // namespace
}  // namespace scripttest
