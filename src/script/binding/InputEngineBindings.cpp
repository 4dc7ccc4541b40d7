// The engine's input as scripts see it: touches, the mouse, keys, and named buttons and axes.

#include "engine/input/Input.h"
#include "script/binding/Bind.h"

namespace kx {

// Everything goes onto the binder passed in, and the quoted strings are the names scripts write. A
// C++ member can be renamed here without touching scripts as long as its string stays the same,
// while a changed string breaks the scripts that use it.
void RegisterInputEngineBindings(lua::Binder& binder) {
  using engine::TouchPhase;
  // Names are tied to enumerators rather than to numbers, so reordering the C++ enum does not
  // change what a name stands for.
  binder.Enum<TouchPhase>("TouchPhase")
      .Value("Began", TouchPhase::Began)
      .Value("Moved", TouchPhase::Moved)
      .Value("Stationary", TouchPhase::Stationary)
      .Value("Ended", TouchPhase::Ended)
      .Value("Canceled", TouchPhase::Canceled);
  using engine::TouchType;
  binder.Enum<TouchType>("TouchType")
      .Value("Direct", TouchType::Direct)
      .Value("Indirect", TouchType::Indirect)
      .Value("Stylus", TouchType::Stylus);
  using engine::KeyCode;
  // A key has a name in scripts only if it is listed: Alpha0, Alpha1 and Alpha9 are, the digits
  // between them are not. Another key needs its own Value line.
  binder.Enum<KeyCode>("KeyCode")
      .Value("None", KeyCode::None)
      .Value("Backspace", KeyCode::Backspace)
      .Value("Tab", KeyCode::Tab)
      .Value("Return", KeyCode::Return)
      .Value("Escape", KeyCode::Escape)
      .Value("Space", KeyCode::Space)
      .Value("Alpha0", KeyCode::Alpha0)
      .Value("Alpha1", KeyCode::Alpha1)
      .Value("Alpha9", KeyCode::Alpha9)
      .Value("A", KeyCode::A)
      .Value("D", KeyCode::D)
      .Value("S", KeyCode::S)
      .Value("W", KeyCode::W)
      .Value("Z", KeyCode::Z)
      .Value("UpArrow", KeyCode::UpArrow)
      .Value("DownArrow", KeyCode::DownArrow)
      .Value("RightArrow", KeyCode::RightArrow)
      .Value("LeftArrow", KeyCode::LeftArrow)
      .Value("LeftShift", KeyCode::LeftShift)
      .Value("LeftControl", KeyCode::LeftControl)
      .Value("Mouse0", KeyCode::Mouse0)
      .Value("Mouse1", KeyCode::Mouse1)
      .Value("Mouse2", KeyCode::Mouse2);

  using engine::Touch;
  // Binding by member pointer takes the type of a field from the declaration of Touch, so it is
  // not repeated here.
  binder.Struct<Touch>("Touch")
      .Field("fingerId", &Touch::fingerId)
      .Field("position", &Touch::position)
      .Field("deltaPosition", &Touch::deltaPosition)
      .Field("deltaTime", &Touch::deltaTime)
      .Field("tapCount", &Touch::tapCount)
      .Field("phase", &Touch::phase)
      .Field("type", &Touch::type);

  using engine::Input;
  // Properties are backed by functions, so a script reads touchCount without parentheses and the
  // getter supplies the value. Only multiTouchEnabled is given a setter as well. The bare &Input::
  // names rely on one function per name; an overload of GetKey, say, would need a cast here to
  // choose one.
  binder.StaticClass("Input")
      .StaticProperty("touchSupported", &Input::GetTouchSupported)
      .StaticProperty("multiTouchEnabled", &Input::GetMultiTouchEnabled, &Input::SetMultiTouchEnabled)
      .StaticProperty("touchCount", &Input::GetTouchCount)
      .StaticProperty("mousePresent", &Input::GetMousePresent)
      .StaticProperty("mousePosition", &Input::GetMousePosition)
      .StaticProperty("mouseScrollDelta", &Input::GetMouseScrollDelta)
      .StaticMethod("GetTouch", &Input::GetTouch)
      .StaticMethod("GetMouseButton", &Input::GetMouseButton)
      .StaticMethod("GetMouseButtonDown", &Input::GetMouseButtonDown)
      .StaticMethod("GetMouseButtonUp", &Input::GetMouseButtonUp)
      .StaticMethod("GetKey", &Input::GetKey)
      .StaticMethod("GetKeyDown", &Input::GetKeyDown)
      .StaticMethod("GetKeyUp", &Input::GetKeyUp)
      .StaticMethod("GetButton", &Input::GetButton)
      .StaticMethod("GetButtonDown", &Input::GetButtonDown)
      .StaticMethod("GetButtonUp", &Input::GetButtonUp)
      .StaticMethod("GetAxis", &Input::GetAxis)
      .StaticMethod("GetAxisRaw", &Input::GetAxisRaw);
}

}  // namespace kx
