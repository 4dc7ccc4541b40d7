// The camera that scripts see: the camera manager's statics and quality types, the shake and the
// chapter carousel.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;
using kxtest::Exposed;

// The dotted CameraManager.QualityTypes goes to the binder as one whole name, while the
// fresh-state pass splits it at the dot, steps into CameraManager's table and then into
// QualityTypes. Member names are compared as strings, so each must repeat the registered spelling
// letter for letter.
const Exposed kRows[] = {
    {"CameraManager", "HideCamera", kStatic},
    {"CameraManager", "ShowCamera", kStatic},
    {"CameraManager", "SetQuality", kStatic},
    {"CameraManager", "UpdatePostEffectID", kStatic},
    {"CameraManager", "SwitchReady", kStatic},
    {"CameraManager", "SwitchComplete", kStatic},
    {"CameraManager", "OpenLayer", kStatic},
    {"CameraManager", "HideLayer", kStatic},
    {"CameraManager", "SetAnimatoinName", kStatic},
    {"CameraManager", "PlayEnterAnimaton", kStatic},
    {"CameraManager", "PlayResuleAnimation", kStatic},
    {"CameraManager", "Shake", kStatic},
    {"CameraManager", "ShakeUI", kStatic},
    {"CameraManager.QualityTypes", "Low", kEnum},
    {"CameraManager.QualityTypes", "Medium", kEnum},
    {"CameraManager.QualityTypes", "High", kEnum},
    {"CameraShake", "Shake", kMethod},
    {"CameraShake", "UpdateShakeTwo", kMethod},
    {"CameraAroundBall", "RegisterRotateComplete", kMethod},
    {"CameraAroundBall", "Init", kMethod},
    {"CameraAroundBall", "SetPointerUpValue", kMethod},
    {"CameraAroundBall", "SetDragLength", kMethod},
    {"CameraAroundBall", "speed", kField},
    {"CameraAroundBall", "onechapterAngle", kField},
    {"CameraAroundBall", "m_oneChapterTime", kField},
};

// For the CameraShake and CameraAroundBall rows, the member itself is proved by the binder pass;
// the fresh state proves only that the class table is there.
TEST(CameraCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace
