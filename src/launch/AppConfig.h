#pragma once
// The built-in app configuration record, one per product code. Instance is the copy the start-up
// loaded (none before that); scripts may read and write every field.
//
// The records are built-in resources named by product code: data records whose JSON holds the
// fields below by name (fields left out keep their defaults).

#include <memory>
#include <string>
#include <vector>

#include "engine/core/FieldTable.h"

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

  static constexpr const char* LogTag = "[AppConfig]";

  // Loads the configuration once per process: the built-in resource named productCode, else (with
  // a log line) the one the regional configuration names ("vek_cn_cn" or "vek_us_cn"); the instance
  // is a copy, so scripts never change the built-in record. Nothing when an instance is set already.
  // InvalidOperationException when neither record exists (the system cannot start without one);
  // ArgumentException when the record's JSON cannot be read.
  static void Initialize(const std::string& productCode);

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

  static const engine::FieldTable<AppConfig>& Fields();
};

}  // namespace kx
