#pragma once
// Level maps drawn by content authors, turned into map file bytes (docs/rtsmap-format.md). Both
// kinds show the map from above with +z up: the last text line, or the bottom image row, is z = 0,
// and x grows to the right.
//
// Text: one character per cell, every line as long as the first; blank lines at the end and lines
// starting with ';' (comments) are skipped. Lines before the first row may set the header, and win
// over the options given: "@origin X Y Z", "@resolution R", "@version N".
//   '.' ground                         (TERRAIN_LAYER_NORMAL, 1)
//   '#' or ' ' nothing to walk on      (0)
//   '~' river over ground              (1 | 8)
//   '^' magma over ground              (1 | 16)
//   '*' ice wall over ground           (1 | 65536)
// Image (PNG and the other kinds stb reads): a channel at 128 or more sets a flag: red ground (as
// the map's diagnostic image draws it), blue river, green magma; an alpha below 128 an ice wall.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "native/rtsmap/RtsMapApi.h"

namespace kxpack {

struct MapArtOptions {
  float origin[3] = {0.0f, 0.0f, 0.0f};
  float resolution = 1.0f;
  std::int32_t version = 1;  // the map's own revision, stored in its header
};

class MapArt {
 public:
  // Throw engine::FormatException naming what is wrong (the line and column of a bad character).
  static std::vector<std::uint8_t> FromText(std::string_view text, const MapArtOptions& options);
  static std::vector<std::uint8_t> FromImage(std::span<const std::uint8_t> image, const MapArtOptions& options);
  // By content: an image when stb knows its signature, text otherwise.
  static std::vector<std::uint8_t> Convert(std::span<const std::uint8_t> input, const MapArtOptions& options);
};

}  // namespace kxpack
