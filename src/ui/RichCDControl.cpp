/*
 * SetCDTime takes a cast and Update runs the clock. A cast below the limit opens or restarts the
 * repeat window; a cast at the limit, or the window running out, leads through CloseWindowAndCool
 * to the cooldown. m_time serves both phases, which never overlap, so it is zeroed at each change.
 */
#include "ui/RichCDControl.h"

#include <cmath>
#include <string>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Time.h"

namespace kx {

void RichCDControl::Start() { m_image = GetComponent<engine::Image>(); }

void RichCDControl::ShowEffect(bool show) {
  if (engine::GameObject* effect = m_multiEffectObject.Get()) effect->SetActive(show);
}

void RichCDControl::CloseWindowAndCool() {
  ShowEffect(false);
  m_currentMulti = 1;
  m_time = 0.0f;
  m_isMultiSkill = false;
  // A length of zero or less starts no cooldown, so Update does not divide by it.
  if (m_cdTime > 0.0f) m_isCD = true;
}

void RichCDControl::SetCDTime(float value) {
  if (m_isCD) return;
  m_cdTime = value;
  // The count starts at 1: with a limit of 3, two casts raise it to 2 and 3, and the third starts
  // the cooldown.
  if (m_currentMulti < m_multiSkillCount) {
    ++m_currentMulti;
    m_isMultiSkill = true;
    m_time = 0.0f;
    ShowEffect(true);
  } else {
    CloseWindowAndCool();
  }
}

void RichCDControl::Update() {
  const float dt = engine::Time::DeltaTime();
  if (m_isMultiSkill) {
    m_time += dt;
    // Time beyond the window is not carried over; the cooldown starts counting on the next frame.
    if (m_time > m_multiTime) CloseWindowAndCool();
    return;
  }
  if (!m_isCD) return;
  m_time += dt;
  if (engine::Image* image = m_image.Get()) image->SetFillAmount((m_cdTime - m_time) / m_cdTime);
  if (m_time >= m_cdTime) {
    if (engine::Image* image = m_image.Get()) image->SetFillAmount(0.0f);
    m_time = 0.0f;
    m_isCD = false;
    // The number shown is at least 1, so zero makes the next cooldown's first number count as a
    // change.
    m_cd = 0.0f;
    if (engine::Text* t = text.Get()) t->SetText("");
    return;
  }
  // Rounds a part second up: with 5 s, 0.4 s elapsed gives floor(5.6) = 5, and 4.5 s gives
  // floor(1.5) = 1.
  const float n = std::floor(m_cdTime - m_time + 1.0f);
  if (n != m_cd) {
    m_cd = n;
    if (engine::Text* t = text.Get()) t->SetText(std::to_string(static_cast<long long>(n)));
  }
}

void RichCDControl::Register() {
  engine::ComponentRegistry::Register<RichCDControl>()
      .Field("m_cdTime", &RichCDControl::m_cdTime)
      .Field("m_multiEffectObject", &RichCDControl::m_multiEffectObject)
      .Field("m_multiSkillCount", &RichCDControl::m_multiSkillCount)
      .Field("m_multiTime", &RichCDControl::m_multiTime)
      .Field("text", &RichCDControl::text);
}

}  // namespace kx
