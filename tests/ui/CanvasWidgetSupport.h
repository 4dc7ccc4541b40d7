#pragma once
// A fixture for widgets drawn on a canvas of their own, without input: the canvas is made with the
// first widget.

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "support/TestSupport.h"

namespace widgettest {

class CanvasWidgetTest : public kxtest::EngineTest {
 protected:
  // A widget of type T, of the given size, on the canvas.
  template <class T>
  T* AddWidget(engine::Vector2 size) {
    if (canvas == nullptr) {
      canvas = engine::GameObject::Create("canvas");
      canvas->AddComponent<engine::Canvas>();
    }
    engine::GameObject* go = engine::GameObject::Create("widget");
    go->AddComponent<engine::RectTransform>()->SetParent(canvas->GetTransform(), false);
    engine::RectTransform::Require(go)->SetSizeDelta(size);
    return go->AddComponent<T>();
  }

  engine::GameObject* canvas = nullptr;
};

}  // namespace widgettest
