// The cameras and canvas the utility manager looks for, as a game's start scene has them: "UIRoot"
// with the "UICamera", the "TopCamera" and the "FunctionCanvas" under it. Tests set what they need
// of them (projection, place, scale) on what this returns.

#pragma once

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

namespace kxtest {

struct UiRootRig {
  engine::GameObject* root = nullptr;
  engine::Camera* uiCamera = nullptr;
  engine::Camera* topCamera = nullptr;
  engine::GameObject* functionCanvas = nullptr;
};

inline UiRootRig BuildUiRoot() {
  using engine::GameObject;
  UiRootRig rig;
  rig.root = GameObject::Create("UIRoot");
  const auto child = [&](const char* name) {
    GameObject* go = GameObject::Create(name);
    go->GetTransform()->SetParent(rig.root->GetTransform());
    return go;
  };
  rig.uiCamera = child("UICamera")->AddComponent<engine::Camera>();
  rig.topCamera = child("TopCamera")->AddComponent<engine::Camera>();
  rig.functionCanvas = child("FunctionCanvas");
  return rig;
}

}  // namespace kxtest
