/*
 * Connects renderers under an interface object to the rect mask above it. UpdateClipParent keeps
 * the registration with that mask in step with the enabled state and the hierarchy, while
 * CollectRenderers takes a snapshot of the renderers below. The mask then calls SetClipRect, which
 * writes the rectangle and a world-to-canvas matrix to the materials in that snapshot, or turns
 * their clip keyword off. Renderers added after a snapshot stay unclipped until the next
 * collection.
 */
#include "world/FXRectMask.h"

#include <string>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/math/Vector4.h"
#include "engine/render/Material.h"
#include "engine/ui/Canvas.h"

namespace kx::Kestrix {

// Only the bases are copied; the members take their defaults. A copied mask reference would claim
// a registration that was made for the other object.
FXRectMask::FXRectMask(const FXRectMask& other)
    : ScriptComponent(other), IClippable(other), RectDimensionsListener(other) {}

engine::RectTransform* FXRectMask::GetRectTransform() {
  // A failed cast leaves the cache empty, so the lookup is tried again on the next call.
  if (!m_RectTransform) m_RectTransform = dynamic_cast<engine::RectTransform*>(GetTransform());
  return m_RectTransform.Get();
}

void FXRectMask::OnEnable() {
  // Must come before UpdateClipParent, which finds no mask while the flag is false.
  m_active = true;
  UpdateClipParent();
  CollectRenderers();
}

void FXRectMask::OnDisable() {
  m_active = false;
  UpdateClipParent();
}

void FXRectMask::OnChildLoaded() {
  UpdateClipParent();
  CollectRenderers();
}

void FXRectMask::OnRectTransformDimensionsChange() {
  if (m_active && IsActiveAndEnabled()) UpdateClipParent();
}

void FXRectMask::UpdateClipParent() {
  engine::RectMask2D* found = m_active && IsActiveAndEnabled() ? engine::RectMask2D::GetRectMaskForClippable(*this) : nullptr;
  engine::RectMask2D* old = m_ParentMask.Get();
  // When old is set and found equals it, found cannot be null, so the short-circuit protects the
  // IsClipping call.
  if (old != nullptr && (found != old || !found->IsClipping())) old->RemoveClippable(this);
  if (found != nullptr && found->IsClipping()) found->AddClippable(this);
  // The mask is remembered even when it is not clipping and this object was not added to it, so
  // GetParentMask alone does not prove registration.
  m_ParentMask = found;
}

void FXRectMask::CollectRenderers() {
  m_Subrenderers.clear();
  engine::GameObject* go = GetGameObject();
  if (!engine::Object::IsAlive(go)) return;
  for (engine::Renderer* r : go->GetComponentsInChildren<engine::Renderer>()) m_Subrenderers.emplace_back(r);
}

void FXRectMask::SetClipRect(const engine::Rect& clipRect, bool validRect) {
  if (validRect) {
    EnableClipping(clipRect);
  } else {
    DisableClipping();
  }
}

void FXRectMask::EnableClipping(const engine::Rect& clipRect) {
  // Leaving early also avoids the canvas search and its warnings when there is nothing to clip.
  if (m_Subrenderers.empty()) return;
  engine::Matrix4x4 matrix;
  const bool available = GetWorldToUIMatrix(matrix);
  // Packed as two corners, not as position and size: a rectangle at (10, 20) sized 100 by 50
  // becomes (10, 20, 110, 70).
  const engine::Vector4 v(clipRect.XMin(), clipRect.YMin(), clipRect.XMax(), clipRect.YMax());
  for (const engine::Ref<engine::Renderer>& ref : m_Subrenderers) {
    engine::Renderer* renderer = ref.Get();
    if (renderer == nullptr) continue;
    engine::Material* material = renderer->GetMaterial().Get();
    if (material == nullptr) continue;
    // Without a matrix the rectangle has no usable space, so the keyword goes off and the effect
    // draws unclipped.
    if (!available) {
      material->DisableKeyword(engine::kUIClipRectKeyword);
      continue;
    }
    material->EnableKeyword(engine::kUIClipRectKeyword);
    material->SetVector(kClipRectProperty, v);
    material->SetMatrix(kWorldToUIProperty, matrix);
  }
}

void FXRectMask::DisableClipping() {
  for (const engine::Ref<engine::Renderer>& ref : m_Subrenderers) {
    engine::Renderer* renderer = ref.Get();
    if (renderer == nullptr) continue;
    if (engine::Material* material = renderer->GetMaterial().Get()) material->DisableKeyword(engine::kUIClipRectKeyword);
  }
}

bool FXRectMask::GetWorldToUIMatrix(engine::Matrix4x4& matrix) const {
  matrix = engine::Matrix4x4::Zero();
  // The active canvases on the object and above it, nearest first.
  std::vector<engine::Canvas*> canvases;
  for (const engine::Transform* t = GetTransform(); t != nullptr; t = t->GetParent()) {
    const engine::GameObject* go = t->GetGameObject();
    // An inactive object is passed over but the climb goes on, since its parents may still hold
    // usable canvases.
    if (!go->IsActiveInHierarchy()) continue;
    for (engine::Canvas* c : go->GetComponents<engine::Canvas>()) canvases.push_back(c);
  }
  if (canvases.empty()) return false;
  engine::Canvas* root = nullptr;
  // Walks from the farthest canvas back to the nearest, so an enabled outer canvas is chosen
  // before one nested inside it.
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
    if ((*it)->IsActiveAndEnabled()) {
      root = (*it)->GetRootCanvas();
      break;
    }
  }
  if (root == nullptr) return false;
  switch (root->GetRenderMode()) {
    case engine::RenderMode::ScreenSpaceOverlay:
      engine::Log::Warning("Masking effects in ScreenSpaceOverlay mode is not supported.");
      return false;
    case engine::RenderMode::ScreenSpaceCamera:
    case engine::RenderMode::WorldSpace:
      if (root->GetWorldCamera() == nullptr) {
        engine::Log::Warning(root->GetRenderMode() == engine::RenderMode::ScreenSpaceCamera
                                 ? "Masking effects in ScreenSpaceCamera mode without camera is not supported."
                                 : "Masking effects in WorldSpace mode without camera is not supported.");
        return false;
      }
      matrix = root->GetTransform()->GetWorldToLocalMatrix();
      return true;
  }
  // Reached only by a mode with no case above, as both handled groups return.
  throw engine::NotSupportedException("Unknown canvas render mode " +
                                      std::to_string(static_cast<int>(root->GetRenderMode())));
}

void FXRectMask::Register() { engine::ComponentRegistry::Register<FXRectMask>(); }

}  // namespace kx::Kestrix
