#pragma once
// Shows (or hides) child objects one by one after set delays from the moment it is enabled; when
// disabled it puts them all back the other way, ready for the next enabling.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

namespace kx {

struct DelayVariable {
  float delayTime = 0.0f;
  engine::Ref<engine::GameObject> value;
};

class Delay : public engine::Component {
  KX_COMPONENT(Delay)

  // Activates the component's own object.
  void DelayFunc();

  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

  static void Register();

  std::vector<DelayVariable> delayVariable;
  bool delayShow = true;

 private:
  float m_startTime = 0.0f;
  float m_overTime = 0.0f;
};

}  // namespace kx
