// The overhead bars and flying damage numbers that scripts see: only what a script-led battle needs
// (follow a unit, change its bar by following it again, stop following it, show a number).

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;
using kxtest::Exposed;

const Exposed kRows[] = {
    {"MUDManager", "AddFollowMonster", kStatic},
    {"MUDManager", "AddFollowBuilding", kStatic},
    {"MUDManager", "RemoveFollow", kStatic},
    {"DamageManager", "ShowDamage", kStatic},
};

TEST(OverheadCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace
