#pragma once
// Maps the device language to the short language code of the texts, "cn" or "en".
//
// The device language is the SDK's "DeviceLanguage" property (a tag such as "zh-Hans-CN"); without
// an answer the engine's system language setting decides. Main thread only.

#include <map>
#include <string>

namespace kx {

class LanguageManager {
 public:
  static LanguageManager& Instance();

  // Tag "zh-Hans-CN" -> key "zhHans" (every piece but the last, joined); no tag -> the system
  // language's name; the code of the key, or "" when the table has none.
  std::string GetSystemLanguageLogogram() const;

  const std::map<std::string, std::string>& Table() const { return m_languageLogograml; }

 private:
  LanguageManager();

  std::map<std::string, std::string> m_languageLogograml;
};

}  // namespace kx
