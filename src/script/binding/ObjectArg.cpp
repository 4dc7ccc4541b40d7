/*
 * Sorts an engine object into live, none or gone, and for a gone one records its kind. A C++
 * pointer is classified by dynamic_cast, while a script value is classified by the class stored in
 * its box. Either way a live object leaves gone at No.
 */
#include "script/binding/ObjectArg.h"

#include "engine/core/GameObject.h"
#include "engine/core/ScriptComponent.h"
#include "engine/core/Transform.h"
#include "script/binding/ObjectBox.h"

namespace kx::lua {

ObjectArg::ObjectArg(engine::Object* o) {
  if (o == nullptr) return;
  if (engine::Object::IsAlive(o)) {
    object = o;
  } else if (dynamic_cast<engine::Transform*>(o) != nullptr) {
    gone = Gone::Transform;
  } else if (dynamic_cast<engine::GameObject*>(o) != nullptr) {
    gone = Gone::GameObject;
  } else if (engine::IsScriptComponent(dynamic_cast<engine::Component*>(o))) {
    gone = Gone::ScriptComponent;
  } else {
    gone = Gone::Other;
  }
}

ObjectArg Stack<ObjectArg>::Get(lua_State* L, int idx) {
  if (lua_isnil(L, idx)) return {};
  const ClassInfo* object = ClassFor<engine::Object>(L);
  const ObjectBox* box = ObjectBox::At(L, idx);
  // A value without a box, or one whose class does not derive from Object, is a bad argument.
  if (box == nullptr || box->cls->Distance(object) < 0) ThrowBadArgument(L, idx, object->name);
  ObjectArg arg;
  if (!box->IsDead()) {
    arg.object = static_cast<engine::Object*>(box->As(object));
    return arg;
  }
  // The object's memory may be gone: its kind comes from the class it was bound as.
  const ClassInfo* cls = box->cls;
  if (cls->IsA(ClassFor<engine::Transform>(L))) {
    arg.gone = ObjectArg::Gone::Transform;
  } else if (cls->IsA(ClassFor<engine::GameObject>(L))) {
    arg.gone = ObjectArg::Gone::GameObject;
  } else if (cls->scriptComponent) {
    arg.gone = ObjectArg::Gone::ScriptComponent;
  } else {
    arg.gone = ObjectArg::Gone::Other;
  }
  return arg;
}

}  // namespace kx::lua
