#pragma once
// Writes a screenshot to a file once the current frame has been rendered.

#include <string>

#include "engine/core/ScriptComponent.h"

namespace kx {

class ScreenCapruerUtil : public engine::ScriptComponent {
  KX_COMPONENT(ScreenCapruerUtil)

  // At the end of the current frame: the whole screen as 24-bit RGB, JPEG at quality 75, written to
  // path (replacing the file). A write error ends the task with the error in the log.
  void ScreenShot(const std::string& path);

  static void Register();
};

}  // namespace kx
