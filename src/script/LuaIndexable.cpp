#include "script/LuaIndexable.h"

namespace kx {

std::string LuaIndexable::MissingKeyMessage(const std::string& key) {
  return "The given key '" + key + "' was not present in the dictionary.";
}

}  // namespace kx
