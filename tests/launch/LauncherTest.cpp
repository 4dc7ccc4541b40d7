// The launcher screen in a harness: a launcher scene built in code, a scripted SDK behind the SDK
// door, the real update services against nginx on 127.0.0.1 (a configuration domain and two
// delivery nodes) and a scripted random source. The launch road, the node list and its switch,
// the permission and expansion-file roads, the reactions to every listener callback, the progress
// display and its throttle, the sizes, the mount order, and the entries into the game scene.

#include "launch/DefaultStartup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LaunchTestSupport.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Application.h"
#include "engine/core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/core/JsonUtility.h"
#include "engine/core/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Random.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "launch/AppConfig.h"
#include "launch/AppConfigManager.h"
#include "launch/AppRepair.h"
#include "launch/ClientConfig.h"
#include "launch/Collections.h"
#include "launch/LaunchObserver.h"
#include "launch/CollectionManager.h"
#include "launch/ServerlistManager.h"
#include "launch/StartupLanguageManager.h"
#include "launch/UpdateManager.h"
#include "native/webview/PageView.h"
#include "native/zip/ZipWriter.h"
#include "platform/SDKProxyManager.h"
#include "resources/ResourceManager.h"
#include "script/LuaLauncher.h"
#include "support/NginxServer.h"
#include "vfs/PhysFS.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;
using kx::DefaultStartup;
using kx::UpdateManager;

constexpr const char* kTexts = R"(<Language>
  <Text Name="text_failed_1" EN="list failed"/>
  <Text Name="text_failed_2" EN="package {0} is damaged"/>
  <Text Name="text_failed_3" EN="download failed"/>
  <Text Name="text_failed_4" EN="no network"/>
  <Text Name="text_failed_5" EN="cannot write"/>
  <Text Name="text_ask" EN="download {0}?"/>
  <Text Name="text_latestVersion" EN="latest "/>
  <Text Name="text_currentVersion" EN="current "/>
  <Text Name="sdk_init_failed" EN="the account service is down"/>
</Language>)";

// The SDK behind the door: values by key, every message recorded, and answers queued per event
// name that go back through the door as the Java side's would when that event is sent.
class ScriptedSdk : public kx::ISDKProxy {
 public:
  bool InitializeHandler() override { return true; }
  void FinalizeHandler() override {}
  std::string Get(const std::string& key) override {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
  }
  void Set(const std::string& key, const std::string& value) override { values[key] = value; }
  void Send(const std::string& json) override {
    sent.push_back(json);
    kx::ProxyEventObject<kx::EmptyEventData> envelope;
    engine::JsonUtility::FromJsonOverwrite(json, envelope);
    auto it = answers.find(envelope.eventName);
    if (it == answers.end() || it->second.empty()) return;
    const std::string answer = it->second.front();
    it->second.pop_front();
    kx::SDKProxyManager::OnMsgFromSDKProxy(answer);
  }
  int Count(const std::string& part) const {
    return static_cast<int>(std::count_if(sent.begin(), sent.end(), [&](const std::string& s) { return s.find(part) != std::string::npos; }));
  }
  int Step(int id) const { return Count("\"eventId\":\"" + std::to_string(id) + "\""); }
  int PatchState(int state) const { return Count("\"processState\":\"" + std::to_string(state) + "\""); }
  // The patch reports' fields, in order.
  std::vector<std::string> PatchReports() const {
    std::vector<std::string> out;
    for (const std::string& s : sent) {
      if (s.find("collectGameDownload") == std::string::npos) continue;
      struct Data {
        std::string eventType, processState, patchId, url, extraParams;
        static const engine::FieldTable<Data>& Fields() {
          static const auto t = engine::FieldTable<Data>()
                                    .Add("eventType", &Data::eventType)
                                    .Add("processState", &Data::processState)
                                    .Add("patchId", &Data::patchId)
                                    .Add("url", &Data::url)
                                    .Add("extraParams", &Data::extraParams);
          return t;
        }
      };
      kx::ProxyEventObject<Data> report;
      engine::JsonUtility::FromJsonOverwrite(s, report);
      const Data& d = report.eventData;
      out.push_back(d.eventType + "/" + d.processState + " " + d.patchId + " " + d.url + " " + d.extraParams);
    }
    return out;
  }

  std::map<std::string, std::string> values;
  std::map<std::string, std::deque<std::string>> answers;
  std::vector<std::string> sent;
};

std::string Answer(const std::string& event, const std::string& code, const std::string& msg = "",
                   const std::string& obj = "{}") {
  return R"({"eventName":")" + event + R"(","eventData":{"code":")" + code + R"(","msg":")" + msg + R"(","obj":)" + obj +
         "}}";
}

std::vector<std::uint8_t> ClientConfPackage(const std::string& json) {
  native::zip::ZipWriter zip;
  zip.AddStored("clientConf.json", json);
  return zip.Finish();
}

// Runs a task of the test, as the update manager runs the launcher's question.
class Runner : public engine::ScriptComponent {
  KX_COMPONENT(Runner)
};

// The launcher scene's objects: dialogs hidden, texts empty, the node template inactive under
// the node dialog's toggle group.
struct Scene {
  GameObject* camera = nullptr;
  DefaultStartup* startup = nullptr;
  engine::ToggleGroup* nodeGroup = nullptr;

  std::map<std::string, GameObject*> dialogs;  // by name; hidden ones cannot be found by name
  GameObject* Dialog(const char* name) const { return dialogs.at(name); }
  bool Shown(const engine::Ref<GameObject>& dialog) const { return dialog.Get() != nullptr && dialog->IsActiveSelf(); }
  std::vector<engine::Toggle*> Nodes() const {
    std::vector<engine::Toggle*> nodes;
    for (engine::Toggle* t : nodeGroup->GetGameObject()->GetComponentsInChildren<engine::Toggle>(true)) {
      if (t->GetGameObject()->IsActiveSelf()) nodes.push_back(t);
    }
    return nodes;
  }
};

