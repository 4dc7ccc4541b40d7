#pragma once
// The launcher's texts. They are needed before any content is downloaded, so they come from the
// built-in XML resource "StartupLanguageCfg" rather than the game's localisation tables:
//
//   <Language>
//     <Text Name="text_ask" EN="Download {0}?" ZH="..."/>
//   </Language>
//
// one attribute per language, named by the upper-case language logogram of the app configuration.
// The table is shared by every instance and lives for the process; the launcher's dialogs look
// their messages up through GetText. Main thread only.

#include <string>
#include <unordered_map>

#include "config/LanguageVo.h"
#include "engine/core/ScriptComponent.h"

namespace kx {

class StartupLanguageManager : public engine::ScriptComponent {
  KX_COMPONENT(StartupLanguageManager)

 public:
  static constexpr const char* ResourceName = "StartupLanguageCfg";

  // Labels filled with the text of their key; set in the scene.
  LanguageVoList languageVos;

  StartupLanguageManager() = default;
  StartupLanguageManager(const StartupLanguageManager& other);

  // Clears the table and reads the texts of the configured language. A resource that is missing or
  // not XML, a Text element without the language's attribute, or a key given twice is an error
  // raised to the caller; it stops the reading at that element and leaves the labels as they were.
  void InitLanguage();
  // The text of the key; KeyNotFoundException when the table lacks it.
  static const std::string& GetText(const std::string& languageKey);
  static const std::unordered_map<std::string, std::string>& Table() { return m_languageLogograml; }

  void Awake() override { InitLanguage(); }
  void RemapReferences(const engine::ObjectRemap& remap) override { RemapLanguageVos(languageVos, remap); }

  static void Register();
  // Tests: the empty table of a fresh process.
  static void ResetStatics();

 private:
  static std::unordered_map<std::string, std::string> m_languageLogograml;
};

}  // namespace kx
