#pragma once
// Placed on scene objects: copies a target's world position, world rotation and local scale, with
// optional offsets, when it starts and in every frame. The per-axis switches are kept for the scenes
// that set them; the copy always takes all three axes.

#include <memory>
#include <string_view>

#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector3.h"

namespace kx::Kestrix {

class TranformContraint : public engine::ScriptComponent {
 public:
  static constexpr std::string_view StaticClassName = "Kestrix.TranformContraint";
  std::string_view GetClassName() const override { return StaticClassName; }
  std::unique_ptr<engine::Component> CloneComponent() const override { return CloneAs<TranformContraint>(*this); }
  static void Register();

  void Start() override;
  void Update() override { Copy(); }

  engine::Ref<engine::Transform> target;
  bool followPosX = false;
  bool followPosY = false;
  bool followPosZ = false;
  bool followRotX = false;
  bool followRotY = false;
  bool followRotZ = false;
  bool followSclX = false;
  bool followSclY = false;
  bool followSclZ = false;
  bool useOffsetPos = false;
  engine::Vector3 offsetPos;
  bool useOffsetRot = false;
  engine::Vector3 offsetRot;  // degrees
  bool useOffsetScl = false;
  engine::Vector3 offsetScl = engine::Vector3::One();

 private:
  void Copy();

  engine::Ref<engine::Transform> __OT;
};

}  // namespace kx::Kestrix
