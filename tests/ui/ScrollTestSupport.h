#pragma once
// The fixture of the scroll widget tests: the input scene (InputSceneSupport.h: a screen-space
// canvas with a raycaster, the event system with the game's input module fed by a scripted source),
// and helpers for rects, views and drags.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/render/Screen.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "InputSceneSupport.h"
#include "support/TestSupport.h"

namespace scrolltest {

class ScrollTest : public widgettest::InputSceneTest {
 protected:
  void SetUp() override {
    kxtest::EngineTest::SetUp();
    engine::Screen::Reset();
    BuildInputScene();
    source->State().touchSupported = true;
    kxtest::Frame();  // the event system picks the module
  }
  void TearDown() override {
    engine::Input::Reset();
    engine::Screen::Reset();
    kxtest::EngineTest::TearDown();
  }

  // A rect of size (w, h) whose pivot (px, py) sits at (x, y) from its parent's lower-left corner
  // (anchors at that corner), with an image when it should catch touches.
  engine::RectTransform* Rect(const char* name, engine::Transform* parent, float x, float y, float w, float h,
                              engine::Vector2 pivot = {0, 0}, bool image = false) {
    engine::GameObject* go = engine::GameObject::Create(name);
    engine::RectTransform* rt = engine::RectTransform::Require(go);
    rt->SetParent(parent != nullptr ? parent : canvas->GetTransform(), false);
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot(pivot);
    rt->SetSizeDelta({w, h});
    rt->SetAnchoredPosition({x, y});
    if (image) go->AddComponent<engine::Image>();
    return rt;
  }

  // A vertical scroll view (a ScrollRect or a kind of it) covering (x, y, w, h) on the canvas,
  // clamped and without inertia so that a drag moves the content exactly as far as the finger. The
  // view's pivot and its content's anchor and pivot are the top-left corner, so the content's
  // local y is its scroll offset (0 at the top).
  template <class V = engine::ScrollRect>
  V* View(engine::GameObject*& viewObject, float x, float y, float w, float h, float contentHeight) {
    engine::RectTransform* view = Rect("view", nullptr, x, y + h, w, h, {0, 1}, true);
    viewObject = view->GetGameObject();
    engine::RectTransform* content = Rect("content", view, 0, 0, w, contentHeight, {0, 1});
    content->SetAnchorMin({0, 1});
    content->SetAnchorMax({0, 1});
    content->SetAnchoredPosition({0, 0});
    auto* scroll = viewObject->AddComponent<V>();
    scroll->SetContent(content);
    scroll->SetHorizontal(false);
    scroll->SetMovementType(engine::ScrollRectMovementType::Clamped);
    scroll->SetInertia(false);
    return scroll;
  }

  static engine::Touch Finger(engine::Vector2 position, engine::TouchPhase phase) {
    return widgettest::At(0, position, phase);
  }
  void TouchFrame(engine::Vector2 position, engine::TouchPhase phase) {
    source->SetTouches({Finger(position, phase)});
    kxtest::Frame();
  }
  void NoTouchFrame() {
    source->SetTouches({});
    kxtest::Frame();
  }
  // Down at `from`, 10 units on to start the drag (the view counts from there), then on by dy in
  // steps of at most `step`, one frame per step; released after holding still for a frame when
  // `release`. The content moves by dy.
  void Drag(engine::Vector2 from, float dy, float step = 20.0f, bool release = true) {
    const float sign = dy < 0 ? -1.0f : 1.0f;
    TouchFrame(from, engine::TouchPhase::Began);
    const float start = from.y + sign * 10.0f;
    TouchFrame({from.x, start}, engine::TouchPhase::Moved);
    float moved = 0.0f;
    while (moved * sign < dy * sign) {
      moved += sign * std::min(step, (dy - moved) * sign);
      TouchFrame({from.x, start + moved}, engine::TouchPhase::Moved);
    }
    if (!release) return;
    TouchFrame({from.x, start + dy}, engine::TouchPhase::Stationary);
    TouchFrame({from.x, start + dy}, engine::TouchPhase::Ended);
  }
};

}  // namespace scrolltest
