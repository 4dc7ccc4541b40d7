#pragma once
// One hit of a pointer raycast: the object hit, the raycaster that found it and what the event
// system sorts hits by (camera, canvas sorting, draw depth, distance, order found).

#include "engine/core/Ref.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

class BaseRaycaster;
class GameObject;

struct RaycastResult {
  Ref<GameObject> gameObject;
  Ref<BaseRaycaster> module;
  float distance = 0.0f;
  // The order the raycaster found it in.
  float index = 0.0f;
  // Draw order among the raycaster's hits: higher is drawn later, so nearer the viewer.
  int depth = 0;
  int sortingLayer = 0;
  int sortingOrder = 0;
  Vector3 worldPosition;
  Vector3 worldNormal;
  Vector2 screenPosition;

  // A live object and a live raycaster.
  bool IsValid() const;
  void Clear() { *this = RaycastResult{}; }
};

}  // namespace engine
