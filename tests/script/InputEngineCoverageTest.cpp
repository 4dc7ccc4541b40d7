// The engine's input that scripts see.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;
using kxtest::Exposed;

// Pins the input API that scripts rely on: the Input statics, the fields of a Touch, and the
// constants of TouchPhase, TouchType and KeyCode. Each row gives class, member and kind, and the
// one test hands them all to ExpectExposed. State such as touchCount is a static property read
// without a call, while lookups such as GetKey are static functions.
const Exposed kRows[] = {
    {"Input", "touchSupported", kStaticProp}, {"Input", "multiTouchEnabled", kStaticProp},
    {"Input", "touchCount", kStaticProp}, {"Input", "mousePresent", kStaticProp},
    {"Input", "mousePosition", kStaticProp}, {"Input", "mouseScrollDelta", kStaticProp},
    {"Input", "GetTouch", kStatic}, {"Input", "GetMouseButton", kStatic}, {"Input", "GetMouseButtonDown", kStatic},
    {"Input", "GetMouseButtonUp", kStatic}, {"Input", "GetKey", kStatic}, {"Input", "GetKeyDown", kStatic},
    {"Input", "GetKeyUp", kStatic}, {"Input", "GetButton", kStatic}, {"Input", "GetButtonDown", kStatic},
    {"Input", "GetButtonUp", kStatic}, {"Input", "GetAxis", kStatic}, {"Input", "GetAxisRaw", kStatic},
    {"Touch", "fingerId", kField}, {"Touch", "position", kField}, {"Touch", "deltaPosition", kField},
    {"Touch", "deltaTime", kField}, {"Touch", "tapCount", kField}, {"Touch", "phase", kField},
    {"Touch", "type", kField},
    {"TouchPhase", "Began", kEnum}, {"TouchPhase", "Moved", kEnum}, {"TouchPhase", "Stationary", kEnum},
    {"TouchPhase", "Ended", kEnum}, {"TouchPhase", "Canceled", kEnum},
    {"TouchType", "Direct", kEnum}, {"TouchType", "Indirect", kEnum}, {"TouchType", "Stylus", kEnum},
    {"KeyCode", "None", kEnum}, {"KeyCode", "Backspace", kEnum}, {"KeyCode", "Tab", kEnum},
    {"KeyCode", "Return", kEnum}, {"KeyCode", "Escape", kEnum}, {"KeyCode", "Space", kEnum},
    {"KeyCode", "Alpha0", kEnum}, {"KeyCode", "Alpha1", kEnum}, {"KeyCode", "Alpha9", kEnum},
    {"KeyCode", "A", kEnum}, {"KeyCode", "D", kEnum}, {"KeyCode", "S", kEnum}, {"KeyCode", "W", kEnum},
    {"KeyCode", "Z", kEnum}, {"KeyCode", "UpArrow", kEnum}, {"KeyCode", "DownArrow", kEnum},
    {"KeyCode", "RightArrow", kEnum}, {"KeyCode", "LeftArrow", kEnum}, {"KeyCode", "LeftShift", kEnum},
    {"KeyCode", "LeftControl", kEnum}, {"KeyCode", "Mouse0", kEnum}, {"KeyCode", "Mouse1", kEnum},
    {"KeyCode", "Mouse2", kEnum},
};

// An enum row names a single constant and carries no number to compare, so the value behind Began
// or UpArrow is not stated here. The KeyCode rows are a chosen set: Alpha0, Alpha1 and Alpha9 are
// listed, the digits between them are not.
TEST(InputEngineCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace
