// The small helpers that scripts use: the identity functions that turn a script function into a
// typed callback on the way in.

#include "core/CallBackCreateUtil.h"
#include "script/binding/Bind.h"

namespace kx {

void RegisterHelperBindings(lua::Binder& binder) {
  binder.StaticClass("CallBackCreateUtil")
      .StaticMethod("GetActionObjectCallBack", &CallBackCreateUtil::GetActionObjectCallBack)
      .StaticMethod("GetTweenCallBack", &CallBackCreateUtil::GetTweenCallBack);
}

}  // namespace kx
