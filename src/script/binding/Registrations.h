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
void RegisterScriptBindings(lua::Binder& binder);  // script/Bindings.cpp

}  // namespace kx

namespace kx::lua {
void RegisterAllBindings(Binder& binder);
}
