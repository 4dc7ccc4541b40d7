#include "config/LanguageManager.h"

#include <utility>

#include "core/SingletonRegistry.h"
#include "engine/core/Application.h"

namespace kx {

namespace {

LanguageManager::DeviceLanguageSource& Source() {
  static LanguageManager::DeviceLanguageSource source;
  return source;
}

void ResetSource() { Source() = nullptr; }

}  // namespace

LanguageManager::LanguageManager()
    : m_languageLogograml{{"Chinese", "cn"},           {"ChineseSimplified", "cn"}, {"ChineseTraditional", "cn"},
                          {"English", "en"},           {"zhHans", "cn"},            {"zhHant", "cn"},
                          {"en", "en"}} {}

LanguageManager& LanguageManager::Instance() {
  static LanguageManager instance;
  return instance;
}

void LanguageManager::SetDeviceLanguageSource(DeviceLanguageSource source) {
  SingletonRegistry::Register(&ResetSource);
  Source() = std::move(source);
}

std::string LanguageManager::GetSystemLanguageLogogram() const {
  const std::string tag = Source() ? Source()() : std::string();
  std::string key;
  if (tag.empty()) {
    key = engine::SystemLanguageName(engine::Application::GetSystemLanguage());
  } else {
    // Every piece before the last '-', without the dashes.
    const std::size_t last = tag.rfind('-');
    if (last != std::string::npos) {
      for (char c : tag.substr(0, last)) {
        if (c != '-') key += c;
      }
    }
  }
  const auto it = m_languageLogograml.find(key);
  return it == m_languageLogograml.end() ? std::string() : it->second;
}

}  // namespace kx
