// The demo content's launcher scene as kxclient loads it: built from the package as the built-in
// scene "main", every reference of its DefaultStartup found, its labels in the configured language,
// and its dialogs answered through their buttons the way kxclient answers them.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/BuiltinContent.h"
#include "app/LauncherScreen.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/Application.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "launch/AppConfig.h"
#include "launch/DefaultStartup.h"
#include "launch/StartupLanguageManager.h"
#include "support/TestSupport.h"

#ifdef KX_DEMO_CONTENT_ZIP
namespace {

using engine::GameObject;
using kx::DefaultStartup;

class LauncherScreenTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    kx::DefaultStartup::Register();
    kx::StartupLanguageManager::Register();
    ASSERT_GT(kxapp::RegisterBuiltinContent(KX_DEMO_CONTENT_ZIP).registered, 0);
    const kxapp::BuiltinContentResult scene = kxapp::RegisterLauncherScene(KX_DEMO_CONTENT_ZIP);
    ASSERT_FALSE(scene.error.has_value()) << *scene.error;
    ASSERT_EQ(scene.registered, 1);
    kx::AppConfig::Initialize("vek_us_cn");
    engine::SceneManager::LoadScene(0);
    GameObject* camera = GameObject::Find("Main Camera");
    ASSERT_NE(camera, nullptr);
    startup = camera->GetComponent<DefaultStartup>();
    ASSERT_NE(startup, nullptr);
  }
  void TearDown() override {
    kx::AppConfig::SetInstance(nullptr);
    kx::StartupLanguageManager::ResetStatics();
    EngineTest::TearDown();
  }

  static std::string Label(GameObject* dialog, const std::string& button) {
    for (engine::Transform* child : dialog->GetTransform()->GetChildren()) {
      if (child->GetGameObject()->GetName() == button) {
        return child->GetGameObject()->GetComponentInChildren<engine::Text>(true)->GetText();
      }
    }
    return "<no button " + button + ">";
  }

  DefaultStartup* startup = nullptr;
};

TEST_F(LauncherScreenTest, TheSceneGivesTheLauncherEveryObjectAndItsTexts) {
  const DefaultStartup& s = *startup;
  EXPECT_EQ(engine::SceneManager::GetActiveScene().GetName(), "main");
  // Every class, field and reference of the scene was found.
  for (const auto& entry : log.Entries()) {
    EXPECT_NE(entry.type, engine::LogType::Warning) << entry.message;
    EXPECT_NE(entry.type, engine::LogType::Error) << entry.message;
  }
  for (const engine::Ref<GameObject>* ref :
       {&s.resUpdate, &s.resUpdateCdn, &s.appUpdateForceDialog, &s.appUpdateOptionalDialog, &s.node,
        &s.remoteConfigErrorDialog, &s.updateErrorDialog, &s.shouldDownloadDialog, &s.selectNodeDialog,
        &s.sdkInitErrorDialog, &s.socketErrorDialog}) {
    ASSERT_NE(ref->Get(), nullptr);
    EXPECT_FALSE((*ref)->IsActiveSelf()) << (*ref)->GetName();  // all hidden at start
  }
  for (const engine::Ref<engine::Text>* ref : {&s.sdkInitErrorMsg, &s.updateErrorText, &s.shouldDownloadText,
                                               &s.socketErrorText, &s.maxVersionText, &s.curVersionText, &s.sizeText,
                                               &s.progressText, &s.speedText, &s.patchText}) {
    EXPECT_NE(ref->Get(), nullptr);
  }
  ASSERT_NE(s.progressBar.Get(), nullptr);
  EXPECT_EQ(s.startScene, "assets/arts/scenes/start.scene");
  // The node template's toggle belongs to the group under the node dialog, where copies go.
  ASSERT_NE(s.node->GetComponent<engine::Toggle>(), nullptr);
  EXPECT_EQ(s.node->GetComponent<engine::Toggle>()->GetGroup(),
            s.selectNodeDialog->GetComponentInChildren<engine::ToggleGroup>(true));
  // Labels in the app configuration's language (English), from the built-in texts.
  EXPECT_EQ(Label(s.updateErrorDialog.Get(), "RetryUpdate"), "Retry");
  EXPECT_EQ(Label(s.updateErrorDialog.Get(), "Exit"), "Exit");
  EXPECT_EQ(Label(s.shouldDownloadDialog.Get(), "GoOnDownload"), "Download");
  EXPECT_EQ(kxapp::LauncherScreen::Read("x", *s.remoteConfigErrorDialog.Get()).message,
            kx::StartupLanguageManager::GetText("text_config_failed"));
}

