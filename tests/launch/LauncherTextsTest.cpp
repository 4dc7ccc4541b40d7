// The launcher's texts: read from the built-in XML by the configured language, shared by every
// launcher, errors raised where the XML is wrong; and the texts the demo content ships.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/assets/BuiltinResources.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"
#include "launch/AppConfig.h"
#include "launch/StartupLanguageManager.h"
#include "support/TestSupport.h"

namespace {

using kx::StartupLanguageManager;

// Reads launcher texts from XML registered among the built-in resources and checks both the shared
// table and the labels filled from it. A test picks the language through the configuration,
// registers its XML, then builds a launcher, whose Awake reads the table and writes the labels.
// The table belongs to the class rather than to one launcher, so the latest reading decides what
// GetText returns. Language and XML must therefore be in place before a launcher wakes.
class LauncherTextsTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    UseLanguage("en");
  }
  void TearDown() override {
    // Takes the XML out again so that a later test cannot find the texts of this one.
    engine::BuiltinResources::Remove(StartupLanguageManager::ResourceName);
    EngineTest::TearDown();
  }
  static void UseLanguage(const std::string& language) {
    kx::AppConfig config;
    config.DefaultLanguage = language;
    kx::AppConfig::SetInstance(&config);
  }
  static void Texts(const std::string& xml) {
    // The lambda holds its own copy of the XML because it is called later, when the caller's
    // string may be gone. Each call makes a new TextAsset.
    engine::BuiltinResources::Add(StartupLanguageManager::ResourceName,
                                  [xml]() -> engine::Object* { return engine::Object::New<engine::TextAsset>(xml); });
  }
  // A launcher object whose labels show the keys given.
  static StartupLanguageManager* Launcher(std::initializer_list<std::pair<engine::Text*, const char*>> labels) {
    engine::GameObject* go = engine::GameObject::Create("launcher");
    go->SetActive(false);  // fields first, as a scene sets them, then Awake
    auto* manager = go->AddComponent<StartupLanguageManager>();
    for (const auto& [text, key] : labels) manager->languageVos.push_back(std::make_shared<kx::LanguageVo>(kx::LanguageVo{text, key}));
    // Activation runs Awake, so the table is read and the listed labels are filled before this
    // function returns.
    go->SetActive(true);
    return manager;
  }
  // The initial text lets a test tell an untouched label from a filled one.
  static engine::Text* Label(const char* initial = "") {
    auto* text = engine::GameObject::Create("label")->AddComponent<engine::Text>();
    text->SetText(initial);
    return text;
  }
};

// One element per key and one attribute per language. The placeholder {0} is plain text to the
// table and comes back unchanged.
constexpr const char* kTwoLanguages = R"(<?xml version="1.0" encoding="utf-8"?>
<Language>
  <Text Name="text_ask" EN="Download {0}?" ZH="下载 {0}？"/>
  <Text Name="text_failed_1" EN="No list" ZH="列表失败"/>
</Language>)";

TEST_F(LauncherTextsTest, TheLanguageNamesTheAttributeAndLabelsAreFilled) {
  Texts(kTwoLanguages);
  engine::Text* ask = Label();
  Launcher({{ask, "text_ask"}});
  EXPECT_EQ(ask->GetText(), "Download {0}?");
  EXPECT_EQ(StartupLanguageManager::GetText("text_failed_1"), "No list");

  // The new language takes effect with the next reading, which the second launcher below performs.
  UseLanguage("zh");
  engine::Text* failed = Label();
  StartupLanguageManager* second = Launcher({{failed, "text_failed_1"}});
  EXPECT_EQ(failed->GetText(), "列表失败");
  // One table for all launchers: the first one's lookups now read Chinese too.
  EXPECT_EQ(StartupLanguageManager::GetText("text_ask"), "下载 {0}？");
  // A second reading gives the same table, not a doubled one.
  second->InitLanguage();
  // The XML has been read three times by now. Since a repeated key is an error, each reading has
  // to start from an empty table; otherwise the second would already fail on text_ask.
  EXPECT_EQ(StartupLanguageManager::Table().size(), 2u);
  EXPECT_THROW(StartupLanguageManager::GetText("text_missing"), engine::KeyNotFoundException);
}

