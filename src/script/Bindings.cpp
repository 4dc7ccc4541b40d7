// The script host's classes that scripts use: the host, its environment, the configuration
// loader, the extensions, the script behaviours with their records, and the wait instructions that
// YieldAndCallback takes.

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"
#include "engine/assets/TextAsset.h"
#include "script/LuaBehaviour.h"
#include "script/LuaBehaviourEx.h"
#include "script/LuaBind.h"
#include "script/LuaConfigManager.h"
#include "script/LuaEnvEx.h"
#include "script/LuaExtension.h"
#include "script/LuaManager.h"
#include "script/binding/Bind.h"

namespace kx {

namespace {

using lua::LuaRef;
using lua::Pick;

// A script's module loader: function(name) returning the chunk's text (or nil), and optionally the
// chunk name to report it under.
LuaEnvEx::CustomLoader ScriptLoader(const LuaRef& function) {
  // Checked at registration, so a wrong argument fails in the script's AddLoader call and not
  // later, at the first module that is looked up.
  if (!function.IsFunction()) throw ArgumentException("AddLoader expects a function", "loader");
  // Not counted: the environment holds its own loaders, which must not keep it from disposing.
  return [function](std::string& name) -> std::optional<std::vector<std::uint8_t>> {
    // The name goes in as the requested module and may come out changed, since the parameter is a
    // reference. A function returning "return 1" and "mods/a" gives 8 bytes of chunk text and
    // leaves name as "mods/a".
    const std::vector<Value> results = function.Call<std::vector<Value>>(name);
    // No result, nil and false all mean that this loader does not have the module. The empty test
    // comes first because the others read results[0]. An empty string is not among them: it counts
    // as a found module with no bytes.
    if (results.empty() || results[0].IsNull() || results[0] == Value(false)) return std::nullopt;
    if (!results[0].IsString()) throw ArgumentException("a module loader returns a string or nil", "loader");
    // A second result that is not a string is ignored, and the chunk is then reported under the
    // requested name.
    if (results.size() > 1 && results[1].IsString()) name = results[1].Get<std::string>();
    const std::string& text = results[0].Get<std::string>();
    // Copied by length, not up to a terminator, so zero bytes inside the text are kept.
    return std::vector<std::uint8_t>(text.begin(), text.end());
  };
}

// Script assets pass as engine objects: the text asset class is bound (or not) by the resources.
engine::TextAsset* AsTextAsset(engine::Object* object) {
  // Null passes through, which lets a script assign nil to clear the script of a behaviour.
  if (object == nullptr) return nullptr;
  auto* text = dynamic_cast<engine::TextAsset*>(object);
  if (text == nullptr) throw InvalidCastException("a script must be a TextAsset");
  return text;
}

// Registers the environment, the host and the configuration loader. LuaEnvEx gets no constructor,
// so scripts reach it through LuaManager.LuaEnv, which, like instance, has a getter alone.
// AddLoader is a lambda because the script's function must first be wrapped by ScriptLoader into
// the form the host takes.
void BindHost(lua::Binder& binder) {
  binder.Class<LuaEnvEx>("LuaEnvEx")
      .Method("TryDispose", &LuaEnvEx::TryDispose)
      .Method("Tick", &LuaEnvEx::Tick)
      .Method("FullGc", &LuaEnvEx::FullGc);

  // Scripts see the environment borrowed: the host keeps it alive while its state is open.
  binder.Class<LuaManager>("LuaManager")
      .Base<engine::Component>()
      .StaticMethod("Initialize", &LuaManager::Initialize)
      .StaticMethod("InitLuaFramework", &LuaManager::InitLuaFramework)
      .StaticMethod("Deinitialize", &LuaManager::Deinitialize)
      .StaticMethod("Reset", &LuaManager::Reset)
      .StaticMethod("AddLoader", [](const LuaRef& loader) { LuaManager::AddLoader(ScriptLoader(loader)); })
      .StaticProperty("LuaEnv", []() { return LuaManager::GetLuaEnv(); })
      .StaticProperty("instance", []() { return LuaManager::GetInstance(); })
      .StaticField("defaultLuaPath", &LuaManager::defaultLuaPath)
      .StaticEvent("update", &LuaManager::update);

  binder.Class<LuaConfigManager>("LuaConfigManager")
      .Base<engine::Component>()
      .StaticMethod("LoadLuaCode", &LuaConfigManager::LoadLuaCode)
      .StaticMethod("LoadLuaTable", &LuaConfigManager::LoadLuaTable);
}

void BindExtensions(lua::Binder& binder) {
  // One lambda serves two registrations: as a static function the component is the first argument,
  // as a method on Component it is the object the call is made on. Both forms thus behave the
  // same.
  auto yieldAndCallback = [](engine::Component& o, const LuaRef& toYield, std::function<void()> callback) {
    LuaExtension::YieldAndCallback(&o, toYield, std::move(callback));
  };
  binder.StaticClass("LuaExtension")
      .StaticMethod("IsNull", &LuaExtension::IsNull)
      .StaticMethod("YieldAndCallback", yieldAndCallback)
      .StaticMethod("LoadFileFromVFS", &LuaExtension::LoadFileFromVFS);
  // On every script component (IsNull is on every engine object already).
  binder.Class<engine::Component>("Component").Method("YieldAndCallback", yieldAndCallback);

  // The base instruction is registered ahead of the kinds that name it as their base. The two
  // timed ones take their seconds as a float, the others take nothing.
  binder.Struct<engine::WaitInstruction>("WaitInstruction").Ctor<>();
  binder.Struct<engine::WaitForNextFrame>("WaitForNextFrame").Base<engine::WaitInstruction>().Ctor<>();
  binder.Struct<engine::WaitForSeconds>("WaitForSeconds").Base<engine::WaitInstruction>().Ctor<float>();
  binder.Struct<engine::WaitForSecondsRealtime>("WaitForSecondsRealtime")
      .Base<engine::WaitInstruction>()
      .Ctor<float>();
  binder.Struct<engine::WaitForEndOfFrame>("WaitForEndOfFrame").Base<engine::WaitInstruction>().Ctor<>();
}

void BindBehaviours(lua::Binder& binder) {
  binder.Struct<Variable>("Variable").Ctor<>().Field("name", &Variable::name).Field("value", &Variable::value);

  // bindScript is exposed as a plain engine object and narrowed by AsTextAsset on assignment. The
  // conversion runs before the field is written, so an object of another class throws and leaves
  // the old script in place.
  binder.Class<LuaBehaviour>("LuaBehaviour")
      .Base<engine::Component>()
      .StaticMethod("ClearCachedChunks", &LuaBehaviour::ClearCachedChunks)
      .Method("OnClick", Pick<void(const std::string&)>(&LuaBehaviour::OnClick))
      .Overload(Pick<void(engine::GameObject*)>(&LuaBehaviour::OnClick))
      .Method("CallLuaFunc", &LuaBehaviour::CallLuaFunc)
      .Property(
          "bindScript", [](const LuaBehaviour& self) -> engine::Object* { return self.bindScript.Get(); },
          [](LuaBehaviour& self, engine::Object* script) { self.bindScript = AsTextAsset(script); })
      .Field("bindVariables", &LuaBehaviour::bindVariables)
      .Field("scriptData", &LuaBehaviour::scriptData);

  binder.Enum<LuaPropertyType>("LuaPropertyType")
      .Value("Float", LuaPropertyType::Float)
      .Value("String", LuaPropertyType::String);
  // luaPropertyType holds the enum registered just above. The text and the number have separate
  // fields, str and num.
  binder.Struct<LuaProperty>("LuaProperty")
      .Ctor<>()
      .Field("propertyName", &LuaProperty::propertyName)
      .Field("luaPropertyType", &LuaProperty::luaPropertyType)
      .Field("str", &LuaProperty::str)
      .Field("num", &LuaProperty::num)
      .Field("isDefault", &LuaProperty::isDefault);

  binder.Struct<BindVariable>("BindVariable")
      .Ctor<>()
      .Field("name", &BindVariable::name)
      .Field("value", &BindVariable::value)
      .Field("objType", &BindVariable::objType);
  binder.Class<LuaBind>("LuaBind").Base<engine::Component>().Field("bindVariables", &LuaBind::bindVariables);

  // Unlike LuaBehaviour, whose lists are bound as fields, this class hands out its script and
  // properties through getters and setters, so an assignment from a script runs the setter's code.
  binder.Class<LuaBehaviourEx>("LuaBehaviourEx")
      .Base<engine::Component>()
      .Method("UpdateLuaPropertys", &LuaBehaviourEx::UpdateLuaPropertys)
      .Method("CallLuaFunc", &LuaBehaviourEx::CallLuaFunc)
      .Property(
          "LuaScript", [](const LuaBehaviourEx& self) -> engine::Object* { return self.GetLuaScript(); },
          [](LuaBehaviourEx& self, engine::Object* script) { self.SetLuaScript(AsTextAsset(script)); })
      .Property("LuaPropertys", &LuaBehaviourEx::GetLuaPropertys, &LuaBehaviourEx::SetLuaPropertys);
}

}  // namespace

// Collects the three groups for the caller; a binding function that is not called here stays
// unknown to scripts.
void RegisterScriptBindings(lua::Binder& binder) {
  BindHost(binder);
  BindExtensions(binder);
  BindBehaviours(binder);
}

}  // namespace kx
