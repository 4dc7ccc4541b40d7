#pragma once
// Full-screen draws between render targets. Headless no shader runs: a blit copies the source into
// the destination, scaled to its size by the nearest pixel, whatever the material; the material and
// pass it was asked for are kept in RenderRecord, which is what a test or a debug view reads.

#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"

namespace engine {

class Graphics {
 public:
  static void Blit(const RenderTexture& source, RenderTexture& destination);
  // pass -1 draws every pass of the material's shader; a null material copies.
  static void Blit(const RenderTexture& source, RenderTexture& destination, Material* material, int pass = -1);
};

}  // namespace engine
