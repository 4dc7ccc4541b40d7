// Script errors that no script can catch any more reach the observer once each; errors that go back
// into a running script (which may still catch them) do not.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "script/binding/LuaEnv.h"
#include "script/binding/LuaHeaders.h"
#include "script/binding/LuaRef.h"
#include "script/binding/UncaughtError.h"

namespace {

// callback(f): calls f from C++, as a bound function that calls back into the scripts does, and
// turns its failure back into a Lua error.
int CallBack(lua_State* L) {
  std::string failure;
  try {
    kx::lua::LuaRef::FromStack(L, 1).Call<void>();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) return luaL_error(L, "%s", failure.c_str());
  return 0;
}

class UncaughtErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kx::lua::SetUncaughtErrorObserver([this](const kx::LuaException& e) { seen.push_back(e.what()); });
    lua_register(env.State(), "callback", &CallBack);
  }
  void TearDown() override { kx::lua::SetUncaughtErrorObserver({}); }

  // Runs the chunk; true when it failed.
  bool Fails(const std::string& code) {
    try {
      env.DoString(code, "=test");
    } catch (const kx::LuaException&) {
      return true;
    }
    return false;
  }

  kx::lua::LuaEnv env;
  std::vector<std::string> seen;
};

TEST_F(UncaughtErrorTest, OnlyErrorsThatLeaveTheOutermostCallAreReported) {
  const struct {
    const char* code;
    bool fails;
    std::vector<std::string> seen;
  } cases[] = {
      {"error('top')", true, {"test:1: top"}},
      {"x = = 1", true, {"test:1: unexpected symbol near '='"}},
      // Failing inside a C++ call the script made: the script catches it, nothing is reported.
      {"ok = pcall(callback, function() error('inner', 0) end)", false, {}},
      // Not caught: reported once, by the outermost call, not by the inner one as well.
      {"callback(function() error('inner', 0) end)", true, {"test:1: inner"}},
      {"return 1", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    seen.clear();
    EXPECT_EQ(Fails(c.code), c.fails);
    EXPECT_EQ(seen, c.seen);
  }
}

}  // namespace
