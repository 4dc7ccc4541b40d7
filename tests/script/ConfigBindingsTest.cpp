// Scripts reading and writing the Language component's pairs and turning functions into callbacks,
// through the default binder.

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"

#include <memory>
#include <string>

#include "config/Language.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"
#include "script/binding/LuaEnv.h"
#include "support/TestSupport.h"

namespace {

// Adds nothing to its base; it gives these tests their own suite name.
class ConfigBindingsTest : public scripttest::SystemScriptTest {};

TEST_F(ConfigBindingsTest, ScriptsReadAndChangeTheLanguagePairs) {
  engine::GameObject* object = engine::GameObject::Create("Panel");
  auto* text = object->AddComponent<engine::Text>();
  auto* language = object->AddComponent<kx::Language>();
  // The list holds shared pointers, which lets a script's element and the component's be one
  // record.
  language->languageVos.push_back(std::make_shared<kx::LanguageVo>(kx::LanguageVo{text, "cn"}));
  env->SetGlobal("language", language);
  env->SetGlobal("label", text);

  EXPECT_EQ(Eval<int>("#language.languageVos"), 1);
  EXPECT_EQ(Eval<std::string>("language.languageVos[1].value"), "cn");
  // rawequal skips any __eq, so this proves the very same Lua object, not just an equal one.
  EXPECT_TRUE(Eval<bool>("rawequal(language.languageVos[1].text, label)"));
  // An element is the component's own record.
  env->DoString("language.languageVos[1].value = 'en'");
  // Lua index 1 is C++ index 0, and the script's write shows up here without the list being
  // assigned back.
  EXPECT_EQ(language->languageVos[0]->value, "en");
  // A new list replaces the old.
  env->DoString(R"(
    local vo = LanguageVo.New()
    vo.value = 'fr'
    language.languageVos = { language.languageVos[1], vo }
  )");
  // Fatal on purpose: the next checks index element 1.
  ASSERT_EQ(language->languageVos.size(), 2u);
  EXPECT_EQ(language->languageVos[1]->value, "fr");
  // The script never set text on its new record, so it stays null.
  EXPECT_EQ(language->languageVos[1]->text.Get(), nullptr);
}

TEST_F(ConfigBindingsTest, CallbackHelpersHandBackTheScriptFunction) {
  env->DoString(R"(
    calls = 0
    f = function() calls = calls + 1 end
    g = CallBackCreateUtil.GetTweenCallBack(f)
    g()
    seen = 'none'
    h = CallBackCreateUtil.GetActionObjectCallBack(function(o) seen = tostring(o) end)
    h(nil)
  )");
  // The helper returns the function itself, not a wrapper around it.
  EXPECT_TRUE(Eval<bool>("rawequal(f, g)"));
  EXPECT_EQ(Eval<int>("calls"), 1);
  // Starting from 'none' tells a callback that received nil from one that never ran.
  EXPECT_EQ(Eval<std::string>("seen"), "nil");
}

}  // namespace
