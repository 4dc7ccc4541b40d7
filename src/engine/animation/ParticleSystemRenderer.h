#pragma once
// The renderer of a particle system: sorting (from Renderer), materials and how particles are drawn.

#include "engine/render/Renderer.h"

namespace engine {

enum class ParticleSystemRenderMode { Billboard = 0, Stretch = 1, HorizontalBillboard = 2, VerticalBillboard = 3, Mesh = 4, None = 5 };

class ParticleSystemRenderer : public Renderer {
  KX_COMPONENT(ParticleSystemRenderer)

  ParticleSystemRenderer() = default;
  ParticleSystemRenderer(const ParticleSystemRenderer& other) = default;

  ParticleSystemRenderMode GetRenderMode() const { return m_renderMode; }
  void SetRenderMode(ParticleSystemRenderMode mode) { m_renderMode = mode; }
  float GetMaxParticleSize() const { return m_maxParticleSize; }
  void SetMaxParticleSize(float size) { m_maxParticleSize = size; }

 private:
  ParticleSystemRenderMode m_renderMode = ParticleSystemRenderMode::Billboard;
  float m_maxParticleSize = 0.5f;
};

}  // namespace engine
