/*
 * Turns elapsed time into a changing list of particle ages, driven by a stopped, playing or paused
 * state. Update scales the frame's delta and passes it to Simulate, which ages particles, uses up
 * the start delay, then emits by rate until a non-looping cycle ends. Play, Pause and Stop mostly
 * switch the state, for this system or its whole family, and the next Simulate acts on it. A
 * stopped system still ages what it has, while a paused one is frozen.
 */
#include "engine/animation/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/math/Mathf.h"
#include "engine/core/Time.h"

namespace engine {

Color MinMaxGradient::Evaluate(float time, float lerp) const {
  switch (mode) {
    case ParticleSystemGradientMode::Color: return color;
    case ParticleSystemGradientMode::Gradient: return gradient.Evaluate(time);
    case ParticleSystemGradientMode::TwoColors: return Color::Lerp(colorMin, colorMax, lerp);
    case ParticleSystemGradientMode::TwoGradients:
      return Color::Lerp(gradientMin.Evaluate(time), gradientMax.Evaluate(time), lerp);
    // The random value picks the position in the gradient here, so time has no effect.
    case ParticleSystemGradientMode::RandomColor: return gradient.Evaluate(lerp);
  }
  return color;
}

void ParticleSystem::MainModule::SetDuration(float seconds) {
  // Written as a negation so that NaN is refused too. Simulate divides by the duration in fmod and
  // needs it above zero.
  if (!(seconds > 0.0f)) throw ArgumentOutOfRangeException("A particle system's duration must be above 0", "duration");
  System().m_duration = seconds;
  // Keeps the clock inside the cycle: at 4 s, a new duration of 3 moves it to 3.
  System().m_time = Mathf::Min(System().m_time, seconds);
}

std::vector<ParticleSystem*> ParticleSystem::Family(bool withChildren) const {
  if (!withChildren || GetGameObject() == nullptr) return {const_cast<ParticleSystem*>(this)};
  std::vector<ParticleSystem*> family = GetGameObject()->GetComponentsInChildren<ParticleSystem>(true);
  // This one first, even when another system sits before it on the same object.
  auto self = std::find(family.begin(), family.end(), this);
  // Moves only this system and keeps the others in order: A, this, B becomes this, A, B.
  if (self != family.end()) std::rotate(family.begin(), self, self + 1);
  return family;
}

void ParticleSystem::PlaySelf() {
  if (m_state == PlayState::Playing) return;
  // Resuming from a pause skips this block, so the clock, remaining delay and owed fraction carry
  // on.
  if (m_state == PlayState::Stopped) {
    m_time = 0.0f;
    m_delayLeft = Mathf::Max(m_startDelay, 0.0f);
    m_cycleDone = false;
    m_emitCarry = 0.0;
  }
  m_state = PlayState::Playing;
}

void ParticleSystem::StopSelf(ParticleSystemStopBehavior behavior) {
  m_state = PlayState::Stopped;
  m_emitCarry = 0.0;
  if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) m_particles.clear();
}

void ParticleSystem::Play(bool withChildren) {
  for (ParticleSystem* ps : Family(withChildren)) ps->PlaySelf();
}

void ParticleSystem::Pause(bool withChildren) {
  for (ParticleSystem* ps : Family(withChildren)) ps->m_state = PlayState::Paused;
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior stopBehavior) {
  for (ParticleSystem* ps : Family(withChildren)) ps->StopSelf(stopBehavior);
}

void ParticleSystem::Clear(bool withChildren) {
  for (ParticleSystem* ps : Family(withChildren)) ps->m_particles.clear();
}

bool ParticleSystem::IsAlive(bool withChildren) const {
  for (const ParticleSystem* ps : Family(withChildren)) {
    if (ps->m_state != PlayState::Stopped || !ps->m_particles.empty()) return true;
  }
  return false;
}

bool ParticleSystem::IsEmitting() const { return m_state == PlayState::Playing && !m_cycleDone && m_emissionEnabled; }

void ParticleSystem::SetTime(float seconds) { m_time = Mathf::Clamp(seconds, 0.0f, m_duration); }

void ParticleSystem::Emit(int count) {
  if (!(m_startLifetime > 0.0f)) return;
  // Whatever exceeds the maximum is dropped, not queued: with 995 alive and a limit of 1000,
  // Emit(20) adds 5.
  for (int i = 0; i < count && static_cast<int>(m_particles.size()) < m_maxParticles; ++i) {
    m_particles.push_back({0.0f, m_startLifetime});
  }
}

void ParticleSystem::AgeParticles(float seconds) {
  for (Particle& p : m_particles) p.age += seconds;
  std::erase_if(m_particles, [](const Particle& p) { return p.age >= p.lifetime; });
}

void ParticleSystem::Simulate(float seconds) {
  if (!(seconds > 0.0f) || m_state == PlayState::Paused) return;
  // Ageing comes before emission so that new particles start at age 0, and before the state check
  // so that a stopped system's particles still die out.
  AgeParticles(seconds);
  if (m_state != PlayState::Playing) return;
  float left = seconds;
  if (m_delayLeft > 0.0f) {
    // The delay takes only its share of the step: 0.3 s of delay in a 0.5 s step leaves 0.2 s for
    // emission.
    const float waited = Mathf::Min(m_delayLeft, left);
    m_delayLeft -= waited;
    left -= waited;
  }
  if (!m_cycleDone && left > 0.0f) {
    // Without looping, a step past the end emits only for what remains: at 4.9 of 5 s, a 0.5 s
    // step counts as 0.1 s.
    float emitting = m_loop ? left : Mathf::Min(left, m_duration - m_time);
    if (m_emissionEnabled) {
      // The carry keeps the average rate right at any frame length: at 10 per second, a 0.25 s
      // step owes 2.5, emits 2 and keeps 0.5, so the next step emits 3.
      m_emitCarry += static_cast<double>(m_rateOverTime) * emitting;
      const double whole = std::floor(m_emitCarry);
      m_emitCarry -= whole;
      Emit(static_cast<int>(whole));
    }
    m_time += emitting;
    if (m_loop) {
      // The remainder handles a step longer than a cycle: with a duration of 5, 4.5 plus 11 gives
      // 15.5 and wraps to 0.5.
      m_time = std::fmod(m_time, m_duration);
    } else if (m_time >= m_duration) {
      m_time = m_duration;
      m_cycleDone = true;
    }
  }
  // A system that does not loop stops by itself once its last particle has died.
  if (m_cycleDone && m_particles.empty()) m_state = PlayState::Stopped;
}

void ParticleSystem::OnEnable() {
  if (m_playOnAwake && m_state == PlayState::Stopped) PlaySelf();
}

void ParticleSystem::Update() {
  const float dt = (m_useUnscaledTime ? Time::UnscaledDeltaTime() : Time::DeltaTime()) * m_simulationSpeed;
  Simulate(dt);
}

}  // namespace engine
