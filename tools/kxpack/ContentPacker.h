#pragma once
// Builds a content folder into bundles and a zip package, as its manifest (kxpack/PackManifest.h) says:
// one bundle file per bundle under OUT_DIR/bundles/ (by bundle name), the manifest bundle "main" with
// every bundle's direct dependencies in manifest order, and the package OUT_DIR/<package> holding each
// bundle as an entry named by the bundle's name ("main" included). Entries are stored unless deflate
// is asked for, so bundles can be read in place from the package file.
//
// Textures are decoded to RGBA8 and turned upside down on the way in: the engine's row y = 0 is the
// bottom one (sprite rectangles count up from there), an image file's first row is its top.
// A texture description (*.texture.json) is drawn instead, so content needs no image file:
//
//   {"width": 64, "height": 32, "fill": [0, 0, 0, 0],
//    "rects": [{"rect": [x, y, width, height], "color": [255, 0, 0, 255]}, ...]}
//
// in engine rows (y = 0 the bottom); later rectangles paint over earlier ones; each side is 1 to
// 4096 pixels and every rectangle lies inside the texture.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kxpack/PackManifest.h"

namespace kxpack {

struct PackedBundle {
  std::string name;
  std::size_t assets = 0;
  std::size_t scenes = 0;
  std::size_t bytes = 0;
  std::vector<std::string> dependencies;
  std::filesystem::path file;
};

struct PackResult {
  std::vector<PackedBundle> bundles;  // in manifest order, then "main"
  std::filesystem::path package;
  std::size_t packageBytes = 0;
  std::size_t entries = 0;
  bool deflated = false;
};

struct PackOptions {
  std::filesystem::path manifest;      // empty: CONTENT_DIR/bundles.json
  std::optional<std::string> package;  // the package's file name; none: the manifest's
  std::optional<bool> deflate;         // none: the manifest's
};

struct ZipInput {
  std::string entry;  // the entry's name in the package
  std::filesystem::path file;
};

class ContentPacker {
 public:
  // Throws engine exceptions whose message names the file or bundle at fault: FormatException (the
  // manifest, a file that is not what its kind needs), ArgumentException (two assets of one path,
  // scenes beside assets, a bad dependency), IOException (a file that cannot be read or written).
  // Nothing is written before every bundle has been built; the package is replaced in one rename.
  static PackResult Build(const std::filesystem::path& contentDir, const std::filesystem::path& outDir,
                          const PackOptions& options = {});
  // A plain package of the files, in the order given; its size in bytes. Throws ArgumentException for
  // an entry name that is not a clean relative path or is given twice, IOException as Build.
  static std::size_t WriteZip(const std::filesystem::path& out, const std::vector<ZipInput>& inputs, bool deflate);
};

}  // namespace kxpack
