#pragma once
// A navigation move: the raw vector and the direction it gives once a dead zone is applied.

#include "engine/math/Vector2.h"
#include "engine/ui/BaseEventData.h"

namespace engine {

enum class MoveDirection { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };

class AxisEventData : public BaseEventData {
 public:
  using BaseEventData::BaseEventData;

  Vector2 moveVector;
  MoveDirection moveDir = MoveDirection::None;

  // The dominant axis decides; a vector whose length squared is below deadZone squared gives None.
  static MoveDirection DetermineMoveDirection(float x, float y, float deadZone);
};

}  // namespace engine
