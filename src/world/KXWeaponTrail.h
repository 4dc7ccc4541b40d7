#pragma once
// The weapon trail: samples its object's position into timed sections (newest first) and builds a
// ribbon mesh from them each time it is updated, each section's two vertices coloured and mapped by
// its age; the trail's length in seconds eases towards a desired length. The controller (below)
// drives it from the effect's timed base.

#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Color.h"
#include "engine/math/Gradient.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "world/KXEffectBase.h"
#include "world/KestrixComponent.h"

namespace kx::Kestrix {

struct TronTrailSection {
  engine::Vector3 point;
  engine::Vector3 upDir;
  float time = 0.0f;
  TronTrailSection() = default;
  TronTrailSection(const engine::Vector3& p, float t) : point(p), time(t) {}
};

class KXWeaponTrail : public engine::ScriptComponent {
  KX_NAMED_COMPONENT(KXWeaponTrail, "Kestrix.KXWeaponTrail")

 public:
  // At most one section joins per frame, so this only binds a trail whose content asks for a
  // length of minutes: past it the oldest sections go first.
  static constexpr std::size_t kMaxSections = 4096;

  float height = 1.0f;
  bool alwaysUp = false;
  bool billboard = false;
  engine::Color startColor = engine::Color::White();
  engine::Color endColor{1.0f, 1.0f, 1.0f, 0.0f};
  bool enableGradient = false;
  engine::Gradient gradientColor;
  bool enableUVCurve = false;
  engine::AnimationCurve uvCurve = engine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
  float minDistance = 0.0f;
  float timeTransitionSpeed = 1.0f;

  float GetTime() const { return m_time; }
  void SetTime(float t) { m_time = t; }
  float GetDesiredTime() const { return m_desiredTime; }
  void SetDesiredTime(float t) { m_desiredTime = t; }

  void StartTrail(float timeToTweenTo, float fadeInTime);
  void SetTime(float trailTime, float timeToTweenTo);
  void SetTime(float trailTime, float timeToTweenTo, float tweenSpeed);
  void ClearTrail();
  void FadeOut(float fadeTime);
  void SetTrailColor(const engine::Color& color);
  void Itterate(float itterateTime);
  void UpdateTrail(float currentTime, float deltaTime);

  void Awake() override;

  const std::vector<TronTrailSection>& GetSections() const { return sections; }
  engine::Mesh* GetMesh() const { return mesh.Get(); }
  engine::Material* GetTrailMaterial() const { return trailMaterial.Get(); }

  static void Register();

 private:
  float m_time = 0.0f;
  float m_desiredTime = 0.0f;
  engine::Vector3 position;
  float now = 0.0f;
  TronTrailSection currentSection;
  engine::Matrix4x4 localSpaceTransform;
  engine::Ref<engine::Mesh> mesh;
  std::vector<engine::Vector3> vertices;
  std::vector<engine::Color> colors;
  std::vector<engine::Vector2> uv;
  engine::Ref<engine::MeshRenderer> meshRenderer;
  engine::Ref<engine::Material> trailMaterial;
  std::vector<TronTrailSection> sections;  // newest first
};

class KXWeaponTrailController : public KXEffectBase {
  KX_NAMED_COMPONENT(KXWeaponTrailController, "Kestrix.KXWeaponTrailController")

 public:
  static constexpr float kMaxDeltaTime = 0.066f;

  float desiredTime = 0.5f;
  float fadeInTime = 0.5f;
  bool clampDeltaTime = true;

  void Awake() override;
  void OnEnable() override { Resume(); }
  void Start() override;
  void Run(float runTime, float frameTime) override;
  void RunKXWeaponTrail(float runTime);
  void Restore() override;
  void Pause() override;
  void Resume() override;

  KXWeaponTrail* GetTrail() const { return _weaponTrial.Get(); }
  float TempTime() const { return _tempTime; }

  static void Register();

 private:
  engine::Ref<KXWeaponTrail> _weaponTrial;
  float _deltaTime = 0.033f;
  float _tempTime = 0.0f;
  float _incrementTime = 0.003f;
};

}  // namespace kx::Kestrix
