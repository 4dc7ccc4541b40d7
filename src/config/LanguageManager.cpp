/*
 * Turns a device language tag, or failing that the engine's language name, into a key and looks
 * that key up in a fixed table. The table therefore holds both kinds of key, such as "zhHans" and
 * "ChineseSimplified".
 */
#include "config/LanguageManager.h"

#include "engine/core/Application.h"
#include "platform/SDKProxyManager.h"

namespace kx {

LanguageManager::LanguageManager()
    : m_languageLogograml{{"Chinese", "cn"},           {"ChineseSimplified", "cn"}, {"ChineseTraditional", "cn"},
                          {"English", "en"},           {"zhHans", "cn"},            {"zhHant", "cn"},
                          {"en", "en"}} {}

LanguageManager& LanguageManager::Instance() {
  static LanguageManager instance;
  return instance;
}

std::string LanguageManager::GetSystemLanguageLogogram() const {
  const std::string tag = SDKProxyManager::Get("DeviceLanguage");
  std::string key;
  if (tag.empty()) {
    key = engine::SystemLanguageName(engine::Application::GetSystemLanguage());
  } else {
    // Every piece before the last '-', without the dashes.
    const std::size_t last = tag.rfind('-');
    // "en-US" gives "en". A tag without a dash leaves the key empty, which the table lacks, so the
    // answer is "".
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
