#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace kx {

// Routine names with their angle brackets turned into braces, so they survive file and display
// formats that treat '<' and '>' specially. Computed once per name. Main thread only.
class CoroutineNameCache {
 public:
  static const std::string& Mangle(std::string_view rawName);

 private:
  static std::unordered_map<std::string, std::string> _mangledNames;
};

}  // namespace kx
