/*
 * The base's LateUpdate hands over the values, and each becomes an offset on the alpha cached in
 * Awake: 0.25 + 0.5 * 1 gives 0.75.
 */
#include "ui/ComponentAlphaTween.h"

#include "engine/core/GameObject.h"

namespace kx {

void ComponentAlphaTween::Awake() {
  ComponentTween::Awake();
  m_canvasGroup = GetComponent<engine::CanvasGroup>();
  if (m_canvasGroup) m_defautAlpha = m_canvasGroup->GetAlpha();
}

void ComponentAlphaTween::Reset() {
  if (m_canvasGroup) m_canvasGroup->SetAlpha(m_defautAlpha);
}

void ComponentAlphaTween::UpdateTween(float value) {
  if (m_canvasGroup) m_canvasGroup->SetAlpha(m_defautAlpha + m_multipleAlpha * value);
}

}  // namespace kx