// Each row shows the download question the given number of times; the screen answers it a frame
// after it appears, with the answer asked for, or the first button, until it has been answered too
// often: then it is left with Exit.
TEST_F(LauncherScreenTest, DialogsAreAnsweredThroughTheirButtons) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> answers;
    int shows;
    std::vector<std::string> expected;  // the buttons pressed, in order
  };
  const Case cases[] = {
      {"the first button", {}, 1, {"GoOnDownload"}},
      {"an answer by option", {{"shouldDownloadDialog", "Exit"}}, 1, {"Exit"}},
      {"an answer the dialog has not", {{"shouldDownloadDialog", "RetryUpdate"}}, 1, {"GoOnDownload"}},
      {"too many in a row", {}, 4, {"GoOnDownload", "GoOnDownload", "GoOnDownload", "Exit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kxapp::LauncherScreen screen(c.answers);
    ASSERT_TRUE(screen.Attach());
    std::vector<std::string> shown;
    std::vector<std::string> pressed;
    kxapp::LauncherScreen::Observer observer;
    observer.shown = [&](const kxapp::LauncherScreen::Dialog& d) { shown.push_back(d.name + ": " + d.message); };
    observer.answered = [&](const kxapp::LauncherScreen::Dialog&, const std::string& b) { pressed.push_back(b); };
    screen.SetObserver(observer);
    startup->shouldStartDownload = false;
    engine::Application::ClearQuitRequest();
    for (int i = 0; i < c.shows; ++i) {
      startup->shouldDownloadText->SetText("download 2.00MB?");
      startup->shouldDownloadDialog->SetActive(true);
      screen.Step();  // seen
      EXPECT_EQ(pressed.size(), static_cast<std::size_t>(i));
      screen.Step();  // answered
      EXPECT_FALSE(startup->shouldDownloadDialog->IsActiveSelf());  // the button closed it
    }
    EXPECT_EQ(pressed, c.expected);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(c.shows));
    EXPECT_EQ(shown[0], "shouldDownloadDialog: download 2.00MB?");
    const bool exited = c.expected.back() == "Exit";
    EXPECT_EQ(engine::Application::IsQuitRequested(), exited);
    EXPECT_EQ(startup->shouldStartDownload, !exited || c.shows > 1);
    EXPECT_EQ(screen.LastDialog(), "shouldDownloadDialog");
    EXPECT_EQ(screen.LastButton(), c.expected.back());
  }
}

}  // namespace
#endif

#include "app/DeliveryOverride.h"

namespace {

// Every node of the configured list is pointed at the local delivery network, its path kept.
TEST(DeliveryOverrideTest, NodesMoveToTheLocalNetworkWithTheirPaths) {
  const struct {
    const char* list;
    const char* expected;
  } cases[] = {
      {"A$cdn-a.example.com,B$https://cdn-b.example.com:8443/res/",
       "A$127.0.0.1:9000,B$127.0.0.1:9000/res/"},
      {"Main$http://10.1.2.3/a/b", "Main$127.0.0.1:9000/a/b"},
      {"no-url-here", "no-url-here"},
      {"", ""},
      {"A$", "A$127.0.0.1:9000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kxapp::DeliveryOverride::RewriteNodes(c.list, "127.0.0.1:9000"), c.expected) << c.list;
  }
}

}  // namespace
