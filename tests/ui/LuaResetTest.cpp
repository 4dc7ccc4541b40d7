// Reloading a script panel in place: the calls into the scripts' control library, in order, with
// caching switched off only while the control closes.

#include <gtest/gtest.h>

#include <string>

#include "core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "resources/ResourceTestSupport.h"
#include "script/LuaManager.h"
#include "ui/LuaReset.h"

namespace {

// Records what a panel reset does to its scripts. The library notes each call in order in one
// list, and the close and open entries also carry the cache level at that moment, so a single
// joined string shows both the sequence and when caching was off. The fixture hands the library's
// panel table to the component, and setting failClose makes closing raise an error after it has
// been noted.
constexpr const char* kControlLibrary = R"(
  calls = {}
  local function note(s) calls[#calls + 1] = s end
  CacheLevelEnum = {Not = 0, Always = 2}
  function ClearPackageLoaded(name) note("clear " .. name) end
  plugin = {cacheLevel = 2}
  function plugin:GetCtrlName() return "bag.BagCtrl" end
  function plugin:GetCacheLevel() return self.cacheLevel end
  panel = {args = {page = 3}}
  function panel:GetPluginVo() return plugin end
  failClose = false
  LibEntrance = {
    CloseCtrl = function(p) note("close " .. p.cacheLevel) if failClose then error("close failed") end end,
    OpenCtrl = function(p, args) note("open " .. p.cacheLevel .. " page " .. args.page) end,
  }
)";

class LuaResetTest : public kxtest::ResourceTest {
 protected:
  // The order matters: the script environment must exist before the library is loaded, and the
  // library must have run before its panel table can be passed to Init.
  void SetUp() override {
    ResourceTest::SetUp();
    Start();
    kx::LuaManager::Initialize();
    Env().DoString(kControlLibrary, "library");
    reset = engine::GameObject::Create("BagPanel")->AddComponent<kx::LuaReset>();
    reset->Init(Env().Globals().Get<kx::lua::LuaRef>("panel"));
  }
  void TearDown() override {
    kx::LuaManager::Deinitialize();
    ResourceTest::TearDown();
  }
  static kx::LuaEnvEx& Env() { return *kx::LuaManager::GetLuaEnv(); }
  static std::string Calls() {
    return Env().Load("return table.concat(calls, '; ')", "calls").Call<std::string>();
  }
  kx::LuaReset* reset = nullptr;
};

TEST_F(LuaResetTest, ClosesUncachedAndReopensAtOnce) {
  reset->Reset();
  // Closing sees level 0 (Not) and opening sees 2 again, so the level is restored between the two.
  // Page 3 shows that the panel's own args are passed on, and all of it happens before Reset
  // returns.
  EXPECT_EQ(Calls(), "clear bag.BagCtrl; close 0; open 2 page 3");
  EXPECT_EQ(Env().Load("return plugin.cacheLevel", "level").Call<int>(), 2);
  Frames(2);  // the reopening task ends with its frame and calls nothing more
  EXPECT_EQ(Calls(), "clear bag.BagCtrl; close 0; open 2 page 3");
}

TEST_F(LuaResetTest, AFailedCloseRestoresTheCacheLevelAndOpensNothing) {
  Env().DoString("failClose = true", "fail");
  // The script error reaches the caller as an exception, yet the level must be back at 2
  // afterwards, or the control would stay uncached.
  EXPECT_THROW(reset->Reset(), kx::LuaException);
  EXPECT_EQ(Calls(), "clear bag.BagCtrl; close 0");
  EXPECT_EQ(Env().Load("return plugin.cacheLevel", "level").Call<int>(), 2);

  // Init was never called here, so there is no panel to reload and Reset refuses with a different
  // exception.
  auto* blank = engine::GameObject::Create("Blank")->AddComponent<kx::LuaReset>();
  EXPECT_THROW(blank->Reset(), kx::InvalidOperationException);
}

}  // namespace
