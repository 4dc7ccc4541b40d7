// The launch pieces that scripts see: the app configuration's fields.

#include "launch/AppConfig.h"
#include "launch/DefaultStartup.h"
#include "platform/ScreenCapruerUtil.h"
#include "script/binding/Bind.h"

namespace kx {

void RegisterLaunchBindings(lua::Binder& binder) {
  // The launcher scene carries these by class name.
  DefaultStartup::Register();
  ScreenCapruerUtil::Register();
  binder.Class<AppConfig>("AppConfig")
      .StaticProperty("Instance", [] { return AppConfig::SharedInstance(); })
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
}

}  // namespace kx
