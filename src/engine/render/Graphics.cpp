/*
 * Performs a blit on the CPU in two parts: it first records a step describing the request, with
 * the material, pass and destination format, then resamples the source pixels into the
 * destination. The material affects only the record, never the pixels.
 */
#include "engine/render/Graphics.h"

#include <vector>

#include "engine/render/ImageEffect.h"
#include "engine/render/RenderRecord.h"

namespace engine {

void Graphics::Blit(const RenderTexture& source, RenderTexture& destination) {
  Blit(source, destination, nullptr, -1);
}

void Graphics::Blit(const RenderTexture& source, RenderTexture& destination, Material* material, int pass) {
  RenderStep step;
  step.kind = RenderStepKind::Blit;
  step.source = source.GetInstanceID();
  step.destination = destination.GetInstanceID();
  // With a null or destroyed material the step keeps its default material and shader fields.
  if (Object::IsAlive(material)) {
    step.material = material->GetInstanceID();
    step.shader = material->GetShaderName();
  }
  step.pass = pass;
  step.width = destination.GetWidth();
  step.height = destination.GetHeight();
  step.depth = destination.GetDepth();
  step.filter = destination.GetFilterMode();
  RenderRecord::Add(std::move(step));

  const int w = destination.GetWidth(), h = destination.GetHeight();
  // The result is built apart and handed over at the end, so the source is still intact while it
  // is being read.
  std::vector<Color32> out;
  out.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    // Rounds down to the nearest source row: 4 source rows into 2 give rows 0 and 2, and 2 into 4
    // give 0, 0, 1, 1. The product is taken in 64 bits so large sizes do not overflow int.
    const int sy = static_cast<int>(static_cast<long long>(y) * source.GetHeight() / h);
    for (int x = 0; x < w; ++x) {
      out.push_back(source.GetPixel32(static_cast<int>(static_cast<long long>(x) * source.GetWidth() / w), sy));
    }
  }
  destination.SetPixels32(std::move(out));
}

void Blit(const RenderTexture& source, RenderTexture& destination) { Graphics::Blit(source, destination); }

}  // namespace engine
