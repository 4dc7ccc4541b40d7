// The image widgets that scripts reach: images' switches, number images and sprite quads.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;
using kxtest::Exposed;

const Exposed kRows[] = {
    {"UIImage", "Gray", kProp},
    {"UIImage", "NoGraphic", kProp},
    {"UIImage", "SetGrayStatus", kMethod},
    {"UIImage", "SetVerticesDirty", kMethod},
    {"UIImage", "SetMaterialDirty", kMethod},
    {"UINumberImage", "Number", kProp},
    {"UISprite", "Start", kMethod},
    {"UISprite", "SortingOrder", kProp},
    {"UISprite", "Sprite", kProp},
    {"UISprite", "maskValue", kProp},
};

TEST(ImageWidgetCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace
