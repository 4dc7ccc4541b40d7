#pragma once
// The screen's safe area around a display cut-out, in fractions of the screen.

#include "engine/math/Rect.h"

namespace kx {

class SafeAreaHelper {
 public:
  // (0, 0, 1, 1) without a cut-out. The engine's safe area is already oriented with the screen,
  // so it only needs dividing by the screen's size; a width below 1 means a cut-out across it.
  static engine::Rect rectInPercent();
};

}  // namespace kx
