/*
 * Gives scripts indexed access to animation objects by handing the name to the object's own
 * lookup. A null owner is refused with an exception first, while a name that isn't found is left
 * to that lookup.
 */
#include "script/LuaIndexable.h"

#include "engine/animation/Animation.h"
#include "engine/animation/AnimatorOverrideController.h"

namespace kx {

engine::AnimationClip* LuaIndexable::LuaIndexGet(engine::AnimatorOverrideController* controller,
                                                 std::string_view key) {
  if (controller == nullptr) throw ArgumentNullException("LuaIndexGet needs an override controller", "controller");
  return controller->Get(key);
}

void LuaIndexable::LuaIndexSet(engine::AnimatorOverrideController* controller, std::string_view key,
                               engine::AnimationClip* clip) {
  // Only the controller is checked; a null clip is passed on because it has a meaning of its own.
  if (controller == nullptr) throw ArgumentNullException("LuaIndexSet needs an override controller", "controller");
  controller->Set(key, clip);
}

std::shared_ptr<engine::AnimationState> LuaIndexable::LuaIndexGet(engine::Animation* animation, std::string_view name) {
  if (animation == nullptr) throw ArgumentNullException("LuaIndexGet needs an animation", "animation");
  return animation->GetState(name);
}

// The dictionary lookup turns its key into text first, so a numeric key 42 appears as '42'.
std::string LuaIndexable::MissingKeyMessage(const std::string& key) {
  return "The given key '" + key + "' was not present in the dictionary.";
}

}  // namespace kx
