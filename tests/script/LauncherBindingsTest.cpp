// Scripts driving the launcher screen through the default binder: its dialogs' buttons and state,
// its texts with a missing key raised to the script, and the device rating.

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"

#include <string>

#include "engine/assets/BuiltinResources.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"
#include "launch/AppConfig.h"
#include "launch/DefaultStartup.h"
#include "launch/StartupLanguageManager.h"
#include "platform/DeviceInfo.h"
#include "platform/FQPerf.h"
#include "script/binding/LuaEnv.h"

namespace {

using engine::GameObject;

// Drives the launcher component, its text table and the device rating from Lua and checks the C++
// objects behind them. SetUp has to install the configuration and the built-in language resource
// first, because the language component reads its table on waking. Objects reach the scripts as
// environment globals; the scripts then call methods or assign fields, and the tests look at the
// engine objects. The statics touched on the way are put back in TearDown so that later tests
// start afresh.
class LauncherBindingsTest : public scripttest::SystemScriptTest {
 protected:
  void SetUp() override {
    SystemScriptTest::SetUp();
    // Picks the EN attributes of the table registered below.
    config.DefaultLanguage = "en";
    kx::AppConfig::SetInstance(&config);
    engine::BuiltinResources::Add(kx::StartupLanguageManager::ResourceName, [] {
      return static_cast<engine::Object*>(engine::Object::New<engine::TextAsset>(
          R"(<Language><Text Name="text_ask" EN="Download {0}?"/><Text Name="title" EN="Update"/></Language>)"));
    });
  }
  // The language resource, the statics and the configuration pointer are cleared before the base
  // fixture shuts down; config is a member, so the pointer must not outlive this object.
  void TearDown() override {
    engine::BuiltinResources::Remove(kx::StartupLanguageManager::ResourceName);
    kx::StartupLanguageManager::ResetStatics();
    kx::DefaultStartup::ResetStatics();
    kx::AppConfig::SetInstance(nullptr);
    kx::DeviceInfo::Reset();
    SystemScriptTest::TearDown();
  }
  kx::AppConfig config;
};

TEST_F(LauncherBindingsTest, ScriptsPressTheDialogsButtonsAndReadTheLaunchState) {
  GameObject* camera = GameObject::Create("Main Camera");
  camera->SetActive(false);  // the launch itself does not start
  // The component has to arrive after the object is switched off, or it could begin launching at
  // once.
  auto* launcher = camera->AddComponent<kx::DefaultStartup>();
  GameObject* socketDialog = GameObject::Create("socketErrorDialog");
  socketDialog->SetActive(false);
  GameObject* nodeDialog = GameObject::Create("selectNodeDialog");
  auto* socketText = GameObject::Create("socketErrorText")->AddComponent<engine::Text>();
  env->SetGlobal("launcher", launcher);
  env->SetGlobal("dialog", socketDialog);
  env->SetGlobal("label", socketText);
  env->SetGlobal("nodes", nodeDialog);

  // The scene references are the component's own.
  Run("launcher.socketErrorDialog = dialog; launcher.socketErrorText = label; launcher.selectNodeDialog = nodes");
  EXPECT_EQ(launcher->socketErrorDialog.Get(), socketDialog);
  Run("launcher:ShowSocketError('the connection was lost')");
  EXPECT_TRUE(socketDialog->IsActiveSelf());
  EXPECT_EQ(socketText->GetText(), "the connection was lost");
  Run("launcher:HideSelectNodeDialog()");
  EXPECT_FALSE(nodeDialog->IsActiveSelf());
  Run("launcher:ShowSelectNodeDialog()");
  EXPECT_TRUE(nodeDialog->IsActiveSelf());

  EXPECT_FALSE(Eval<bool>("launcher.shouldStartDownload"));
  Run("launcher:GoOnDownload()");
  EXPECT_TRUE(launcher->shouldStartDownload);
  launcher->cdnNodeIndex = 1;
  launcher->currentCDN = "127.0.0.1:8080";
  EXPECT_EQ(Eval<std::string>("launcher.cdnNodeIndex .. ' ' .. launcher.currentCDN"), "1 127.0.0.1:8080");
  // This field holds the text key, not the sentence 'Download {0}?' it stands for.
  EXPECT_EQ(Eval<std::string>("launcher.shouldDownloadString"), "text_ask");
  EXPECT_TRUE(Eval<bool>("DefaultStartup.m_firstEnterGame and not DefaultStartup.m_isEnterGame"));
  // 2621440 / 1048576 = 2.5, shown as 2.50MB; exactly 1024 still counts as bytes, so the step to
  // the next unit comes above it.
  EXPECT_EQ(Eval<std::string>("DefaultStartup.FormatSize(2621440) .. ' ' .. DefaultStartup.FormatSize(1024)"),
            "2.50MB 1,024.00B");
  // An unknown operation is the script's error, not a crash.
  EXPECT_NE(ErrorOf("launcher:NoSuchButton()"), "");
}

TEST_F(LauncherBindingsTest, ScriptsReadTheLauncherTextsAndAMissingKeyIsTheirError) {
  GameObject* camera = GameObject::Create("Main Camera");
  auto* texts = camera->AddComponent<kx::StartupLanguageManager>();  // reads the table as it wakes
  auto* title = GameObject::Create("title")->AddComponent<engine::Text>();
  env->SetGlobal("texts", texts);
  env->SetGlobal("title", title);
  EXPECT_EQ(Eval<std::string>("StartupLanguageManager.GetText('text_ask')"), "Download {0}?");
  // The message has to name the missing key, so a script author can see which text is absent.
  EXPECT_NE(ErrorOf("StartupLanguageManager.GetText('text_nope')").find("text_nope"), std::string::npos);
  // A label the script adds is filled by the next reading.
  Run(R"(
    local vo = LanguageVo.New()
    vo.text = title
    vo.value = 'title'
    texts.languageVos = { vo }
    texts:InitLanguage()
  )");
  // vo.value is a key of the table, and InitLanguage writes its EN text into vo.text.
  EXPECT_EQ(title->GetText(), "Update");
}

TEST_F(LauncherBindingsTest, ScriptsRateTheDeviceFromItsRecord) {
  kx::FQPerf::RegisterBuiltinTables();
  kx::DeviceInfo::Current().cpuName = "kxrt test cpu";
  EXPECT_FALSE(Eval<bool>("DeviceDetector.IsEmulator()"));
  EXPECT_EQ(Eval<std::string>("GetCpuJni.Get()"), "kxrt test cpu");
  // Worked out natively on the same record, so the comparison does not depend on what the tables
  // give this processor name.
  const int score = kx::FQPerf().CalcScore();
  EXPECT_EQ(Eval<int>("FQPerf.New():CalcScore()"), score);
  EXPECT_EQ(Eval<int>("local p = FQPerf.New() return p:CalcScoreI()"), 10);
  EXPECT_EQ(Eval<int>("local p = FQPerf.New() return p:CalcMemoryScore()"), kx::FQPerf().CalcMemoryScore());
  // Flipping the live record changes the next answer, so the detector must not hold on to an
  // earlier result.
  kx::DeviceInfo::Current().isEmulator = true;
  EXPECT_TRUE(Eval<bool>("DeviceDetector.IsEmulator()"));
}

}  // namespace