Scene BuildScene(bool activate = true) {
  Scene scene;
  scene.camera = GameObject::Create("Main Camera");
  scene.camera->SetActive(false);
  scene.camera->AddComponent<kx::StartupLanguageManager>();
  DefaultStartup* s = scene.startup = scene.camera->AddComponent<DefaultStartup>();
  const auto dialog = [&scene](const char* name) {
    GameObject* go = GameObject::Create(name);
    go->SetActive(false);
    scene.dialogs[name] = go;
    return go;
  };
  const auto text = [](const char* name) { return GameObject::Create(name)->AddComponent<engine::Text>(); };
  s->resUpdate = dialog("resUpdate");
  s->resUpdateCdn = dialog("resUpdateCdn");
  s->appUpdateForceDialog = dialog("appUpdateForceDialog");
  s->appUpdateOptionalDialog = dialog("appUpdateOptionalDialog");
  s->remoteConfigErrorDialog = dialog("remoteConfigErrorDialog");
  s->updateErrorDialog = dialog("updateErrorDialog");
  s->shouldDownloadDialog = dialog("shouldDownloadDialog");
  s->sdkInitErrorDialog = dialog("sdkInitErrorDialog");
  s->socketErrorDialog = dialog("socketErrorDialog");
  GameObject* select = dialog("selectNodeDialog");
  s->selectNodeDialog = select;
  GameObject* group = GameObject::Create("group");
  group->GetTransform()->SetParent(select->GetTransform());
  scene.nodeGroup = group->AddComponent<engine::ToggleGroup>();
  GameObject* node = dialog("node");
  auto* toggle = node->AddComponent<engine::Toggle>();
  toggle->SetGroup(scene.nodeGroup);
  GameObject* label = GameObject::Create("label");
  label->GetTransform()->SetParent(node->GetTransform());
  label->AddComponent<engine::Text>();
  s->node = node;
  s->sdkInitErrorMsg = text("sdkInitErrorMsg");
  s->updateErrorText = text("updateErrorText");
  s->shouldDownloadText = text("shouldDownloadText");
  s->socketErrorText = text("socketErrorText");
  s->maxVersionText = text("maxVersionText");
  s->curVersionText = text("curVersionText");
  s->sizeText = text("sizeText");
  s->progressText = text("progressText");
  s->speedText = text("speedText");
  s->patchText = text("patchText");
  s->progressBar = GameObject::Create("progressBar")->AddComponent<engine::Scrollbar>();
  s->startScene = "assets/arts/scenes/start.scene";
  if (activate) scene.camera->SetActive(true);
  return scene;
}

class LauncherTest : public kxtest::LaunchFolderTest {
 protected:
  void SetUp() override {
    kxtest::LaunchFolderTest::SetUp();
    engine::Application::SetVersion("1.1.0");
    engine::BuiltinResources::Add(kx::StartupLanguageManager::ResourceName,
                                  [] { return static_cast<engine::Object*>(engine::Object::New<engine::TextAsset>(kTexts)); });
    config.ProductCode = "kx_test";
    config.DefaultLanguage = "en";
    config.DomainList = {"127.0.0.1:" + std::to_string(domain.Port())};
    kx::AppConfig::SetInstance(&config);
    sdk->values = {{"HasRequisiteSelfPermissions", "0"}, {"ChannelCode", "ch1"}, {"IsSimpleSDK", "1"}};
    sdk->answers["doInit"] = {Answer("doInit", "100")};
    kx::SDKProxyManager::SetProxy(sdk);
    kx::StartupCollection::ResetRecorded();
    kx::CollectionManager::GetStartupCollection()->bSwitch = true;
    kx::CollectionManager::GetPatchCollection()->bSwitch = true;
    kx::PhysFS::Initialize();
    // The first entry would run the content's framework script; the harness has none.
    DefaultStartup::m_firstEnterGame = false;
    engine::Random::SetSource([this] { return randomDraw; });
  }
  void TearDown() override {
    if (GameObject* camera = GameObject::Find("Main Camera")) engine::Object::DestroyImmediate(camera);
    UpdateManager::Deinitialize();
    UpdateManager::ResetStatics();
    DefaultStartup::ResetStatics();
    kx::ServerlistManager::Deinitialize();
    kx::AppConfigManager::Deinitialize();
    kx::SDKProxyManager::SetProxy(nullptr);
    kx::PhysFS::Deinitialize();
    engine::Random::ResetSource();
    engine::BuiltinResources::Remove(kx::StartupLanguageManager::ResourceName);
    kx::AppConfig::SetInstance(nullptr);
    kxtest::LaunchFolderTest::TearDown();
  }

  std::string Node(const kxtest::NginxServer& server) const { return "127.0.0.1:" + std::to_string(server.Port()); }
  std::string CdnList() const { return "A$" + Node(nodeA) + ",B$" + Node(nodeB); }

