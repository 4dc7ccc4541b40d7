/*
 * Runs all the registration groups on one binder, in the order listed. The animation group, which
 * names engine::Object, engine::Component and engine::Renderer as bases, is called after the
 * engine and render groups; a group that builds on another's types belongs behind it.
 */
#include "script/binding/Binder.h"
#include "script/binding/Registrations.h"

namespace kx::lua {

void RegisterAllBindings(Binder& binder) {
  RegisterEngineBindings(binder);
  RegisterAssetEngineBindings(binder);
  RegisterUiEngineBindings(binder);
  RegisterInputEngineBindings(binder);
  RegisterRenderEngineBindings(binder);
  RegisterAnimEngineBindings(binder);
  RegisterCoreBindings(binder);
  RegisterHelperBindings(binder);
  RegisterConfigBindings(binder);
  RegisterScriptBindings(binder);
  RegisterLauncherBindings(binder);
  RegisterResourcesBindings(binder);
  RegisterVfsBindings(binder);
  RegisterNetBindings(binder);
  RegisterSceneBindings(binder);
  RegisterReplicaBindings(binder);
  RegisterApiBindings(binder);
  RegisterLaunchBindings(binder);
  RegisterWorldBindings(binder);
  RegisterAudioBindings(binder);
  RegisterPlatformBindings(binder);
  RegisterUiBindings(binder);
}

}  // namespace kx::lua
