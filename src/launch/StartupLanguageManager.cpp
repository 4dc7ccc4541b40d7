/*
 * Fills a static key-to-text table from a built-in XML resource and writes the matching texts into
 * the labels listed on the component. Awake triggers InitLanguage, which needs the app
 * configuration to be loaded already, since that names the language. Lookups through GetText read
 * the same table, so they work once one instance has been initialised.
 */
#include "launch/StartupLanguageManager.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>

#include "core/SingletonRegistry.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Exceptions.h"
#include "launch/AppConfig.h"

namespace kx {

std::unordered_map<std::string, std::string> StartupLanguageManager::m_languageLogograml;

namespace {

void EnsureRegistered() {
  static const bool registered = [] {
    SingletonRegistry::Register(&StartupLanguageManager::ResetStatics);
    return true;
  }();
  (void)registered;
}

std::string Upper(std::string text) {
  // The lambda takes unsigned char because std::toupper is undefined for negative values, which
  // plain char can hold. "en" becomes "EN", the form the XML attributes use.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

}  // namespace

// The entries are pointers, so a memberwise copy would at best share them between the two
// components; the list goes through CopyLanguageVos instead.
StartupLanguageManager::StartupLanguageManager(const StartupLanguageManager& other)
    : engine::ScriptComponent(other), languageVos(CopyLanguageVos(other.languageVos)) {}

void StartupLanguageManager::InitLanguage() {
  EnsureRegistered();
  // Cleared before anything can fail, so after an error the table holds just the texts read up to
  // that point, not those of the previous language.
  m_languageLogograml.clear();
  const AppConfig* config = AppConfig::Instance();
  if (config == nullptr) throw engine::InvalidOperationException("StartupLanguageManager needs the app configuration");
  const std::string lang = Upper(config->GetLanugageLogogram());

  auto* asset = engine::BuiltinResources::Load<engine::TextAsset>(ResourceName);
  if (asset == nullptr) throw engine::IOException(std::string("no built-in resource ") + ResourceName);
  pugi::xml_document document;
  const std::string& text = asset->GetText();
  const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
  if (!parsed) throw engine::FormatException(std::string(ResourceName) + ": " + parsed.description());

  // A document without a Language root gives an empty loop rather than an error; the first label
  // then fails in GetText.
  for (pugi::xml_node node : document.child("Language").children("Text")) {
    const std::string key = node.attribute("Name").value();
    const pugi::xml_attribute value = node.attribute(lang.c_str());
    // A missing attribute tests false, while one that is present but empty passes and gives an
    // empty text.
    if (!value) throw engine::KeyNotFoundException(std::string(ResourceName) + ": no " + lang + " text for " + key);
    if (!m_languageLogograml.emplace(key, value.value()).second) {
      throw engine::ArgumentException(std::string(ResourceName) + ": the key " + key + " is given twice");
    }
  }
  for (const auto& vo : languageVos) {
    if (vo == nullptr) continue;
    // Looked up before the field is tested, so an unknown key raises an error even for an entry
    // whose text field is gone.
    const std::string& label = GetText(vo->value);
    if (engine::Text* field = vo->text.Get()) field->SetText(label);
  }
}

const std::string& StartupLanguageManager::GetText(const std::string& languageKey) {
  auto it = m_languageLogograml.find(languageKey);
  if (it == m_languageLogograml.end()) throw engine::KeyNotFoundException("no launcher text for the key " + languageKey);
  // The reference points into the table: it stays valid until InitLanguage or ResetStatics clears
  // it, so callers that keep a text longer must copy it.
  return it->second;
}

void StartupLanguageManager::Register() {
  engine::ComponentRegistry::Register<StartupLanguageManager>().Field(
      "languageVos", engine::ComponentFieldKind::Custom,
      [](StartupLanguageManager& self, const engine::FieldValue& value) { self.languageVos = LanguageVosFromField(value); },
      [](const StartupLanguageManager& self) { return LanguageVosToField(self.languageVos); });
}

void StartupLanguageManager::ResetStatics() { m_languageLogograml.clear(); }

}  // namespace kx