  // The client configuration on the domain; the values given replace the defaults.
  void PublishConfig(std::map<std::string, std::string> values = {}) {
    std::map<std::string, std::string> record = {
        {"cdn_list", CdnList()},   {"res_url", "/res/"},       {"res_version", "100"},
        {"update_range", "1.0.0-1.1.0"}, {"server_list_version", "3"}, {"serverlist_group", "g1"},
        {"open_https", "0"},       {"app_download_url", "https://example.invalid/app/"}};
    for (auto& [key, value] : values) record[key] = value;
    std::string json = "{";
    for (const auto& [key, value] : record) json += (json.size() > 1 ? "," : "") + ("\"" + key + "\":\"" + value + "\"");
    domain.WriteFile("version/kx_test/client/ch1/1/clientConf.pkg", ClientConfPackage(json + "}"));
  }
  void PublishServerList() {
    native::zip::ZipWriter zip;
    zip.AddStored("serverlist.txt", "servers");
    domain.WriteFile("version/kx_test/client/g1/1/server_list.zip", zip.Finish());
  }
  // The patch list on the domain, the packages on both nodes.
  void PublishContent(const std::vector<kxtest::Published>& mainPkgs, const std::vector<kxtest::Published>& patches) {
    domain.WriteFile("res/1.1.0/Patches.json", kxtest::PatchesJson(1, mainPkgs, patches));
    for (const kxtest::NginxServer* node : {&nodeA, &nodeB}) {
      for (const auto& p : mainPkgs) node->WriteFile("res/1.1.0/" + p.name, p.bytes);
      for (const auto& p : patches) node->WriteFile("res/1.1.0/" + p.name, p.bytes);
    }
  }
  static std::size_t Requests(const kxtest::NginxServer& server, const std::string& what) {
    const auto lines = server.AccessLog();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(what) != std::string::npos; }));
  }
  bool Entered() const { return sdk->Step(10000) == 1; }

  kx::AppConfig config;
  kxtest::NginxServer domain;
  kxtest::NginxServer nodeA;
  kxtest::NginxServer nodeB;
  std::shared_ptr<ScriptedSdk> sdk = std::make_shared<ScriptedSdk>();
  std::uint32_t randomDraw = 0;  // Range(0, 2) gives 0; 0xFFFFFFFF gives 1
};

TEST_F(LauncherTest, FirstStartDownloadsMountsPatchesOverMainPackagesAndEntersTheGame) {
  PublishConfig();
  PublishServerList();
  const kxtest::Published mainPkg{"main.pkg", kxtest::MarkerPackage("main", 5000, 2)};
  const kxtest::Published patch{"0_1.pkg", kxtest::MarkerPackage("patch 0_1", 3000, 3)};
  const kxtest::Published sound{"sound_0_1.pkg", kxtest::MarkerPackage("sound", 1000, 4)};
  PublishContent({mainPkg}, {patch, sound});

  Scene scene = BuildScene();
  ASSERT_TRUE(kxtest::PacedFramesUntil([&] { return Entered(); }));
  DefaultStartup* s = scene.startup;

  // The road's steps, once each, in order of the launch.
  for (int step : {6000, 7000, 8000, 8010, 8070, 8080, 8110, 9000, 9010, 10000}) EXPECT_EQ(sdk->Step(step), 1) << step;
  EXPECT_EQ(sdk->Count("\"eventName\":\"setLanguage\",\"eventData\":{\"language\":\"us\"}"), 1);
  EXPECT_EQ(sdk->Count("\"eventName\":\"doInit\""), 1);
  EXPECT_EQ(sdk->Count("\"is_showInitView\":\"1\""), 1);
  EXPECT_EQ(sdk->Count("doCheckRequisitePermissions"), 0);  // "0": not asked
  EXPECT_EQ(sdk->Count("doCheckObb"), 0);
  EXPECT_EQ(kx::LuaLauncher::ChangeAccountType, 0);

  // The update ran on node A (the first draw), with both nodes as the main packages' domains.
  EXPECT_EQ(s->cdnNodeIndex, 0);
  EXPECT_EQ(s->currentCDN, Node(nodeA));
  EXPECT_EQ(UpdateManager::Domains, (std::vector<std::string>{"http://" + Node(nodeA), "http://" + Node(nodeB)}));
  EXPECT_EQ(UpdateManager::ResCDNUrl, "http://" + Node(nodeA));
  EXPECT_EQ(UpdateManager::PatchesUrl, "http://" + Node(domain));
  EXPECT_EQ(Requests(nodeA, "GET /res/1.1.0//0_1.pkg?v=100"), 1u);
  EXPECT_EQ(Requests(nodeB, "/0_1.pkg"), 0u);

  // Mounted in list order, so the patch wins over the main package; the sound bank is not mounted.
  EXPECT_EQ(kx::PhysFS::GetRealDir(kxtest::kMarker), UpdateManager::PatchesHomePath + "0_1.pkg");
  const auto mounts = kx::PhysFS::GetSearchPath();
  EXPECT_EQ(std::count(mounts.begin(), mounts.end(), UpdateManager::PatchesHomePath + "sound_0_1.pkg"), 0);
  ASSERT_EQ(DefaultStartup::respkgs.size(), 3u);
  EXPECT_EQ(sdk->PatchState(5), 2);  // a mount success for each new content package
  EXPECT_EQ(sdk->Count("\"selfEventName\":\"update_1\""), 1);
  EXPECT_EQ(sdk->Count("\"selfEventName\":\"update_2\""), 1);
  EXPECT_TRUE(scene.Shown(s->resUpdate));
  EXPECT_TRUE(scene.Shown(s->resUpdateCdn));

  // The version texts and preferences; the server list is mounted and its service gone.
  EXPECT_EQ(s->curVersionText->GetText(), "current 1.1.0.1");
  EXPECT_EQ(s->maxVersionText->GetText(), "latest 1.1.0.1");
  EXPECT_EQ(engine::PlayerPrefs::GetInt("LocalResVersion"), 1);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("MaxResVersion"), 1);
  EXPECT_TRUE(kx::AppConfigManager::IsServerListUpdateSuccess());
  EXPECT_TRUE(kx::PhysFS::Exists("serverlist.txt"));
  EXPECT_EQ(kx::ServerlistManager::GetInstance(), nullptr);
  EXPECT_TRUE(DefaultStartup::m_isEnterGame);
  EXPECT_EQ(sdk->Count("doCloseSplash"), 1);

  // A second entry in the same launcher does nothing; a destroyed launcher lets the next one enter.
  const int lines = log.Count(engine::LogType::Info, "Initialize~~~");
  s->EnterGameScene();
  EXPECT_EQ(log.Count(engine::LogType::Info, "Initialize~~~"), lines);
  engine::Object::DestroyImmediate(scene.camera);
  EXPECT_FALSE(DefaultStartup::m_isEnterGame);
  EXPECT_EQ(UpdateManager::GetInstance(), nullptr);
  EXPECT_EQ(kx::AppConfigManager::GetInstance(), nullptr);

  // A repair after the launcher is gone takes every package of the update out of the file system
  // before it deletes the version's folder, so nothing mounted points into deleted files.
  const std::string versionFolder = kx::AppConfigManager::BuildPatchesCacheAppVersionHomePath();
  ASSERT_TRUE(fs::exists(UpdateManager::PatchesHomePath + "0_1.pkg"));
  kx::AppRepair::RepairAll();
  for (const std::string& mounted : kx::PhysFS::GetSearchPath()) {
    EXPECT_NE(mounted.rfind(versionFolder, 0), 0u) << mounted;
  }
  EXPECT_FALSE(kx::PhysFS::Exists(kxtest::kMarker));
  EXPECT_FALSE(fs::exists(versionFolder));
  EXPECT_TRUE(kx::PhysFS::Exists("serverlist.txt"));  // the user cache stays
}

