// The image widgets that scripts reach: images' switches, number images, masks, sheet animations, atlases and sprite quads.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;
using kxtest::Exposed;

// Pins the script-visible members of the image widgets and atlases as rows of class, member and
// kind, which the single test below passes to ExpectExposed. Kestrix.Atlas is listed under its
// qualified name while the other classes go by a bare one, and a constructor has its own kind,
// kCtor, as in DynamicAtlas.New.
const Exposed kRows[] = {
    {"UIImage", "Gray", kProp},
    {"UIImage", "NoGraphic", kProp},
    {"UIImage", "SetGrayStatus", kMethod},
    {"UIImage", "SetVerticesDirty", kMethod},
    {"UIImage", "SetMaterialDirty", kMethod},
    {"UINumberImage", "Number", kProp},
    {"UIImageMask", "Mask", kProp},
    {"UIImageMask", "MaskValue", kProp},
    {"UIRawImageMask", "Gray", kProp},
    {"UIRawImageMask", "MaskValue", kProp},
    {"UIRawImageAnimation", "Gray", kProp},
    {"UIRawImageAnimation", "FrameSize", kProp},
    {"UIRawImageAnimation", "FrameCount", kProp},
    {"UIRawImageAnimation", "FPS", kProp},
    {"UIRawImageAnimation", "Loop", kProp},
    {"UIRawImageAnimation", "Play", kProp},
    {"UIRawImageAnimation", "CurFrameIndex", kProp},
    {"Kestrix.Atlas", "get_Item", kMethod},
    {"Kestrix.Atlas", "GetSprite", kMethod},
    {"Kestrix.Atlas", "spriteList", kProp},
    {"DynamicAtlas", "New", kCtor},
    {"DynamicAtlas", "AddTexture", kMethod},
    {"DynamicAtlas", "Generate", kMethod},
    {"DynamicAtlas", "GetMainTexture", kMethod},
    {"DynamicAtlas", "GetRect", kMethod},
    {"DynamicAtlas", "Destory", kMethod},
    {"UISprite", "Start", kMethod},
    {"UISprite", "SortingOrder", kProp},
    {"UISprite", "Sprite", kProp},
    {"UISprite", "maskValue", kProp},
};

// Strings such as get_Item and Destory are the names scripts call, so renaming a binding means
// changing its row in the same step.
TEST(ImageWidgetCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace
