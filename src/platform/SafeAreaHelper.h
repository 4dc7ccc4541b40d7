#pragma once
// The screen's safe area around a display cut-out, in fractions of the screen, as the application
// package's Java helper "com.kestrix.core.SafeAreaHelper" measures it: a cut-out flag and four
// paddings in the device's natural (portrait) frame, turned here into a rectangle of the current
// orientation.
//
// Linux has no such Java class, so when the bridge holds none the handle takes a desktop stand-in
// that measures the engine screen's safe area (already in the screen's frame) and answers in the
// natural frame, which makes both roads give the same rectangle. A class that is registered but
// lacks one of the calls raises the bridge's JavaException to the caller.

#include <memory>

#include "engine/math/Rect.h"

namespace engine {
class JavaClassStandIn;
}

namespace kx {

class SafeAreaHelper {
 public:
  static constexpr const char* kJavaClass = "com.kestrix.core.SafeAreaHelper";

  // (0, 0, 1, 1) when the helper reports no cut-out; a width below 1 means a cut-out across it.
  static engine::Rect rectInPercent();

  // The stand-in Linux answers with (see above).
  static std::shared_ptr<engine::JavaClassStandIn> DesktopClass();

  // Tests: the class handle is made again on next use.
  static void Reset();
};

}  // namespace kx
