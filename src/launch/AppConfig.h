#pragma once
// The built-in app configuration record, one per product code. Instance is the copy the start-up
// loaded (none before that); scripts may read and write every field.
//
// For now the start-up (or a test) hands the loaded record to SetInstance; choosing the record by
// product code from the built-in assets comes with the launcher.

#include <memory>
#include <string>
#include <vector>

namespace kx {

class AppConfig {
 public:
  std::string ProductCode;
  std::string ProductID;
  std::string Locale;
  bool UseAppUpdate = true;
  bool UseResUpdate = true;
  bool UseServerListUpdate = true;
  bool UseSDK = true;
  bool UseHttps = false;
  bool UseLog = true;
  bool UseOBB = false;
  bool PCUsePreRelease = true;
  std::vector<std::string> DomainList;
  std::string ResDebugServer = "http://127.0.0.1:8081";
  bool ResDebugVFS = false;
  bool ResDebugAssets = false;
  std::string DefaultLanguage;
  bool PCSkipMountPatches = true;
  std::string PatchLocale;

  // Null until the start-up has set it.
  static AppConfig* Instance();
  static const std::shared_ptr<AppConfig>& SharedInstance();
  // A copy of the record becomes the instance (the built-in record itself is never changed);
  // null clears it.
  static void SetInstance(const AppConfig* config);

  std::string GamePrefsKey() const { return ProductCode + "_language"; }
  const std::string& GetLanugageLogogram() const { return DefaultLanguage; }
  // The SDK names English "us".
  std::string GetSdkLanguageLogogram() const { return DefaultLanguage == "en" ? "us" : DefaultLanguage; }
  void SetLocale(std::string locale) { Locale = std::move(locale); }
  // Stores the language preference under GamePrefsKey.
  void SetLanugage(const std::string& language) const;
};

}  // namespace kx
