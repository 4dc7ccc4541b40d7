/*
 * An environment goes through one cycle here: Initialize builds it and installs the module loader,
 * Update ticks it once a frame, and Reset or Deinitialize gives it up. One given up while
 * callbacks are held moves to a process-wide list, which is swept until its state closes. The
 * environment pointer is null between a teardown and the next Initialize, and calls that need an
 * environment throw in that gap. The host is recognised by its instance id, so a stray component
 * neither ticks nor tears anything down.
 */
#include "script/LuaManager.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/Exceptions.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/assets/TextAsset.h"
#include "native/lualib/LuaModules.h"
#include "resources/ResourceManager.h"
#include "script/LuaBehaviour.h"
#include "script/LuaBehaviourEx.h"
#include "script/LuaBind.h"
#include "script/LuaConfigManager.h"

namespace kx {

lua::ScriptEvent<> LuaManager::update;
std::string LuaManager::defaultLuaPath = "assets/lua/";
std::shared_ptr<LuaEnvEx> LuaManager::m_LuaEnv;
engine::Ref<LuaManager> LuaManager::m_Instance;
// 0 while there is no host: set by Awake, cleared by the host's OnDestroy.
int LuaManager::s_instanceId = 0;

namespace {

// Environments abandoned with callbacks still held: kept until their states close.
std::vector<std::shared_ptr<LuaEnvEx>>& Abandoned() {
  // Built on first use, so a call made during static initialisation finds it constructed.
  static std::vector<std::shared_ptr<LuaEnvEx>> abandoned;
  return abandoned;
}

// A wired variable of a template or scene: a record {"name": text, "value": object reference or
// null}; other members (a LuaBind's "objType") are read by the caller.
template <class V>
V VariableFrom(const engine::FieldRecordItem& record) {
  V variable;
  const engine::FieldItem* name = record.Find("name");
  if (name == nullptr || !std::holds_alternative<std::string>(*name)) {
    throw ArgumentException("a wired variable needs a \"name\" string", "bindVariables");
  }
  variable.name = std::get<std::string>(*name);
  // A record without "value" keeps the reference its default constructor gave it.
  if (const engine::FieldItem* value = record.Find("value")) {
    engine::FieldConverter<engine::Ref<engine::Object>>::Set(variable.value, engine::detail::FieldItemValue(*value));
  }
  return variable;
}

// The inverse of VariableFrom for the field getters: it writes the same keys that the setters
// read.
template <class V>
engine::FieldValue RecordsOf(const std::vector<V>& variables) {
  engine::FieldRecords records;
  for (const V& variable : variables) {
    engine::FieldRecordItem& record = records.emplace_back();
    record.members.emplace_back("name", variable.name);
    record.members.emplace_back("value", static_cast<engine::Object*>(variable.value.Get()));
    // if constexpr keeps this member access out of the Variable version. A 32-bit objType fits a
    // double exactly, so it survives the round trip.
    if constexpr (std::is_same_v<V, BindVariable>) record.members.emplace_back("objType", static_cast<double>(variable.objType));
  }
  return records;
}

// So that templates and scenes from content can carry the script components.
void RegisterScriptComponents() {
  // Reached on every Initialize, and so on every Reset: the same types are registered again each
  // time.
  engine::ComponentRegistry::Register<LuaManager>();
  engine::ComponentRegistry::Register<LuaBehaviour>()
      .Field("bindScript", &LuaBehaviour::bindScript)
      // "bindVariables": [{"name": "target", "value": {"$ref": "Arm"}}, ...]
      .Field(
          "bindVariables", engine::ComponentFieldKind::Custom,
          [](LuaBehaviour& self, const engine::FieldValue& value) {
            // Filled apart from the component: a record that throws leaves bindVariables as it
            // was.
            std::vector<Variable> variables;
            for (const auto& record : engine::detail::FieldRecordList(value)) variables.push_back(VariableFrom<Variable>(record));
            self.bindVariables = std::move(variables);
          },
          [](const LuaBehaviour& self) { return RecordsOf(self.bindVariables); });
  engine::ComponentRegistry::Register<LuaBind>().Field(
      "bindVariables", engine::ComponentFieldKind::Custom,
      [](LuaBind& self, const engine::FieldValue& value) {
        std::vector<BindVariable> variables;
        for (const auto& record : engine::detail::FieldRecordList(value)) {
          BindVariable variable = VariableFrom<BindVariable>(record);
          // Without "objType" the variable keeps its initial type.
          if (const engine::FieldItem* type = record.Find("objType")) {
            engine::FieldConverter<std::int32_t>::Set(variable.objType, engine::detail::FieldItemValue(*type));
          }
          variables.push_back(std::move(variable));
        }
        self.bindVariables = std::move(variables);
      },
      [](const LuaBind& self) { return RecordsOf(self.bindVariables); });
  engine::ComponentRegistry::Register<LuaBehaviourEx>().Field(
      "m_luaScript", engine::ComponentFieldKind::ObjectRef,
      [](LuaBehaviourEx& self, const engine::FieldValue& value) {
        engine::Ref<engine::TextAsset> script;
        engine::FieldConverter<engine::Ref<engine::TextAsset>>::Set(script, value);
        // Goes through the setter rather than a member pointer, so loading from content takes the
        // same path as a call from code.
        self.SetLuaScript(script.Get());
      },
      [](const LuaBehaviourEx& self) { return engine::FieldValue(static_cast<engine::Object*>(self.GetLuaScript())); });
}

}  // namespace

// Takes ownership; the callers move m_LuaEnv in, which leaves it null. With no callback held the
// state may close inside CloseWhenUnused, and only one still open after that joins the list.
void LuaManager::Abandon(std::shared_ptr<LuaEnvEx> env) {
  if (!env || env->IsDisposed()) return;
  env->Core()->CloseWhenUnused();
  if (!env->IsDisposed()) Abandoned().push_back(std::move(env));
}

void LuaManager::ForgetClosed() {
  auto& abandoned = Abandoned();
  // The predicate has an effect: each environment is ticked before it is asked, so a state whose
  // last release was queued closes and leaves the list in the same sweep.
  std::erase_if(abandoned, [](const std::shared_ptr<LuaEnvEx>& env) {
    env->Tick();  // releases queued from other threads, and the close that waited for them
    return env->IsDisposed();
  });
}

std::size_t LuaManager::AbandonedCount() {
  ForgetClosed();
  return Abandoned().size();
}

LuaEnvEx& LuaManager::CurrentEnv() {
  if (!m_LuaEnv) throw InvalidOperationException("the Lua host has no environment");
  return *m_LuaEnv;
}

LuaManager* LuaManager::GetInstance() { return m_Instance.Get(); }

void LuaManager::Initialize() {
  ForgetClosed();
  RegisterScriptComponents();
  // Coming from Reset the pointer is already null and this does nothing; a second direct
  // Initialize hands over the live environment.
  Abandon(std::move(m_LuaEnv));
  m_LuaEnv = std::make_shared<LuaEnvEx>();
  // The test on jit makes the chunk do nothing in a Lua without that table.
  m_LuaEnv->DoString("if jit then jit.off() jit.flush() end", "chunk");
  for (const native::lualib::LuaModule& module : native::lualib::kLuaModules) {
    m_LuaEnv->AddPreload(module.name, module.open);
  }
  // The only loader Initialize installs: one added later through AddLoader went into the earlier
  // environment and is not carried over here.
  m_LuaEnv->AddLoader(&LuaManager::LoadModule);

  // One host object for the process: a reset keeps the one that is there.
  if (!engine::Object::IsAlive(m_Instance.Get())) {
    // m_Instance is not set here but by the new component's Awake.
    engine::GameObject* holder = engine::GameObject::Create(HolderName);
    holder->AddComponent<LuaManager>();
    engine::Object::DontDestroyOnLoad(holder);
  }
}

void LuaManager::InitLuaFramework() {
  // The '@' name resolves in LoadModule to "assets/framework/lua/kx/init.txt".
  CurrentEnv().DoString(std::string("require(\"") + FrameworkModule + "\")", "chunk");
}

void LuaManager::Deinitialize() {
  LuaBehaviour::ClearCachedChunks();
  // Dropped before TryDispose: subscribers still held would turn the disposal into an abandonment.
  update.Clear();
  if (std::shared_ptr<LuaEnvEx> env = std::move(m_LuaEnv)) {  // leaves m_LuaEnv empty
    if (!env->TryDispose()) Abandon(std::move(env));
  }
  ForgetClosed();
}

void LuaManager::Reset() {
  // Fetched first, so that a missing environment throws before anything is cleared. The reference
  // must not be used once m_LuaEnv has been moved away below.
  LuaEnvEx& env = CurrentEnv();
  LuaBehaviour::ClearCachedChunks();
  update.Clear();
  env.FullGc();
  // C++ releases what dead objects held as they die: there is no second collector to run here.
  env.Tick();
  Abandon(std::move(m_LuaEnv));  // leaves m_LuaEnv empty
  Initialize();
}

void LuaManager::AddLoader(LuaEnvEx::CustomLoader loader) { CurrentEnv().AddLoader(std::move(loader)); }

std::optional<std::vector<std::uint8_t>> LuaManager::LoadModule(std::string& name) {
  if (name.empty() || name.front() != '@') return LuaConfigManager::LoadLuaCode(name);
  std::string path = name.substr(1);
  // Before the extension is added, whose own dot would otherwise become a slash: "@Game.UI.Main"
  // gives "Game/UI/Main", then "game/ui/main", then "game/ui/main.txt".
  std::replace(path.begin(), path.end(), '.', '/');
  std::transform(path.begin(), path.end(), path.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  path += ".txt";
  // Written back before the load, so the caller has the path even when no text is found.
  name = path;
  const auto* text = dynamic_cast<const engine::TextAsset*>(
      ResourceManager::LoadAsset(path, engine::AssetType::Of<engine::TextAsset>()));
  // Null covers an asset of another type too, since the cast fails for it.
  if (text == nullptr) return std::nullopt;
  return text->GetBytes();
}

// The last component to wake becomes the host; an earlier one stops ticking because its id no
// longer matches.
void LuaManager::Awake() {
  m_Instance = this;
  s_instanceId = GetInstanceID();
}

void LuaManager::Update() {
  // Only the current host ticks: a stray second component must not tick twice.
  if (GetInstanceID() != s_instanceId) return;
  // Before update is raised, so queued releases are handled before this frame's subscribers run.
  if (m_LuaEnv) m_LuaEnv->Tick();
  // Abandoned machines too: a release queued from another thread may be their last callback.
  if (!Abandoned().empty()) ForgetClosed();
  if (!update.Empty()) update.Invoke();
}

void LuaManager::OnDestroy() {
  if (GetInstanceID() != s_instanceId) return;
  // Empties the reference only; the static Reset of this class is not involved.
  m_Instance.Reset();
  s_instanceId = 0;
  Deinitialize();
}

bool LuaManager::IsOfCurrentEnv(const lua::LuaRef& ref) {
  // A reference into an abandoned machine is still alive, so the comparison of cores is what
  // rejects it.
  return ref.IsAlive() && m_LuaEnv != nullptr && ref.Core() == m_LuaEnv->Core().get();
}

lua::LuaRef LuaManager::CurrentFunction(lua::LuaRef& field) {
  // Clearing the caller's field also gives up its hold on the old state, which may then close.
  if (!field.IsEmpty() && !IsCurrentFunction(field)) field = lua::LuaRef();
  return field;
}

}  // namespace kx
