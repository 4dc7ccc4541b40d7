// The material variants that scripts see.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;
using kxtest::Exposed;

// Members are named by plain strings, so the compiler catches no mismatch; keep each spelling,
// "Destory" included, as scripts see it.
const Exposed kRows[] = {
    {"MaterialManager", "SetCampColor", kStatic},
    {"MaterialManager", "SetModelColor", kStatic},
    {"MaterialManager", "UpdateMonsterMaterial", kStatic},
    {"MaterialManager", "UpdateBuildingMaterial", kStatic},
    {"MaterialManager", "UpdateBuildingDeadMaterial", kStatic},
    {"MaterialManager", "Destory", kStatic},
};

// The whole table is passed, so a new row needs no change here.
TEST(MaterialCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace
