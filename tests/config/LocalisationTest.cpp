// The regional configuration, the built-in strings, the language code and the components that
// fill texts from the strings.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "config/ExtraConfig.h"
#include "config/Language.h"
#include "config/LanguageManager.h"
#include "config/Strings.h"
#include "config/TextHelper.h"
#include "engine/core/Application.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/core/Exceptions.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Text.h"
#include "platform/SDKProxyManager.h"

namespace {

using kx::ExtraConfig;
using kx::Strings;

// An SDK that answers the device language it is given and remembers the keys asked.
class DeviceLanguageSdk : public kx::SimpleSDK {
 public:
  // Notes the key before answering, so a question that gets an empty answer is counted too; other
  // keys go on to SimpleSDK.
  std::string Get(const std::string& key) override {
    asked.push_back(key);
    return key == "DeviceLanguage" ? deviceLanguage : SimpleSDK::Get(key);
  }
  std::string deviceLanguage;
  std::vector<std::string> asked;
};

class LocalisationTest : public kxtest::ConfigTest {
 protected:
  // Built-in resources and the system language are static state that outlives a test, so they are
  // put back here; otherwise a later test could find this one's configuration or language.
  void TearDown() override {
    engine::BuiltinResources::Clear();
    engine::Application::SetSystemLanguage(engine::SystemLanguage::English);
    kxtest::ConfigTest::TearDown();
  }

  // The strings asset: a bundle of its own named by the asset's path.
  void StartWithStrings(const std::string& json) {
    // Bundle and asset share one path, and the bundle is added before Start, so a test must not
    // call Start again after this helper.
    engine::AssetBundleBuilder b(Strings::AssetPath);
    b.AddData(Strings::AssetPath, json, "Strings");
    AddBundle(b);
    Start();
  }
};

TEST_F(LocalisationTest, StringsLookUpTheirKeysAndFallBackToTheKey) {
  // The two lists are parallel: the value at an index belongs to the key at the same index, here
  // "hello" to "你好".
  StartWithStrings(R"({"Keys": ["hello", "blank", "bye"], "Values": ["你好", "", "再见"]})");
  Strings* strings = Strings::Instance();
  ASSERT_NE(strings, nullptr);
  EXPECT_EQ(Strings::Instance(), strings);
  // "blank" is in the table with an empty value and gives that empty value, while "missing" is
  // absent and gives the key itself. "Hello" is absent because keys are case-sensitive. The empty
  // key is absent too, and its fallback is again the empty text.
  const struct {
    const char* key;
    const char* value;
  } cases[] = {{"hello", "你好"}, {"bye", "再见"}, {"blank", ""}, {"missing", "missing"}, {"", ""}, {"Hello", "Hello"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(strings->Get(c.key), c.value);
  }
  // Falling back to the key is silent, so a text that lacks an entry shows up only as its key on
  // screen.
  EXPECT_EQ(log.Count(engine::LogType::Warning), 0);

  // New content replaces the old entirely.
  strings->UpdateData({"a"}, {"1", "spare value"});
  EXPECT_EQ(strings->Get("a"), "1");
  EXPECT_EQ(strings->Get("hello"), "hello");

  // A table destroyed as an engine object is loaded again on the next use.
  engine::Object::DestroyImmediate(strings);
  // Instance must notice that the object it holds was destroyed. The check is on IsDestroyed,
  // since comparing addresses would prove little: an allocator may hand out the same one again.
  Strings* again = Strings::Instance();
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(again->IsDestroyed());
}

TEST_F(LocalisationTest, AMissingStringsAssetGivesAnEmptyTableWithOneWarning) {
  Start();
  Strings* strings = Strings::Instance();
  ASSERT_NE(strings, nullptr);
  EXPECT_EQ(strings->Get("title"), "title");
  EXPECT_TRUE(strings->Keys.empty());
  // A second call must reuse the empty table; if it tried to load again, the warning count below
  // would be 2.
  Strings::Instance();
  EXPECT_EQ(log.Count(engine::LogType::Warning, "assets/strings.asset not exists"), 1);
}

TEST_F(LocalisationTest, BrokenStringListsFailAndKeepTheEntriesBeforeTheFault) {
  Start();
  Strings* strings = Strings::Instance();
  // Entries are added in order. "a" and "b" go in, the second "a" throws, and "c" is never
  // reached, which is why it falls back to its key below.
  EXPECT_THROW(strings->UpdateData({"a", "b", "a", "c"}, {"1", "2", "3", "4"}), engine::ArgumentException);
  EXPECT_EQ(strings->Get("b"), "2");
  EXPECT_EQ(strings->Get("c"), "c");
  // "x" takes the only value, then "y" asks for a value at index 1 of a list of one and throws,
  // leaving "x" in place.
  EXPECT_THROW(strings->UpdateData({"x", "y"}, {"1"}), engine::IndexOutOfRangeException);
  EXPECT_EQ(strings->Get("x"), "1");
  EXPECT_EQ(strings->Get("y"), "y");
  EXPECT_EQ(strings->Get("b"), "b");  // the map was rebuilt from scratch
}

TEST_F(LocalisationTest, TheRegionalConfigurationNamesItsAppAndSdkConfigurations) {
  EXPECT_EQ(ExtraConfig::Instance(), nullptr);  // the application has none
  // Only 0 selects the cn pair of names. 7 is neither of the other two numbers used here and gets
  // the same names as 1, so an unexpected number still yields usable names.
  const struct {
    int appConfig;
    const char* app;
    const char* sdk;
  } cases[] = {{0, "vek_cn_cn", "simplesdk_cn"}, {1, "vek_us_cn", "simplesdk_us"}, {7, "vek_us_cn", "simplesdk_us"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.appConfig);
    // The resource is replaced before the held instance is destroyed, so whichever object Instance
    // returns next is loaded from the newest number. Without the destroy, the second round would
    // still see the configuration of the first.
    ExtraConfig::AddBuiltin(static_cast<ExtraConfig::AppConfigEnum>(c.appConfig));
    if (ExtraConfig* held = ExtraConfig::Instance()) engine::Object::DestroyImmediate(held);  // load afresh
    ExtraConfig* config = ExtraConfig::Instance();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(static_cast<int>(config->m_appConfig), c.appConfig);
    EXPECT_EQ(config->GetAppConfigURL(), c.app);
    EXPECT_EQ(config->GetSimpSDKURL(), c.sdk);
    EXPECT_EQ(ExtraConfig::Instance(), config);
  }
  EXPECT_STREQ(ExtraConfig::EXTRA_CONFIG_NAME, "extraconfig");
  EXPECT_STREQ(ExtraConfig::APP_CONFIG_NAME, "appconfig");
  // A built-in resource of another class is not the regional configuration.
  engine::Object::DestroyImmediate(ExtraConfig::Instance());
  engine::BuiltinResources::AddData("extraconfig", "DataAsset", "{}");
  EXPECT_EQ(ExtraConfig::Instance(), nullptr);
}

TEST_F(LocalisationTest, TheLanguageCodeComesFromTheDeviceTagElseTheSystemLanguage) {
  // The rows fit a key cut at the last '-': "zh-Hant-TW" gives "zh-Hant" and "en-GB" gives "en". A
  // tag that is not empty decides alone, even when its key is unknown: "fr-FR" with an English
  // system gives the empty code, not "en". Only an empty tag hands the choice to the system
  // language.
  const struct {
    const char* tag;
    engine::SystemLanguage system;
    const char* code;
  } cases[] = {
      {"zh-Hant-TW", engine::SystemLanguage::English, "cn"},
      {"zh-Hans-CN", engine::SystemLanguage::English, "cn"},
      {"en-GB", engine::SystemLanguage::ChineseSimplified, "en"},
      {"en-US", engine::SystemLanguage::Chinese, "en"},
      {"fr-FR", engine::SystemLanguage::English, ""},
      {"zh-CN", engine::SystemLanguage::English, ""},  // its key "zh" is not in the table
      {"english", engine::SystemLanguage::English, ""},  // no '-': the empty key
      {"", engine::SystemLanguage::English, "en"},
      {"", engine::SystemLanguage::Chinese, "cn"},
      {"", engine::SystemLanguage::ChineseSimplified, "cn"},
      {"", engine::SystemLanguage::ChineseTraditional, "cn"},
      {"", engine::SystemLanguage::French, ""},
  };
  // The tag is the SDK's own answer.
  auto sdk = std::make_shared<DeviceLanguageSdk>();
  // The test keeps its own pointer to the SDK, so it can change the answer for each row and read
  // the recorded keys afterwards.
  kx::SDKProxyManager::SetProxy(sdk);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " / " + engine::SystemLanguageName(c.system));
    sdk->deviceLanguage = c.tag;
    engine::Application::SetSystemLanguage(c.system);
    EXPECT_EQ(kx::LanguageManager::Instance().GetSystemLanguageLogogram(), c.code);
  }
  // One question per row, also for the rows with an empty tag: the device is asked anew on each
  // call and nothing is cached. The parentheses select the constructor that repeats one value.
  EXPECT_EQ(sdk->asked, std::vector<std::string>(std::size(cases), "DeviceLanguage"));
  // The fallback SDK knows no device language, and without any SDK there is none either: the
  // system language decides.
  kx::SDKProxyManager::SetProxy(nullptr);
  kx::SDKProxyManager::Initialize();
  engine::Application::SetSystemLanguage(engine::SystemLanguage::English);
  EXPECT_EQ(kx::LanguageManager::Instance().GetSystemLanguageLogogram(), "en");
  kx::SDKProxyManager::SetProxy(nullptr);
  engine::Application::SetSystemLanguage(engine::SystemLanguage::ChineseTraditional);
  EXPECT_EQ(kx::LanguageManager::Instance().GetSystemLanguageLogogram(), "cn");
  EXPECT_EQ(kx::LanguageManager::Instance().Table().size(), 7u);
}

