#pragma once
// Where input comes from: a source hands out the whole device state once per frame. The
// ScriptedInputSource is the injectable one (tests, tools, a recorded session): whoever drives it
// sets the state that the next frame reads, or queues taps that the next frames play.

#include <array>
#include <cmath>
#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/math/Vector2.h"

namespace engine {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };
// Indirect touches (a remote's touch pad) have no screen position the interface can use.
enum class TouchType { Direct = 0, Indirect = 1, Stylus = 2 };

struct Touch {
  int fingerId = 0;
  Vector2 position;
  Vector2 deltaPosition;
  float deltaTime = 0.0f;
  int tapCount = 1;
  TouchPhase phase = TouchPhase::Began;
  TouchType type = TouchType::Direct;
};

// The keys by the engine's usual codes (letters and digits by their lower-case ASCII code).
enum class KeyCode : int {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Escape = 27,
  Space = 32,
  Alpha0 = 48,
  Alpha1 = 49,
  Alpha9 = 57,
  A = 97,
  D = 100,
  S = 115,
  W = 119,
  Z = 122,
  UpArrow = 273,
  DownArrow = 274,
  RightArrow = 275,
  LeftArrow = 276,
  LeftShift = 304,
  LeftControl = 306,
  Mouse0 = 323,
  Mouse1 = 324,
  Mouse2 = 325,
};

struct InputState {
  bool touchSupported = false;
  bool mousePresent = false;
  std::vector<Touch> touches;
  Vector2 mousePosition;
  std::array<bool, 3> mouseButtons{};
  Vector2 mouseScrollDelta;
  std::set<KeyCode> keys;
  std::set<std::string, std::less<>> buttons;
  std::map<std::string, float, std::less<>> axes;
};

class InputSource {
 public:
  virtual ~InputSource() = default;
  // The state of this frame.
  virtual InputState Poll() = 0;
};

class ScriptedInputSource : public InputSource {
 public:
  // The most taps waiting at once: whoever queues them (a script) cannot grow the queue without end.
  static constexpr std::size_t kMaxQueuedTaps = 64;
  // The finger the queued taps use, beside the touches set by SetTouches.
  static constexpr int kTapFingerId = 16;

  // Once a frame (the engine's input reads its source once a frame): the state set, with the
  // queued taps' finger when one is playing.
  InputState Poll() override {
    if (m_taps.empty()) return m_state;
    InputState state = m_state;
    state.touchSupported = true;
    Touch touch;
    touch.fingerId = kTapFingerId;
    touch.position = m_taps.front();
    if (m_tapStep == TapStep::Down) {
      touch.phase = TouchPhase::Began;
      state.touches.push_back(touch);
      m_tapStep = TapStep::Up;
    } else if (m_tapStep == TapStep::Up) {
      touch.phase = TouchPhase::Ended;
      state.touches.push_back(touch);
      m_tapStep = TapStep::Lifted;
    } else {
      // A frame without the finger, so the next tap is a new press.
      m_taps.pop_front();
      m_tapStep = TapStep::Down;
    }
    return state;
  }

  // A tap at a screen point: the finger goes down in the next frame that reads this source, up in
  // the one after, and stays away for one frame; taps play one after the other. False, and nothing
  // queued, for a point that is not finite or when kMaxQueuedTaps are already waiting.
  bool QueueTap(const Vector2& position) {
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) return false;
    if (m_taps.size() >= kMaxQueuedTaps) return false;
    m_taps.push_back(position);
    return true;
  }
  // Taps queued and not yet played to the end (the one playing counts).
  std::size_t PendingTaps() const { return m_taps.size(); }

  // The state the next frames read until it is changed again.
  InputState& State() { return m_state; }

  void SetMouse(const Vector2& position) {
    m_state.mousePresent = true;
    m_state.mousePosition = position;
  }
  void SetMouseButton(int button, bool held) { m_state.mouseButtons.at(static_cast<std::size_t>(button)) = held; }
  void SetTouches(std::vector<Touch> touches) {
    m_state.touchSupported = true;
    m_state.touches = std::move(touches);
  }
  // An axis and the virtual button of the same name, held while the axis is not 0 (as a key
  // pair drives both).
  void SetAxis(const std::string& name, float value) {
    m_state.axes[name] = value;
    if (value != 0.0f) {
      m_state.buttons.insert(name);
    } else {
      m_state.buttons.erase(name);
    }
  }
  void SetButton(const std::string& name, bool held) {
    if (held) {
      m_state.buttons.insert(name);
    } else {
      m_state.buttons.erase(name);
    }
  }
  void SetKey(KeyCode key, bool held) {
    if (held) {
      m_state.keys.insert(key);
    } else {
      m_state.keys.erase(key);
    }
  }

 private:
  enum class TapStep { Down, Up, Lifted };
  InputState m_state;
  std::deque<Vector2> m_taps;
  TapStep m_tapStep = TapStep::Down;
};

}  // namespace engine
