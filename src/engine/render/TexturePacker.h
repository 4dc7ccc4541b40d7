#pragma once
// Rectangle packing for texture atlases: a skyline packer (each rectangle goes where its top edge
// ends lowest, then leftmost), with a gap of padding pixels between rectangles and none at the
// atlas edges. Texture2D::PackTextures builds on it.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace engine {

struct PackedRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PackedRect&) const = default;
};

class TexturePacker {
 public:
  struct Size {
    int width = 0, height = 0;
  };

  // Places every size inside width x height, in input order of the result; larger rectangles are
  // placed first for a tighter atlas. Nothing when one of them does not fit. Sizes must be above 0.
  static std::optional<std::vector<PackedRect>> Pack(std::span<const Size> sizes, int width, int height, int padding);
};

}  // namespace engine
