// Script behaviours: the component's life cycle forwarded to its script, the environment of each
// component (its own `self` even with a shared compiled chunk), the chunk cache across resets,
// calls by name, and LuaBehaviourEx with its properties and bound variables.

#include <string>
#include <vector>

#include "HostTestSupport.h"
#include "engine/core/GameObject.h"
#include "script/LuaBehaviourEx.h"
#include "script/LuaBind.h"
#include "script/binding/VmCore.h"

namespace {

using kx::LuaBehaviour;
using kx::LuaBehaviourEx;
using kx::LuaManager;
using kx::lua::LuaRef;

// Appends each forwarded call to the global list `calls`.
constexpr const char* kLifeCycle = R"(
  local function note(what) calls[#calls + 1] = what end
  function Awake() note('Awake') end
  function Start() note('Start') end
  function Update() note('Update') end
  function LateUpdate() note('LateUpdate') end
  function OnDestroy() note('OnDestroy') end
  function OnApplicationFocus(...) note('Focus' .. select('#', ...)) end
)";

// Scripts made by these tests append to the global list `calls`, which they reach because a
// component's environment falls back to the globals. They change that table and never assign the
// name, since an assignment inside a script would land in the component's own environment and the
// test would not see it.
class LuaBehaviourTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    StartHost();
    // The list must exist before the first component is made: the scripts append to it without
    // creating it, so an Awake that runs first would fail on a nil value.
    Run("calls = {}");
  }

  // The component is added while its object is inactive and wired before it awakes, as a scene or
  // template does.
  static LuaBehaviour* Make(const std::string& name, engine::TextAsset* script,
                            std::vector<kx::Variable> variables = {}) {
    engine::GameObject* go = engine::GameObject::Create(name);
    go->SetActive(false);
    auto* behaviour = go->AddComponent<LuaBehaviour>();
    behaviour->bindScript = script;
    behaviour->bindVariables = std::move(variables);
    // Activation runs Awake before it returns, so by the end of Make the script has been loaded
    // and any error it raised is already in the log.
    go->SetActive(true);
    return behaviour;
  }
  // An empty list joins to an empty string, which is how a test states that nothing was called.
  static std::string Calls() { return Eval<std::string>("table.concat(calls, ',')"); }
};

TEST_F(LuaBehaviourTest, TheLifeCycleIsForwardedToTheScript) {
  LuaBehaviour* behaviour = Make("hero", Script("hero", kLifeCycle));
  EXPECT_EQ(Calls(), "Awake");
  // Start comes once, ahead of the first Update, so two frames add one Start and two pairs of
  // Update and LateUpdate.
  Frames(2);
  EXPECT_EQ(Calls(), "Awake,Start,Update,LateUpdate,Update,LateUpdate");

  // The list can be replaced while the component lives because `note` looks `calls` up at each
  // call and keeps no reference to the old table.
  Run("calls = {}");
  engine::Engine::SendApplicationFocus(false);  // losing focus calls nothing
  engine::Engine::SendApplicationFocus(true);   // gaining it calls without arguments
  // select('#', ...) counts nil arguments too, so a call that passed a single nil would read
  // Focus1.
  EXPECT_EQ(Calls(), "Focus0");

  Run("calls = {}");
  // No frame is run here: OnDestroy has been forwarded by the time DestroyImmediate returns.
  engine::Object::DestroyImmediate(behaviour->GetGameObject());
  EXPECT_EQ(Calls(), "OnDestroy");
}

TEST_F(LuaBehaviourTest, TheScriptSeesItsComponentAndVariablesWhileItsTopLevelRuns) {
  engine::GameObject* target = engine::GameObject::Create("target");
  // The top-level code indexes both names at once, so the variables and `self` must be in the
  // environment before the chunk runs; set afterwards, `target.name` would raise an error on nil.
  LuaBehaviour* behaviour =
      Make("hero", Script("hero", "seenTarget = target.name seenSelf = self.gameObject.name"), {{"target", target}});
  EXPECT_EQ(behaviour->scriptData.Get<std::string>("seenTarget"), "target");
  EXPECT_EQ(behaviour->scriptData.Get<std::string>("seenSelf"), "hero");
  // Here `self` is the component. In a LuaBehaviourEx script `self` is the script's own table and
  // the component is `luaBehaviour`.
  EXPECT_EQ(behaviour->scriptData.Get<LuaBehaviour*>("self"), behaviour);
  // The environment reads globals, but its own names stay its own.
  EXPECT_EQ(Eval<bool>("seenTarget == nil"), true);
}

// The chunk is compiled once and shared, yet each component's functions see their own `self`.
TEST_F(LuaBehaviourTest, ComponentsWithTheSameScriptShareOneChunkAndKeepTheirOwnSelf) {
  // `mine` is captured when the chunk runs for a component, while `self` is looked up in the
  // environment at each Update. If b's environment replaced a's, the first entry would read
  // b/false instead of a/true.
  engine::TextAsset* script = Script("namer", R"(
    local mine = self
    function Update() calls[#calls + 1] = self.gameObject.name .. '/' .. tostring(mine == self) end
  )");
  Make("a", script);
  Make("b", script);
  EXPECT_EQ(LuaBehaviour::CachedChunkCount(), 1u);
  Frames(1);
  EXPECT_EQ(Calls(), "a/true,b/true");
}

TEST_F(LuaBehaviourTest, WithoutAScriptTheComponentGetsItsTableAndVariablesOnly) {
  engine::GameObject* target = engine::GameObject::Create("target");
  // Even with no script the component awakes with a table of its own, so C++ can read the bound
  // variables from scriptData.
  LuaBehaviour* behaviour = Make("bare", nullptr, {{"target", target}});
  ASSERT_TRUE(behaviour->scriptData.IsTable());
  EXPECT_EQ(behaviour->scriptData.Get<engine::GameObject*>("target"), target);
  EXPECT_FALSE(behaviour->HasUpdate());
  Frames(1);
  EXPECT_EQ(Calls(), "");
  // A script without Update costs nothing per frame either.
  EXPECT_FALSE(Make("quiet", Script("quiet", "x = 1"))->HasUpdate());
}

// Lookups go through the metatable: a global stands in for a function the script lacks.
TEST_F(LuaBehaviourTest, AGlobalFunctionIsFoundWhenTheScriptDefinesNone) {
  // The global is defined before the component is made because the component looks its functions
  // up while it awakes.
  Run("function Update() calls[#calls + 1] = 'global' end");
  LuaBehaviour* behaviour = Make("g", Script("g", "x = 1"));
  EXPECT_TRUE(behaviour->HasUpdate());
  Frames(1);
  EXPECT_EQ(Calls(), "global");
}

TEST_F(LuaBehaviourTest, ComponentsCreatedWithoutAnEnvironmentStayInert) {
  // SetUp has already started the host, so it is closed here to let the component awake with no
  // environment. scriptData then stays empty, unlike the table that a component without a script
  // gets from a running host.
  LuaManager::Deinitialize();
  LuaBehaviour* behaviour = Make("inert", Script("inert", kLifeCycle));
  EXPECT_TRUE(behaviour->scriptData.IsEmpty());
  EXPECT_FALSE(behaviour->HasUpdate());
  Frames(1);  // nothing to call, nothing fails
  EXPECT_EQ(log.Count(engine::LogType::Exception), 0);
}

TEST_F(LuaBehaviourTest, TheChunkCacheIsEmptiedByEveryTeardownAndReset) {
  engine::TextAsset* script = Script("s", "x = 1");
  Make("one", script);
  EXPECT_EQ(LuaBehaviour::CachedChunkCount(), 1u);
  // A compiled chunk is a function inside the machine that loaded it, so an entry kept across the
  // reset could not be run by the new machine.
  LuaManager::Reset();
  EXPECT_EQ(LuaBehaviour::CachedChunkCount(), 0u);
  Make("two", script);  // compiled again, in the new machine
  EXPECT_EQ(LuaBehaviour::CachedChunkCount(), 1u);
  LuaManager::Deinitialize();
  EXPECT_EQ(LuaBehaviour::CachedChunkCount(), 0u);
}

TEST_F(LuaBehaviourTest, FunctionsAreCalledByNameWhenTheyExist) {
  LuaBehaviour* behaviour = Make("button", Script("button", R"(
    function Clicked() calls[#calls + 1] = 'Clicked' end
    function OnClick(go) calls[#calls + 1] = 'OnClick ' .. go.name end
  )"));
  // OnClick has two forms: a string names the function to call, and a GameObject is passed to the
  // script's own OnClick. Of the seven calls made below from C++ and Lua, the two for Missing are
  // ignored without an error, which leaves five entries.
  behaviour->OnClick("Clicked");
  behaviour->CallLuaFunc("Clicked");
  behaviour->CallLuaFunc("Missing");
  behaviour->OnClick(behaviour->GetGameObject());
  // Through the global, the same calls are made from Lua, where the form of OnClick follows from
  // the type of the argument.
  Env().SetGlobal("button", behaviour);
  Run("button:CallLuaFunc('Clicked') button:OnClick('Missing') button:OnClick(button.gameObject)");
  EXPECT_EQ(Calls(), "Clicked,Clicked,OnClick button,Clicked,OnClick button");
}

// An error reaches the engine's call, which logs it; the functions read before it stay.
TEST_F(LuaBehaviourTest, AnErrorInAwakeKeepsTheFunctionsReadBeforeIt) {
  LuaBehaviour* behaviour = Make("faulty", Script("faulty", R"(
    function Awake() error('awake failed') end
    function Update() calls[#calls + 1] = 'Update' end
  )"));
  EXPECT_EQ(log.Count(engine::LogType::Exception, "[string \"faulty\"]:2: awake failed"), 1);
  EXPECT_TRUE(behaviour->HasUpdate());
  Frames(1);
  EXPECT_EQ(Calls(), "Update");
}

TEST_F(LuaBehaviourTest, AFailingForwardedCallThrowsTheLuaErrorWithItsTraceback) {
  LuaBehaviour* behaviour = Make("faulty", Script("faulty", "function Update() error('update failed') end"));
  try {
    // Update is called directly, so the exception arrives here and not in the engine's log.
    behaviour->Update();
    ADD_FAILURE() << "no error";
  } catch (const kx::LuaException& e) {
    // The message carries the position but not the stack, which is kept apart in Traceback().
    EXPECT_STREQ(e.what(), "[string \"faulty\"]:1: update failed");
    EXPECT_NE(e.Traceback().find("stack traceback:"), std::string::npos) << e.Traceback();
    EXPECT_NE(e.Traceback().find("[string \"faulty\"]:1: in function"), std::string::npos) << e.Traceback();
  }
  Frames(1);  // the engine's call logs it and the frame goes on
  // The count is 1 although the function failed twice, because the first exception was caught
  // above and never logged.
  EXPECT_EQ(log.Count(engine::LogType::Exception, "update failed"), 1);
}

TEST_F(LuaBehaviourTest, AScriptErrorIsReportedUnderTheAssetsName) {
  Make("broken", Script("broken", "x = = 1"));
  // The expected text stops after the line number, so the test does not depend on the wording of
  // the syntax error.
  EXPECT_EQ(log.Count(engine::LogType::Exception, "[string \"broken\"]:1:"), 1);
}

// The behaviour's callbacks keep the machine alive after the host lets go of it; the machine closes
// with the last behaviour.
TEST_F(LuaBehaviourTest, ABehaviourKeepsAnAbandonedMachineRunningUntilItIsDestroyed) {
  LuaBehaviour* behaviour = Make("old", Script("old", kLifeCycle));
  // Holding the core keeps only the C++ object, so that it can be queried after the environment is
  // gone. It does not keep the machine open: the last check finds it closed while `core` is still
  // held.
  const auto core = Env().Core();
  LuaManager::Deinitialize();
  EXPECT_FALSE(core->IsClosed());
  // The component goes on calling its Update in the old machine, though LuaManager has let go of
  // it.
  Frames(1);
  EXPECT_TRUE(behaviour->HasUpdate());
  engine::Object::DestroyImmediate(behaviour->GetGameObject());
  EXPECT_TRUE(core->IsClosed());
}

TEST_F(LuaBehaviourTest, ScriptsSeeTheBehavioursMembers) {
  engine::GameObject* target = engine::GameObject::Create("target");
  // The list of variables is indexed from 1 in Lua. `ownTable` compares by identity, so scriptData
  // has to reach the script as the very table it runs in, not as a copy.
  LuaBehaviour* behaviour = Make("hero", Script("hero", R"(
    names = self.bindVariables[1].name .. ':' .. self.bindVariables[1].value.name
    scriptName = self.bindScript.name
    ownTable = self.scriptData == _ENV
  )"), {{"target", target}});
  EXPECT_EQ(behaviour->scriptData.Get<std::string>("names"), "target:target");
  EXPECT_EQ(behaviour->scriptData.Get<std::string>("scriptName"), "hero");
  EXPECT_EQ(behaviour->scriptData.Get<bool>("ownTable"), true);
}

class LuaBehaviourExTest : public LuaBehaviourTest {
 protected:
  // Everything is attached while the object is inactive, because the component takes its script,
  // properties and bound variables when it awakes. A LuaBind is added only when there are
  // variables for it, so the other tests run without one.
  static LuaBehaviourEx* MakeEx(const std::string& name, engine::TextAsset* script,
                                std::vector<kx::LuaProperty> properties = {},
                                std::vector<kx::BindVariable> bound = {}) {
    engine::GameObject* go = engine::GameObject::Create(name);
    go->SetActive(false);
    if (!bound.empty()) go->AddComponent<kx::LuaBind>()->bindVariables = std::move(bound);
    auto* behaviour = go->AddComponent<LuaBehaviourEx>();
    behaviour->SetLuaScript(script);
    behaviour->SetLuaPropertys(std::move(properties));
    go->SetActive(true);
    return behaviour;
  }
  // luaPropertyType tells which value field counts: `num` here, `str` in Text. The number is a
  // float, so a test that compares it as a double needs a value that both types hold exactly, such
  // as 2.5.
  static kx::LuaProperty Number(const std::string& name, float value) {
    kx::LuaProperty p;
    p.propertyName = name;
    p.luaPropertyType = kx::LuaPropertyType::Float;
    p.num = value;
    return p;
  }
  static kx::LuaProperty Text(const std::string& name, const std::string& value) {
    kx::LuaProperty p;
    p.propertyName = name;
    p.luaPropertyType = kx::LuaPropertyType::String;
    p.str = value;
    return p;
  }
};

TEST_F(LuaBehaviourExTest, TheLifeCycleIsForwardedWithEnableAndDisable) {
  LuaBehaviourEx* behaviour = MakeEx("ex", Script("ex", R"(
    local function note(what) calls[#calls + 1] = what end
    function Awake() note('Awake') end
    function OnEnable() note('OnEnable') end
    function OnDisable() note('OnDisable') end
    function Start() note('Start') end
    function Update() note('Update') end
    function LateUpdate() note('LateUpdate') end
    function OnDestroy() note('OnDestroy') end
  )"));
  Frames(1);
  behaviour->SetEnabled(false);
  behaviour->SetEnabled(true);
  engine::Object::DestroyImmediate(behaviour->GetGameObject());
  // Activation gives Awake and OnEnable, and the frame gives Start, Update and LateUpdate.
  // Switching `enabled` off and on calls its functions at once and does not repeat Start, and
  // destroying an enabled component calls OnDisable before OnDestroy.
  EXPECT_EQ(Calls(), "Awake,OnEnable,Start,Update,LateUpdate,OnDisable,OnEnable,OnDisable,OnDestroy");
  EXPECT_EQ(Env().HeldCallbacks(), 0);  // the component and its functions are gone
}

// Properties and bound variables arrive after the top-level code: the functions see them.
TEST_F(LuaBehaviourExTest, PropertiesAndBoundVariablesReachTheScriptsFunctions) {
  engine::GameObject* target = engine::GameObject::Create("target");
  engine::GameObject* other = engine::GameObject::Create("other");
  LuaBehaviourEx* behaviour = MakeEx("ex", Script("ex", R"(
    atTopLevel = tostring(speed)
    function Awake()
      seen = string.format('%s %s %s %s', math.type(speed), title, shared.name, tostring(self == _ENV))
      component = luaBehaviour
    end
  )"),
      {Number("speed", 2.5f), Text("title", "hello"), Text("shared", "a property")},
      {{"shared", target, 3}, {"unused", other, 0}});
  const LuaRef env = behaviour->GetScriptEnv();
  EXPECT_EQ(env.Get<std::string>("atTopLevel"), "nil");
  // `shared` is both a property and a bound variable, and the bound one wins: `shared.name` is the
  // object's name, while on the property's string it would be nil.
  EXPECT_EQ(env.Get<std::string>("seen"), "float hello target true");
  EXPECT_EQ(env.Get<double>("speed"), 2.5);
  EXPECT_EQ(env.Get<LuaBehaviourEx*>("component"), behaviour);
  EXPECT_NE(behaviour->GetLuaBind(), nullptr);
}

TEST_F(LuaBehaviourExTest, TheScriptRunsAfreshForEachComponent) {
  engine::TextAsset* script = Script("counter", R"(
    runs = (runs or 0) + 1
    function Update() calls[#calls + 1] = self.luaBehaviour.gameObject.name end
  )");
  LuaBehaviourEx* a = MakeEx("a", script);
  LuaBehaviourEx* b = MakeEx("b", script);
  // A run that shared its environment with the first would find `runs` already set and count 2.
  EXPECT_EQ(a->GetScriptEnv().Get<int>("runs"), 1);
  EXPECT_EQ(b->GetScriptEnv().Get<int>("runs"), 1);
  Frames(1);
  EXPECT_EQ(Calls(), "a,b");
  // LuaBehaviourEx leaves LuaBehaviour's chunk cache unused.
  EXPECT_EQ(LuaBehaviour::CachedChunkCount(), 0u);
}

TEST_F(LuaBehaviourExTest, WithoutAScriptTheComponentRemovesItself) {
  LuaBehaviourEx* behaviour = MakeEx("empty", nullptr);
  // The component goes during activation inside MakeEx, with no frame in between.
  EXPECT_TRUE(behaviour->IsDestroyed());
}

TEST_F(LuaBehaviourExTest, CallLuaFuncPassesTheTable) {
  LuaBehaviourEx* behaviour = MakeEx("ex", Script("ex", "function Take(t) calls[#calls + 1] = t.what end"));
  const LuaRef table = Env().NewTable();
  table.Set("what", std::string("given"));
  behaviour->CallLuaFunc("Take", table);
  behaviour->CallLuaFunc("Missing", table);
  Env().SetGlobal("ex", behaviour);
  // UpdateLuaPropertys is called with no properties set and must pass without an error.
  Run("ex:CallLuaFunc('Take', { what = 'from Lua' }) ex:UpdateLuaPropertys()");
  EXPECT_EQ(Calls(), "given,from Lua");
  EXPECT_EQ(Eval<std::string>("ex.LuaScript.name"), "ex");
  // The empty list reaches Lua as a value with a length; a nil would raise an error under `#`.
  EXPECT_EQ(Eval<int>("#ex.LuaPropertys"), 0);
}

}  // namespace
