#pragma once
// The downloadable package records of the content update: main packages (large files fetched in
// segments) and patches (full and incremental packages fetched whole), and their common base.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class ResPkg {
 public:
  // The type word of sound-bank packages in patch and package names.
  static constexpr std::string_view kSoundKitType = "sound";

  virtual ~ResPkg() = default;

  std::string Type;  // "" for content packages mounted into the virtual file system
  std::string Name;  // file name on the delivery node and in the local folder
  std::uint32_t Size = 0;
  std::string Path;  // the folder of its kind followed by Name
  bool IsNew = false;  // fetched (again) in the current update run

  bool IsEnginePatch() const { return Type.empty(); }
  bool IsSoundKitPath() const { return Type == kSoundKitType; }
};

class Patch : public ResPkg {
 public:
  std::uint32_t Crc = 0;
  std::int32_t Version = 0;  // 0 when the name has no recognised form
  std::uint32_t CurCrc = 0;  // over the local file; 0 when it was absent
  bool Ready = false;        // verified in the current run

  struct NameInfo {
    std::string Type;
    std::int32_t Version = 0;
  };
  // The type and version a patch's file name gives (split at every "_" and "."):
  //   v.pkg -> ("", v); 0_v.pkg -> ("", v); type_v.pkg -> (type, v); type_0_v.pkg -> (type, v);
  // any other count of parts keeps version 0. Throws FormatException when the version part is not
  // a 32-bit integer.
  static NameInfo ParseName(std::string_view name);
};

class MainPkg : public ResPkg {
 public:
  static constexpr std::uint32_t kSegmentSize = 8u << 20;

  std::vector<std::string> SegCrc;  // decimal CRC-32 of each 8 MiB segment, in order

  // The text before the first "_", or "" when the name has none.
  static std::string TypeOfName(std::string_view name);
};

using ResPkgPtr = std::shared_ptr<ResPkg>;
using PatchPtr = std::shared_ptr<Patch>;
using MainPkgPtr = std::shared_ptr<MainPkg>;

}  // namespace kx
