// A call into Lua outlives whatever the script does to its own machine: a behaviour whose Update
// lets go of the machine's last owners (the host's environment, its own callbacks) keeps running
// to its end, and the machine closes once the call has returned. Under the sanitizers a machine
// freed too early shows here as a use after free.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "HostTestSupport.h"
#include "engine/core/GameObject.h"
#include "script/ScriptCallback.h"
#include "script/binding/LuaEnv.h"
#include "script/binding/VmCore.h"

namespace {

using kx::LuaBehaviour;
using kx::LuaManager;

// The machine's only owners, dropped by the script through dropAll() while it runs.
std::unique_ptr<kx::lua::LuaEnv> g_env;
std::unique_ptr<kx::ScriptCallback> g_callback;
bool g_finished = false;

int DropAll(lua_State*) {
  g_callback.reset();
  g_env.reset();
  return 0;
}

int Finished(lua_State*) {
  g_finished = true;
  return 0;
}

class CallLifetimeTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    StartHost();
  }
};

TEST_F(CallLifetimeTest, AnUpdateThatReleasesItsOwnMachineRunsToItsEnd) {
  struct Case {
    const char* name;
    bool hostLetsGoFirst;  // the host drops the environment before the frame
    const char* release;   // what the script does to the host first
  };
  const Case cases[] = {
      {"abandoned before the frame", true, ""},
      {"the script resets the host", false, "LuaManager.Reset()"},
      {"the script tears the host down", false, "LuaManager.Deinitialize()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (LuaManager::GetLuaEnv() == nullptr) LuaManager::Initialize();
    const std::string script = std::string("function Update() ") + c.release +
                               " Object.DestroyImmediate(self.gameObject)"
                               " collectgarbage()"
                               " Logger.Log('after: ' .. tostring(self:IsNull())) end";
    engine::GameObject* go = engine::GameObject::Create("doomed");
    go->SetActive(false);
    auto* behaviour = go->AddComponent<LuaBehaviour>();
    behaviour->bindScript = Script("doomed", script);
    go->SetActive(true);
    ASSERT_TRUE(behaviour->HasUpdate());

    const std::weak_ptr<kx::lua::VmCore> machine = Env().Core();
    if (c.hostLetsGoFirst) LuaManager::Deinitialize();
    log.Clear();
    Frames(1);

    EXPECT_TRUE(log.Contains("after: true"));
    EXPECT_EQ(engine::GameObject::Find("doomed"), nullptr);
    const auto still = machine.lock();
    EXPECT_TRUE(still == nullptr || still->IsClosed());
  }
}

// The environment and the one callback are the last owners; the script drops both and goes on
// allocating, collecting and calling C++ before it returns.
TEST(CallLifetime, ACallThatDropsTheLastOwnersOfItsMachineFinishesFirst) {
  g_env = std::make_unique<kx::lua::LuaEnv>();
  std::weak_ptr<kx::lua::VmCore> machine = g_env->Core();
  {
    lua_State* L = g_env->State();
    lua_register(L, "dropAll", &DropAll);
    lua_register(L, "finished", &Finished);
    g_env->DoString(R"(
      function run()
        dropAll()
        local t = {}
        for i = 1, 1000 do t[i] = {i} end
        collectgarbage()
        finished()
      end
    )");
    g_callback = std::make_unique<kx::ScriptCallback>(g_env->GetGlobal<kx::lua::LuaRef>("run"));
  }
  ASSERT_TRUE(g_callback->IsSet());
  g_finished = false;

  kx::ScriptCallback* callback = g_callback.get();
  callback->Call();  // destroys *callback on the way
  EXPECT_TRUE(g_finished);
  EXPECT_EQ(g_callback, nullptr);
  EXPECT_TRUE(machine.expired());
}

}  // namespace
