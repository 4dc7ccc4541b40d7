/*
 * Records where the object has been and turns the record into a strip of triangles. The
 * controller's Run cuts the frame into small time steps and calls Itterate for each, which may put
 * a new section at the front. One UpdateTrail then drops sections that are too old, rebuilds the
 * mesh and moves the trail length towards the desired one. Under the controller a length of zero
 * is the off state, in which nothing is sampled or drawn. Awake has to come first, as it supplies
 * the mesh and the material.
 */
#include "world/KXWeaponTrail.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Mathf.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshFilter.h"
#include "ui/TweenFields.h"

namespace kx::Kestrix {

using engine::Color;
using engine::Vector2;
using engine::Vector3;

void KXWeaponTrail::Awake() {
  engine::GameObject* go = GetGameObject();
  // Both are required on the object: added when the content left them out.
  engine::MeshFilter* filter = go->GetComponent<engine::MeshFilter>();
  if (filter == nullptr) filter = go->AddComponent<engine::MeshFilter>();
  engine::MeshRenderer* renderer = go->GetComponent<engine::MeshRenderer>();
  if (renderer == nullptr) renderer = go->AddComponent<engine::MeshRenderer>();
  mesh = filter->GetMesh();
  meshRenderer = renderer;
  trailMaterial = renderer->GetMaterial();
}

// The speed is chosen so that the whole change takes fadeInTime: from 0 to 0.5 in 0.5 seconds
// gives 1 per second. A length of zero is lifted to 0.01, because the controller clears a trail of
// zero length instead of updating it.
void KXWeaponTrail::StartTrail(float timeToTweenTo, float fadeInTime) {
  m_desiredTime = timeToTweenTo;
  if (m_time != timeToTweenTo) timeTransitionSpeed = std::abs(timeToTweenTo - m_time) / fadeInTime;
  if (m_time <= 0.0f) m_time = 0.01f;
}

void KXWeaponTrail::SetTime(float trailTime, float timeToTweenTo) {
  m_time = trailTime;
  m_desiredTime = timeToTweenTo;
  if (trailTime <= 0.0f) ClearTrail();
}

void KXWeaponTrail::SetTime(float trailTime, float timeToTweenTo, float tweenSpeed) {
  m_time = trailTime;
  m_desiredTime = timeToTweenTo;
  timeTransitionSpeed = tweenSpeed;
  if (trailTime <= 0.0f) ClearTrail();
}

// Zeroes both lengths, so a desired length set before this call is lost.
void KXWeaponTrail::ClearTrail() {
  m_desiredTime = 0.0f;
  m_time = 0.0f;
  if (engine::Mesh* m = mesh.Get()) {
    m->Clear();
    sections.clear();
  }
}

void KXWeaponTrail::FadeOut(float fadeTime) {
  m_desiredTime = 0.0f;
  // The current length reaches zero after fadeTime seconds of updates: 0.5 over 0.25 seconds gives
  // 2 per second.
  if (m_time > 0.0f) timeTransitionSpeed = m_time / fadeTime;
}

void KXWeaponTrail::SetTrailColor(const Color& color) {
  if (engine::Material* m = trailMaterial.Get()) m->SetColor("_TintColor", color);
}

void KXWeaponTrail::Itterate(float itterateTime) {
  engine::Transform* t = GetTransform();
  position = t->GetPosition();
  now = itterateTime;
  if (!sections.empty()) {
    const Vector3 d = sections.front().point - position;
    // The controller's repeated calls within one frame see the same position, so only the first
    // can add a section. With minDistance 0 an object at rest adds none, and its trail shrinks as
    // the old sections expire.
    if (d.SqrMagnitude() <= minDistance * minDistance) return;
  }
  TronTrailSection section(position, now);
  if (alwaysUp) {
    section.upDir = Vector3::Up();
  } else if (!billboard || sections.empty()) {
    section.upDir = t->GetUp();
  } else {
    // The cross product of the view line and the direction of travel is at right angles to both,
    // which turns the ribbon's flat side to the camera. The direction needs an earlier section, so
    // the first one takes the object's up.
    engine::Camera* camera = engine::Camera::GetMain();
    // Without a camera to face, the object's own up stands in.
    section.upDir = camera != nullptr
                        ? Vector3::Cross(position - camera->GetTransform()->GetPosition(),
                                         position - sections.front().point)
                              .Normalized()
                        : t->GetUp();
  }
  // Inserting at the front keeps the oldest section at the back, where UpdateTrail removes expired
  // ones.
  sections.insert(sections.begin(), section);
  if (sections.size() > kMaxSections) sections.pop_back();
}

void KXWeaponTrail::UpdateTrail(float currentTime, float deltaTime) {
  engine::Mesh* m = mesh.Get();
  if (m == nullptr) return;
  // Cleared ahead of the early return below, so a ribbon that has run out of sections vanishes
  // instead of keeping its last shape.
  m->Clear();
  while (!sections.empty() && currentTime > sections.back().time + m_time) sections.pop_back();
  // One section makes no quad; returning here also leaves the trail length unchanged.
  if (sections.size() < 2) return;
  const std::size_t n = sections.size();
  vertices.assign(2 * n, Vector3::Zero());
  colors.assign(2 * n, Color());
  uv.assign(2 * n, Vector2());
  currentSection = sections.front();
  // Sections are kept in world space but the mesh is in the object's space, so this frame's matrix
  // is needed to hold the ribbon in place while the object moves.
  localSpaceTransform = GetTransform()->GetWorldToLocalMatrix();
  for (std::size_t i = 0; i < n; ++i) {
    const TronTrailSection& s = sections[i];
    // In a trail of 0.5 seconds a section 0.25 seconds old has age 0.5; the newest counts as 0
    // whatever its time.
    const float age = i == 0 ? 0.0f : engine::Mathf::Clamp01((currentTime - s.time) / m_time);
    // The curve is read by place in the list, not by age: four sections read it at 1, 0.75, 0.5
    // and 0.25.
    const float u = enableUVCurve ? uvCurve.Evaluate(1.0f - static_cast<float>(i) / static_cast<float>(n)) : age;
    uv[2 * i] = Vector2(u, 0.0f);
    uv[2 * i + 1] = Vector2(u, 1.0f);
    vertices[2 * i] = localSpaceTransform.MultiplyPoint(s.point - s.upDir * height / 2.0f);
    vertices[2 * i + 1] = localSpaceTransform.MultiplyPoint(s.point + s.upDir * height / 2.0f);
    const Color c = enableGradient ? gradientColor.Evaluate(age) : Color::Lerp(startColor, endColor, age);
    colors[2 * i] = c;
    colors[2 * i + 1] = c;
  }
  std::vector<int> triangles;
  triangles.reserve(6 * (n - 1));
  for (int j = 0; j + 1 < static_cast<int>(n); ++j) {
    const int v = 2 * j;
    // Both triangles share the edge v + 1 to v + 2 and wind the same way. Three sections give 0 1
    // 2, 2 1 3, 2 3 4 and 4 3 5.
    triangles.insert(triangles.end(), {v, v + 1, v + 2, v + 2, v + 1, v + 3});
  }
  m->SetVertices(vertices);
  m->SetColors(colors);
  m->SetUV(uv);
  m->SetTriangles(std::move(triangles));
  // Eased after the mesh is built, so the new length counts from the next update; max and min keep
  // a large step from overshooting.
  if (m_time > m_desiredTime) {
    m_time = std::max(m_desiredTime, m_time - timeTransitionSpeed * deltaTime);
  } else if (m_time < m_desiredTime) {
    m_time = std::min(m_desiredTime, m_time + timeTransitionSpeed * deltaTime);
  }
}

void KXWeaponTrailController::Awake() {
  _transCache = GetTransform();
  _weaponTrial = GetComponent<KXWeaponTrail>();
}

void KXWeaponTrailController::Start() {
  KXWeaponTrail* trail = _weaponTrial.Get();
  if (trail == nullptr) return;
  trail->SetTime(2.0f);
  trail->SetDesiredTime(0.0f);
  trail->timeTransitionSpeed = 1.0f;
  // With the default fields the length goes from 2 to 0.5 in 0.5 seconds, so the speed of 1 set
  // above becomes 3.
  trail->StartTrail(desiredTime, fadeInTime);
}

void KXWeaponTrailController::Run(float runTime, float frameTime) {
  // The cap bounds the number of sampling steps after a long frame, to about 22 at 0.003 each.
  if (clampDeltaTime) _deltaTime = engine::Mathf::Clamp(frameTime, 0.0f, kMaxDeltaTime);
  RunKXWeaponTrail(runTime);
}

void KXWeaponTrailController::RunKXWeaponTrail(float runTime) {
  KXWeaponTrail* trail = _weaponTrial.Get();
  if (_deltaTime <= 0.0f || trail == nullptr) return;
  // Steps may overshoot the frame, and the excess is carried over: from zero, a frame of 0.016
  // takes 6 steps to 0.018 and leaves 0.002 for the next.
  while (_tempTime < _deltaTime) {
    _tempTime += _incrementTime;
    if (trail->GetTime() > 0.0f) {
      trail->Itterate(runTime - _deltaTime + _tempTime);
    } else {
      trail->ClearTrail();
    }
  }
  _tempTime -= _deltaTime;
  if (trail->GetTime() > 0.0f) trail->UpdateTrail(runTime, _deltaTime);
}

void KXWeaponTrailController::Restore() {
  _timer = 0.0f;
  KXWeaponTrail* trail = _weaponTrial.Get();
  if (trail == nullptr) return;
  trail->SetDesiredTime(0.0f);
  // Must precede ClearTrail, which sets the length to zero.
  if (trail->GetTime() > 0.0f) trail->timeTransitionSpeed = trail->GetTime() / 0.1f;
  trail->ClearTrail();
}

// While paused the base's Update returns before Run, so the ribbon is neither sampled nor rebuilt.
void KXWeaponTrailController::Pause() {
  _isPause = true;
  if (KXWeaponTrail* trail = _weaponTrial.Get()) trail->SetDesiredTime(std::numeric_limits<float>::max());
}

void KXWeaponTrailController::Resume() {
  _isPause = false;
  // Replaces a desired length given directly to the trail, on each enable too, since OnEnable
  // calls Resume.
  if (KXWeaponTrail* trail = _weaponTrial.Get()) trail->SetDesiredTime(desiredTime);
}

void KXWeaponTrail::Register() {
  engine::ComponentRegistry::Register<KXWeaponTrail>()
      .Field("height", &KXWeaponTrail::height)
      .Field("alwaysUp", &KXWeaponTrail::alwaysUp)
      .Field("billboard", &KXWeaponTrail::billboard)
      .Field("startColor", &KXWeaponTrail::startColor)
      .Field("endColor", &KXWeaponTrail::endColor)
      .Field("enableGradient", &KXWeaponTrail::enableGradient)
      .Field("gradientColor", engine::ComponentFieldKind::Custom,
             [](KXWeaponTrail& self, const engine::FieldValue& v) { self.gradientColor = fields::Gradient(v); })
      .Field("enableUVCurve", &KXWeaponTrail::enableUVCurve)
      .Field("uvCurve", engine::ComponentFieldKind::Custom,
             [](KXWeaponTrail& self, const engine::FieldValue& v) { self.uvCurve = fields::Curve(v); })
      .Field(
          "time", engine::ComponentFieldKind::Float,
          [](KXWeaponTrail& self, const engine::FieldValue& v) {
            // The one-argument SetTime changes the length alone; even zero clears no sections.
            self.SetTime(static_cast<float>(engine::detail::FieldNumber(v)));
          },
          [](const KXWeaponTrail& self) { return engine::FieldValue(static_cast<double>(self.GetTime())); })
      .Field(
          "desiredTime", engine::ComponentFieldKind::Float,
          [](KXWeaponTrail& self, const engine::FieldValue& v) {
            self.SetDesiredTime(static_cast<float>(engine::detail::FieldNumber(v)));
          },
          [](const KXWeaponTrail& self) { return engine::FieldValue(static_cast<double>(self.GetDesiredTime())); })
      .Field("minDistance", &KXWeaponTrail::minDistance)
      .Field("timeTransitionSpeed", &KXWeaponTrail::timeTransitionSpeed);
}

void KXWeaponTrailController::Register() {
  engine::ComponentRegistry::Register<KXWeaponTrailController>()
      .Inherit(KXEffectBase::StaticClassName)
      .Field("desiredTime", &KXWeaponTrailController::desiredTime)
      .Field("fadeInTime", &KXWeaponTrailController::fadeInTime)
      .Field("clampDeltaTime", &KXWeaponTrailController::clampDeltaTime);
}

}  // namespace kx::Kestrix
