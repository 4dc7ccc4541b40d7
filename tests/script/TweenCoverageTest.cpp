// The component curve tweens that scripts start and stop, and the model preview they drive.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;
using kxtest::Exposed;

// Lists the tween classes and ImageEntity by class, member and kind, and checks the table in one
// test. Reset has a row under ComponentTween and one under each of the alpha, position, rotation
// and scale tweens, and Play is repeated for ComponentPositionTween, so those names are claimed
// per class and not just for the base.
const Exposed kRows[] = {
    {"ComponentTween", "Play", kMethod},
    {"ComponentTween", "OnKill", kMethod},
    {"ComponentTween", "Reset", kMethod},
    {"ComponentTween", "Velocity", kProp},
    {"ComponentTween", "Loop", kProp},
    {"ComponentTween", "IsDone", kProp},
    {"ComponentTween", "OnCompleteFunc", kProp},
    {"ComponentAlphaTween", "Reset", kMethod},
    {"ComponentPositionTween", "DOLocalMoveX", kMethod},
    {"ComponentPositionTween", "DOLocalMoveY", kMethod},
    {"ComponentPositionTween", "DOLocalMoveZ", kMethod},
    {"ComponentPositionTween", "DOLocalMoveXY", kMethod},
    {"ComponentPositionTween", "DOLocalMoveXYZ", kMethod},
    {"ComponentPositionTween", "Play", kMethod},
    {"ComponentPositionTween", "Reset", kMethod},
    {"ComponentRotationTween", "DOLocalRotationX", kMethod},
    {"ComponentRotationTween", "DOLocalRotationY", kMethod},
    {"ComponentRotationTween", "DOLocalRotationZ", kMethod},
    {"ComponentRotationTween", "DOLocalRotation", kMethod},
    {"ComponentRotationTween", "Reset", kMethod},
    {"ComponentScaleTween", "DoLocalScale", kMethod},
    {"ComponentScaleTween", "Reset", kMethod},
    {"ImageEntity", "Init", kMethod},
    {"ImageEntity", "SetEntity", kMethod},
    {"ImageEntity", "RemoveEntity", kMethod},
    {"ImageEntity", "AddEvent", kMethod},
    {"ImageEntity", "SetTouchCallBack", kMethod},
    {"ImageEntity", "SetOrient", kMethod},
    {"ImageEntity", "PhotoCamera", kProp},
    {"ImageEntity", "OnTouchCallBack", kProp},
};

// A row carries no signature, so a changed parameter list or overload set cannot be expressed here
// and needs a test that calls the member.
TEST(TweenCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace
