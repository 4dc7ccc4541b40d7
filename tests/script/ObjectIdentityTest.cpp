// One userdata per live object, destroyed engine objects as seen by scripts, and type tokens.

#include "ScriptTestSupport.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace scripttest {
namespace {

class ObjectIdentityTest : public ScriptTest {};

TEST_F(ObjectIdentityTest, TheSameObjectIsTheSameUserdata) {
  engine::GameObject* go = engine::GameObject::Create("hero");
  env->SetGlobal("a", go);
  env->SetGlobal("b", go);
  EXPECT_TRUE(Eval<bool>("rawequal(a, b) and a == b"));
  EXPECT_TRUE(Eval<bool>("rawequal(GameObject.Find('hero'), a)"));
  EXPECT_TRUE(Eval<bool>("rawequal(a.transform.gameObject, a)"));
  // A component reached as its base class is still the one object, with its own class's members.
  EXPECT_TRUE(Eval<bool>("local c = a:GetComponent('Transform') return rawequal(c, a.transform) and c.childCount == 0"));
  // Borrowed and shared objects too; two different objects differ.
  EXPECT_TRUE(Eval<bool>("rawequal(Probe.TheCounter(), Probe.TheCounter())"));
  EXPECT_FALSE(Eval<bool>("Counter() == Counter()"));
  // Values have no identity: each read is a new value.
  EXPECT_FALSE(Eval<bool>("rawequal(a.transform.position, a.transform.position)"));
}

TEST_F(ObjectIdentityTest, TheCacheForgetsWhatLuaCollected) {
  engine::GameObject* go = engine::GameObject::Create("kept");
  const int before = env->CachedObjectCount();
  Run(R"(
    seen = setmetatable({}, {__mode = 'k'})
    seen[GameObject.Find('kept')] = true
    seen[Counter()] = true
  )");
  EXPECT_EQ(env->CachedObjectCount(), before + 2);
  env->FullGc();
  EXPECT_EQ(env->CachedObjectCount(), before);
  // Finalised keys leave a weak-keyed table one collection later.
  env->FullGc();
  EXPECT_TRUE(Eval<bool>("next(seen) == nil"));
  // The engine object itself lives on, and comes back as a fresh userdata.
  EXPECT_TRUE(engine::Object::IsAlive(go));
  EXPECT_EQ(Eval<std::string>("GameObject.Find('kept').name"), "kept");
}

TEST_F(ObjectIdentityTest, ADestroyedEngineObjectTestsAsNullAndRefusesUse) {
  Run("go = GameObject.New('doomed') t = go.transform");
  EXPECT_FALSE(Eval<bool>("go:IsNull()"));
  engine::Object::DestroyImmediate(engine::GameObject::Find("doomed"));

  EXPECT_TRUE(Eval<bool>("go:IsNull()"));
  EXPECT_TRUE(Eval<bool>("t:IsNull()"));  // its components went with it
  // What Lua can say: the value exists, so it is never equal to nil; IsNull is the test.
  EXPECT_FALSE(Eval<bool>("go == nil"));
  EXPECT_EQ(Eval<std::string>("tostring(go)"), "null");
  EXPECT_EQ(ErrorOf("local n = go.name"), "attempt to use a destroyed GameObject");
  EXPECT_EQ(ErrorOf("go:SetActive(false)"), "attempt to use a destroyed GameObject");
  EXPECT_EQ(ErrorOf("go.name = 'again'"), "attempt to use a destroyed GameObject");
  EXPECT_EQ(ErrorOf("local p = t.position"), "attempt to use a destroyed Transform");
  // Where a pointer is expected it arrives as null.
  EXPECT_EQ(Eval<std::string>("Probe.NameOf(go)"), "null");
  EXPECT_TRUE(Eval<bool>("Probe.Echo(go) == nil"));
}

TEST_F(ObjectIdentityTest, ADeferredDestroyTakesEffectForScriptsAtOnce) {
  Run("go = GameObject.New('later') Object.Destroy(go)");
  EXPECT_TRUE(Eval<bool>("go:IsNull()"));
  engine::Engine::RunFrame(0.02f);
  EXPECT_TRUE(Eval<bool>("go:IsNull()"));
  EXPECT_EQ(engine::GameObject::Find("later"), nullptr);
}

TEST_F(ObjectIdentityTest, ClassTablesAreTypeTokens) {
  EXPECT_EQ(Eval<std::string>("Probe.TypeName(Transform)"), "Transform");
  EXPECT_EQ(Eval<std::string>("Probe.TypeName(nil)"), "none");
  EXPECT_TRUE(Eval<bool>("rawequal(Probe.TypeOf('Vector3'), Vector3)"));
  EXPECT_EQ(ErrorOf("Probe.TypeName({})"), "bad argument #1 to 'Probe.TypeName' (class expected, got table)");

  Run("go = GameObject.New('typed')");
  EXPECT_TRUE(Eval<bool>("rawequal(go:GetComponent(Transform), go.transform)"));
  EXPECT_TRUE(Eval<bool>("rawequal(go:GetComponent(Component), go.transform)"));  // a base class matches
  EXPECT_TRUE(Eval<bool>("go:GetComponent(GameObject) == nil"));
  EXPECT_EQ(Eval<int>("#go:GetComponents(Component)"), 1);
  EXPECT_TRUE(Eval<bool>("rawequal(go.transform:GetComponent(Transform), go.transform)"));
}

}  // namespace
}  // namespace scripttest
