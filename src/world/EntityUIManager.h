#pragma once
// Keeps interface objects (drawn by the UI camera) over objects of the world (seen by the main
// camera), such as a label over a unit: late in each frame each followed object's position, raised
// by its offset, is projected to the screen through the main camera and the interface object is
// placed at that screen point through the UI camera, at the same depth.
//
// A manager singleton whose state and operations are the class's; the scripts do not reach it.
// Main thread only.

#include <memory>
#include <vector>

#include "core/ManagerTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

namespace kx {

struct TransformFollow {
  engine::Ref<engine::Transform> sourceTransform;  // the interface object that is moved
  engine::Ref<engine::Transform> followTransform;  // the world object that is followed
  float offset = 0.0f;                             // world height added to the followed position
};

class EntityUIManager : public ManagerTemplate<EntityUIManager> {
  KX_COMPONENT(EntityUIManager)

 public:
  using FollowPtr = std::shared_ptr<TransformFollow>;

  // A follow of that source already there only takes the new offset (it keeps its followed object);
  // otherwise a record from the free list, or a new one, is appended.
  static void AddFollow(engine::GameObject* sourceTransform, engine::Transform* followFransform, float offset);
  // The first follow of that source goes to the free list.
  static void RemoveFollow(engine::GameObject* sourceTransform);
  // Empty the follows; their records are not kept for reuse.
  static void ClearAll();
  static void Destory() { ClearAll(); }

  // One late step over every follow: what the frame runs.
  static void UpdateFollows();

  static const std::vector<FollowPtr>& Follows() { return m_transformFollows; }
  static const std::vector<FollowPtr>& FreeFollows() { return m_freeTransformFollows; }
  static engine::Camera* UICamera() { return m_uiCamera.Get(); }
  static engine::Camera* MainCamera() { return m_mainCamera.Get(); }
  static void ResetState();

  void LateUpdate() override { UpdateFollows(); }

 protected:
  void InitManager() override;

 private:
  static inline engine::Ref<engine::Camera> m_uiCamera;
  static inline engine::Ref<engine::Camera> m_mainCamera;
  static inline std::vector<FollowPtr> m_transformFollows;
  static inline std::vector<FollowPtr> m_freeTransformFollows;
};

}  // namespace kx
