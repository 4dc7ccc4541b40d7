#pragma once
// One overhead bar's record: the followed transform, its slot in a bar mesh, the values shown and
// the pending changes. Reading a value through its property consumes its change flag, which is
// how the manager's late step learns what to apply.

#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector3.h"

namespace kx {

class MUDDataObject {
 public:
  float GetHpScale() {
    changeHp = false;
    return m_hpScale;
  }
  // A change of a fraction that was set before (not -1) starts the health flash.
  void SetHpScale(float value) {
    if (value != m_hpScale) {
      changeHp = true;
      if (m_hpScale != -1.0f) aTime = 0.0f;
    }
    m_hpScale = value;
  }
  float GetSbScale() {
    changeSb = false;
    return m_sbScale;
  }
  void SetSbScale(float value) {
    if (value != m_sbScale) changeSb = true;
    m_sbScale = value;
  }
  int GetNumber() {
    changeNumber = false;
    return m_number;
  }
  void SetNumber(int value) {
    if (value != m_number) changeNumber = true;
    m_number = value;
  }

  // Back to the free state; the pending shield change stays, and the number goes to 0 through its
  // property (so a shown number is marked changed).
  void Reset() {
    followTransform.Reset();
    keyIndex = -1;
    yOffset = 0.0f;
    m_hpScale = -1.0f;
    m_sbScale = -1.0f;
    scaleAdd = 0.0f;
    level = 0;
    changeHp = false;
    aTime = 1.0f;
    position = engine::Vector3::Zero();
    uiPoint = engine::Vector3::Zero();
    changeNumber = false;
    SetNumber(0);
  }

  engine::Ref<engine::Transform> followTransform;
  int keyIndex = 0;
  float yOffset = 0.0f;
  float m_hpScale = 0.0f;
  float m_sbScale = 0.0f;
  float scaleAdd = 0.0f;
  int level = 0;
  int health_type = 0;
  int direction = 0;
  bool changeHp = false;
  bool changeSb = false;
  float aTime = 1.0f;
  int m_number = 0;
  bool changeNumber = false;
  engine::Vector3 position;
  engine::Vector3 uiPoint;
  int hp_idx = 0;
  int hp_bg_idx = 0;
  int sb_idx = 0;
  int sb_bg_idx = 0;
  int lv_bg_idx = 0;
  int effect_idx = 0;
};

}  // namespace kx
