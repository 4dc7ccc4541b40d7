// The grid map that scripts see: the map manager's class-wide operations.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;
using kxtest::Exposed;

const Exposed kRows[] = {
    {"MapManager", "OpenMapData", kStatic}, {"MapManager", "ClearUserdata", kStatic},
    {"MapManager", "CalculatePath", kStatic}, {"MapManager", "SetCellsFlag", kStatic},
    {"MapManager", "GetCellXZ", kStatic},   {"MapManager", "GetXZ", kStatic},
};

TEST(MapCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace
