// What the launcher exposes to scripts.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;

// Pins the LuaLauncher statics that scripts use, as rows of class, member and kind passed to
// ExpectExposed; two of them are static fields, the others static functions, and none needs an
// instance.
const kxtest::Exposed kRows[] = {
    {"LuaLauncher", "ChangeAccountType", kStaticField},
    {"LuaLauncher", "SdkNotLogin", kStaticField},
    {"LuaLauncher", "Initialize", kStatic},
    {"LuaLauncher", "GameReady", kStatic},
    {"LuaLauncher", "GameReadyReset", kStatic},
    {"LuaLauncher", "ChangeAccount", kStatic},
    {"LuaLauncher", "CacheLuaData", kStatic},
    {"LuaLauncher", "ResetLuaCache", kStatic},
    {"LuaLauncher", "Reset", kStatic},
};

TEST(LauncherCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace
