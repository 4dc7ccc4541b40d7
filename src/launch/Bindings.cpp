// The launch pieces that scripts see: the app configuration, its service and the user cache record,
// the launcher screen and its texts, the telemetry.

#include <string>

#include "launch/ActivityManager.h"
#include "launch/AppCacheConfig.h"
#include "launch/AppConfig.h"
#include "launch/AppConfigManager.h"
#include "launch/AppRepair.h"
#include "launch/ClientConfig.h"
#include "launch/CollectionContants.h"
#include "launch/CollectionManager.h"
#include "launch/DefaultStartup.h"
#include "launch/GameLauncher.h"
#include "launch/ServerlistManager.h"
#include "launch/Startup.h"
#include "launch/StartupLanguageManager.h"
#include "platform/ScreenCapruerUtil.h"
#include "script/binding/Bind.h"

namespace kx {

// Works in two parts: the Register calls, then the binder chains that decide which names scripts
// can reach. The lists differ: GameLauncher, ServerlistManager and AppRepair, for example, are
// registered without a script entry, while AppConfig and the collections have only a script entry.
// Each entry pairs a string with a member pointer, a lambda or a value, and the compiler checks
// only the second half. Renaming a C++ member breaks the build here, but a changed string compiles
// and takes the old name away from scripts. Odd spellings such as Lanugage and Contants are
// therefore part of the script interface.
void RegisterLaunchBindings(lua::Binder& binder) {
  // The launcher scene carries these by class name.
  DefaultStartup::Register();
  // One of the classes in both parts: registered here for the scene, and given its label list and
  // text lookup for scripts further down.
  StartupLanguageManager::Register();
  // Registered as a component although its script entry below is a static class, so scripts use it
  // by name and need no instance.
  AppConfigManager::Register();
  // Its script entry below holds static members only, so a script needs no Startup object to ask
  // for a restart.
  Startup::Register();
  GameLauncher::Register();
  DesignContentScale::Register();
  ProcessControl::Register();
  ServerlistManager::Register();
  ActivityManager::Register();
  // Registering sets no listener. The component hears the outcome of a server-list repair only
  // after a caller has handed it to the server list, and the static repair operations get no
  // script name in this function.
  AppRepair::Register();
  ScreenCapruerUtil::Register();
  // SharedInstance is called inside the lambda and not while this chain is built, so binding the
  // class does not itself ask for the configuration. GamePrefsKey is given one accessor and no
  // setter, unlike the plain fields around it. Locale is exposed both as a field and through
  // SetLocale; an assignment to the field does not run that method, so the two are not
  // interchangeable. PatchLocale is a field of its own and needs its own value. The same care
  // applies to SetLanugage and DefaultLanguage, which are separate entries.
  binder.Class<AppConfig>("AppConfig")
      .StaticProperty("Instance", [] { return AppConfig::SharedInstance(); })
      .StaticMethod("Initialize", &AppConfig::Initialize)
      .Field("ProductCode", &AppConfig::ProductCode)
      .Field("ProductID", &AppConfig::ProductID)
      .Field("Locale", &AppConfig::Locale)
      .Field("UseAppUpdate", &AppConfig::UseAppUpdate)
      .Field("UseResUpdate", &AppConfig::UseResUpdate)
      .Field("UseServerListUpdate", &AppConfig::UseServerListUpdate)
      .Field("UseSDK", &AppConfig::UseSDK)
      .Field("UseHttps", &AppConfig::UseHttps)
      .Field("UseLog", &AppConfig::UseLog)
      .Field("UseOBB", &AppConfig::UseOBB)
      .Field("PCUsePreRelease", &AppConfig::PCUsePreRelease)
      .Field("DomainList", &AppConfig::DomainList)
      .Field("ResDebugServer", &AppConfig::ResDebugServer)
      .Field("ResDebugVFS", &AppConfig::ResDebugVFS)
      .Field("ResDebugAssets", &AppConfig::ResDebugAssets)
      .Field("DefaultLanguage", &AppConfig::DefaultLanguage)
      .Field("PCSkipMountPatches", &AppConfig::PCSkipMountPatches)
      .Field("PatchLocale", &AppConfig::PatchLocale)
      .Property("GamePrefsKey", &AppConfig::GamePrefsKey)
      .Method("GetLanugageLogogram", &AppConfig::GetLanugageLogogram)
      .Method("GetSdkLanguageLogogram", &AppConfig::GetSdkLanguageLogogram)
      .Method("SetLocale", &AppConfig::SetLocale)
      .Method("SetLanugage", &AppConfig::SetLanugage);

  // Load is static while Save needs an object, so a script keeps the object it works on, changes
  // LocalServerlistVersion there and calls Save on that same object. The version is the one field
  // given to scripts; another field added to the class stays out of their reach until it is listed
  // here.
  binder.Class<AppCacheConfig>("AppCacheConfig")
      .StaticMethod("Load", &AppCacheConfig::Load)
      .Field("LocalServerlistVersion", &AppCacheConfig::LocalServerlistVersion)
      .Method("Save", &AppCacheConfig::Save);

  // The lambda fixes the script call to exactly one string, the JSON text itself, whatever further
  // parameters or overloads FromJson may gain. The script names below are the member names letter
  // for letter, so one spelling serves for searching both sides. Only fields follow: this entry
  // gives scripts no method to write a configuration back. The same name also appears as a
  // property of AppConfigManager below, where it stands for the configuration that GetClientConfig
  // returns and not for this class.
  binder.Class<ClientConfig>("ClientConfig")
      .StaticMethod("FromJson", [](const std::string& text) { return ClientConfig::FromJson(text); })
      .Field("app_comment_url", &ClientConfig::app_comment_url)
      .Field("app_download_url", &ClientConfig::app_download_url)
      .Field("app_version", &ClientConfig::app_version)
      .Field("bulletin_date", &ClientConfig::bulletin_date)
      .Field("version_bulletin", &ClientConfig::version_bulletin)
      .Field("cdn_list", &ClientConfig::cdn_list)
      .Field("res_url", &ClientConfig::res_url)
      .Field("res_path", &ClientConfig::res_path)
      .Field("res_version", &ClientConfig::res_version)
      .Field("update_range", &ClientConfig::update_range)
      .Field("res_notify_size", &ClientConfig::res_notify_size)
      .Field("domain_dyn_conf", &ClientConfig::domain_dyn_conf)
      .Field("domain_gam", &ClientConfig::domain_gam)
      .Field("domain_proxy", &ClientConfig::domain_proxy)
      .Field("backup_domain_list", &ClientConfig::backup_domain_list)
      .Field("domain_login_record", &ClientConfig::domain_login_record)
      .Field("report_start", &ClientConfig::report_start)
      .Field("report_patch", &ClientConfig::report_patch)
      .Field("report_exception", &ClientConfig::report_exception)
      .Field("report_page_event", &ClientConfig::report_page_event)
      .Field("review_status", &ClientConfig::review_status)
      .Field("review_version", &ClientConfig::review_version)
      .Field("review_open_state", &ClientConfig::review_open_state)
      .Field("review_cdn_list", &ClientConfig::review_cdn_list)
      .Field("review_domain_proxy", &ClientConfig::review_domain_proxy)
      .Field("mainland_status", &ClientConfig::mainland_status)
      .Field("serverlist_group", &ClientConfig::serverlist_group)
      .Field("server_list_sid", &ClientConfig::server_list_sid)
      .Field("server_list_version", &ClientConfig::server_list_version)
      .Field("url_kefu", &ClientConfig::url_kefu)
      .Field("website_url", &ClientConfig::website_url)
      .Field("sdk_type", &ClientConfig::sdk_type)
      .Field("open_https", &ClientConfig::open_https)
      .Field("enable_pay", &ClientConfig::enable_pay)
      .Field("voice_state", &ClientConfig::voice_state)
      .Field("twitter_callback_url", &ClientConfig::twitter_callback_url)
      .Field("fb_permissions", &ClientConfig::fb_permissions)
      .Field("func_open", &ClientConfig::func_open)
      .Field("pre_status", &ClientConfig::pre_status)
      .Field("content", &ClientConfig::content)
      .Field("uke_url", &ClientConfig::uke_url)
      .Field("uke_mk", &ClientConfig::uke_mk)
      .Field("uke_appid", &ClientConfig::uke_appid);

  using M = AppConfigManager;
  // Everything here is reached without an object. Script names of the static fields drop the C++
  // prefix, so ChannelCode is m_sChannelCode and UseHttps is m_bUseHttps. UseSDK and UseHttps are
  // different members from the AppConfig fields of the same names, so writing one leaves the other
  // unchanged. CurVersion goes through two lambdas: the getter returns a copy, so a script must
  // assign the property to change the version. ClientConfig has a getter only. The server list's
  // success is offered twice, as the method IsServerListUpdateSuccess and as the bare flag, and
  // only the flag's entry names the stored member directly.
  binder.StaticClass("AppConfigManager")
      .StaticMethod("Initialize", &M::Initialize)
      .StaticMethod("Deinitialize", &M::Deinitialize)
      .StaticMethod("InitCacheHome", &M::InitCacheHome)
      .StaticMethod("BuildAppCacheHomePath", &M::BuildAppCacheHomePath)
      .StaticMethod("BuildUserCacheHomePath", &M::BuildUserCacheHomePath)
      .StaticMethod("BuildPatchesCacheHomePath", &M::BuildPatchesCacheHomePath)
      .StaticMethod("BuildGameCacheHomePath", &M::BuildGameCacheHomePath)
      .StaticMethod("BuildActiveCacheHome", &M::BuildActiveCacheHome)
      .StaticMethod("BuildLocalServerlistZipPath", &M::BuildLocalServerlistZipPath)
      .StaticMethod("BuildLocalClientConfigZipPath", &M::BuildLocalClientConfigZipPath)
      .StaticMethod("BuildPatchesCacheCacheJsonPath", &M::BuildPatchesCacheCacheJsonPath)
      .StaticMethod("BuildPatchesCacheAppVersionHomePath", &M::BuildPatchesCacheAppVersionHomePath)
      .StaticMethod("BuildPatchesCacheLocaleHomePath", &M::BuildPatchesCacheLocaleHomePath)
      .StaticMethod("BuildPatchesCachePatchJsonPath", &M::BuildPatchesCachePatchJsonPath)
      .StaticMethod("BuildPatchesCachePathesHomePath", &M::BuildPatchesCachePathesHomePath)
      .StaticMethod("BuildPatchesCacheMainPkgsHomePath", &M::BuildPatchesCacheMainPkgsHomePath)
      .StaticMethod("GetCurDomain", &M::GetCurDomain)
      .StaticMethod("GetNextDomain", &M::GetNextDomain)
      .StaticMethod("FixProtocol", &M::FixProtocol)
      .StaticMethod("IsUseHttps", &M::IsUseHttps)
      .StaticMethod("CheckVersion", &M::CheckVersion)
      .StaticMethod("GetOSCode", &M::GetOSCode)
      .StaticMethod("IsServerListUpdateSuccess", &M::IsServerListUpdateSuccess)
      .StaticMethod("LoadRemoteClientConfig", &M::LoadRemoteClientConfig)
      .StaticMethod("ShowBulletin", &M::ShowBulletin)
      .StaticMethod("DoShowBulletin", &M::DoShowBulletin)
      .StaticMethod("CanShowBulletin", &M::CanShowBulletin)
      .StaticMethod("BuildRemoteConfigUrl", &M::BuildRemoteConfigUrl)
      .StaticMethod("BuildBulletinUrl", &M::BuildBulletinUrl)
      .StaticMethod("GetResNotifySize", &M::GetResNotifySize)
      .StaticMethod("GetIsAllowReportStart", &M::GetIsAllowReportStart)
      .StaticMethod("GetIsAllowReportPatch", &M::GetIsAllowReportPatch)
      .StaticMethod("GetIsAllowReportException", &M::GetIsAllowReportException)
      .StaticMethod("GetIsAllowReportPageEvent", &M::GetIsAllowReportPageEvent)
      .StaticMethod("IsPreStatus", &M::IsPreStatus)
      .StaticMethod("GetIsInReviewState", &M::GetIsInReviewState)
      .StaticMethod("GetIsUseReviewUrl", &M::GetIsUseReviewUrl)
      .StaticMethod("GetIsMainLand", &M::GetIsMainLand)
      .StaticProperty("ClientConfig", &M::GetClientConfig)
      .StaticField("UseSDK", &M::m_bUseSDK)
      .StaticField("ChannelCode", &M::m_sChannelCode)
      .StaticField("UseHttps", &M::m_bUseHttps)
      .StaticField("ServerListUpdateSuccess", &M::m_bServerListUpdateSuccess)
      .StaticProperty("CurVersion", [] { return M::m_sCurVersion; }, [](const std::string& v) { M::m_sCurVersion = v; });

  // All three entries are static. The flag is bound by address, so scripts and C++ share one
  // b_IsLaunch and a change on either side concerns both.
  binder.Class<Startup>("Startup")
      .StaticField("b_IsLaunch", &Startup::b_IsLaunch)
      .StaticMethod("BeforeSceneLoad", &Startup::BeforeSceneLoad)
      .StaticMethod("Restart", &Startup::Restart);

  // The launcher screen's controller: the dialogs' buttons, its scene references and settings, and
  // the launch's state.
  using D = DefaultStartup;
  // Most entries belong to one launcher object, so a script needs the component from the scene to
  // use them. The exceptions are m_firstEnterGame, m_isEnterGame and FormatSize, which are static
  // and shared by all instances; those two flags keep their C++ prefix in scripts, unlike the
  // static fields of AppConfigManager. The member pointers compile only while the members are
  // accessible from here, so making one of them private breaks this chain. Error texts come in two
  // kinds that are easily confused: names ending in Text, such as updateErrorText, and names
  // ending in String, such as networkErrorString, are separate fields.
  binder.Class<D>("DefaultStartup")
      .Base<engine::Component>()
      .Field("resProgressReportTimer", &D::resProgressReportTimer)
      .Field("resUpdate", &D::resUpdate)
      .Field("resUpdateCdn", &D::resUpdateCdn)
      .Field("appUpdateForceDialog", &D::appUpdateForceDialog)
      .Field("appUpdateOptionalDialog", &D::appUpdateOptionalDialog)
      .Field("node", &D::node)
      .Field("remoteConfigErrorDialog", &D::remoteConfigErrorDialog)
      .Field("updateErrorDialog", &D::updateErrorDialog)
      .Field("shouldDownloadDialog", &D::shouldDownloadDialog)
      .Field("selectNodeDialog", &D::selectNodeDialog)
      .Field("sdkInitErrorDialog", &D::sdkInitErrorDialog)
      .Field("socketErrorDialog", &D::socketErrorDialog)
      .Field("sdkInitErrorMsg", &D::sdkInitErrorMsg)
      .Field("updateErrorText", &D::updateErrorText)
      .Field("shouldDownloadText", &D::shouldDownloadText)
      .Field("socketErrorText", &D::socketErrorText)
      .Field("webview", &D::webview)
      .Field("maxVersionText", &D::maxVersionText)
      .Field("curVersionText", &D::curVersionText)
      .Field("sizeText", &D::sizeText)
      .Field("progressText", &D::progressText)
      .Field("speedText", &D::speedText)
      .Field("patchText", &D::patchText)
      .Field("progressBar", &D::progressBar)
      .Field("startScene", &D::startScene)
      .Field("defaultLuaPath", &D::defaultLuaPath)
      .Field("patch_finish_report", &D::patch_finish_report)
      .Field("checkPatchesErrorString", &D::checkPatchesErrorString)
      .Field("crcInvalidString", &D::crcInvalidString)
      .Field("downloadErrorString", &D::downloadErrorString)
      .Field("networkErrorString", &D::networkErrorString)
      .Field("fileWriteErrorString", &D::fileWriteErrorString)
      .Field("shouldDownloadString", &D::shouldDownloadString)
      .Field("latestVersionString", &D::latestVersionString)
      .Field("currentVersionString", &D::currentVersionString)
      .Field("cdnNodeIndex", &D::cdnNodeIndex)
      .Field("currentCDN", &D::currentCDN)
      .Field("obbCheckDone", &D::obbCheckDone)
      .Field("permissionCheckDone", &D::permissionCheckDone)
      .Field("shouldStartDownload", &D::shouldStartDownload)
      .Field("af_patch_report", &D::af_patch_report)
      .StaticField("m_firstEnterGame", &D::m_firstEnterGame)
      .StaticField("m_isEnterGame", &D::m_isEnterGame)
      .Method("RetryRemoteClientConfig", &D::RetryRemoteClientConfig)
      .Method("ShowSelectNodeDialog", &D::ShowSelectNodeDialog)
      .Method("HideSelectNodeDialog", &D::HideSelectNodeDialog)
      .Method("RetryUpdate", &D::RetryUpdate)
      .Method("ResetAndRetryUpdate", &D::ResetAndRetryUpdate)
      .Method("Exit", &D::Exit)
      .Method("GoOnDownload", &D::GoOnDownload)
      .Method("ServerlistUpdate", &D::ServerlistUpdate)
      .Method("InitSDK", &D::InitSDK)
      .Method("RetryInitSDK", &D::RetryInitSDK)
      .Method("ShowSocketError", &D::ShowSocketError)
      .Method("SureSocketError", &D::SureSocketError)
      .Method("CheckBuiltinAppUpdate", &D::CheckBuiltinAppUpdate)
      .Method("OpenURLForUpdate", &D::OpenURLForUpdate)
      .Method("SkipAppUpdate", &D::SkipAppUpdate)
      .Method("CheckResUpdate", &D::CheckResUpdate)
      .Method("OnOBBDownloadProgress", &D::OnOBBDownloadProgress)
      .Method("EnterGameScene", &D::EnterGameScene)
      .StaticMethod("FormatSize", &D::FormatSize);

  // The launcher's texts: the labels it fills and the shared table the dialogs read.
  binder.Class<StartupLanguageManager>("StartupLanguageManager")
      .Base<engine::Component>()
      .Field("languageVos", &StartupLanguageManager::languageVos)
      .Method("InitLanguage", &StartupLanguageManager::InitLanguage)
      .StaticMethod("GetText", [](const std::string& key) { return StartupLanguageManager::GetText(key); });

  // Telemetry: the collections with their fields, reached through CollectionManager.
  binder.Class<BaseCollection>("BaseCollection")
      .Field("bSwitch", &BaseCollection::bSwitch)
      .Field("bImmediateEffect", &BaseCollection::bImmediateEffect)
      .Method("GetPrefKey", &BaseCollection::GetPrefKey)
      .Method("SetSwitch", &BaseCollection::SetSwitch)
      .Method("GetSwitchConf", &BaseCollection::GetSwitchConf);
  // The switch fields and preference methods come through Base, so only Report is added. Its
  // address is taken without a cast, which works while Report has a single form; a second overload
  // would make the name ambiguous and would need a cast or a lambda here. The same holds for the
  // other collections below.
  binder.Class<StartupCollection>("StartupCollection").Base<BaseCollection>()
      .Method("Report", &StartupCollection::Report);
  // Report is this class's own function and not the one bound for StartupCollection. The four
  // fields live in the object, so a value set for one event stays there until something replaces
  // it.
  binder.Class<PatchCollection>("PatchCollection").Base<BaseCollection>()
      .Method("Report", &PatchCollection::Report)
      .Field("EventType", &PatchCollection::EventType)
      .Field("PatchId", &PatchCollection::PatchId)
      .Field("PatchUrl", &PatchCollection::PatchUrl)
      .Field("ExtraParam", &PatchCollection::ExtraParam);
  // The address field is ErrorUrl here, PatchUrl in the patch collection and Url in the page one.
  // Script code copied between collections has to change the name with the class.
  binder.Class<ExceptionCollection>("ExceptionCollection").Base<BaseCollection>()
      .Method("Report", &ExceptionCollection::Report)
      .Field("ErrorCode", &ExceptionCollection::ErrorCode)
      .Field("ErrorInfo", &ExceptionCollection::ErrorInfo)
      .Field("ErrorUrl", &ExceptionCollection::ErrorUrl);
  // ExtraParam is bound from this class, although the patch and full collections have an entry of
  // the same name. Each collection object has its own value, and setting one does not fill the
  // others.
  binder.Class<PageEventCollection>("PageEventCollection").Base<BaseCollection>()
      .Method("Report", &PageEventCollection::Report)
      .Field("PageId", &PageEventCollection::PageId)
      .Field("ButtonId", &PageEventCollection::ButtonId)
      .Field("ExtraParam", &PageEventCollection::ExtraParam)
      .Field("PPI", &PageEventCollection::PPI)
      .Field("Url", &PageEventCollection::Url);
  // Shares PageId, ButtonId and ExtraParam by name with the page collection but has BaseCollection
  // as its bound base. A script therefore finds ModuleId here, but neither PPI nor Url.
  binder.Class<FullCollection>("FullCollection").Base<BaseCollection>()
      .Method("Report", &FullCollection::Report)
      .Field("ModuleId", &FullCollection::ModuleId)
      .Field("PageId", &FullCollection::PageId)
      .Field("ButtonId", &FullCollection::ButtonId)
      .Field("ExtraParam", &FullCollection::ExtraParam);
  // No fields of its own are bound, so besides Report a script has only what BaseCollection
  // offers.
  binder.Class<GameAFCollection>("GameAFCollection").Base<BaseCollection>()
      .Method("Report", &GameAFCollection::Report);
  // Each property shares its name with a class bound above but yields what the getter returns:
  // CollectionManager.PatchCollection is the collection to work with, while PatchCollection alone
  // names the class. No setters are given, so scripts change a collection's fields and do not
  // replace the collection itself. A new collection needs both its class entry and a property here
  // before scripts can reach it in the same way.
  binder.StaticClass("CollectionManager")
      .StaticProperty("StartupCollection", &CollectionManager::GetStartupCollection)
      .StaticProperty("PatchCollection", &CollectionManager::GetPatchCollection)
      .StaticProperty("ExceptionCollection", &CollectionManager::GetExceptionCollection)
      .StaticProperty("PageEventCollection", &CollectionManager::GetPageEventCollection)
      .StaticProperty("FullCollection", &CollectionManager::GetFullCollection)
      .StaticProperty("GameAFCollection", &CollectionManager::GetGameAFCollection);
  // Constants are passed as values, read when this function runs, and not as member pointers. The
  // values stay defined in C++ and scripts use the names, so a renumbering there needs no change
  // in script code that keeps to them. The list is written out by hand: a step added to
  // StartupContants stays unknown to scripts until it gets a line here.
  binder.StaticClass("StartupContants")
      .Constant("game_start", StartupContants::game_start)
      .Constant("send_w001", StartupContants::send_w001)
      .Constant("receive_w001", StartupContants::receive_w001)
      .Constant("parse_w001_success", StartupContants::parse_w001_success)
      .Constant("before_show_bulletin", StartupContants::before_show_bulletin)
      .Constant("before_init_sdk", StartupContants::before_init_sdk)
      .Constant("before_app_update", StartupContants::before_app_update)
      .Constant("before_res_update", StartupContants::before_res_update)
      .Constant("update_check_patches", StartupContants::update_check_patches)
      .Constant("update_check_patches_error", StartupContants::update_check_patches_error)
      .Constant("update_no_patch", StartupContants::update_no_patch)
      .Constant("update_breakpoint_download", StartupContants::update_breakpoint_download)
      .Constant("update_download_patch", StartupContants::update_download_patch)
      .Constant("update_stop", StartupContants::update_stop)
      .Constant("update_download_success", StartupContants::update_download_success)
      .Constant("update_download_error", StartupContants::update_download_error)
      .Constant("update_check_crc_valid", StartupContants::update_check_crc_valid)
      .Constant("update_check_crc_invalid", StartupContants::update_check_crc_invalid)
      .Constant("update_restart_download_patch", StartupContants::update_restart_download_patch)
      .Constant("update_mount_patch_failed", StartupContants::update_mount_patch_failed)
      .Constant("update_success", StartupContants::update_success)
      .Constant("before_serverlist_update", StartupContants::before_serverlist_update)
      .Constant("update_serverlist_success", StartupContants::update_serverlist_success)
      .Constant("update_no_serverlist", StartupContants::update_no_serverlist)
      .Constant("update_serverlist_error", StartupContants::update_serverlist_error)
      .Constant("wait_for_login_gui", StartupContants::wait_for_login_gui)
      .Constant("game_defined_step_min", StartupContants::game_defined_step_min);
  // Kept apart from the startup steps, so a name has to be looked up in the right table. The
  // spelling patch_download_finsh is the same on both sides and scripts must use it as it stands.
  // The type_event names and the patch names share this one table, and nothing in the binding
  // stops a script from passing one where the other is expected.
  binder.StaticClass("PatchCollectionContants")
      .Constant("type_event_patch", PatchCollectionContants::type_event_patch)
      .Constant("type_event_main_pkg", PatchCollectionContants::type_event_main_pkg)
      .Constant("patch_download_start", PatchCollectionContants::patch_download_start)
      .Constant("patch_download_status", PatchCollectionContants::patch_download_status)
      .Constant("patch_download_finsh", PatchCollectionContants::patch_download_finsh)
      .Constant("patch_check_success", PatchCollectionContants::patch_check_success)
      .Constant("patch_mount_success", PatchCollectionContants::patch_mount_success)
      .Constant("patch_breakpoint_start", PatchCollectionContants::patch_breakpoint_start)
      .Constant("patch_line_switch", PatchCollectionContants::patch_line_switch)
      .Constant("patch_download_retry", PatchCollectionContants::patch_download_retry)
      .Constant("patch_download_failed", PatchCollectionContants::patch_download_failed)
      .Constant("patch_check_failed", PatchCollectionContants::patch_check_failed)
      .Constant("patch_code_11", PatchCollectionContants::patch_code_11)
      .Constant("patch_code_12", PatchCollectionContants::patch_code_12)
      .Constant("patch_mount_failed", PatchCollectionContants::patch_mount_failed);
  // Converted to std::string explicitly, so that Constant receives a string object whatever text
  // type the C++ constants are declared with. The two tables above pass their values unconverted.
  binder.StaticClass("GameAFExceptionContants")
      .Constant("event_name", std::string(GameAFExceptionContants::event_name))
      .Constant("type_event_1", std::string(GameAFExceptionContants::type_event_1))
      .Constant("type_event_2", std::string(GameAFExceptionContants::type_event_2));
}

}  // namespace kx
