/*
 * Keeps pairs of a moved interface transform and a followed world transform, and each frame places
 * the first over the second by way of screen space. The pairs live in an active list that
 * UpdateFollows walks. RemoveFollow parks a record on a free list, from which AddFollow refills
 * it. InitManager must have fetched both cameras before a step moves anything.
 */
#include "world/EntityUIManager.h"

#include <algorithm>

#include "core/SingletonRegistry.h"
#include "core/UtilManager.h"

namespace kx {
namespace {

// Built during static initialization; the comma expression calls Register for its effect and
// yields true to fill the constant.
[[maybe_unused]] const bool kResetRegistered = (SingletonRegistry::Register(&EntityUIManager::ResetState), true);

}  // namespace

void EntityUIManager::ResetState() {
  m_uiCamera = nullptr;
  m_mainCamera = nullptr;
  m_transformFollows.clear();
  m_freeTransformFollows.clear();
}

void EntityUIManager::InitManager() {
  m_uiCamera = UtilManager::GetUICamera();
  m_mainCamera = UtilManager::GetMainCamera();
}

void EntityUIManager::AddFollow(engine::GameObject* sourceTransform, engine::Transform* followFransform, float offset) {
  if (sourceTransform == nullptr) return;
  engine::Transform* source = sourceTransform->GetTransform();
  // The moved transform is the key, so one object never gets two active records competing over its
  // position.
  for (const FollowPtr& follow : m_transformFollows) {
    if (follow->sourceTransform.Get() == source) {
      follow->offset = offset;
      return;
    }
  }
  FollowPtr follow;
  if (!m_freeTransformFollows.empty()) {
    follow = std::move(m_freeTransformFollows.front());
    m_freeTransformFollows.erase(m_freeTransformFollows.begin());
  } else {
    follow = std::make_shared<TransformFollow>();
  }
  follow->sourceTransform = source;
  follow->followTransform = followFransform;
  follow->offset = offset;
  m_transformFollows.push_back(std::move(follow));
}

void EntityUIManager::RemoveFollow(engine::GameObject* sourceTransform) {
  if (sourceTransform == nullptr) return;
  engine::Transform* source = sourceTransform->GetTransform();
  auto found = std::find_if(m_transformFollows.begin(), m_transformFollows.end(),
                            [source](const FollowPtr& f) { return f->sourceTransform.Get() == source; });
  if (found == m_transformFollows.end()) return;
  // Moving the pointer out leaves an empty slot, so the erase must follow at once: UpdateFollows
  // dereferences each entry unchecked.
  m_freeTransformFollows.push_back(std::move(*found));
  m_transformFollows.erase(found);
}

void EntityUIManager::ClearAll() { m_transformFollows.clear(); }

void EntityUIManager::UpdateFollows() {
  const engine::Camera* main = m_mainCamera.Get();
  const engine::Camera* ui = m_uiCamera.Get();
  if (main == nullptr || ui == nullptr) return;
  for (const FollowPtr& follow : m_transformFollows) {
    engine::Transform* source = follow->sourceTransform.Get();
    const engine::Transform* followed = follow->followTransform.Get();
    if (source == nullptr || followed == nullptr) continue;
    // A followed point at (2, 0, 5) with offset 1.5 is projected from (2, 1.5, 5).
    const engine::Vector3 p = followed->GetPosition() + engine::Vector3(0.0f, follow->offset, 0.0f);
    source->SetPosition(ui->ScreenToWorldPoint(main->WorldToScreenPoint(p)));
  }
}

}  // namespace kx
