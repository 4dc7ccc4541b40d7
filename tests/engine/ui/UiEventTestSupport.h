/*
 * Supplies the pieces that event tests are built from: a component that logs the events it
 * receives, and builders for canvases and boxes at known screen places. A test builds a canvas,
 * puts boxes on it, adds recorders to the objects and compares the shared log with the expected
 * order. The log outlives a single test and nothing here empties it, so a test has to clear it
 * before relying on its contents.
 */
#pragma once
// Helpers of the event-system tests: a component that records every interface event it gets as
// "object:Kind", and canvases with rectangles placed in screen pixels.

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/ScriptComponent.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace kxtest {

// Every recorder of a test writes into the same list.
inline std::vector<std::string>& UiEvents() {
  // As a local static of an inline function, the list is created on first use and is the same
  // object in each source file that includes this header.
  static std::vector<std::string> events;
  return events;
}

// Implements many handler interfaces at once, so an object carrying it can receive any of these
// events. Handlers only log and copy details; they leave the event data unchanged.
class UiRecorder : public engine::ScriptComponent,
                   public engine::IPointerEnterHandler,
                   public engine::IPointerExitHandler,
                   public engine::IPointerDownHandler,
                   public engine::IPointerUpHandler,
                   public engine::IPointerClickHandler,
                   public engine::IInitializePotentialDragHandler,
                   public engine::IBeginDragHandler,
                   public engine::IDragHandler,
                   public engine::IEndDragHandler,
                   public engine::IDropHandler,
                   public engine::IScrollHandler,
                   public engine::ISelectHandler,
                   public engine::IDeselectHandler,
                   public engine::IUpdateSelectedHandler,
                   public engine::IMoveHandler,
                   public engine::ISubmitHandler,
                   public engine::ICancelHandler {
  KX_COMPONENT(UiRecorder)

  void Note(const char* kind) { UiEvents().push_back(GetGameObject()->GetName() + ":" + kind); }
  void OnPointerEnter(engine::PointerEventData&) override { Note("Enter"); }
  void OnPointerExit(engine::PointerEventData&) override { Note("Exit"); }
  void OnPointerDown(engine::PointerEventData&) override { Note("Down"); }
  void OnPointerUp(engine::PointerEventData&) override { Note("Up"); }
  void OnPointerClick(engine::PointerEventData& d) override {
    Note("Click");
    lastClickCount = d.clickCount;
  }
  void OnInitializePotentialDrag(engine::PointerEventData&) override { Note("InitDrag"); }
  void OnBeginDrag(engine::PointerEventData&) override { Note("BeginDrag"); }
  void OnDrag(engine::PointerEventData&) override { Note("Drag"); }
  void OnEndDrag(engine::PointerEventData&) override { Note("EndDrag"); }
  void OnDrop(engine::PointerEventData&) override { Note("Drop"); }
  void OnScroll(engine::PointerEventData&) override { Note("Scroll"); }
  void OnSelect(engine::BaseEventData&) override { Note("Select"); }
  void OnDeselect(engine::BaseEventData&) override { Note("Deselect"); }
  void OnUpdateSelected(engine::BaseEventData&) override {
    // Logged only on request, so that tests which don't care about this event can compare the list
    // without it.
    if (recordUpdateSelected) Note("UpdateSelected");
  }
  void OnMove(engine::AxisEventData& d) override {
    Note("Move");
    lastMove = d.moveDir;
  }
  void OnSubmit(engine::BaseEventData&) override { Note("Submit"); }
  void OnCancel(engine::BaseEventData&) override { Note("Cancel"); }

  // The click count and move direction are kept apart because the log text has no place for them.
  // They hold the latest event only.
  bool recordUpdateSelected = false;
  int lastClickCount = 0;
  engine::MoveDirection lastMove = engine::MoveDirection::None;
};

// A root overlay canvas with a raycaster, fitted to the screen.
inline engine::Canvas* MakeRaycastCanvas(const char* name, int sortingOrder = 0) {
  engine::GameObject* go = engine::GameObject::Create(name);
  auto* canvas = go->AddComponent<engine::Canvas>();
  canvas->SetSortingOrder(sortingOrder);
  go->AddComponent<engine::GraphicRaycaster>();
  return canvas;
}

// An image under `parent` covering the screen rectangle (x, y, w, h) of an overlay canvas: anchored
// at the parent's lower-left corner with its pivot there too.
inline engine::Image* MakeBox(const char* name, engine::Transform* parent, float x, float y, float w, float h) {
  // With both anchors at one point the span is zero, so sizeDelta is the size itself and the
  // anchored position is the lower-left corner. For example, (100, 100, 200, 200) directly under
  // the canvas covers 100 to 300 on both axes. Under another box, x and y count from that box's
  // lower-left corner.
  engine::GameObject* go = engine::GameObject::Create(name);
  engine::RectTransform* rt = engine::RectTransform::Require(go);
  rt->SetParent(parent, false);
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({0, 0});
  rt->SetPivot({0, 0});
  rt->SetSizeDelta({w, h});
  rt->SetAnchoredPosition({x, y});
  // The image goes on last, when the object already has its rect transform and its final shape.
  return go->AddComponent<engine::Image>();
}

}  // namespace kxtest
