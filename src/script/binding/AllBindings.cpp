#include "script/binding/Binder.h"
#include "script/binding/Registrations.h"

namespace kx::lua {

void RegisterAllBindings(Binder& binder) {
  RegisterEngineBindings(binder);
  RegisterCoreBindings(binder);
  RegisterScriptBindings(binder);
}

}  // namespace kx::lua
