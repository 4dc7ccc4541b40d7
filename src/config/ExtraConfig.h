#pragma once
// Which regional edition this build is (Chinese or overseas), and from that the names of the app
// configuration and of the fallback SDK configuration. The data comes from the built-in resource
// "extraconfig", a data record {"m_appConfig": 0 or 1}.

#include <string_view>

#include "engine/assets/DataAsset.h"

namespace kx {

class ExtraConfig : public engine::DataAsset {
  KX_DATA_ASSET(ExtraConfig, engine::DataAsset)

 public:
  enum class AppConfigEnum : int { Chinese = 0, Overseas = 1 };

  static constexpr const char* APP_CONFIG_NAME_CN = "vek_cn_cn";
  static constexpr const char* APP_CONFIG_NAME_EN = "vek_us_cn";
  static constexpr const char* APP_CONFIG_NAME = "appconfig";
  static constexpr const char* SIMPLESDK_CN = "simplesdk_cn";
  static constexpr const char* SIMPLESDK_EN = "simplesdk_us";
  static constexpr const char* EXTRA_CONFIG_NAME = "extraconfig";

  // The built-in resource, loaded when none is held (or the held one was destroyed); null when the
  // application has none.
  static ExtraConfig* Instance();

  // "vek_cn_cn" for Chinese, "vek_us_cn" for any other value.
  std::string_view GetAppConfigURL() const;
  // "simplesdk_cn" for Chinese, "simplesdk_us" for any other value.
  std::string_view GetSimpSDKURL() const;

  AppConfigEnum m_appConfig = AppConfigEnum::Chinese;

  // Makes the class known to bundles and to the built-in resources (again: nothing).
  static void RegisterClass();
  // Registers the built-in resource "extraconfig" with the given edition.
  static void AddBuiltin(AppConfigEnum appConfig);

 protected:
  void Awake() override;
};

}  // namespace kx
