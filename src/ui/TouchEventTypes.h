#pragma once
// The touch event codes handed to the scripts by the touch listener and the tutorial guide (the
// engine's event-trigger codes, with the long press added).

namespace kx {

enum class EventTriggerTypeExt {
  PointerDown = 2,
  PointerUp = 3,
  PointerClick = 4,
  Drag = 5,
  BeginDrag = 13,
  EndDrag = 14,
  Cancel = 16,
  LongPress = 99,
};

}  // namespace kx
