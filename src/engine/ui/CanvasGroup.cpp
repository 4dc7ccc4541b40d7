/*
 * Works out a group's effect on an object by walking from the object up to the root and folding in
 * the enabled groups met on the way. Nothing is cached, so a changed group or a new parent counts
 * at the next query.
 */
#include "engine/ui/CanvasGroup.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Mathf.h"

namespace engine {
namespace {

// Calls visit(group) for each enabled group that has a say over the object, nearest first.
template <class F>
void ForEachGroup(const GameObject* gameObject, F&& visit) {
  if (gameObject == nullptr) return;
  for (const Transform* t = gameObject->GetTransform(); t != nullptr; t = t->GetParent()) {
    for (Component* c : t->GetGameObject()->GetAllComponents()) {
      auto* group = dynamic_cast<CanvasGroup*>(c);
      if (group == nullptr || !group->IsActiveAndEnabled()) continue;
      visit(*group);
      // The group has been visited by now, so its own settings still count; only groups after it
      // are skipped, including later ones on the same object. Going up, alphas 0.5, 0.8 (ignoring
      // parents) and 0.1 give 0.5 * 0.8 = 0.4.
      if (group->GetIgnoreParentGroups()) return;
    }
  }
}

}  // namespace

CanvasGroup::CanvasGroup() = default;
CanvasGroup::CanvasGroup(const CanvasGroup& other) = default;
CanvasGroup::~CanvasGroup() = default;

void CanvasGroup::SetAlpha(float alpha) { m_alpha = Mathf::Clamp01(alpha); }

bool CanvasGroup::IsRaycastLocationValid(const Vector2& /*screenPoint*/, const Camera* /*eventCamera*/) const {
  // Answers for this group alone: neither the groups above nor the ignore flag are looked at here.
  return m_blocksRaycasts;
}

float CanvasGroup::GetGroupAlpha(const GameObject* gameObject) {
  float alpha = 1.0f;
  ForEachGroup(gameObject, [&](const CanvasGroup& g) { alpha *= g.GetAlpha(); });
  return alpha;
}

bool CanvasGroup::AllowsInteraction(const GameObject* gameObject) {
  bool allowed = true;
  ForEachGroup(gameObject, [&](const CanvasGroup& g) { allowed = allowed && g.GetInteractable(); });
  return allowed;
}

}  // namespace engine
