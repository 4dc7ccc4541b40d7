#pragma once
// The input devices as the frame sees them: touches (with their phases and finger ids), the mouse
// (presence, position, three buttons, scroll), keys, and named buttons and axes. One source
// supplies them (InputSource); its state is read once per frame, on the first query of the frame,
// so every reader of a frame sees the same state, and "down" and "up" compare it with the state
// read before. Without a source set, there are no devices. Main thread only.

#include <memory>
#include <string_view>

#include "engine/input/InputSource.h"
#include "engine/math/Vector2.h"

namespace engine {

class Input {
 public:
  Input() = delete;

  // Null goes back to no devices. The state is read anew at the next query, with nothing held
  // before it.
  static void SetSource(std::shared_ptr<InputSource> source);
  static InputSource* GetSource();
  // Reads the source now when this frame has not read it yet (the event system calls it first in
  // the input phase).
  static void Update();
  // No source, no state (tests; Engine resets leave input alone).
  static void Reset();

  static bool GetTouchSupported();
  // With multi-touch off only the first touch is reported. On by default.
  static bool GetMultiTouchEnabled();
  static void SetMultiTouchEnabled(bool enabled);
  static int GetTouchCount();
  // IndexOutOfRangeException outside 0 .. touchCount - 1.
  static Touch GetTouch(int index);

  static bool GetMousePresent();
  static Vector2 GetMousePosition();
  static Vector2 GetMouseScrollDelta();
  // 0 left, 1 right, 2 middle; ArgumentException for any other.
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);

  static bool GetKey(KeyCode key);
  static bool GetKeyDown(KeyCode key);
  static bool GetKeyUp(KeyCode key);

  // Named virtual buttons and axes; an unknown name reads as released and 0.
  static bool GetButton(std::string_view name);
  static bool GetButtonDown(std::string_view name);
  static bool GetButtonUp(std::string_view name);
  static float GetAxisRaw(std::string_view name);
  // Headless there is no smoothing: the raw value.
  static float GetAxis(std::string_view name);

 private:
  static const InputState& Current();
  static const InputState& Previous();
};

}  // namespace engine
