/*
 * Reads type and version out of package file names. ParseName cuts the name into parts, then lets
 * the number of parts, and whether the first is a number, decide which part is the version.
 */
#include "launch/ResPkg.h"

#include <charconv>
#include <optional>

#include "engine/core/Exceptions.h"

namespace kx {

namespace {

// The extra pass at i == size closes the last part, so even an empty name yields one empty part.
// The views point into name and must not outlive it.
std::vector<std::string_view> SplitName(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '_' || name[i] == '.') {
      parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

bool ReadInt32(std::string_view text, std::int32_t& value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

Patch::NameInfo Patch::ParseName(std::string_view name) {
  const std::vector<std::string_view> parts = SplitName(name);
  if (parts.empty()) throw engine::FormatException("split patch name fail");
  NameInfo info;
  std::optional<std::string_view> version;
  std::int32_t first = 0;
  // Only whether the first part is a number matters here: "0_12.pkg" has version 12 and no type.
  if (ReadInt32(parts[0], first)) {
    if (parts.size() == 3) version = parts[1];
    else if (parts.size() == 2) version = parts[0];
  } else {
    info.Type = std::string(parts[0]);
    if (parts.size() == 3) version = parts[1];
    else if (parts.size() == 4) version = parts[2];
  }
  if (version && !ReadInt32(*version, info.Version)) {
    throw engine::FormatException("patch version is not a number: " + std::string(name));
  }
  return info;
}

// Differs from ParseName when there is no underscore: "base.pkg" gives "" here but "base" there.
std::string MainPkg::TypeOfName(std::string_view name) {
  const std::size_t underscore = name.find('_');
  return underscore == std::string_view::npos ? std::string() : std::string(name.substr(0, underscore));
}

}  // namespace kx
