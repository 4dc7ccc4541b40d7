#pragma once
// Identity functions through which a script function becomes a typed callback: the binding
// converts the script function to the parameter's callback type on the way in.

#include <functional>

#include "engine/core/Object.h"

namespace kx {

class CallBackCreateUtil {
 public:
  using ObjectCallback = std::function<void(engine::Object*)>;
  // A tween's completion callback.
  using TweenCallback = std::function<void()>;

  static ObjectCallback GetActionObjectCallBack(ObjectCallback action) { return action; }
  static TweenCallback GetTweenCallBack(TweenCallback action) { return action; }
};

}  // namespace kx