TEST_F(LauncherTextsTest, AFaultyElementStopsTheReadingThereAndIsRaised) {
  // Both documents are sound at "a", wrong at a "b" and sound again at "c". With the language
  // "en", the first fails because its "b" has only ZH, the second at the repeated "b".
  const struct {
    const char* name;
    const char* xml;
  } cases[] = {
      {"no text in the language",
       R"(<Language><Text Name="a" EN="A"/><Text Name="b" ZH="B"/><Text Name="c" EN="C"/></Language>)"},
      {"a key given twice",
       R"(<Language><Text Name="a" EN="A"/><Text Name="b" EN="B"/><Text Name="b" EN="B2"/><Text Name="c" EN="C"/></Language>)"},
  };
  for (const auto& c : cases) {
    Texts(c.xml);
    engine::GameObject* go = engine::GameObject::Create("launcher");
    // The object stays inactive so that Awake does not read the XML first; the error then comes
    // from the explicit call below.
    go->SetActive(false);
    auto* manager = go->AddComponent<StartupLanguageManager>();
    engine::Text* label = Label("as it was");
    manager->languageVos.push_back(std::make_shared<kx::LanguageVo>(kx::LanguageVo{label, "a"}));
    EXPECT_ANY_THROW(manager->InitLanguage()) << c.name;
    EXPECT_EQ(StartupLanguageManager::GetText("a"), "A") << c.name;  // read before the fault
    // The element for "c" is valid, so its absence shows that reading ended at the fault instead
    // of skipping it.
    EXPECT_THROW(StartupLanguageManager::GetText("c"), engine::KeyNotFoundException) << c.name;
    EXPECT_EQ(label->GetText(), "as it was") << c.name;  // the labels are not filled
  }

  // Not XML, or no resource at all: raised as well.
  Texts("<Language><Text");
  // This object is active, so adding the component may already raise the error. The whole chain
  // stands inside the macro for that reason.
  EXPECT_ANY_THROW(engine::GameObject::Create("x")->AddComponent<StartupLanguageManager>()->InitLanguage());
  engine::BuiltinResources::Remove(StartupLanguageManager::ResourceName);
  EXPECT_ANY_THROW(engine::GameObject::Create("y")->AddComponent<StartupLanguageManager>()->InitLanguage());
}

TEST_F(LauncherTextsTest, ShippedTextsHoldEveryKeyTheLauncherAsksForInEachLanguage) {
  std::ifstream in(std::string(KX_DEMO_BUILTIN_DIR) + "/StartupLanguageCfg.xml");
  ASSERT_TRUE(in.good());
  std::stringstream xml;
  xml << in.rdbuf();
  Texts(xml.str());
  for (const char* language : {"en", "zh"}) {
    UseLanguage(language);
    // No labels are needed here: the object is active, so adding the component is enough to read
    // the table in the chosen language.
    ASSERT_NO_THROW(engine::GameObject::Create("launcher")->AddComponent<StartupLanguageManager>()) << language;
    for (const char* key : {"text_failed_1", "text_failed_2", "text_failed_3", "text_failed_4", "text_failed_5",
                            "text_ask", "text_latestVersion", "text_currentVersion"}) {
      EXPECT_NO_THROW(StartupLanguageManager::GetText(key)) << language << " " << key;
    }
    // A translation without {0} would still pass the key check above, but would leave no place for
    // the value to be inserted.
    EXPECT_NE(StartupLanguageManager::GetText("text_failed_2").find("{0}"), std::string::npos);
    EXPECT_NE(StartupLanguageManager::GetText("text_ask").find("{0}"), std::string::npos);
  }
}

}  // namespace
