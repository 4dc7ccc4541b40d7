/*
 * Awake collects the particle material, the mask and the scroll view above the object, subscribes
 * to the scroll view and clips once. Later scroll changes call setClip again, which reads the
 * mask's corners afresh and writes them to the material. Unsubscribe ends the subscription for
 * both Awake and OnDestroy.
 */
#include "ui/ParticleMask.h"

#include "engine/animation/ParticleSystem.h"
#include "engine/animation/ParticleSystemRenderer.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/math/Vector4.h"

namespace kx {

ParticleMask::~ParticleMask() = default;

void ParticleMask::Awake() {
  if (GetComponent<engine::ParticleSystem>() != nullptr)
    if (auto* renderer = GetComponent<engine::ParticleSystemRenderer>()) mt = renderer->GetMaterial();
  mask = GetGameObject()->GetComponentInParent<engine::RectMask2D>();
  // Drops an earlier subscription first, so a repeated Awake does not leave two.
  Unsubscribe();
  if (auto* scroll = GetGameObject()->GetComponentInParent<engine::ScrollRect>()) {
    m_scroll = scroll;
    engine::Ref<ParticleMask> self(this);
    m_listener = scroll->GetOnValueChanged().AddListener([self](engine::Vector2) {
      if (ParticleMask* m = self.Get()) m->setClip();
    });
  }
  // Clips at once, since the listener runs only when the scroll value changes.
  setClip();
}

void ParticleMask::Unsubscribe() {
  if (engine::ScrollRect* scroll = m_scroll.Get()) scroll->GetOnValueChanged().RemoveListener(m_listener);
  m_scroll = nullptr;
  m_listener = 0;
}

void ParticleMask::setClip() {
  engine::RectMask2D* m = mask.Get();
  engine::Material* material = mt.Get();
  if (m == nullptr || material == nullptr) return;
  auto* rect = m->GetGameObject()->GetComponent<engine::RectTransform>();
  if (rect == nullptr) return;
  engine::Vector3 corners[4];
  rect->GetWorldCorners(corners);
  // Corners 0 and 2 lie diagonally opposite, so two points describe the rect: corners at (-2, -1)
  // and (2, 1) give (-2, -1, 2, 1).
  material->SetVector("_ClipRect", engine::Vector4(corners[0].x, corners[0].y, corners[2].x, corners[2].y));
  material->SetFloat("_UseClipRect", 1.0f);
}

void ParticleMask::Register() { engine::ComponentRegistry::Register<ParticleMask>(); }

}  // namespace kx
