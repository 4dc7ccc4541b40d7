#pragma once
// A skill's cooldown display: a short window of repeated casts (an effect object shown while it is
// open) before the cooldown starts; the image's fill shows the remaining cooldown and the text its
// remaining whole seconds.

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace kx {

class RichCDControl : public engine::Component {
  KX_COMPONENT(RichCDControl)

  // A cast: ignored during a cooldown.
  void SetCDTime(float value);
  void SetMultiSkillCount(std::int32_t count) { m_multiSkillCount = count; }
  void SetMultiCDTime(float value) { m_multiTime = value; }
  void SetMultiEffectObject(engine::GameObject* value) { m_multiEffectObject = value; }
  bool GetIsCD() const { return m_isCD; }
  std::int32_t GetCurrentMulti() const { return m_currentMulti; }

  float GetCDLength() const { return m_cdTime; }
  bool IsMultiSkill() const { return m_isMultiSkill; }

  void Start() override;
  void Update() override;

  static void Register();

  // Set in the editor.
  engine::Ref<engine::Text> text;

 private:
  void ShowEffect(bool show);
  void CloseWindowAndCool();

  float m_cdTime = 5.0f;
  bool m_isCD = false;
  engine::Ref<engine::Image> m_image;
  float m_time = 0.0f;
  engine::Ref<engine::GameObject> m_multiEffectObject;
  std::int32_t m_multiSkillCount = 3;
  std::int32_t m_currentMulti = 1;
  bool m_isMultiSkill = false;
  float m_multiTime = 1.0f;
  float m_cd = 0.0f;
};

}  // namespace kx
