// The panel framework that scripts see: the manager's operations and the panels' registries.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;
using kxtest::Exposed;

const Exposed kRows[] = {
    {"UIManager", "CreateUI", kStatic}, {"UIManager", "ShowUI", kStatic}, {"UIManager", "HideUI", kStatic},
    {"UIManager", "DestroyUI", kStatic}, {"UIManager", "Enlarge", kStatic}, {"UIManager", "LeftToCenter", kStatic},
    {"LuaUIBehaviour", "AddClick", kMethod}, {"LuaUIBehaviour", "AddEvent", kMethod},
    {"LuaUIBehaviour", "RemoveClick", kMethod},
    {"LuaUIBehaviour", "Reset", kMethod},
};

TEST(PanelCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace
