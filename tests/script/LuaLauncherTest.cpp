// The launcher: its start (the script runs on the frame after the component starts), GameReady
// waiting for the script, the per-frame Update, the cache handed back by GameReadyReset, and the
// reset, after which only the two kept functions still reach the old machine.

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "HostTestSupport.h"
#include "engine/core/GameObject.h"
#include "launch/DefaultStartup.h"
#include "replica/NetObjectManager.h"
#include "resources/ResourceManager.h"
#include "script/LuaLauncher.h"
#include "script/LuaManager.h"

namespace {

using hosttest::HostTest;
using kx::LuaLauncher;
using kx::LuaManager;

// Every function records its call through `record`, a global of the host's machine.
const char* const kFullScript = R"(
  function GameReady() record('ready') end
  function GameReadyReset() record('gameReadyReset') end
  function Update() record('update') end
  function ResetLuaCache(key, value) record('cache ' .. key .. '=' .. value) end
  -- Seen from C++ even when it runs in an abandoned machine.
  function ChangeAccount() LuaLauncher.ChangeAccountType = LuaLauncher.ChangeAccountType + 1 end
)";

class LuaLauncherTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    engine::AssetBundleBuilder framework("assets/framework/lua/kx/init.txt");
    framework.AddText("assets/framework/lua/kx/init.txt", "frameworkRuns = (frameworkRuns or 0) + 1");
    AddBundle(framework);
    engine::AssetBundleBuilder code("code_lua.bundle");
    code.AddText("lua/launcher.lua", "function GameReady() end\nfunction Update() error('update fails') end", "launcher");
    AddBundle(code);
    StartHost();
    StartRecording();
  }

  static void StartRecording() { Run("calls = {}  function record(s) calls[#calls + 1] = s end"); }
  static std::string Calls() { return Eval<std::string>("table.concat(calls, ',')"); }
  static int CountOf(const std::string& what) {
    return Eval<int>("(function() local n = 0 for _, c in ipairs(calls) do if c == '" + what +
                     "' then n = n + 1 end end return n end)()");
  }

  // A launcher in the scene with its script; it runs the script on the frame after its start.
  static LuaLauncher* PlaceLauncher(const std::string& script) {
    auto* launcher = engine::GameObject::Create("Launcher")->AddComponent<LuaLauncher>();
    launcher->bindScript = Script("launcher", script);
    return launcher;
  }
};

TEST_F(LuaLauncherTest, GameReadyBeforeTheScriptRanCallsItOnceOnTheFirstFrameAfterInitialize) {
  LuaLauncher* launcher = PlaceLauncher(kFullScript);
  LuaLauncher::GameReady();
  EXPECT_EQ(Calls(), "");

  int framesWithScript = 0;
  for (int i = 0; i < 5; ++i) {
    Frames();
    if (LuaLauncher::scriptData().IsEmpty()) {
      EXPECT_EQ(CountOf("ready"), 0) << "the script has not run yet in frame " << i;
    } else {
      ++framesWithScript;
    }
  }
  EXPECT_EQ(launcher->m_luaStr, kFullScript);
  EXPECT_EQ(framesWithScript, 4);  // started in frame 1, the script ran in frame 2
  EXPECT_EQ(CountOf("ready"), 1);
  EXPECT_EQ(CountOf("update"), 3);  // the frames after the one that ran the script
  EXPECT_EQ(Eval<int>("frameworkRuns"), 1);

  // A second launcher is refused and leaves the live one's script alone.
  engine::GameObject::Create("Another")->AddComponent<LuaLauncher>();
  EXPECT_TRUE(log.Contains("Duplicated singlton(LuaLauncher) in scene"));
  EXPECT_EQ(LuaLauncher::Instance(), launcher);
  EXPECT_FALSE(LuaLauncher::luaUpdate().IsEmpty());

  // Its destruction drops Update and GameReady and the table, but leaves the singleton's flags.
  engine::Object::DestroyImmediate(launcher->GetGameObject());
  EXPECT_TRUE(LuaLauncher::luaUpdate().IsEmpty());
  EXPECT_TRUE(LuaLauncher::luaGameReady().IsEmpty());
  EXPECT_TRUE(LuaLauncher::scriptData().IsEmpty());
  EXPECT_FALSE(LuaLauncher::luaChangeAccount().IsEmpty());
  EXPECT_FALSE(LuaLauncher::IsApplicationQuiting());
}

// Errors point into the content: a script from a bundle runs under its path there; one made in
// code keeps the launcher's own name.
TEST_F(LuaLauncherTest, TheScriptsChunkIsNamedByItsPathInTheContent) {
  LuaLauncher* launcher = engine::GameObject::Create("Launcher")->AddComponent<LuaLauncher>();
  launcher->bindScript = kx::ResourceManager::LoadAsset<engine::TextAsset>("code_lua.bundle", "launcher");
  ASSERT_TRUE(launcher->bindScript);
  Frames(3);
  EXPECT_EQ(launcher->m_luaChunk, "@lua/launcher.lua");
  EXPECT_TRUE(log.Contains("lua/launcher.lua:2: update fails"));
}

TEST_F(LuaLauncherTest, AScriptMadeInCodeRunsUnderTheLaunchersName) {
  PlaceLauncher("function Update() error('update fails') end");
  Frames(3);
  EXPECT_TRUE(log.Contains("[string \"LuaLauncher\"]:1: update fails"));
}

TEST_F(LuaLauncherTest, GameReadyResetHandsTheCacheBackInKeyOrderThenEmptiesIt) {
  struct Case {
    const char* name;
    std::string script;
    bool cached;
    const char* calls;
  };
  const Case cases[] = {
      {"empty cache", kFullScript, false, "gameReadyReset"},
      {"cached pairs", kFullScript, true, "gameReadyReset,cache a=1,cache b=2"},
      {"no ResetLuaCache", "function GameReadyReset() record('gameReadyReset') end", true, "gameReadyReset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LuaLauncher::Instance()->m_luaStr = c.script;
    LuaLauncher::Initialize();
    StartRecording();
    if (c.cached) {
      Run("LuaLauncher.CacheLuaData('b', '2')  LuaLauncher.CacheLuaData('a', '1')");
      EXPECT_EQ(LuaLauncher::cache_dict().size(), 2u);
    }
    LuaLauncher::GameReadyReset();
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_TRUE(LuaLauncher::cache_dict().empty());
  }

  LuaLauncher::CacheLuaData("hero", "{}");
  EXPECT_THROW(LuaLauncher::CacheLuaData("hero", "{1}"), kx::ArgumentException);
  EXPECT_NE(ErrorOf("LuaLauncher.CacheLuaData('hero', '{2}')").find("hero"), std::string::npos);
  EXPECT_EQ(LuaLauncher::cache_dict().at("hero"), "{}");
}

// The hand-back walks what was cached when it began: pairs the script caches meanwhile (a key being
// handed back included) wait for the next hand-back, which may come from inside the call.
TEST_F(LuaLauncherTest, PairsCachedDuringTheHandBackWaitForTheNextOne) {
  LuaLauncher::Instance()->m_luaStr = R"(
    function GameReadyReset() record('gameReadyReset') end
    function ResetLuaCache(key, value)
      record(key .. '=' .. value)
      if value == '1' then
        LuaLauncher.CacheLuaData(key, 'later')
        LuaLauncher.CacheLuaData('c', '3')
      end
      if key == 'b' and value == '2' and nested then LuaLauncher.GameReadyReset() end
    end
  )";
  LuaLauncher::Initialize();
  for (const bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "handed back again from inside" : "left for the next call");
    StartRecording();
    Run(std::string("nested = ") + (nested ? "true" : "false"));
    LuaLauncher::CacheLuaData("b", "2");
    LuaLauncher::CacheLuaData("a", "1");
    LuaLauncher::GameReadyReset();
    if (nested) {
      EXPECT_EQ(Calls(), "gameReadyReset,a=1,b=2,gameReadyReset,a=later,c=3");
      EXPECT_TRUE(LuaLauncher::cache_dict().empty());
    } else {
      EXPECT_EQ(Calls(), "gameReadyReset,a=1,b=2");
      const std::map<std::string, std::string> waiting{{"a", "later"}, {"c", "3"}};
      EXPECT_EQ(LuaLauncher::cache_dict(), waiting);
      StartRecording();
      LuaLauncher::ResetLuaCache();
      EXPECT_EQ(Calls(), "a=later,c=3");
      EXPECT_TRUE(LuaLauncher::cache_dict().empty());
    }
  }
}

TEST_F(LuaLauncherTest, AfterResetOnlyTheKeptFunctionsReachTheOldMachine) {
  PlaceLauncher(kFullScript);
  Frames(2);
  ASSERT_FALSE(LuaLauncher::luaUpdate().IsEmpty());
  kx::NetObjectManager::SetMainPlayerID(9);
  LuaLauncher::CacheLuaData("bag", "{1, 2}");

  LuaLauncher::Reset();
  EXPECT_EQ(kx::NetObjectManager::MainPlayerID(), 0);
  EXPECT_TRUE(LuaLauncher::scriptData().IsEmpty());
  EXPECT_EQ(LuaManager::AbandonedCount(), 1u);  // held open by ChangeAccount and ResetLuaCache
  StartRecording();                             // in the fresh machine
  Frames(3);
  LuaLauncher::GameReady();
  Frames(2);
  EXPECT_EQ(Calls(), "");  // no Update, no GameReady until the script runs again

  LuaLauncher::ChangeAccount();
  EXPECT_EQ(LuaLauncher::ChangeAccountType, 1);
  // The socket-error dialog's confirmation records why (1) before the script runs.
  LuaLauncher::ChangeAccountType = 7;
  {
    // Only its confirmation is used here: the launcher goes before it would start its launch.
    engine::GameObject* camera = engine::GameObject::Create("Main Camera");
    camera->AddComponent<kx::DefaultStartup>()->SureSocketError();
    engine::Object::DestroyImmediate(camera);
  }
  EXPECT_EQ(LuaLauncher::ChangeAccountType, 2);

  // The launcher screen's re-entry: the script runs in the new machine and gets the cache back.
  LuaLauncher::Initialize();
  EXPECT_EQ(LuaManager::AbandonedCount(), 0u);  // the old machine's last callbacks were let go
  LuaLauncher::GameReadyReset();
  Frames();
  EXPECT_EQ(Calls(), "gameReadyReset,cache bag={1, 2},update,ready");
  LuaLauncher::ChangeAccount();
  EXPECT_EQ(LuaLauncher::ChangeAccountType, 3);
}

TEST_F(LuaLauncherTest, InitializeWithoutALauncherCreatesOneWithoutAScript) {
  LuaLauncher::Initialize();
  engine::GameObject* holder = engine::GameObject::Find("_LuaLauncher");
  ASSERT_NE(holder, nullptr);
  EXPECT_NE(holder->GetComponent<LuaLauncher>(), nullptr);
  EXPECT_TRUE(log.Contains("Initialize~~~~~~~~~~~~~~~~~~~~~~~~~~~~~1"));
  EXPECT_TRUE(log.Contains("Initialize~~~~~~~~~~~~~~~~~~~~~~~~~~~~~2"));
  EXPECT_TRUE(log.Contains("~~~~~~~~~~~~luaLauncher"));
  EXPECT_EQ(Eval<int>("frameworkRuns"), 1);
  EXPECT_FALSE(LuaLauncher::scriptData().IsEmpty());
  EXPECT_TRUE(LuaLauncher::luaGameReady().IsEmpty());
  EXPECT_TRUE(LuaLauncher::luaChangeAccount().IsEmpty());
  const std::set<std::string>& preserved = kx::ResourceManager::PreservedBundles();
  EXPECT_EQ(preserved.count("code_lua.bundle") + preserved.count("config_lua.bundle"), 2u);
  LuaLauncher::ChangeAccount();  // nothing to call
  EXPECT_EQ(LuaLauncher::ChangeAccountType, 0);

  // Without a Lua environment only the first line.
  LuaManager::Deinitialize();
  log.Clear();
  LuaLauncher::Initialize();
  EXPECT_TRUE(log.Contains("Initialize~~~~~~~~~~~~~~~~~~~~~~~~~~~~~1"));
  EXPECT_FALSE(log.Contains("Initialize~~~~~~~~~~~~~~~~~~~~~~~~~~~~~2"));
}

TEST_F(LuaLauncherTest, TheScriptRunsInItsOwnTableOverTheGlobals) {
  Run("shared = 'global'");
  LuaLauncher::Instance()->m_luaStr = "own = shared .. '!'  function Update() record(self.own) end";
  LuaLauncher::Initialize();
  EXPECT_TRUE(Eval<bool>("own == nil"));  // not a global
  EXPECT_EQ(LuaLauncher::scriptData().Get<std::string>("own"), "global!");
  Frames();
  EXPECT_EQ(Calls(), "global!");
}

}  // namespace
