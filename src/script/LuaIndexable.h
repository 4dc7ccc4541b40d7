#pragma once
// Indexed reads and writes offered to the scripts: an override controller's clips by original clip
// name, a legacy animation's states by name, and a dictionary's values by key.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/Exceptions.h"

namespace engine {
class Animation;
class AnimationClip;
class AnimationState;
class AnimatorOverrideController;
}  // namespace engine

namespace kx {

class LuaIndexable {
 public:
  // The clip that replaces the original clip `key` (the original when it is not replaced); null
  // when the controller has no clip of that name. ArgumentNullException for a null controller.
  static engine::AnimationClip* LuaIndexGet(engine::AnimatorOverrideController* controller, std::string_view key);
  // Replaces the original clip `key` with `clip` (null: the original again).
  static void LuaIndexSet(engine::AnimatorOverrideController* controller, std::string_view key,
                          engine::AnimationClip* clip);

  // The animation's state called `name`; null when there is none. ArgumentNullException for a null
  // animation.
  static std::shared_ptr<engine::AnimationState> LuaIndexGet(engine::Animation* animation, std::string_view name);

  // The value stored for `key`; KeyNotFoundException when there is none.
  template <class Map, class Key>
    requires requires { typename Map::mapped_type; }
  static const typename Map::mapped_type& LuaIndexGet(const Map& dictionary, const Key& key) {
    const auto found = dictionary.find(key);
    if (found == dictionary.end()) throw KeyNotFoundException(MissingKeyMessage(KeyText(key)));
    return found->second;
  }

  // "The given key 'x' was not present in the dictionary."
  static std::string MissingKeyMessage(const std::string& key);

 private:
  template <class Key>
  static std::string KeyText(const Key& key) {
    if constexpr (std::is_convertible_v<const Key&, std::string>) {
      return std::string(key);
    } else {
      return std::to_string(key);
    }
  }
};

}  // namespace kx