TEST_F(LauncherTest, ChoosingTheOtherNodeRestartsTheUpdateThereWithOneReport) {
  PublishConfig({{"res_notify_size", "1"}});  // asks before any download of more than 1 KiB
  PublishServerList();
  PublishContent({}, {{"0_1.pkg", kxtest::MarkerPackage("patch", 4000, 5)}});
  randomDraw = 0xFFFFFFFFu;  // node B first

  Scene scene = BuildScene();
  DefaultStartup* s = scene.startup;
  ASSERT_TRUE(kxtest::PacedFramesUntil([&] { return scene.Shown(s->shouldDownloadDialog); }));
  EXPECT_EQ(s->cdnNodeIndex, 1);
  EXPECT_EQ(s->currentCDN, Node(nodeB));
  // Two entries labelled A and B; exactly the chosen one is on.
  const std::vector<engine::Toggle*> nodes = scene.Nodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0]->GetGameObject()->GetComponentInChildren<engine::Text>(true)->GetText(), "A");
  EXPECT_EQ(nodes[1]->GetGameObject()->GetComponentInChildren<engine::Text>(true)->GetText(), "B");
  EXPECT_FALSE(nodes[0]->IsOn());
  EXPECT_TRUE(nodes[1]->IsOn());
  EXPECT_EQ(sdk->PatchState(7), 0);  // the initial choice fires no switch
  EXPECT_NE(s->shouldDownloadText->GetText().find("download "), std::string::npos);

  // The user opens the node dialog and picks A: one report, the update stopped and run again on A.
  s->ShowSelectNodeDialog();
  EXPECT_TRUE(scene.Shown(s->selectNodeDialog));
  nodes[0]->SetIsOn(true);
  EXPECT_FALSE(nodes[1]->IsOn());
  EXPECT_FALSE(scene.Shown(s->selectNodeDialog));
  EXPECT_EQ(sdk->PatchState(7), 1);
  EXPECT_EQ(sdk->Step(8060), 1);
  EXPECT_EQ(s->cdnNodeIndex, 0);
  EXPECT_EQ(UpdateManager::ResCDNUrl, "http://" + Node(nodeA));
  nodes[0]->SetIsOn(false);  // turning a node off does nothing
  EXPECT_EQ(sdk->PatchState(7), 1);
  EXPECT_EQ(s->cdnNodeIndex, 0);

  s->GoOnDownload();
  ASSERT_TRUE(kxtest::PacedFramesUntil([&] { return Entered(); }));
  EXPECT_EQ(Requests(nodeA, "GET /res/1.1.0//0_1.pkg?v=100"), 1u);
  EXPECT_EQ(Requests(nodeB, "/0_1.pkg"), 0u);
  EXPECT_EQ(kx::PhysFS::GetRealDir(kxtest::kMarker), UpdateManager::PatchesHomePath + "0_1.pkg");
}

TEST_F(LauncherTest, ServerListFailureAndAnEmptyNodeListStillEnterTheGame) {
  // No server list published (404), no nodes: the update is skipped, the list fails, the game starts.
  PublishConfig({{"cdn_list", ""}});
  Scene scene = BuildScene();
  ASSERT_TRUE(kxtest::PacedFramesUntil([&] { return Entered(); }));
  EXPECT_EQ(sdk->Step(9031), 1);
  EXPECT_EQ(sdk->Step(8010), 0);
  EXPECT_FALSE(scene.Shown(scene.startup->resUpdateCdn));
  EXPECT_FALSE(kx::AppConfigManager::IsServerListUpdateSuccess());
  EXPECT_EQ(nodeA.AccessLog().size() + nodeB.AccessLog().size(), 0u);
}

