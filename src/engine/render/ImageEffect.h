#pragma once
// Post-processing on a camera: a component on the camera's object that also derives from ImageEffect
// receives the camera's image after the camera has drawn it, and writes what is shown instead.
// Several effects run in component order, each reading the previous one's output.

namespace engine {

class RenderTexture;

class ImageEffect {
 public:
  virtual ~ImageEffect() = default;
  // source holds the camera's image (its pixel rect); destination, of the same size, starts
  // transparent black and is what the next effect (or the screen) gets.
  virtual void OnRenderImage(RenderTexture& source, RenderTexture& destination) = 0;
};

// Copies source into destination, scaled to its size by the nearest pixel (Graphics::Blit).
void Blit(const RenderTexture& source, RenderTexture& destination);

}  // namespace engine
