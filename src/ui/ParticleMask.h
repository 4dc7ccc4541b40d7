#pragma once
// Keeps interface particles inside the rect mask of the scroll view they sit in: the particle
// material's "_ClipRect" follows the mask's world corners on every scroll.

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/render/Material.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"

namespace kx {

class ParticleMask : public engine::Component {
  KX_COMPONENT(ParticleMask)

  ParticleMask() = default;
  // A copy is not subscribed to any scroll view; it subscribes when it wakes.
  ParticleMask(const ParticleMask& other) : engine::Component(other) {}
  ~ParticleMask() override;

  void Awake() override;
  void OnDestroy() override { Unsubscribe(); }
  // Without a mask or a material there is nothing to clip against: nothing happens.
  void setClip();

  static void Register();

  engine::Ref<engine::RectMask2D> mask;
  engine::Ref<engine::Material> mt;

 private:
  void Unsubscribe();

  engine::Ref<engine::ScrollRect> m_scroll;
  std::uint64_t m_listener = 0;
};

}  // namespace kx
