#include "launch/AppConfig.h"

#include "core/SingletonRegistry.h"
#include "engine/core/PlayerPrefs.h"

namespace kx {

namespace {

std::shared_ptr<AppConfig>& Slot() {
  static std::shared_ptr<AppConfig> instance;
  static const bool registered = [] {
    SingletonRegistry::Register([] { Slot().reset(); });
    return true;
  }();
  (void)registered;
  return instance;
}

}  // namespace

AppConfig* AppConfig::Instance() { return Slot().get(); }

const std::shared_ptr<AppConfig>& AppConfig::SharedInstance() { return Slot(); }

void AppConfig::SetInstance(const AppConfig* config) {
  Slot() = config != nullptr ? std::make_shared<AppConfig>(*config) : nullptr;
}

void AppConfig::SetLanugage(const std::string& language) const {
  engine::PlayerPrefs::SetString(GamePrefsKey(), language);
}

}  // namespace kx
