/*
 * Drives one trial flight at a time through the trajectory manager. Play registers the text as a
 * temporary row and keeps the returned flight in trajectoryObj; Update copies that flight's pose
 * onto go and drops the handle when it finishes, which lets Play run again.
 */
#include "world/TrajectoryPreview.h"

#include "config/ConfigManager.h"
#include "config/TrajectoryCfgLoader.h"
#include "engine/core/ComponentRegistry.h"
#include "world/TrajectoryManager.h"

namespace kx {

// trajectoryObj is left out, so a copy never shares the run of its source.
TrajectoryPreview::TrajectoryPreview(const TrajectoryPreview& other)
    : engine::ScriptComponent(other), from(other.from), to(other.to), go(other.go), data(other.data) {}

void TrajectoryPreview::Register() {
  engine::ComponentRegistry::Register<TrajectoryPreview>()
      .Field("from", &TrajectoryPreview::from)
      .Field("to", &TrajectoryPreview::to)
      .Field("go", &TrajectoryPreview::go)
      .Field("data", &TrajectoryPreview::data);
}

void TrajectoryPreview::Start() {
  // Made first, because the trajectory manager takes its loader from it.
  ConfigManager::CreateInstance();
  TrajectoryManager::CreateInstance();
}

void TrajectoryPreview::Play() {
  if (trajectoryObj || data.empty() || !from || !to || !go) return;
  auto row = std::make_shared<TrajectoryCfg>();
  row->ID = -1;
  row->Data = data;
  // The manager's loader, which it took from the configuration manager.
  if (TrajectoryCfgLoader* loader = TrajectoryManager::GetConfigLoader()) loader->SetTempConfig(-1, row);
  trajectoryObj = TrajectoryManager::Play(1, 1, go.Get(), -1, to.Get()->GetPosition());
}

void TrajectoryPreview::Update() {
  if (!trajectoryObj) return;
  // Aligned before the finished check, so the landing pose is copied before the handle goes.
  if (engine::GameObject* target = go.Get()) trajectoryObj->AlignTransform(target->GetTransform());
  if (trajectoryObj->GetFinished()) {
    trajectoryObj->Stop();
    trajectoryObj.reset();
  }
}

}  // namespace kx
