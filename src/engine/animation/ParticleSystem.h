#pragma once
// A particle system, kept as state rather than drawn: it plays, pauses and stops, emits particles at
// a rate over time for its duration (or for ever when looping), ages them out after their lifetime,
// and counts them, all deterministically from the frame's time. The main and emission modules are
// views onto the system, so `ps.GetMain().SetStartColor(c)` changes the system itself.

#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/core/Component.h"
#include "engine/math/Gradient.h"
#include "engine/core/Ref.h"

namespace engine {

enum class ParticleSystemGradientMode { Color = 0, Gradient = 1, TwoColors = 2, TwoGradients = 3, RandomColor = 4 };

// A colour setting: one colour, a gradient, two colours, two gradients or a random colour from a
// gradient, by mode. Only the fields of the mode matter.
struct MinMaxGradient {
  ParticleSystemGradientMode mode = ParticleSystemGradientMode::Color;
  Color color = Color::White();
  Color colorMin = Color::White();
  Color colorMax = Color::White();
  Gradient gradient;
  Gradient gradientMin;
  Gradient gradientMax;

  MinMaxGradient() = default;
  MinMaxGradient(const Color& c) : color(c) {}  // NOLINT: a colour stands for a constant setting
  MinMaxGradient(const Color& min, const Color& max)
      : mode(ParticleSystemGradientMode::TwoColors), colorMin(min), colorMax(max) {}
  MinMaxGradient(const Gradient& g) : mode(ParticleSystemGradientMode::Gradient), gradient(g) {}  // NOLINT
  MinMaxGradient(const Gradient& min, const Gradient& max)
      : mode(ParticleSystemGradientMode::TwoGradients), gradientMin(min), gradientMax(max) {}

  // The colour at `time` (0..1) for a random value `lerp` (0..1), per mode.
  Color Evaluate(float time, float lerp = 0.0f) const;
  bool operator==(const MinMaxGradient&) const = default;
};

enum class ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 };

class ParticleSystem : public Component {
  KX_COMPONENT(ParticleSystem)

  class MainModule {
   public:
    explicit MainModule(ParticleSystem* system) : m_system(system) {}
    float GetDuration() const { return System().m_duration; }
    void SetDuration(float seconds);  // ArgumentOutOfRangeException unless > 0
    bool GetLoop() const { return System().m_loop; }
    void SetLoop(bool loop) { System().m_loop = loop; }
    float GetStartDelay() const { return System().m_startDelay; }
    void SetStartDelay(float seconds) { System().m_startDelay = seconds; }
    float GetStartLifetime() const { return System().m_startLifetime; }
    void SetStartLifetime(float seconds) { System().m_startLifetime = seconds; }
    float GetStartSpeed() const { return System().m_startSpeed; }
    void SetStartSpeed(float speed) { System().m_startSpeed = speed; }
    float GetStartSize() const { return System().m_startSize; }
    void SetStartSize(float size) { System().m_startSize = size; }
    const MinMaxGradient& GetStartColor() const { return System().m_startColor; }
    void SetStartColor(const MinMaxGradient& color) { System().m_startColor = color; }
    float GetSimulationSpeed() const { return System().m_simulationSpeed; }
    void SetSimulationSpeed(float speed) { System().m_simulationSpeed = speed; }
    bool GetUseUnscaledTime() const { return System().m_useUnscaledTime; }
    void SetUseUnscaledTime(bool value) { System().m_useUnscaledTime = value; }
    bool GetPlayOnAwake() const { return System().m_playOnAwake; }
    void SetPlayOnAwake(bool value) { System().m_playOnAwake = value; }
    int GetMaxParticles() const { return System().m_maxParticles; }
    void SetMaxParticles(int count) { System().m_maxParticles = count < 0 ? 0 : count; }

   private:
    ParticleSystem& System() const { return *m_system; }  // NullReferenceException once destroyed
    Ref<ParticleSystem> m_system;
  };

