#pragma once
// The input side the interface tests share: scripted touches and mouse, the event system on the
// game's input module, an overlay canvas with a raycaster, and boxes laid out on it in screen pixels.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "support/TestSupport.h"
#include "ui/CustomInputModule.h"

namespace widgettest {

inline engine::Touch At(int finger, engine::Vector2 position, engine::TouchPhase phase,
                        engine::TouchType type = engine::TouchType::Direct) {
  engine::Touch t;
  t.fingerId = finger;
  t.position = position;
  t.phase = phase;
  t.type = type;
  return t;
}

class InputSceneTest : public kxtest::EngineTest {
 protected:
  // The scripted source made the input's, the "EventSystem" object with the event system and the
  // custom input module, and the "canvas" object with its canvas and raycaster. The module is
  // chosen in the next frame, once a device is present.
  void BuildInputScene() {
    source = std::make_shared<engine::ScriptedInputSource>();
    engine::Input::SetSource(source);
    engine::GameObject* systemObject = engine::GameObject::Create("EventSystem");
    system = systemObject->AddComponent<engine::EventSystem>();
    module = systemObject->AddComponent<kx::CustomInputModule>();
    engine::GameObject* canvasObject = engine::GameObject::Create("canvas");
    canvas = canvasObject->AddComponent<engine::Canvas>();
    canvasObject->AddComponent<engine::GraphicRaycaster>();
  }

  // An image covering the screen rectangle (x, y, w, h) relative to its parent's lower-left
  // corner (the canvas when none); later boxes are drawn in front of earlier ones.
  engine::GameObject* Box(const char* name, float x, float y, float w, float h, engine::Transform* parent = nullptr) {
    engine::GameObject* go = engine::GameObject::Create(name);
    engine::RectTransform* rt = engine::RectTransform::Require(go);
    rt->SetParent(parent != nullptr ? parent : canvas->GetTransform(), false);
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0, 0});
    rt->SetSizeDelta({w, h});
    rt->SetAnchoredPosition({x, y});
    go->AddComponent<engine::Image>();
    return go;
  }

  std::shared_ptr<engine::ScriptedInputSource> source;
  engine::EventSystem* system = nullptr;
  kx::CustomInputModule* module = nullptr;
  engine::Canvas* canvas = nullptr;
};

}  // namespace widgettest
