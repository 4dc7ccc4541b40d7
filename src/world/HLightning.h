#pragma once
// A jagged line between two transforms, drawn by the object's line renderer: recursive midpoint
// displacement from `start` to `target`, new random offsets every frame. Ends below height 5 hide
// the line. Disabling forgets both ends, so the effect manager wires them on each use.

#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector3.h"
#include "engine/render/LineRenderer.h"
#include "world/HEffectBase.h"

namespace kx {

class HLightning : public HEffectBase {
  KX_COMPONENT(HLightning)

 public:
  // Below this height an end counts as hidden (under the ground).
  static constexpr float kMinHeight = 5.0f;
  // Splits stop once the displacement falls below `detail`; a detail this small or smaller is
  // raised to it, so content cannot ask for an unbounded number of points.
  static constexpr float kMinDetail = 1e-3f;
  static constexpr std::size_t kMaxPoints = 4097;

  float detail = 1.0f;
  float displacement = 15.0f;
  engine::Ref<engine::Transform> target;
  engine::Ref<engine::Transform> start;
  float yOffset = 0.0f;

  void Start() override;
  void OnDisable() override;
  void _Run(float runTime, float frameTime) override;

  const std::vector<engine::Vector3>& GetPoints() const { return _linePosList; }

  static void Register();

 private:
  void Collect(const engine::Vector3& s, const engine::Vector3& e, float d);

  engine::Ref<engine::LineRenderer> _lineRender;
  std::vector<engine::Vector3> _linePosList;
};

}  // namespace kx
