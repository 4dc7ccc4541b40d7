#pragma once
// A group setting over the interface elements at and below its object: an alpha the canvas
// multiplies their colour by, whether selectables in it may be used, and whether its graphics
// take pointer hits. Groups nest (their alphas multiply, any one of them can switch interaction
// or hits off) unless a group ignores the groups above it.

#include "engine/core/ScriptComponent.h"
#include "engine/ui/CanvasRaycastFilter.h"

namespace engine {

class GameObject;

class CanvasGroup : public ScriptComponent, public ICanvasRaycastFilter {
  KX_COMPONENT(CanvasGroup)

  CanvasGroup();
  CanvasGroup(const CanvasGroup& other);
  ~CanvasGroup() override;

  // Clamped to [0, 1].
  float GetAlpha() const { return m_alpha; }
  void SetAlpha(float alpha);
  bool GetInteractable() const { return m_interactable; }
  void SetInteractable(bool value) { m_interactable = value; }
  bool GetBlocksRaycasts() const { return m_blocksRaycasts; }
  void SetBlocksRaycasts(bool value) { m_blocksRaycasts = value; }
  bool GetIgnoreParentGroups() const { return m_ignoreParentGroups; }
  void SetIgnoreParentGroups(bool value) { m_ignoreParentGroups = value; }

  bool IsRaycastLocationValid(const Vector2& screenPoint, const Camera* eventCamera) const override;

  // The product of the alphas of the enabled groups at the object and above it (up to and
  // including the first that ignores parent groups); 1 without any.
  static float GetGroupAlpha(const GameObject* gameObject);
  // Whether the enabled groups at the object and above it (as for the alpha) all allow
  // interaction.
  static bool AllowsInteraction(const GameObject* gameObject);

 private:
  float m_alpha = 1.0f;
  bool m_interactable = true;
  bool m_blocksRaycasts = true;
  bool m_ignoreParentGroups = false;
};

}  // namespace engine
