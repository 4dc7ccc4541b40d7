// The post-effect members that scripts see: the light-map root's operation.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;
using kxtest::Exposed;

const Exposed kRows[] = {
    {"UVLightmapRoot", "LoadLightMap", kMethod},
};

TEST(PostEffectCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace
