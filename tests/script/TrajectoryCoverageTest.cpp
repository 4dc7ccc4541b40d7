// The trajectories that scripts see: the manager's statics and every flight member.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;
using kxtest::Exposed;

// Lists the trajectory classes' script members by kind and checks them in one test.
// TrajectoryManager's rows use the three static kinds, for a function, a property and a field,
// while TrajectoryObject's use the instance kinds kMethod and kProp.
const Exposed kRows[] = {
    {"TrajectoryManager", "Play", kStatic},
    {"TrajectoryManager", "OnTrajectoryComplete", kStaticProp},
    {"TrajectoryManager", "TRAJECTORY_POOL_SIZE", kStaticField},
    {"TrajectoryObject", "SetMovingObject", kMethod},
    {"TrajectoryObject", "SetConfig", kMethod},
    {"TrajectoryObject", "Start", kMethod},
    {"TrajectoryObject", "UpdateTotleTime", kMethod},
    {"TrajectoryObject", "Stop", kMethod},
    {"TrajectoryObject", "AlignTransform", kMethod},
    {"TrajectoryObject", "Update", kMethod},
    {"TrajectoryObject", "Reset", kMethod},
    {"TrajectoryObject", "Destroy", kMethod},
    {"TrajectoryObject", "TimeRemain", kProp},
    {"TrajectoryObject", "Expired", kProp},
    {"TrajectoryObject", "Finished", kProp},
    {"TrajectoryObject", "Position", kProp},
    {"TrajectoryObject", "Rotation", kProp},
    {"TrajectoryObject", "Transform", kProp},
};

// The rows name members without calling them, so this pins the script surface and says nothing
// about how a flight behaves.
TEST(TrajectoryCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace
