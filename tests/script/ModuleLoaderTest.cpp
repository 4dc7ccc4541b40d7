// The host's module loader over real bundles in main.zip: '@' names read the lower-cased path with
// slashes and ".txt" (bundle and asset both named by it), other names the asset of their last
// segment in "code_lua.bundle"; loaders added later come behind the host's; chunks are text only.

#include <string>

#include "HostTestSupport.h"
#include "script/LuaConfigManager.h"

namespace {

using kx::LuaManager;

class ModuleLoaderTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    engine::AssetBundleBuilder framework("assets/framework/lua/kx/util.txt");
    framework.AddText("assets/framework/lua/kx/util.txt", Reporter("util"));
    AddBundle(framework);
    engine::AssetBundleBuilder code(kx::LuaConfigManager::CodeBundle);
    code.AddText("lua/game/ui/panel.txt", Reporter("panel"), "panel");
    code.AddText("lua/game/broken.txt", "return {", "broken");
    AddBundle(code);
    StartHost();
  }

  // A module that returns its own name and the chunk name it was loaded under.
  static std::string Reporter(const std::string& name) {
    return "loads = (loads or 0) + 1 return { name = '" + name + "', source = debug.getinfo(1, 'S').source }";
  }
};

TEST_F(ModuleLoaderTest, NamesFindTheirAssets) {
  const struct {
    const char* require;
    const char* module;
    const char* source;
  } cases[] = {
      {"@Assets.Framework.Lua.KX.Util", "util", "@assets/framework/lua/kx/util.txt"},
      {"@assets.framework.lua.kx.util", "util", "@assets/framework/lua/kx/util.txt"},
      {"game/ui/panel", "panel", "@game/ui/panel"},  // the last segment names the asset
      {"panel", "panel", "@panel"},
      {"PANEL", "panel", "@PANEL"},                  // asset names match without regard to case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.require);
    Env().SetGlobal("name", std::string(c.require));
    EXPECT_EQ(Eval<std::string>("require(name).name"), c.module);
    EXPECT_EQ(Eval<std::string>("require(name).source"), c.source);
  }
}

TEST_F(ModuleLoaderTest, TheHostLoaderRewritesAnAtNameIntoItsPath) {
  std::string name = "@Assets.Framework.Lua.KX.Util";
  const auto code = LuaManager::LoadModule(name);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(name, "assets/framework/lua/kx/util.txt");
  EXPECT_EQ(std::string(code->begin(), code->end()), Reporter("util"));

  std::string other = "a/b/panel";
  EXPECT_TRUE(LuaManager::LoadModule(other).has_value());
  EXPECT_EQ(other, "a/b/panel");  // kept as it was required
  std::string missing = "@assets.none";
  EXPECT_FALSE(LuaManager::LoadModule(missing).has_value());
  EXPECT_EQ(missing, "assets/none.txt");
}

// Both branches answer none for a missing asset, so require reports a module that is not found.
TEST_F(ModuleLoaderTest, MissingModulesFailAsRequireDoes) {
  EXPECT_EQ(ErrorOf("require('@assets.none')"),
            "[string \"test\"]:1: module '@assets.none' not found:\n\tno field package.preload['@assets.none']"
            "\n\tno host loader has '@assets.none'");
  EXPECT_EQ(ErrorOf("require('game/none')"),
            "[string \"test\"]:1: module 'game/none' not found:\n\tno field package.preload['game/none']"
            "\n\tno host loader has 'game/none'");
}

TEST_F(ModuleLoaderTest, ASyntaxErrorIsReportedUnderTheModulesChunkName) {
  EXPECT_EQ(ErrorOf("require('broken')"),
            "error loading module 'broken' from 'broken':\n\tbroken:1: unexpected symbol near <eof>");
}

// Each fresh require of an '@' module is a synchronous load of its bundle; a cached one is not.
TEST_F(ModuleLoaderTest, AnAtModuleCountsASyncLoadEachTimeItIsRequiredAfresh) {
  const std::string path = "assets/framework/lua/kx/util.txt";
  Run("require('@assets.framework.lua.kx.util') require('@assets.framework.lua.kx.util')");
  EXPECT_EQ(kx::ResourceManager::ActiveSyncBundles().at(path), 1);
  EXPECT_EQ(Eval<int>("loads"), 1);
  Run("package.loaded['@assets.framework.lua.kx.util'] = nil require('@assets.framework.lua.kx.util')");
  EXPECT_EQ(kx::ResourceManager::ActiveSyncBundles().at(path), 2);
  EXPECT_EQ(Eval<int>("loads"), 2);
}

TEST_F(ModuleLoaderTest, ScriptLoadersComeBehindTheHostsAndMayNameTheirChunks) {
  Run(R"(
    asked = {}
    LuaManager.AddLoader(function(name)
      asked[#asked + 1] = name
      if name == 'virtual' then return 'return debug.getinfo(1, "S").source', 'virtual.lua' end
      if name == 'panel' then return 'return "from the script loader"' end
    end)
  )");
  EXPECT_EQ(Eval<std::string>("require('virtual')"), "@virtual.lua");
  EXPECT_EQ(Eval<std::string>("require('panel').name"), "panel");  // the host found it first
  EXPECT_EQ(Eval<std::string>("table.concat(asked, ',')"), "virtual");
  // A script's loader is the environment's own: it does not keep it from disposing.
  EXPECT_EQ(Env().HeldCallbacks(), 0);
}

// Content cannot bring precompiled code.
TEST_F(ModuleLoaderTest, ABinaryChunkIsRefused) {
  Run(R"(
    local dumped = string.dump(function() return 1 end)
    LuaManager.AddLoader(function(name) if name == 'binary' then return dumped end end)
  )");
  const std::string error = ErrorOf("require('binary')");
  EXPECT_NE(error.find("error loading module 'binary'"), std::string::npos) << error;
  EXPECT_NE(error.find("attempt to load a binary chunk (mode is 't')"), std::string::npos) << error;
}

TEST_F(ModuleLoaderTest, LoadLuaCodeReadsTheLastSegmentFromTheCodeBundle) {
  const auto code = kx::LuaConfigManager::LoadLuaCode("x/y/panel");
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(std::string(code->begin(), code->end()), Reporter("panel"));
  // Nothing after the last '/': the resource manager refuses an empty asset name.
  EXPECT_THROW(kx::LuaConfigManager::LoadLuaCode("panel/"), kx::ArgumentException);
  EXPECT_EQ(Eval<bool>("LuaConfigManager.LoadLuaCode('nothing') == nil and #LuaConfigManager.LoadLuaCode('panel') > 0"),
            true);
}

}  // namespace
