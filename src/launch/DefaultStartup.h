#pragma once
// The launcher screen's controller, on the main camera of the launcher scene "main". When the scene
// starts it walks the launch: permissions, the optional expansion file, configuration and update
// set-up, the remote client configuration, the splash, the SDK, the application-version check, the
// delivery node, the content update, the server list, and then the game scene. It listens to the
// update, the main packages, the client configuration and the server list (each service holds it
// weakly, so a destroyed launcher is never called), and owns the launcher's dialogs and texts.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/core/Task.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Text.h"
#include "launch/AppConfigManager.h"
#include "launch/IUpdateListener.h"
#include "launch/MainPkgUpdater.h"
#include "launch/ResPkg.h"
#include "launch/ServerlistManager.h"
#include "native/webview/PageView.h"

namespace kx {

class LoadLevelOperation;

class DefaultStartup : public engine::ScriptComponent,
                       public IUpdateListener,
                       public MainPkgUpdater::Listener,
                       public IClientConfigListener,
                       public IServerlistListener {
  KX_COMPONENT(DefaultStartup)

 public:
  enum class UpdateType { None = 0, Force = 1, Optional = 2 };

  // Scene references and settings, in declared order.
  float resProgressReportTimer = 0.0f;
  engine::Ref<engine::GameObject> resUpdate;
  engine::Ref<engine::GameObject> resUpdateCdn;
  engine::Ref<engine::GameObject> appUpdateForceDialog;
  engine::Ref<engine::GameObject> appUpdateOptionalDialog;
  engine::Ref<engine::GameObject> node;
  engine::Ref<engine::GameObject> remoteConfigErrorDialog;
  engine::Ref<engine::GameObject> updateErrorDialog;
  engine::Ref<engine::GameObject> shouldDownloadDialog;
  engine::Ref<engine::GameObject> selectNodeDialog;
  engine::Ref<engine::GameObject> sdkInitErrorDialog;
  engine::Ref<engine::GameObject> socketErrorDialog;
  engine::Ref<engine::Text> sdkInitErrorMsg;
  engine::Ref<engine::Text> updateErrorText;
  engine::Ref<engine::Text> shouldDownloadText;
  engine::Ref<engine::Text> socketErrorText;
  // The page view that shows the bulletin.
  engine::Ref<native::webview::PageView> webview;
  engine::Ref<engine::Text> maxVersionText;
  engine::Ref<engine::Text> curVersionText;
  engine::Ref<engine::Text> sizeText;
  engine::Ref<engine::Text> progressText;
  engine::Ref<engine::Text> speedText;
  engine::Ref<engine::Text> patchText;
  engine::Ref<engine::Scrollbar> progressBar;
  std::string startScene;
  std::string defaultLuaPath = "assets/lua/";
  bool patch_finish_report = false;
  std::string checkPatchesErrorString = "text_failed_1";
  std::string crcInvalidString = "text_failed_2";
  std::string downloadErrorString = "text_failed_3";
  std::string networkErrorString = "text_failed_4";
  std::string fileWriteErrorString = "text_failed_5";
  std::string shouldDownloadString = "text_ask";
  std::string latestVersionString = "text_latestVersion";
  std::string currentVersionString = "text_currentVersion";
  std::shared_ptr<LoadLevelOperation> loadLevelOperation;
  int cdnNodeIndex = -1;
  std::string currentCDN;
  bool obbCheckDone = false;
  bool permissionCheckDone = false;
  bool shouldStartDownload = false;
  bool af_patch_report = false;

  // The package list of the last successful update (main packages, then the patch chain).
  static std::vector<ResPkgPtr> respkgs;
  // No game entry yet in this process.
  static bool m_firstEnterGame;
  // A game entry was made by the current launcher; cleared when it is destroyed.
  static bool m_isEnterGame;

  // The dialogs' buttons.
  void RetryRemoteClientConfig();
  void ShowSelectNodeDialog();
  void HideSelectNodeDialog();
  void RetryUpdate();
  void ResetAndRetryUpdate();
  void Exit();
  void GoOnDownload() { shouldStartDownload = true; }
  void ServerlistUpdate();
  void InitSDK();
  void RetryInitSDK();
  // With the dialog set: the message goes into its text and the dialog is shown; otherwise nothing.
  void ShowSocketError(const std::string& err_msg);
  // Hides the dialog, records why the account changes (LuaLauncher::ChangeAccountType = 1) and asks
  // the launcher script to change account.
  void SureSocketError();
  void CheckBuiltinAppUpdate();
  void OpenURLForUpdate();
  // Quits, as Exit does: the launch does not go on with an application that is out of date.
  void SkipAppUpdate();
  void CheckResUpdate();
  void OnOBBDownloadProgress(const std::string& curBytesStr, const std::string& totalBytesStr,
                             const std::string& speedStr);

  // One SDK message (JSON); the log line goes through the secret masker.
  void OnMsgFromSDKProxy(const std::string& str);
  // The application-version check against the configuration's update_range ("min-max"). A bound
  // whose parts are not numbers raises FormatException naming the value (the SDK answer's handler
  // logs it and the launch stops there).
  UpdateType CheckUpdateVersion();
  // Splits the node list and chooses a node at random; false when there is none.
  bool BuildCDNDialog();
  void EnterGameScene();
  void UpdateServerlistComplete();
  // Fits the bulletin's page view to its frame: its rect transform's corners on the screen through
  // the world camera of the root canvas that holds maxVersionText, as insets from the screen edges.
  void UpdateWebViewInsets();
  // The bulletin page's load: shown with a fade over 0.4 s whatever the outcome.
  void WebViewLoadComplete(native::webview::PageView& webView, bool success, const std::string& errorMessage);
  void UpdateResDownloadProgress(int type, const std::string& patch, std::int64_t curBytes, std::int64_t totalBytes,
                                 std::int64_t speed);
  // "{0:N}" of the size in MB above 1 MiB, in KB above 1 KiB, else in B.
  static std::string FormatSize(std::int64_t size);

  // IUpdateListener
  void OnCheckPatches() override;
  void OnCheckPatchesError(const std::string& error) override;
  void OnUpdateLocalResVersion(std::int32_t version) override;
  void OnUpdateMaxResVersion(std::int32_t version) override;
  engine::Task OnShouldStartDownload(std::int64_t totalBytes) override;
  void OnMainPkgStartUpdate() override {}
  void OnMainPkgCompleteUpdate() override {}
  void OnNoPatch() override;
  void OnPatchDownloadStart(const std::string& patch, const std::string& url) override;
  void OnPatchDownloadFromBreakPoint(const std::string& patch, std::int64_t startBytes) override;
  void OnPatchDownloadProgress(const std::string& patch, std::int64_t curBytes, std::int64_t totalBytes,
                               std::int64_t speed) override;
  void OnPatchDownloadError(const std::string& patch, UpdateError error, const std::string& errorDesc) override;
  void OnPatchDownloadFinish(const std::string& patch, std::uint32_t size) override;
  void OnPatchCrcInvalid(const std::string& patch, std::uint32_t crc) override;
  void OnPatchCrcFinish(const std::string& patch) override;
  void OnPatchUpdateSuccess(const std::vector<ResPkgPtr>& pathes) override;
  void OnUpdateStop() override;

  // MainPkgUpdater::Listener
  void OnMainPkgDownloadStart(const std::string& pkg) override;
  void OnMainPkgDownloadProgress(const std::string& pkg, std::int64_t curBytes, std::int64_t totalBytes,
                                 std::int64_t speed) override;
  void OnMainPkgDownloadError(const std::string& pkg, SegmentedDownloader::ErrorType type, std::int64_t code,
                              const std::string& error) override;
  void OnMainPkgDownloadFinish(const std::string& pkg, std::uint32_t size) override;

  // IClientConfigListener
  void OnLoadRemoteAppCfgFailed(const std::string& errorInfo) override;
  void OnLoadRemoteAppCfgSuccess() override;
  void OnShowBulletin() override;
  void OnShowBulletinEnd() override;

  // IServerlistListener
  void OnDownloadServerlistSuccess() override;
  void OnDownloadServerlistFailed(const std::string& errorInfo) override;
  void OnDownloadServerlistNoUpdate() override;

  void Start() override;
  void OnEnable() override;
  void OnDestroy() override;
  void RemapReferences(const engine::ObjectRemap& remap) override;

  static void Register();
  // Tests: the state of a fresh process.
  static void ResetStatics();

 private:
  engine::Task StartTask();
  engine::Task SplashTask();
  engine::Task FollowWebView();
  static engine::Task AskForDownload(engine::Ref<DefaultStartup> self, std::int64_t totalBytes);
  void CloseSplash();
  void OnNodeToggled(std::size_t index, const std::string& url, bool on);

  // The SDK message subscription of this launcher; a copy has none of its own.
  struct Subscription {
    std::size_t token = 0;
    Subscription() = default;
    Subscription(const Subscription&) {}
    Subscription& operator=(const Subscription&) { return *this; }
  };
  Subscription m_sdkSubscription;
};

}  // namespace kx
