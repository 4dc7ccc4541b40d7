/*
 * Offsets the scale cached in Awake equally on three axes: (2, 1, 1) with multiple 0.5 and value 1
 * becomes (2.5, 1.5, 1.5).
 */
#include "ui/ComponentScaleTween.h"

#include "engine/core/Transform.h"

namespace kx {

void ComponentScaleTween::Awake() {
  ComponentTween::Awake();
  m_defautScale = GetTransform()->GetLocalScale();
}

void ComponentScaleTween::Reset() { GetTransform()->SetLocalScale(m_defautScale); }

void ComponentScaleTween::UpdateTween(float value) {
  GetTransform()->SetLocalScale(m_defautScale + engine::Vector3(1, 1, 1) * (m_multipleScale * value));
}

}  // namespace kx
