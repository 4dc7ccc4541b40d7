#pragma once
// What the headless renderer did in the last frame that drew: cameras drawn, blits (with their
// material and pass), temporary targets taken and released, command-buffer draws, and the material
// properties set while a camera drew. Tests and a debug view read it; nothing depends on it.
//
// Steps of an earlier frame are dropped when the first step of a new frame comes in, so the list is
// always one frame's. It holds at most kMaxSteps steps; later ones are only counted.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/math/Vector4.h"

namespace engine {

enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };

enum class RenderStepKind {
  CameraRender,      // name: the camera's object; destination: its target texture (0: screen)
  Blit,              // source, destination, material, shader, pass, and the destination's size
  SetFloat,          // material, shader, property, value
  SetVector,         // material, shader, property, vector
  SetColor,          // material, shader, property, vector (r, g, b, a)
  SetTexture,        // material, shader, property, texture
  GetTemporary,      // destination: the target handed out; width, height, depth, filter
  ReleaseTemporary,  // destination: the target given back
  DrawRenderer,      // name: the renderer's object; material, shader, pass (a command buffer ran)
};

struct RenderStep {
  RenderStepKind kind = RenderStepKind::Blit;
  int frame = 0;
  std::string name;
  std::string shader;
  std::string property;
  // Instance ids; 0 for none (a blit to or from the screen, no material).
  int source = 0;
  int destination = 0;
  int material = 0;
  int texture = 0;
  int pass = -1;  // -1: every pass
  int width = 0;
  int height = 0;
  int depth = 0;
  FilterMode filter = FilterMode::Bilinear;
  float value = 0.0f;
  Vector4 vector;
};

class RenderRecord {
 public:
  static constexpr std::size_t kMaxSteps = 16384;

  static void Add(RenderStep step);  // stamps the frame
  static const std::vector<RenderStep>& GetSteps();
  static std::vector<RenderStep> GetSteps(RenderStepKind kind);
  static int GetDroppedCount();  // steps of the current frame beyond kMaxSteps
  static void Clear();

  // While a scope is open (a camera draws), sets of material properties are recorded too.
  static bool IsRecordingProperties();
  class PropertyScope {
   public:
    PropertyScope();
    ~PropertyScope();
    PropertyScope(const PropertyScope&) = delete;
    PropertyScope& operator=(const PropertyScope&) = delete;
  };
};

}  // namespace engine
