// The timeline callbacks that scripts bind on animators' and legacy animations' clips: the two
// extension classes, and the same members as methods of the animated components.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;
using kxtest::Exposed;

// Lists the clip callback members in two forms and hands the list to the shared exposure check.
// The rows of each extension class are static functions, and the same names follow as methods of
// the component, so Animator repeats AnimatorExtensions name for name and Animation repeats
// AnimationExtensions. The legacy pair is shorter: it has no GetAnimationClip, no
// AddClipCallBackWithLength and no "CallBack" spellings.
const Exposed kRows[] = {
    {"AnimatorExtensions", "GetAnimationClip", kStatic},
    {"AnimatorExtensions", "AddClipCallback", kStatic},
    {"AnimatorExtensions", "RemoveClipCallback", kStatic},
    {"AnimatorExtensions", "AddClipStartCallback", kStatic},
    {"AnimatorExtensions", "RemoveClipStartCallback", kStatic},
    {"AnimatorExtensions", "AddClipEndCallback", kStatic},
    {"AnimatorExtensions", "RemoveClipEndCallback", kStatic},
    {"AnimatorExtensions", "AddClipEndCallBack", kStatic},
    {"AnimatorExtensions", "RemoveClipEndCallBack", kStatic},
    {"AnimatorExtensions", "AddClipCallBackWithLength", kStatic},
    {"Animator", "GetAnimationClip", kMethod},
    {"Animator", "AddClipCallback", kMethod},
    {"Animator", "RemoveClipCallback", kMethod},
    {"Animator", "AddClipStartCallback", kMethod},
    {"Animator", "RemoveClipStartCallback", kMethod},
    {"Animator", "AddClipEndCallback", kMethod},
    {"Animator", "RemoveClipEndCallback", kMethod},
    {"Animator", "AddClipEndCallBack", kMethod},
    {"Animator", "RemoveClipEndCallBack", kMethod},
    {"Animator", "AddClipCallBackWithLength", kMethod},
    {"AnimationExtensions", "AddClipCallback", kStatic},
    {"AnimationExtensions", "RemoveClipCallback", kStatic},
    {"AnimationExtensions", "AddClipStartCallback", kStatic},
    {"AnimationExtensions", "RemoveClipStartCallback", kStatic},
    {"AnimationExtensions", "AddClipEndCallback", kStatic},
    {"AnimationExtensions", "RemoveClipEndCallback", kStatic},
    {"Animation", "AddClipCallback", kMethod},
    {"Animation", "RemoveClipCallback", kMethod},
    {"Animation", "AddClipStartCallback", kMethod},
    {"Animation", "RemoveClipStartCallback", kMethod},
    {"Animation", "AddClipEndCallback", kMethod},
    {"Animation", "RemoveClipEndCallback", kMethod},
};

// Lua names are case-sensitive, so AddClipEndCallback and AddClipEndCallBack are two bindings with
// a row each. A member added to an extension class needs two rows, one kStatic and one kMethod
// under the component.
TEST(AnimationCallbackCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace
