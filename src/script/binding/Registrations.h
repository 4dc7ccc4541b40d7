#pragma once
// Each folder's registration function (its Bindings.cpp), and the one that calls them all in
// subsystem order for Binder::Default. A folder that binds classes adds its line here and in
// AllBindings.cpp.

namespace kx::lua {
class Binder;
}

namespace kx {

void RegisterEngineBindings(lua::Binder& binder);  // script/binding/EngineBindings.cpp
void RegisterCoreBindings(lua::Binder& binder);    // core/Bindings.cpp
void RegisterHelperBindings(lua::Binder& binder);  // core/HelperBindings.cpp
void RegisterConfigBindings(lua::Binder& binder);  // config/Bindings.cpp
void RegisterScriptBindings(lua::Binder& binder);  // script/Bindings.cpp
void RegisterLauncherBindings(lua::Binder& binder);  // script/LauncherBindings.cpp
void RegisterAssetEngineBindings(lua::Binder& binder);  // script/binding/AssetEngineBindings.cpp
void RegisterUiEngineBindings(lua::Binder& binder);     // script/binding/UiEngineBindings.cpp
void RegisterInputEngineBindings(lua::Binder& binder);  // script/binding/InputEngineBindings.cpp
void RegisterRenderEngineBindings(lua::Binder& binder);  // script/binding/RenderEngineBindings.cpp
void RegisterAnimEngineBindings(lua::Binder& binder);    // script/binding/AnimEngineBindings.cpp
void RegisterResourcesBindings(lua::Binder& binder);    // resources/Bindings.cpp
void RegisterVfsBindings(lua::Binder& binder);          // vfs/Bindings.cpp
void RegisterNetBindings(lua::Binder& binder);          // net/Bindings.cpp
void RegisterSceneBindings(lua::Binder& binder);        // net/SceneBindings.cpp
void RegisterReplicaBindings(lua::Binder& binder);      // replica/Bindings.cpp
void RegisterApiBindings(lua::Binder& binder);          // script/ApiBindings.cpp
void RegisterLaunchBindings(lua::Binder& binder);       // launch/Bindings.cpp
void RegisterWorldBindings(lua::Binder& binder);        // world/Bindings.cpp
void RegisterAudioBindings(lua::Binder& binder);        // audio/Bindings.cpp
void RegisterPlatformBindings(lua::Binder& binder);     // platform/Bindings.cpp
void RegisterUiBindings(lua::Binder& binder);           // ui/Bindings.cpp

}  // namespace kx

namespace kx::lua {
void RegisterAllBindings(Binder& binder);
}
