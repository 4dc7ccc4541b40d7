#pragma once
// Hides its model at start and shows it m_time seconds later (scaled time) playing the animator
// state m_statename. The delayed call runs while the object is hidden, so it is not a task of the
// component (deactivation would stop it) but a frame handler that the component owns.

#include <string>

#include "engine/animation/Animator.h"
#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"

namespace kx {

class ModelProcessAsset : public engine::ScriptComponent {
  KX_COMPONENT(ModelProcessAsset)
 public:
  ModelProcessAsset() = default;
  // A clone schedules its own call.
  ModelProcessAsset(const ModelProcessAsset& other);
  static void Register();

  void ShowModel();

  void Start() override;
  void OnDestroy() override;

  float m_time = 0.0f;
  std::string m_statename;

 private:
  void CancelShow();

  engine::Ref<engine::Animator> m_animator;
  int m_showHandler = 0;
};

}  // namespace kx
