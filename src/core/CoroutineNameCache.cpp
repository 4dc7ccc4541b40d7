/*
 * Swaps angle brackets for braces, remembering each result in a map shared by all callers.
 */
#include "core/CoroutineNameCache.h"

namespace kx {

std::unordered_map<std::string, std::string> CoroutineNameCache::_mangledNames;

const std::string& CoroutineNameCache::Mangle(std::string_view rawName) {
  std::string key(rawName);
  if (auto it = _mangledNames.find(key); it != _mangledNames.end()) return it->second;
  std::string mangled = key;
  for (char& c : mangled) {
    if (c == '<') c = '{';
    else if (c == '>') c = '}';
  }
  // References to map elements survive rehashing, and no entry is erased here, so the returned
  // reference stays valid.
  return _mangledNames.emplace(std::move(key), std::move(mangled)).first->second;
}

}  // namespace kx
