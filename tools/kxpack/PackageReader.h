#pragma once
// Reads packages and bundles back the way the client does: a zip package through the system's virtual
// file system (mounted under the alias "kxpack", also from an offset inside another file, entries read
// with PhysFSFileStream, placement from the direct-file query), a bundle through the engine's bundle
// loader. Each call mounts or loads, reads, and leaves the file system and the loaded bundles as it
// found them. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/AssetBundleFile.h"

namespace kxpack {

enum class PackageKind { Zip, Bundle };

struct ZipEntryInfo {
  std::string name;
  std::int64_t size = 0;
  bool stored = false;       // the direct-file query found the bytes in place
  std::uint64_t offset = 0;  // where they start in the real file, when stored
};

struct BundleAssetInfo {
  std::string path;
  std::string name;  // the short name
  std::string type;  // the class it loads as ("TextAsset", a data class, ...); "Scene" for scenes
  std::uint64_t size = 0;
};

struct BundleInfo {
  std::string name;
  std::uint64_t size = 0;
  std::vector<BundleAssetInfo> assets;  // assets, then scenes, in table order
  bool hasManifest = false;
  std::vector<engine::BundleDependencies> manifest;
};

class PackageReader {
 public:
  static constexpr const char* MountAlias = "kxpack";

  // A bundle when the bytes at the offset begin with the bundle magic, a zip otherwise. Throws
  // engine::IOException when the file cannot be opened or is a directory (so are the calls below).
  static PackageKind Detect(const std::string& file, std::uint64_t offset = 0);

  // The package's files, sorted by name (folders are not listed). Throws IOException when the file is
  // not a readable zip package (with the file system's reason), ArgumentException for an offset or
  // length past 32 bits.
  // The package is the `length` bytes at `offset` (length 0: to the end of the file).
  static std::vector<ZipEntryInfo> ListZip(const std::string& file, std::uint64_t offset = 0, std::uint64_t length = 0);
  // One entry's bytes. Throws KeyNotFoundException for an entry the package does not hold, IOException
  // when it cannot be read in full, and as ListZip.
  static std::vector<std::uint8_t> ReadZipEntry(const std::string& file, const std::string& entry,
                                                std::uint64_t offset = 0, std::uint64_t length = 0);

  // Bundles say their own size, so they take no length. Throws IOException with the loader's error
  // when the bundle cannot be loaded.
  static BundleInfo ListBundle(const std::string& file, std::uint64_t offset = 0);
  // The bytes of a text (or bytes) asset, found as the loader finds names (path, path without
  // extension, short name). Throws KeyNotFoundException when there is no such asset,
  // InvalidCastException when it is another kind of asset, and as ListBundle.
  static std::string ReadBundleText(const std::string& file, const std::string& asset, std::uint64_t offset = 0);
};

}  // namespace kxpack
