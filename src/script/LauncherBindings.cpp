// The launcher as scripts see it: the static members the launcher screen and the game scripts call.

#include <string>

#include "script/LuaLauncher.h"
#include "script/binding/Bind.h"

namespace kx {

void RegisterLauncherBindings(lua::Binder& binder) {
  using L = LuaLauncher;
  // Start scenes carry the launcher by class name.
  L::Register();
  binder.StaticClass("LuaLauncher")
      .StaticField("ChangeAccountType", &L::ChangeAccountType)
      .StaticField("SdkNotLogin", &L::SdkNotLogin)
      .StaticMethod("Initialize", &L::Initialize)
      .StaticMethod("GameReady", &L::GameReady)
      .StaticMethod("GameReadyReset", &L::GameReadyReset)
      .StaticMethod("ChangeAccount", &L::ChangeAccount)
      .StaticMethod("CacheLuaData", &L::CacheLuaData)
      .StaticMethod("ResetLuaCache", &L::ResetLuaCache)
      .StaticMethod("Reset", &L::Reset);
}

}  // namespace kx