TEST_F(LauncherTest, PermissionAndExpansionFileRoads) {
  PublishConfig({{"cdn_list", ""}});
  PublishServerList();
  config.UseOBB = true;
  kx::AppConfig::SetInstance(&config);
  sdk->values["HasRequisiteSelfPermissions"] = "1";
  sdk->values["ObbPath"] = (root / "main.obb").string();

  Scene scene = BuildScene();
  kxtest::Frame();
  kxtest::Frame();
  EXPECT_EQ(sdk->Count("doCheckRequisitePermissions"), 1);
  EXPECT_EQ(log.Count(engine::LogType::Info, "[DefaultStartup] doCheckRequisitePermissions"), 1);
  EXPECT_EQ(sdk->Count("doCheckObb"), 0);  // waits for the answer
  kx::SDKProxyManager::OnMsgFromSDKProxy(Answer("doCheckRequisitePermissions", "100"));
  kxtest::Frame();
  kxtest::Frame();
  EXPECT_EQ(sdk->Count("doCheckObb"), 1);
  // Progress answers are logged; the check ends at 100 percent.
  kx::SDKProxyManager::OnMsgFromSDKProxy(
      Answer("doCheckObb", "100", "", R"({"currentSize":"50","totalSize":"200","speed":"5","percent":"25"})"));
  kx::SDKProxyManager::OnMsgFromSDKProxy(
      Answer("doCheckObb", "100", "", R"({"currentSize":"x","totalSize":"200","speed":"5","percent":"30"})"));
  EXPECT_EQ(log.Count(engine::LogType::Info, "progress:0.25"), 1);
  EXPECT_EQ(log.Count(engine::LogType::Info, "progress:"), 1);
  kxtest::Frame();
  EXPECT_EQ(sdk->Count("clientConf"), 0);
  EXPECT_EQ(kx::AppConfigManager::GetInstance(), nullptr);
  kx::SDKProxyManager::OnMsgFromSDKProxy(
      Answer("doCheckObb", "100", "", R"({"currentSize":"200","totalSize":"200","speed":"5","percent":"100"})"));
  ASSERT_TRUE(kxtest::PacedFramesUntil([&] { return Entered(); }));
  EXPECT_EQ(log.Count(engine::LogType::Info, "WaitForCheckOBB done!"), 1);
  EXPECT_EQ(kx::ResourceManager::PackagePath(), (root / "main.obb").string());
  EXPECT_FALSE(engine::Application::IsQuitRequested());

  // A permission answer other than success quits at the first answer.
  engine::Object::DestroyImmediate(scene.camera);
  BuildScene();
  kxtest::Frame();
  kxtest::Frame();
  kx::SDKProxyManager::OnMsgFromSDKProxy(Answer("doCheckRequisitePermissions", "101"));
  EXPECT_TRUE(engine::Application::IsQuitRequested());
  kx::SDKProxyManager::OnMsgFromSDKProxy(Answer("doCheckRequisitePermissions", "100"));
  EXPECT_TRUE(engine::Application::IsQuitRequested());
  engine::Application::ClearQuitRequest();
}

TEST_F(LauncherTest, ADestroyedLauncherIsNeverCalledByTheServicesItStarted) {
  PublishConfig({{"res_notify_size", "1"}});
  PublishServerList();
  PublishContent({}, {{"0_1.pkg", kxtest::MarkerPackage("patch", 4000, 5)}});
  Scene scene = BuildScene();
  ASSERT_TRUE(kxtest::PacedFramesUntil([&] { return scene.Shown(scene.startup->shouldDownloadDialog); }));
  // Services brought up again after the launcher is gone still hold it: their events reach nobody.
  engine::Object::Destroy(scene.camera);
  kxtest::Frame();
  EXPECT_EQ(UpdateManager::UpdateListener.Get(), nullptr);
  EXPECT_EQ(kx::AppConfigManager::ClientListener.Get(), nullptr);
  UpdateManager::Initialize();
  UpdateManager::StartUpdate();  // would call the dead launcher at once
  kx::AppConfigManager::Initialize();
  kx::AppConfigManager::ShowBulletin();  // the bulletin's reactions need no launcher
  kxtest::Settle();
  EXPECT_EQ(log.Count(engine::LogType::Exception), 0);
  EXPECT_EQ(sdk->Step(10000), 0);
}

// ---- the reactions, called directly on a launcher that has not started its road

class LauncherReactionsTest : public LauncherTest {
 protected:
  void SetUp() override {
    LauncherTest::SetUp();
    scene = BuildScene(false);
    scene.camera->GetComponent<kx::StartupLanguageManager>()->InitLanguage();
    s = scene.startup;
  }
  Scene scene;
  DefaultStartup* s = nullptr;
};

