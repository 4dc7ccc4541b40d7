#pragma once
// Indexed reads and writes offered to the scripts. The engine has no animation classes yet, so only
// the dictionary form is here; the animation forms (override controllers by clip name, animation
// states by name) join when those classes exist.

#include <string>
#include <type_traits>

#include "core/Exceptions.h"

namespace kx {

class LuaIndexable {
 public:
  // The value stored for `key`; KeyNotFoundException when there is none.
  template <class Map, class Key>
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
