/*
 * Keeps two snapshots of the device state, the newest and the one read before it, and answers
 * device queries from them. A query goes through Current or Previous, which first call Read; that
 * polls the source when the engine's frame number differs from the stored one, so later queries in
 * the frame cost no poll. Down and up queries compare the two snapshots, while the multi-touch
 * switch only filters what the touch queries report.
 */
#include "engine/input/Input.h"

#include <string>

#include "engine/core/Exceptions.h"
#include "engine/core/Time.h"

namespace engine {
namespace {

struct InputStore {
  std::shared_ptr<InputSource> source;
  InputState current;
  InputState previous;
  int frame = -1;  // the frame the current state was read in; -1: not read since the source changed
  bool multiTouch = true;
};

InputStore& Store() {
  // Allocated once and never destroyed, so a query made during static destruction still finds it.
  static auto* store = new InputStore;
  return *store;
}

void Read() {
  InputStore& s = Store();
  const int frame = Time::FrameCount();
  if (s.frame == frame) return;
  // The old state must move over before the poll replaces it. After a source change the previous
  // state is empty, so a key already held in the first poll counts as just pressed. When frames
  // pass without a read, this is the last state read, not that of the frame just before.
  s.previous = s.frame < 0 ? InputState{} : std::move(s.current);
  s.current = s.source != nullptr ? s.source->Poll() : InputState{};
  s.frame = frame;
}

std::size_t MouseIndex(int button) {
  if (button < 0 || button > 2) throw ArgumentException("Invalid mouse button index.");
  return static_cast<std::size_t>(button);
}

}  // namespace

// Touches only the source and the frame mark, so the multi-touch setting survives, unlike in
// Reset.
void Input::SetSource(std::shared_ptr<InputSource> source) {
  InputStore& s = Store();
  s.source = std::move(source);
  s.frame = -1;
}

InputSource* Input::GetSource() { return Store().source.get(); }

void Input::Update() { Read(); }

void Input::Reset() {
  InputStore& s = Store();
  s.source.reset();
  s.current = {};
  s.previous = {};
  s.frame = -1;
  s.multiTouch = true;
}

const InputState& Input::Current() {
  Read();
  return Store().current;
}

const InputState& Input::Previous() {
  Read();
  return Store().previous;
}

bool Input::GetTouchSupported() { return Current().touchSupported; }
bool Input::GetMultiTouchEnabled() { return Store().multiTouch; }
void Input::SetMultiTouchEnabled(bool enabled) { Store().multiTouch = enabled; }

int Input::GetTouchCount() {
  const int count = static_cast<int>(Current().touches.size());
  return Store().multiTouch ? count : (count > 0 ? 1 : 0);
}

Touch Input::GetTouch(int index) {
  // The bound is the filtered count: with multi-touch off and two touches in the state, index 1
  // throws.
  if (index < 0 || index >= GetTouchCount()) throw IndexOutOfRangeException("Index out of bounds.");
  return Current().touches[static_cast<std::size_t>(index)];
}

bool Input::GetMousePresent() { return Current().mousePresent; }
Vector2 Input::GetMousePosition() { return Current().mousePosition; }
Vector2 Input::GetMouseScrollDelta() { return Current().mouseScrollDelta; }

bool Input::GetMouseButton(int button) { return Current().mouseButtons[MouseIndex(button)]; }
bool Input::GetMouseButtonDown(int button) {
  // The index is checked before any read, so a bad button throws without polling the source.
  const std::size_t i = MouseIndex(button);
  return Current().mouseButtons[i] && !Previous().mouseButtons[i];
}
bool Input::GetMouseButtonUp(int button) {
  const std::size_t i = MouseIndex(button);
  return !Current().mouseButtons[i] && Previous().mouseButtons[i];
}

bool Input::GetKey(KeyCode key) { return Current().keys.contains(key); }
bool Input::GetKeyDown(KeyCode key) { return Current().keys.contains(key) && !Previous().keys.contains(key); }
bool Input::GetKeyUp(KeyCode key) { return !Current().keys.contains(key) && Previous().keys.contains(key); }

bool Input::GetButton(std::string_view name) { return Current().buttons.contains(name); }
bool Input::GetButtonDown(std::string_view name) {
  return Current().buttons.contains(name) && !Previous().buttons.contains(name);
}
bool Input::GetButtonUp(std::string_view name) {
  return !Current().buttons.contains(name) && Previous().buttons.contains(name);
}

float Input::GetAxisRaw(std::string_view name) {
  const auto& axes = Current().axes;
  auto it = axes.find(name);
  return it != axes.end() ? it->second : 0.0f;
}

float Input::GetAxis(std::string_view name) { return GetAxisRaw(name); }

}  // namespace engine