TEST_F(LauncherReactionsTest, ListenerCallbacksGiveTheirReportsStepsDialogAndText) {
  using E = kx::SegmentedDownloader::ErrorType;
  // A report leaves the fields its reaction does not set as the previous one left them.
  const struct Case {
    const char* name;
    std::function<void(DefaultStartup&)> call;
    std::vector<std::string> reports;  // "type/state patch url extra"
    std::vector<int> steps;
    const char* dialog;  // shown afterwards, or null
    const char* text;    // the dialog's text, when it has one
  } cases[] = {
      {"check", [](DefaultStartup& d) { d.OnCheckPatches(); }, {}, {8010}, nullptr, nullptr},
      {"check error", [](DefaultStartup& d) { d.OnCheckPatchesError("PatchesParse"); },
       {"1/10   CheckPatchesError:PatchesParse"}, {8021}, "updateErrorDialog", "list failed"},
      {"no patch", [](DefaultStartup& d) { d.OnNoPatch(); }, {}, {8030, 9000}, nullptr, nullptr},
      {"patch start", [](DefaultStartup& d) { d.OnPatchDownloadStart("1.pkg", "http://n/1.pkg"); },
       {"1/1 1.pkg http://n/1.pkg "}, {}, "resUpdate", nullptr},
      {"breakpoint", [](DefaultStartup& d) { d.OnPatchDownloadFromBreakPoint("1.pkg", 77); },
       {"1/6 1.pkg http://n/1.pkg StartBytes:77"}, {8040}, nullptr, nullptr},
      {"network error", [](DefaultStartup& d) { d.OnPatchDownloadError("1.pkg", kx::UpdateError::NetworkError, "404 u"); },
       {"1/9 1.pkg http://n/1.pkg NetworkError 404 u"}, {8071}, "updateErrorDialog", "no network"},
      {"write error", [](DefaultStartup& d) { d.OnPatchDownloadError("1.pkg", kx::UpdateError::FileWriteError, "disk"); },
       {"1/9 1.pkg http://n/1.pkg FileWriteError disk"}, {8071}, "updateErrorDialog", "cannot write"},
      {"patch finish", [](DefaultStartup& d) { d.OnPatchDownloadFinish("1.pkg", 4096); }, {"1/3 1.pkg http://n/1.pkg 4096"}, {8070},
       nullptr, nullptr},
      {"crc invalid", [](DefaultStartup& d) { d.OnPatchCrcInvalid("2.pkg", 4294967295u); },
       {"1/10 2.pkg http://n/1.pkg PatchCrcInvalid:4294967295"}, {8081}, "updateErrorDialog", "package 2.pkg is damaged"},
      {"crc finish", [](DefaultStartup& d) { d.OnPatchCrcFinish("2.pkg"); }, {"1/4 2.pkg http://n/1.pkg "}, {8080}, nullptr, nullptr},
      {"main start", [](DefaultStartup& d) { d.OnMainPkgDownloadStart("main.pkg"); }, {"2/1 main.pkg http://n/1.pkg "}, {},
       "resUpdate", nullptr},
      {"main error", [](DefaultStartup& d) { d.OnMainPkgDownloadError("main.pkg", E::SegmentCRCError, 3, "seg 2"); },
       {"2/9 main.pkg http://n/1.pkg SegmentCRCError seg 2"}, {8071}, nullptr, nullptr},
      {"main finish", [](DefaultStartup& d) { d.OnMainPkgDownloadFinish("main.pkg", 123); }, {"2/3 main.pkg http://n/1.pkg 123"},
       {8070}, nullptr, nullptr},
      {"config failed", [](DefaultStartup& d) { d.OnLoadRemoteAppCfgFailed("timeout"); }, {}, {},
       "remoteConfigErrorDialog", nullptr},
      {"retry", [](DefaultStartup& d) { d.RetryUpdate(); }, {"1/8 main.pkg http://n/1.pkg "}, {8090}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sdk->sent.clear();
    kx::StartupCollection::ResetRecorded();
    engine::PlayerPrefs::DeleteAll();
    for (const char* d : {"updateErrorDialog", "resUpdate", "remoteConfigErrorDialog"}) scene.Dialog(d)->SetActive(false);
    s->updateErrorText->SetText("");
    c.call(*s);
    EXPECT_EQ(sdk->PatchReports(), c.reports);
    for (int step : c.steps) EXPECT_EQ(sdk->Step(step), 1) << step;
    EXPECT_EQ(sdk->Count("collectGameStart"), static_cast<int>(c.steps.size()));
    for (const char* d : {"updateErrorDialog", "resUpdate", "remoteConfigErrorDialog"}) {
      EXPECT_EQ(scene.Dialog(d)->IsActiveSelf(), c.dialog != nullptr && std::string(c.dialog) == d) << d;
    }
    if (c.text != nullptr) {
      EXPECT_EQ(s->updateErrorText->GetText(), c.text);
    }
    kx::ServerlistManager::Deinitialize();
    UpdateManager::Deinitialize();
  }
  // "update_1" goes out once per launcher, whichever download starts first.
  EXPECT_EQ(s->af_patch_report, true);
}

TEST_F(LauncherReactionsTest, ApplicationVersionCheckFollowsUpdateRange) {
  const struct {
    const char* range;
    const char* version;
    DefaultStartup::UpdateType expected;
    bool warning;
  } cases[] = {
      {"1.0.0-1.2.0", "1.1.0", DefaultStartup::UpdateType::Optional, false},
      {"1.0.0-1.2.0", "0.9.9", DefaultStartup::UpdateType::Force, false},
      {"1.0.0-1.2.0", "1.2.0", DefaultStartup::UpdateType::None, false},
      {"1.0.0", "0.1.0", DefaultStartup::UpdateType::None, true},
      {"1.0-2.0", "1.1.0", DefaultStartup::UpdateType::None, false},  // not three numbers: equal
      {"2.0.0-3.0.0-9.9.9", "2.5.0", DefaultStartup::UpdateType::Optional, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.range) + " " + c.version);
    engine::Application::SetVersion(c.version);
    kx::AppConfigManager::SetClientConfig(kx::ClientConfig::FromJson(std::string(R"({"update_range":")") + c.range + "\"}"));
    const int warnings = log.Count(engine::LogType::Warning, "update_range format error, skip update check");
    EXPECT_EQ(s->CheckUpdateVersion(), c.expected);
    EXPECT_EQ(log.Count(engine::LogType::Warning, "update_range format error, skip update check") - warnings,
              c.warning ? 1 : 0);
  }

  // The dialogs: Force and Optional stop at theirs, None goes on to the content update.
  config.UseResUpdate = false;
  kx::AppConfig::SetInstance(&config);
  engine::Application::SetVersion("0.9.9");
  kx::AppConfigManager::SetClientConfig(kx::ClientConfig::FromJson(
      R"({"update_range":"1.0.0-1.2.0","app_download_url":"https://example.invalid/app/"})"));
  s->CheckBuiltinAppUpdate();
  EXPECT_TRUE(scene.Dialog("appUpdateForceDialog")->IsActiveSelf());
  EXPECT_EQ(sdk->Step(8000), 0);
  engine::Application::SetVersion("1.1.0");
  s->CheckBuiltinAppUpdate();
  EXPECT_TRUE(scene.Dialog("appUpdateOptionalDialog")->IsActiveSelf());
  s->OpenURLForUpdate();
  EXPECT_EQ(engine::Application::OpenedURLs().back(), "https://example.invalid/app/share_en.html");
  s->CheckResUpdate();  // the dialog's "later": on without the update
  EXPECT_EQ(sdk->Step(9000), 1);
  s->SkipAppUpdate();
  EXPECT_TRUE(engine::Application::IsQuitRequested());
  engine::Application::ClearQuitRequest();
  kx::ServerlistManager::Deinitialize();

  // A bound that is no number stalls the check; the SDK answer's edge logs it with the value.
  kx::AppConfigManager::SetClientConfig(kx::ClientConfig::FromJson(R"({"update_range":"1.x.0-2.0.0"})"));
  EXPECT_THROW(s->CheckUpdateVersion(), engine::FormatException);
  scene.camera->SetActive(true);
  kxtest::Frame();  // the launcher subscribes to the SDK door as it starts
  kx::SDKProxyManager::OnMsgFromSDKProxy(Answer("doInit", "100"));
  EXPECT_EQ(log.Count(engine::LogType::Error, "update_range \"1.x.0-2.0.0\""), 1);
}

TEST_F(LauncherReactionsTest, SdkInitFailureShowsTheTextOrTheRawMessageOnlyForTheFallback) {
  const struct {
    const char* simple;
    const char* msg;
    const char* shown;  // null: no dialog
  } cases[] = {
      {"1", "sdk_init_failed", "the account service is down"},
      {"1", "connect timeout to https://a.invalid/?token=1", "connect timeout to https://a.invalid/?token=1"},
      {"0", "sdk_init_failed", nullptr},  // the Android SDK shows its own interface
  };
  scene.camera->SetActive(true);
  kxtest::Frame();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.msg);
    sdk->values["IsSimpleSDK"] = c.simple;
    scene.Dialog("sdkInitErrorDialog")->SetActive(false);
    s->sdkInitErrorMsg->SetText("");
    kx::SDKProxyManager::OnMsgFromSDKProxy(Answer("doInit", "101", c.msg));
    EXPECT_EQ(scene.Dialog("sdkInitErrorDialog")->IsActiveSelf(), c.shown != nullptr);
    EXPECT_EQ(s->sdkInitErrorMsg->GetText(), c.shown != nullptr ? c.shown : "");
  }
  // The launcher's log line of a message hides its secrets.
  EXPECT_EQ(log.Count(engine::LogType::Info, "token=1"), 0);
  EXPECT_GE(log.Count(engine::LogType::Info, "~~~~~~~~~~~~~~~~~~~~~~~~~~~OnMsgFromSDKProxy "), 3);

  // The retry hides the dialog and initialises again; a logout runs the scripts' account change.
  sdk->sent.clear();
  sdk->answers["doInit"] = {};
  s->RetryInitSDK();
  EXPECT_FALSE(scene.Dialog("sdkInitErrorDialog")->IsActiveSelf());
  EXPECT_EQ(sdk->Count("\"eventName\":\"doInit\""), 1);
  kx::SDKProxyManager::OnMsgFromSDKProxy(Answer("doLogout", "100"));
  EXPECT_EQ(log.Count(engine::LogType::Exception), 0);
}