  class EmissionModule {
   public:
    explicit EmissionModule(ParticleSystem* system) : m_system(system) {}
    bool GetEnabled() const { return m_system->m_emissionEnabled; }
    void SetEnabled(bool enabled) { m_system->m_emissionEnabled = enabled; }
    float GetRateOverTime() const { return m_system->m_rateOverTime; }
    void SetRateOverTime(float perSecond) { m_system->m_rateOverTime = perSecond < 0.0f ? 0.0f : perSecond; }

   private:
    Ref<ParticleSystem> m_system;
  };

  ParticleSystem() = default;
  ParticleSystem(const ParticleSystem& other) = default;

  MainModule GetMain() { return MainModule(this); }
  EmissionModule GetEmission() { return EmissionModule(this); }

  // withChildren: the systems below this object too (inactive ones included), this one first.
  void Play(bool withChildren = true);
  void Pause(bool withChildren = true);
  void Stop(bool withChildren = true,
            ParticleSystemStopBehavior stopBehavior = ParticleSystemStopBehavior::StopEmitting);
  void Clear(bool withChildren = true);
  // Playing, or still has particles (with children: any of them).
  bool IsAlive(bool withChildren = true) const;
  // Adds `count` particles now (up to the maximum), whatever the play state.
  void Emit(int count);
  // Advances by `seconds` of system time (speed applied by the caller), as a frame would.
  void Simulate(float seconds);

  bool IsPlaying() const { return m_state == PlayState::Playing; }
  bool IsPaused() const { return m_state == PlayState::Paused; }
  bool IsStopped() const { return m_state == PlayState::Stopped; }
  bool IsEmitting() const;
  int GetParticleCount() const { return static_cast<int>(m_particles.size()); }
  // Seconds into the current cycle (0 .. duration).
  float GetTime() const { return m_time; }
  void SetTime(float seconds);

  // Shortcuts of the main module that scripts use most.
  float GetDuration() const { return m_duration; }
  bool GetLoop() const { return m_loop; }
  void SetLoop(bool loop) { m_loop = loop; }
  const MinMaxGradient& GetStartColor() const { return m_startColor; }
  void SetStartColor(const MinMaxGradient& color) { m_startColor = color; }
  float GetSimulationSpeed() const { return m_simulationSpeed; }
  void SetSimulationSpeed(float speed) { m_simulationSpeed = speed; }
  bool GetUseUnscaledTime() const { return m_useUnscaledTime; }
  void SetUseUnscaledTime(bool value) { m_useUnscaledTime = value; }

  void OnEnable() override;
  void Update() override;

 private:
  friend void RegisterAnimComponents();

  enum class PlayState { Stopped, Playing, Paused };
  struct Particle {
    float age;
    float lifetime;
  };

  std::vector<ParticleSystem*> Family(bool withChildren) const;
  void PlaySelf();
  void StopSelf(ParticleSystemStopBehavior behavior);
  void AgeParticles(float seconds);

  // main
  float m_duration = 5.0f;
  bool m_loop = true;
  float m_startDelay = 0.0f;
  float m_startLifetime = 5.0f;
  float m_startSpeed = 5.0f;
  float m_startSize = 1.0f;
  MinMaxGradient m_startColor;
  float m_simulationSpeed = 1.0f;
  bool m_useUnscaledTime = false;
  bool m_playOnAwake = true;
  int m_maxParticles = 1000;
  // emission
  bool m_emissionEnabled = true;
  float m_rateOverTime = 10.0f;

  PlayState m_state = PlayState::Stopped;
  bool m_playedOnAwake = false;
  float m_time = 0.0f;         // into the current cycle
  float m_delayLeft = 0.0f;    // start delay still to wait
  bool m_cycleDone = false;    // a non-looping system has emitted for its whole duration
  double m_emitCarry = 0.0;    // fractional particles owed by the rate
  std::vector<Particle> m_particles;
};

}  // namespace engine