TEST_F(LocalisationTest, TheSystemLanguageIsAnEngineSettingWithTheEnginesNames) {
  engine::Application::Reset();
  EXPECT_EQ(engine::Application::GetSystemLanguage(), engine::SystemLanguage::English);
  // The numbers are fixed because stored or cast values depend on them. 99 has no enumerator and
  // keeps its number, yet is named "Unknown" like the real Unknown, 42, so the name alone does not
  // identify the value.
  const struct {
    engine::SystemLanguage language;
    int number;
    const char* name;
  } cases[] = {{engine::SystemLanguage::Chinese, 6, "Chinese"},
               {engine::SystemLanguage::English, 10, "English"},
               {engine::SystemLanguage::ChineseSimplified, 40, "ChineseSimplified"},
               {engine::SystemLanguage::ChineseTraditional, 41, "ChineseTraditional"},
               {engine::SystemLanguage::Unknown, 42, "Unknown"},
               {static_cast<engine::SystemLanguage>(99), 99, "Unknown"}};
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.language), c.number);
    EXPECT_STREQ(engine::SystemLanguageName(c.language), c.name);
  }
}

TEST_F(LocalisationTest, TextHelperFillsItsTextOnceWhenItsObjectIsCreated) {
  // The table has an entry for the empty key, which makes an empty key distinguishable from no
  // key: the first is looked up and gives "empty key", the second leaves the text as designed.
  StartWithStrings(R"({"Keys": ["title", ""], "Values": ["Arena", "empty key"]})");
  struct Case {
    const char* label;
    // When false, the Text is still on the same object but the helper's field stays unset; the
    // text must then keep its design, so the helper does not search its own object for one.
    bool linkText;
    std::optional<std::string> key;
    const char* expected;
  };
  const Case cases[] = {
      {"key found", true, "title", "Arena"},
      {"key missing from the table", true, "nothing", "nothing"},
      {"empty key", true, "", "empty key"},
      {"no key", true, std::nullopt, "as designed"},
      {"no text", false, "title", "as designed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    engine::GameObject* object = engine::GameObject::Create("Label");
    object->SetActive(false);  // so the fields are set before the object comes to life
    auto* text = object->AddComponent<engine::Text>();
    text->SetText("as designed");
    auto* helper = object->AddComponent<kx::TextHelper>();
    if (c.linkText) helper->text = text;
    helper->key = c.key;
    object->SetActive(true);
    EXPECT_EQ(text->GetText(), c.expected);
    // Later changes of the key do not refresh the text.
    helper->key = "title";
    object->SetActive(false);
    object->SetActive(true);
    EXPECT_EQ(text->GetText(), c.expected);
  }
}

TEST_F(LocalisationTest, TemplatesSetTheHelpersFieldsByName) {
  kx::TextHelper::Register();
  kx::Language::Register();
  engine::GameObject* object = engine::GameObject::Create("Label");
  auto* helper = object->AddComponent<kx::TextHelper>();
  EXPECT_TRUE(engine::ComponentRegistry::SetField(*helper, "key", engine::FieldValue(std::string("title"))));
  EXPECT_EQ(helper->key, "title");
  // An empty field value clears the key to no value, which differs from setting an empty string: a
  // helper without a key leaves its text alone.
  EXPECT_TRUE(engine::ComponentRegistry::SetField(*helper, "key", engine::FieldValue()));
  EXPECT_FALSE(helper->key.has_value());
  // A number is refused instead of being turned into text.
  EXPECT_THROW(engine::ComponentRegistry::SetField(*helper, "key", engine::FieldValue(1.0)), engine::ArgumentException);

  // A cloned Language keeps its pairs, its texts pointing into the clone.
  auto* text = object->AddComponent<engine::Text>();
  auto* language = object->AddComponent<kx::Language>();
  // The list holds shared pointers, so copying it member by member would leave both components
  // with the same pair, and a change in the clone would reach the original.
  language->languageVos.push_back(std::make_shared<kx::LanguageVo>(kx::LanguageVo{text, "cn"}));
  engine::GameObject* clone = engine::Object::Instantiate(object);
  auto* cloned = clone->GetComponent<kx::Language>();
  ASSERT_EQ(cloned->languageVos.size(), 1u);
  // Compares the pointers: the clone must own a new pair, not another reference to the old one.
  EXPECT_NE(cloned->languageVos[0], language->languageVos[0]);
  EXPECT_EQ(cloned->languageVos[0]->value, "cn");
  // The original's pair refers to a Text on its own object, and in the clone that reference must
  // move to the matching Text of the clone. The next check makes sure the original was not
  // redirected on the way.
  EXPECT_EQ(cloned->languageVos[0]->text.Get(), clone->GetComponent<engine::Text>());
  EXPECT_EQ(language->languageVos[0]->text.Get(), text);
}

TEST_F(LocalisationTest, ContentFillsTheLanguagePairsOfATemplate) {
  kx::Language::Register();
  engine::AssetBundleBuilder bundle("ui/labels.bundle");
  // "$ref" names the object and "component" the part of it that is meant. The third pair has no
  // "text" member, which is allowed and leaves its reference null.
  bundle.AddTemplate("ui/label.prefab", R"({"name": "Panel", "components": [{"class": "Language", "fields": {
      "languageVos": [{"text": {"$ref": "Title", "component": "Text"}, "value": "cn"},
                      {"text": {"$ref": "Hint", "component": "Text"}, "value": "en"},
                      {"value": "no text"}]}}],
    "children": [{"name": "Title", "components": [{"class": "Text"}]},
                 {"name": "Hint", "components": [{"class": "Text"}]}]})");
  engine::AssetBundle* loaded = engine::AssetBundle::LoadFromMemory(bundle.Build());
  ASSERT_NE(loaded, nullptr);
  auto* prefab = loaded->LoadAsset<engine::GameObject>("ui/label.prefab");
  ASSERT_NE(prefab, nullptr);
  // The checks run on an instance, not on the prefab, so the references must survive both the
  // loading and the cloning.
  engine::GameObject* panel = engine::Object::Instantiate(prefab);
  auto* language = panel->GetComponent<kx::Language>();
  ASSERT_NE(language, nullptr);
  ASSERT_EQ(language->languageVos.size(), 3u);
  // Looks the child up below the instantiated panel, so a reference still pointing into the prefab
  // would not compare equal.
  auto textOf = [&](const char* child) { return panel->GetTransform()->Find(child)->GetGameObject()->GetComponent<engine::Text>(); };
  EXPECT_EQ(language->languageVos[0]->text.Get(), textOf("Title"));
  EXPECT_EQ(language->languageVos[0]->value, "cn");
  EXPECT_EQ(language->languageVos[1]->text.Get(), textOf("Hint"));
  EXPECT_EQ(language->languageVos[1]->value, "en");
  EXPECT_EQ(language->languageVos[2]->text.Get(), nullptr);
  EXPECT_EQ(language->languageVos[2]->value, "no text");

  // A value that is not a text is refused, not taken as empty.
  engine::FieldRecords bad(1);
  bad[0].members.emplace_back("value", 3.0);
  EXPECT_THROW(engine::ComponentRegistry::SetField(*language, "languageVos", engine::FieldValue(bad)),
               engine::ArgumentException);
}

}  // namespace