TEST_F(LauncherReactionsTest, SizesPrintInTheirUnitWithTwoDecimals) {
  const struct {
    std::int64_t size;
    const char* text;
  } cases[] = {
      {0, "0.00B"},          {1024, "1,024.00B"},       {1025, "1.00KB"},
      {1048576, "1,024.00KB"}, {2097152, "2.00MB"},     {2621440, "2.50MB"},
      {5368709120, "5,120.00MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultStartup::FormatSize(c.size), c.text) << c.size;
}

TEST_F(LauncherReactionsTest, ProgressTextsAndOneReportAMinute) {
  s->OnPatchDownloadProgress("1.pkg", 524288, 2097152, 2048);
  EXPECT_FLOAT_EQ(s->progressBar->GetSize(), 0.25f);
  EXPECT_EQ(s->progressText->GetText(), "25.00 %");
  EXPECT_EQ(s->patchText->GetText(), "1.pkg");
  EXPECT_EQ(s->sizeText->GetText(), "512.00KB/2.00MB");
  EXPECT_EQ(s->speedText->GetText(), "2.00KB/s");
  EXPECT_EQ(sdk->PatchState(2), 0);  // the first minute of the process has not passed

  // Progress every frame for five minutes: one report a minute, the step only once.
  for (int frame = 0; frame < 5 * 60 * 30 + 30; ++frame) {
    kxtest::Frame();
    s->OnMainPkgDownloadProgress("main.pkg", frame, 9000, 1024);
  }
  EXPECT_EQ(sdk->PatchState(2), 5);
  EXPECT_EQ(sdk->Step(8050), 1);
  const std::vector<std::string> reports = sdk->PatchReports();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front().rfind("2/2 main.pkg  1.00:", 0), 0u) << reports.front();

  // A total of 0 shows what the number format makes of it and nothing else depends on it.
  EXPECT_NO_THROW(s->OnPatchDownloadProgress("1.pkg", 0, 0, 0));
}

TEST_F(LauncherReactionsTest, AskBeforeALargeDownloadOnlyAboveTheNotifySize) {
  const struct {
    const char* notify;  // res_notify_size in KiB
    std::int64_t total;
    bool asks;
  } cases[] = {{"", 2097152, false}, {"many", 2097152, false}, {"1024", 2097152, true}, {"1024", 524288, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.notify) + " " + std::to_string(c.total));
    kx::AppConfigManager::SetClientConfig(kx::ClientConfig::FromJson(std::string(R"({"res_notify_size":")") + c.notify + "\"}"));
    scene.Dialog("shouldDownloadDialog")->SetActive(false);
    GameObject* host = GameObject::Create("host");
    bool ended = false;
    Runner* runner = host->AddComponent<Runner>();
    runner->StartCoroutine([](DefaultStartup* d, std::int64_t total, bool* done) -> engine::Task {
      co_await d->OnShouldStartDownload(total);
      *done = true;
    }(s, c.total, &ended));
    kxtest::Frame();
    kxtest::Frame();
    EXPECT_EQ(scene.Dialog("shouldDownloadDialog")->IsActiveSelf(), c.asks);
    EXPECT_EQ(ended, !c.asks);
    if (c.asks) {
      EXPECT_EQ(s->shouldDownloadText->GetText(), "download 2.00MB?");
      s->GoOnDownload();
      kxtest::Frame();
      kxtest::Frame();
      EXPECT_TRUE(ended);
    }
    engine::Object::DestroyImmediate(host);
  }
}

