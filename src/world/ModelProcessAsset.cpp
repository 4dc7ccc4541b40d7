/*
 * Start hides the object and registers a frame handler; on the first early update at or after the
 * due time the handler removes itself and calls ShowModel. m_showHandler records the pending call,
 * zero when there is none, and CancelShow clears it from Start, the handler and OnDestroy.
 */
#include "world/ModelProcessAsset.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace kx {

ModelProcessAsset::ModelProcessAsset(const ModelProcessAsset& other)
    : engine::ScriptComponent(other), m_time(other.m_time), m_statename(other.m_statename) {}

void ModelProcessAsset::Register() {
  engine::ComponentRegistry::Register<ModelProcessAsset>()
      .Field("m_time", &ModelProcessAsset::m_time)
      .Field("m_statename", &ModelProcessAsset::m_statename);
}

void ModelProcessAsset::Start() {
  m_animator = GetComponent<engine::Animator>();
  if (!m_animator) {
    SetEnabled(false);
    return;
  }
  CancelShow();
  const double due = engine::Time::GetTime() + static_cast<double>(m_time);
  // The handler holds a Ref rather than this, so it can tell when the component is gone.
  engine::Ref<ModelProcessAsset> self(this);
  m_showHandler = engine::Engine::AddPhaseHandler(engine::FramePhase::EarlyUpdate, [self, due] {
    ModelProcessAsset* asset = self.Get();
    if (asset == nullptr || engine::Time::GetTime() < due) return;
    asset->CancelShow();
    asset->ShowModel();
  });
  GetGameObject()->SetActive(false);
}

void ModelProcessAsset::ShowModel() {
  // With no state name the object stays hidden.
  if (!m_statename.empty()) {
    GetGameObject()->SetActive(true);
    if (engine::Animator* animator = m_animator.Get()) animator->Play(m_statename);
  }
  SetEnabled(false);
}

void ModelProcessAsset::OnDestroy() { CancelShow(); }

void ModelProcessAsset::CancelShow() {
  if (m_showHandler != 0) engine::Engine::RemovePhaseHandler(m_showHandler);
  m_showHandler = 0;
}

}  // namespace kx
