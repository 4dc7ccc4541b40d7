#pragma once
// What kxclient checks before it starts on its inputs, so that a wrong file or folder is named with
// what is wrong with it instead of surfacing later as a missing script or an empty table.

#include <optional>
#include <string>

namespace kxapp {

// Why the data root cannot be used, or none. A missing folder is made; one that cannot be written
// (a file is made and removed in it) is refused.
std::optional<std::string> CheckDataRoot(const std::string& root);

// Why the file cannot be a content package, or none: it must exist, be a non-empty regular file, be
// a zip archive whose directory reads whole, and hold the manifest bundle "main" that kxpack writes.
std::optional<std::string> CheckContentPackage(const std::string& path);

}  // namespace kxapp
