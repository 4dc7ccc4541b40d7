#pragma once
// The patch list "Patches.json" of one application version, parsed: the main packages in file order,
// every patch by name, and the patch types in order of first appearance.
//
// Every value of the file is a JSON string. A list is valid only as a whole: a text that is not
// JSON, a value that is not a string or not a number where one is expected, a name that is not a
// safe file name, two patches of one name, or a main package whose size is 0 or whose segment
// CRCs do not number one per 8 MiB give no list at all (the error is logged).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launch/ResPkg.h"

namespace kx {

class PatchesConfig {
 public:
  std::int32_t MaxVersion = 0;
  std::vector<MainPkgPtr> MainPkgs;
  std::map<std::string, PatchPtr> Patches;
  std::vector<std::string> PatchTypes;

  // The folders the packages' paths start with (each followed directly by the name, so they end
  // with a separator).
  struct Folders {
    std::string MainPkgsHomePath;
    std::string PatchesHomePath;
  };

  static std::optional<PatchesConfig> FromJSON(std::string_view text, const Folders& folders);

  PatchPtr FindPatchByName(const std::string& name) const;
};

}  // namespace kx
