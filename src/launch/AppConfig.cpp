/*
 * Holds the one application configuration of the process, filled from a built-in data asset.
 * Initialize looks for the asset named by the product code, then for the one the regional
 * configuration names, and stores a copy in a shared slot. The accessors read that slot, and
 * SetInstance can replace or clear it.
 */
#include "launch/AppConfig.h"

#include "config/ExtraConfig.h"
#include "core/Exceptions.h"
#include "core/SingletonRegistry.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/DataAsset.h"
#include "engine/core/Log.h"
#include "engine/core/PlayerPrefs.h"

namespace kx {

namespace {

// The first call also registers a callback that empties the slot. The callback calls Slot itself,
// so it may only run once this first call has returned.
std::shared_ptr<AppConfig>& Slot() {
  static std::shared_ptr<AppConfig> instance;
  static const bool registered = [] {
    SingletonRegistry::Register([] { Slot().reset(); });
    return true;
  }();
  (void)registered;
  return instance;
}

const engine::DataAsset* LoadBuiltin(std::string_view name) {
  return engine::BuiltinResources::Load<engine::DataAsset>(name);
}

}  // namespace

const engine::FieldTable<AppConfig>& AppConfig::Fields() {
  // The quoted names are the keys under which the members are read, so a new member needs an entry
  // here to take part.
  static const auto table = engine::FieldTable<AppConfig>()
                                .Add("ProductCode", &AppConfig::ProductCode)
                                .Add("ProductID", &AppConfig::ProductID)
                                .Add("Locale", &AppConfig::Locale)
                                .Add("UseAppUpdate", &AppConfig::UseAppUpdate)
                                .Add("UseResUpdate", &AppConfig::UseResUpdate)
                                .Add("UseServerListUpdate", &AppConfig::UseServerListUpdate)
                                .Add("UseSDK", &AppConfig::UseSDK)
                                .Add("UseHttps", &AppConfig::UseHttps)
                                .Add("UseLog", &AppConfig::UseLog)
                                .Add("UseOBB", &AppConfig::UseOBB)
                                .Add("PCUsePreRelease", &AppConfig::PCUsePreRelease)
                                .Add("DomainList", &AppConfig::DomainList)
                                .Add("ResDebugServer", &AppConfig::ResDebugServer)
                                .Add("ResDebugVFS", &AppConfig::ResDebugVFS)
                                .Add("ResDebugAssets", &AppConfig::ResDebugAssets)
                                .Add("DefaultLanguage", &AppConfig::DefaultLanguage)
                                .Add("PCSkipMountPatches", &AppConfig::PCSkipMountPatches)
                                .Add("PatchLocale", &AppConfig::PatchLocale);
  return table;
}

void AppConfig::Initialize(const std::string& productCode) {
  // The first success wins: a later call with another product code changes nothing until the slot
  // is emptied.
  if (Slot()) return;
  const engine::DataAsset* asset = LoadBuiltin(productCode);
  if (asset == nullptr) {
    engine::Log::Info(std::string(LogTag) + " Initialize " + productCode + " not found, fallback to use appconfig");
    // The fallback needs the regional configuration to be available already; without it there is
    // no second name to try.
    const ExtraConfig* extra = ExtraConfig::Instance();
    if (extra == nullptr) {
      const std::string why = "no app configuration \"" + productCode + "\" and no regional configuration \"" +
                              ExtraConfig::EXTRA_CONFIG_NAME + "\" to fall back on";
      throw InvalidOperationException(why);
    }
    const std::string fallback(extra->GetAppConfigURL());
    asset = LoadBuiltin(fallback);
    if (asset == nullptr) {
      const std::string why = "no app configuration \"" + productCode + "\" nor its regional fallback \"" + fallback + "\"";
      throw InvalidOperationException(why);
    }
  }
  // Assigned only after an asset was found, so a throw above leaves the slot empty and Initialize
  // can be tried again.
  Slot() = std::make_shared<AppConfig>(asset->Get<AppConfig>());
  engine::Log::Info("~~~~~~~~~~~~~~~~~~~~~Initialize");
}

// Null until a configuration is set. The pointer does not keep the object alive when the slot is
// replaced.
AppConfig* AppConfig::Instance() { return Slot().get(); }

// Returns the slot itself, so a held reference follows later replacements; copy the pointer to
// keep one configuration alive.
const std::shared_ptr<AppConfig>& AppConfig::SharedInstance() { return Slot(); }

// The argument is copied and stays the caller's; null empties the slot.
void AppConfig::SetInstance(const AppConfig* config) {
  Slot() = config != nullptr ? std::make_shared<AppConfig>(*config) : nullptr;
}

// Stores the choice in the player preferences and leaves the configuration, including
// DefaultLanguage, unchanged.
void AppConfig::SetLanugage(const std::string& language) const {
  engine::PlayerPrefs::SetString(GamePrefsKey(), language);
}

}  // namespace kx
