#pragma once
// Plays a trajectory from its own parameter text in a scene, for trying trajectories out: a
// temporary row of id -1, go flown from its place to the position of `to`, and go's transform kept
// on the flight each frame until it ends.
//
// The temporary row carries only the text, so its type stays invalid and no flight time is set: a
// run arrives at its first step and then ends.

#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/core/Transform.h"
#include "world/TrajectoryObject.h"

namespace kx {

class TrajectoryPreview : public engine::ScriptComponent {
  KX_COMPONENT(TrajectoryPreview)
 public:
  TrajectoryPreview() = default;
  TrajectoryPreview(const TrajectoryPreview& other);
  static void Register();

  // Nothing while a run is active, without data, or without from, to or go.
  void Play();

  void Start() override;
  void Update() override;

  engine::Ref<engine::Transform> from;
  engine::Ref<engine::Transform> to;
  engine::Ref<engine::GameObject> go;
  std::string data;
  std::shared_ptr<TrajectoryObject> trajectoryObj;
};

}  // namespace kx
