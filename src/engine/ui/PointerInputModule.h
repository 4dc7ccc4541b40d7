#pragma once
// The base of the pointer-driven input modules: one PointerEventData per pointer (finger ids for
// touches; kMouseLeftId, kMouseRightId, kMouseMiddleId for the mouse buttons, which share the
// position, the hit and the scroll), filled each frame from the input with the raycast hit under
// the pointer, and the shared steps of pointer processing: the enter/exit walk (ProcessMove), the
// drag (ProcessDrag: begin-drag once the pointer has moved the event system's drag threshold from
// its press, then drag every frame it moves; a drag that starts on another object than the
// pressed one sends that one its pointer-up and ends its click), the deselection when a press
// lands on another selectable, and the clearing of every pointer.

#include <array>
#include <map>

#include "engine/input/InputSource.h"
#include "engine/ui/BaseInputModule.h"
#include "engine/ui/PointerEventData.h"

namespace engine {

class PointerInputModule : public BaseInputModule {
 public:
  static constexpr int kMouseLeftId = -1;
  static constexpr int kMouseRightId = -2;
  static constexpr int kMouseMiddleId = -3;
  static constexpr int kFakeTouchesId = -4;

  // A mouse button's data this frame and how its press changed.
  struct MouseButtonEventData {
    PointerEventData::FramePressState buttonState = PointerEventData::FramePressState::NotChanged;
    PointerEventData* buttonData = nullptr;
    bool PressedThisFrame() const;
    bool ReleasedThisFrame() const;
  };
  struct MouseState {
    std::array<MouseButtonEventData, 3> buttons;
    MouseButtonEventData& GetButtonState(PointerEventData::InputButton button) {
      return buttons[static_cast<std::size_t>(button)];
    }
    bool AnyPressesThisFrame() const;
    bool AnyReleasesThisFrame() const;
  };

  PointerInputModule();
  PointerInputModule(const PointerInputModule& other);
  ~PointerInputModule() override;

  // The pointer's enter target is set.
  bool IsPointerOverGameObject(int pointerId) const override;

  // The kept pointers by id (for tools and tests).
  const std::map<int, PointerEventData>& GetPointerData() const { return m_PointerData; }

 protected:
  // The pointer's data, made when missing (and then `created`); null when missing and not asked
  // to create.
  PointerEventData* GetPointerData(int id, bool create, bool* created = nullptr);
  void RemovePointerData(const PointerEventData& data);
  PointerEventData* GetLastPointerEventData(int id);

  // The touch's data for this frame: a new finger or a began phase is a press, an ended or
  // cancelled one a release; a cancelled touch hits nothing.
  PointerEventData& GetTouchPointerEventData(const Touch& input, bool& pressed, bool& released);
  // The mouse's three buttons for this frame.
  MouseState& GetMousePointerEventData(int id = 0);
  static PointerEventData::FramePressState StateForMouseButton(int buttonId);
  static void CopyFromTo(const PointerEventData& from, PointerEventData& to);

  void ProcessMove(PointerEventData& pointerEvent);
  void ProcessDrag(PointerEventData& pointerEvent);
  static bool ShouldStartDrag(const Vector2& pressPos, const Vector2& currentPos, float threshold, bool useDragThreshold);
  // Exits every pointer's entered objects, forgets every pointer, clears the selection. Called
  // from a handler while the module is processing (an event system switched off by a click), the
  // pointers are forgotten only once processing ends, as the module is still using them.
  void ClearSelection();

  // The pointers were cleared by a handler during this Process: the rest of the frame's input is
  // dropped.
  bool IsClearPending() const { return m_clearPending; }

  // Held by Process for as long as it works on the pointers.
  class ProcessingScope {
   public:
    explicit ProcessingScope(PointerInputModule& module);
    ~ProcessingScope();
    ProcessingScope(const ProcessingScope&) = delete;
    ProcessingScope& operator=(const ProcessingScope&) = delete;

   private:
    PointerInputModule& m_module;
    bool m_outer;
  };
  // A press on an object whose select handler is not the selected object deselects.
  void DeselectIfSelectionChanged(GameObject* currentOverGo, BaseEventData& pointerEvent);

  std::map<int, PointerEventData> m_PointerData;

 private:
  MouseState m_MouseState;
  bool m_processing = false;
  bool m_clearPending = false;
};

}  // namespace engine
