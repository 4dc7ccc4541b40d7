#pragma once
// The input module of the game's event system: each frame it turns touches, the mouse and the
// navigation axes and buttons into pointer, drag, scroll, move, submit and cancel events for the
// interface objects. It runs the engine's pointer steps (PointerInputModule) the standard way,
// with two differences the game relies on: after every click it raises its own onClick with the
// clicked object, and it goes on processing while the application has no focus (a running drag is
// not ended by a focus loss).
//
// Touches come before the mouse: the mouse is processed only in frames without any touch
// (indirect touches are skipped, but still count as touches).

#include <map>
#include <string>

#include "engine/ui/PointerInputModule.h"
#include "engine/ui/UIEvent.h"

namespace kx {

// Raised with the object that took the click.
using ClickedEvent = engine::BasicUIEvent<engine::GameObject*>;

class CustomInputModule : public engine::PointerInputModule {
  KX_COMPONENT(CustomInputModule)

  CustomInputModule();
  // A copy starts with no listeners of its own and no move history.
  CustomInputModule(const CustomInputModule& other);
  ~CustomInputModule() override;

  ClickedEvent& GetOnClick() { return m_OnClick; }
  void SetOnClick(ClickedEvent event) { m_OnClick = std::move(event); }
  bool GetForceModuleActive() const { return m_ForceModuleActive; }
  void SetForceModuleActive(bool value) { m_ForceModuleActive = value; }
  float GetInputActionsPerSecond() const { return m_InputActionsPerSecond; }
  void SetInputActionsPerSecond(float value) { m_InputActionsPerSecond = value; }
  float GetRepeatDelay() const { return m_RepeatDelay; }
  void SetRepeatDelay(float value) { m_RepeatDelay = value; }
  const std::string& GetHorizontalAxis() const { return m_HorizontalAxis; }
  void SetHorizontalAxis(std::string name) { m_HorizontalAxis = std::move(name); }
  const std::string& GetVerticalAxis() const { return m_VerticalAxis; }
  void SetVerticalAxis(std::string name) { m_VerticalAxis = std::move(name); }
  const std::string& GetSubmitButton() const { return m_SubmitButton; }
  void SetSubmitButton(std::string name) { m_SubmitButton = std::move(name); }
  const std::string& GetCancelButton() const { return m_CancelButton; }
  void SetCancelButton(std::string name) { m_CancelButton = std::move(name); }
  // The object under the mouse (the left button's hit) as of the last mouse frame.
  engine::GameObject* GetCurrentFocusedObject() const { return m_CurrentFocusedObject.Get(); }

  void Process() override;
  bool ShouldActivateModule() override;
  void DeactivateModule() override;
  void ActivateModule() override;
  void UpdateModule() override;
  bool IsModuleSupported() const override;

  // Registers the class by name for templates and scenes.
  static void Register();

 private:
  bool SendUpdateEventToSelectedObject();
  bool SendMoveEventToSelectedObject();
  bool SendSubmitEventToSelectedObject();
  engine::Vector2 GetRawMoveVector() const;
  bool ProcessTouchEvents();
  void ProcessTouchPress(engine::PointerEventData& pointerEvent, bool pressed, bool released);
  void ProcessMouseEvent(int id);
  void ProcessMousePress(MouseButtonEventData& data);
  // The press half of the press logic, shared by touches and the mouse.
  void Press(engine::PointerEventData& pointerEvent, engine::GameObject* currentOverGo, bool enterOnPress);
  // The release half up to the end of the drag.
  void Release(engine::PointerEventData& pointerEvent, engine::GameObject* currentOverGo);

  ClickedEvent m_OnClick;
  float m_PrevActionTime = 0.0f;
  engine::Vector2 m_LastMoveVector;
  int m_ConsecutiveMoveCount = 0;
  engine::Vector2 m_LastMousePosition;
  engine::Vector2 m_MousePosition;
  engine::Ref<engine::GameObject> m_CurrentFocusedObject;
  std::string m_HorizontalAxis = "Horizontal";
  std::string m_VerticalAxis = "Vertical";
  std::string m_SubmitButton = "Submit";
  std::string m_CancelButton = "Cancel";
  float m_InputActionsPerSecond = 10.0f;
  float m_RepeatDelay = 0.5f;
  bool m_ForceModuleActive = false;

  // A finger's pointer is dropped on release; its last press target and click time are kept so
  // that the next tap of that finger on the same object counts as a double tap.
  struct ReleasedTouch {
    engine::Ref<engine::GameObject> lastPress;
    float clickTime = 0.0f;
    int clickCount = 0;
  };
  std::map<int, ReleasedTouch> m_ReleasedTouches;
};

}  // namespace kx
