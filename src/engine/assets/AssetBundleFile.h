#pragma once
// kxrt's asset bundle file: the layout, and the reader of its header and table of contents.
// (docs/bundle-format.md says the same at more length, with examples.)
//
//   offset  size  field (little-endian)
//   0       4     magic "KXAB"
//   4       4     version, 1
//   8       8     total size of the bundle in bytes, header included: a bundle is self-delimiting,
//                 so it can sit inside a larger file or buffer
//   16      8     table-of-contents offset, from the bundle's first byte (>= 32)
//   24      8     table-of-contents size
//   32      ...   the table of contents (UTF-8 JSON), then the payloads
//
// The table of contents is one JSON object:
//   {"name": "ui/common.bundle",
//    "assets": [{"path": "ui/icons/coin.png", "name": "coin", "type": "Texture2D",
//                "offset": 612, "size": 72}, ...],
//    "scenes": [{"path": "scenes/arena.scene", "name": "arena", "offset": 900, "size": 310}],
//    "manifest": [{"bundle": "ui/common.bundle", "dependencies": ["shared/fonts.bundle"]}]}
// "name" is required; the lists are optional. "name" of an entry defaults to its path's file name
// without extension. "type" is TextAsset, Texture2D, Sprite, GameObject (a template) or DataAsset;
// a DataAsset entry may name its registered class in "class" (default "DataAsset"). Offsets count
// from the bundle's first byte; every payload lies between the end of the table and the total size.
// Paths are unique without regard to case; short names may repeat (the first in table order wins).
// A bundle holds scenes or assets, never both. Only the manifest bundle "main" has "manifest": every
// bundle's direct dependencies. Unknown keys are ignored so that newer packers stay readable.
//
// Payloads: TextAsset the raw bytes. Texture2D: width and height (uint32 LE each), then
// width * height RGBA8 pixels, row y = 0 first. Sprite: JSON {"texture": path, "rect": [x, y, w, h],
// "pivot": [x, y] (normalised), "pixelsPerUnit": 100}. GameObject: a JSON object tree, scenes
// {"roots": [tree, ...]} (see ObjectTreeLoader.h). DataAsset: a JSON object (the record).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class BundleAssetKind { Text, Texture, Sprite, Template, Data, Manifest };

struct BundleEntry {
  std::string path;
  std::string name;       // the short name
  BundleAssetKind kind = BundleAssetKind::Text;
  std::string className;  // the class an entry loads as ("TextAsset", ..., a data class)
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

struct BundleScene {
  std::string path;
  std::string name;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

struct BundleDependencies {
  std::string bundle;
  std::vector<std::string> dependencies;
};

// What a table of contents says, checked against the header.
struct BundleContents {
  std::string name;
  std::vector<BundleEntry> assets;
  std::vector<BundleScene> scenes;
  bool hasManifest = false;
  std::vector<BundleDependencies> manifest;
};

class AssetBundleFile {
 public:
  static constexpr std::uint8_t kMagic[4] = {'K', 'X', 'A', 'B'};
  static constexpr std::uint32_t kVersion = 1;
  static constexpr std::size_t kHeaderSize = 32;
  // A table larger than this is refused before it is parsed (a damaged size must not make us
  // allocate or scan gigabytes).
  static constexpr std::uint64_t kMaxTocSize = 64u * 1024u * 1024u;
  // Texture sides above this are refused.
  static constexpr std::uint32_t kMaxTextureSide = 16384;

  struct Header {
    std::uint32_t version = kVersion;
    std::uint64_t totalSize = 0;
    std::uint64_t tocOffset = 0;
    std::uint64_t tocSize = 0;
  };

  static void WriteHeader(const Header& header, std::uint8_t out[kHeaderSize]);
  static bool HasMagic(std::span<const std::uint8_t> bytes);

  // The header at the start of `bytes` (which may be longer than the bundle). Throws
  // FormatException for fewer than 32 bytes, a wrong magic or version, or sizes that do not fit
  // together (table outside the bundle, total below the header). Whether `totalSize` bytes are
  // really there is the caller's check.
  static Header ReadHeader(std::span<const std::uint8_t> bytes);

  // The table of contents of a whole bundle (`bundle` holds at least header.totalSize bytes).
  // Throws FormatException for text that is not JSON, wrong kinds of values, missing keys, unknown
  // types, payloads outside the payload area, repeated paths, or scenes mixed with assets.
  static BundleContents ReadContents(std::span<const std::uint8_t> bundle, const Header& header);

  // "ui/icons/Coin.png" -> "Coin".
  static std::string ShortName(std::string_view path);
  // ASCII, for names that match without regard to case.
  static bool EqualsIgnoreCase(std::string_view a, std::string_view b);

  // The standard CRC-32 (reflected 0xEDB88320, as zlib), the checksum LoadFromFile's crc compares
  // against: it covers the bundle's bytes from its first byte to its total size.
  static std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

  static std::string_view KindClassName(BundleAssetKind kind);
};

}  // namespace engine