TEST_F(LauncherReactionsTest, MountingKeepsListOrderSkipsSoundBanksAndGoesOnAfterAFailure) {
  auto write = [&](const std::string& name, const std::string& marker) {
    const auto bytes = kxtest::MarkerPackage(marker);
    kxtest::WriteBytes(root / name, bytes.data(), bytes.size());
    return (root / name).string();
  };
  auto mainPkg = std::make_shared<kx::MainPkg>();
  mainPkg->Name = "main.pkg";
  mainPkg->Path = write("main.pkg", "main");
  mainPkg->IsNew = true;
  auto patch = std::make_shared<kx::Patch>();
  patch->Name = "0_1.pkg";
  patch->Path = write("0_1.pkg", "patch");
  auto sound = std::make_shared<kx::Patch>();
  sound->Name = "sound_0_1.pkg";
  sound->Type = "sound";
  sound->Path = write("sound_0_1.pkg", "sound");
  auto missing = std::make_shared<kx::Patch>();
  missing->Name = "2.pkg";
  missing->Path = (root / "2.pkg").string();

  s->patch_finish_report = true;
  s->OnPatchUpdateSuccess({mainPkg, patch, sound, missing});
  EXPECT_EQ(kx::PhysFS::GetRealDir(kxtest::kMarker), patch->Path);
  const auto mounts = kx::PhysFS::GetSearchPath();
  EXPECT_EQ(std::count(mounts.begin(), mounts.end(), sound->Path), 0);
  EXPECT_EQ(log.Count(engine::LogType::Error, "[DefaultStartup] Mount patch failed:2.pkg"), 1);
  // A mount success for the new main package, a failure for the missing patch, then the summary.
  EXPECT_EQ(sdk->PatchReports(), (std::vector<std::string>{"2/5 main.pkg  ", "1/13 2.pkg  ", "1/5 2.pkg  "}));
  EXPECT_EQ(sdk->Step(8110), 1);
  EXPECT_EQ(sdk->Step(8101), 1);
  EXPECT_EQ(sdk->Count("\"selfEventName\":\"update_2\""), 1);
  EXPECT_EQ(sdk->Step(9000), 1);  // the server list follows
  EXPECT_EQ(DefaultStartup::respkgs.size(), 4u);
}

TEST_F(LauncherReactionsTest, TheBulletinPageViewFollowsItsFrameAndShowsAfterItsLoad) {
  // An overlay canvas: world points are screen points. The frame covers (100, 50)-(900, 450) of a
  // 1000 x 500 screen.
  engine::Screen::SetSize(1000, 500);
  GameObject* canvasObject = GameObject::Create("canvas");
  engine::RectTransform::Require(canvasObject);
  canvasObject->AddComponent<engine::Canvas>();
  s->maxVersionText->GetTransform()->SetParent(canvasObject->GetTransform());
  GameObject* frame = GameObject::Create("bulletin");
  engine::RectTransform* rect = engine::RectTransform::Require(frame);
  rect->SetParent(canvasObject->GetTransform(), false);
  rect->SetAnchorMin({0, 0});
  rect->SetAnchorMax({0, 0});
  rect->SetPivot({0, 0});
  rect->SetSizeDelta({800, 400});
  rect->SetAnchoredPosition({100, 50});
  auto* view = frame->AddComponent<native::webview::PageView>();
  s->webview = view;
  s->UpdateWebViewInsets();
  EXPECT_EQ(view->GetEdgeInsets(), (native::webview::EdgeInsets{50, 100, 50, 100}));

  // Enabled, the launcher follows the frame: a move is fitted on the next frame.
  scene.camera->SetActive(true);
  kxtest::Frame();
  rect->SetAnchoredPosition({200, 100});
  kxtest::Frame();
  EXPECT_EQ(view->GetEdgeInsets(), (native::webview::EdgeInsets{0, 200, 100, 0}));

  // The page shows after its load, failed or not.
  EXPECT_FALSE(view->IsShown());
  s->WebViewLoadComplete(*view, false, "404");
  EXPECT_TRUE(view->IsShown());
  // Once the page view is gone the follow task ends.
  engine::Object::DestroyImmediate(frame);
  kxtest::Frame();
  EXPECT_EQ(log.Count(engine::LogType::Exception), 0);
}

TEST_F(LauncherReactionsTest, SocketErrorDialogAndItsConfirmation) {
  // The launch's watcher hears the dialog come and go, its text filled when it comes.
  struct Watcher : kx::ILaunchObserver {
    void OnLaunchStep(int) override {}
    void OnLaunchPanel(const GameObject& panel, bool shown) override {
      panels.push_back(panel.GetName() + (shown ? " shown: " : " hidden: ") + text->GetText());
    }
    void OnLaunchProgress(int, const std::string&, std::int64_t, std::int64_t, std::int64_t) override {}
    const engine::Text* text = nullptr;
    std::vector<std::string> panels;
  } watcher;
  watcher.text = s->socketErrorText.Get();
  kx::LaunchObserver::Current = &watcher;
  s->ShowSocketError("connection lost");
  EXPECT_TRUE(scene.Dialog("socketErrorDialog")->IsActiveSelf());
  EXPECT_EQ(s->socketErrorText->GetText(), "connection lost");
  s->SureSocketError();
  kx::LaunchObserver::Current = nullptr;
  EXPECT_FALSE(scene.Dialog("socketErrorDialog")->IsActiveSelf());
  EXPECT_EQ(kx::LuaLauncher::ChangeAccountType, 1);
  kx::LuaLauncher::ChangeAccountType = 0;
  EXPECT_EQ(watcher.panels, (std::vector<std::string>{"socketErrorDialog shown: connection lost",
                                                      "socketErrorDialog hidden: connection lost"}));
}

}  // namespace
