/*
 * Moves the target to the point of the stored curve that matches the tween's progress. Start()
 * fills in the line and control objects that are missing, but Update() reads only the stored curve
 * and the target, so the motion does not depend on those objects.
 */
#include "ui/TweenBezier.h"

#include <algorithm>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "ui/TweenFields.h"

namespace kx {

namespace {
// Upper limit for the line's point count: Start() turns a pointAmount of 20000 into 10000, and one
// of -5 into 0.
constexpr std::int32_t kMaxLinePoints = 10000;
}  // namespace

engine::Transform* TweenBezier::MakePoint(const char* name, const engine::Color& color, const engine::Vector3& offset) {
  engine::GameObject* go = engine::GameObject::Create(name);
  go->SetTag("EditorOnly");
  go->AddComponent<engine::MeshFilter>();
  auto* renderer = go->AddComponent<engine::MeshRenderer>();
  // Each point gets a material of its own, because the colour is set on the material and a shared
  // one would give all points the same colour.
  auto* material = engine::Object::New<engine::Material>();
  material->SetColor(color);
  renderer->SetSharedMaterial(material);
  engine::Transform* t = go->GetTransform();
  t->SetParent(GetTransform(), true);
  t->SetPosition(engine::Vector3(0, 0, 0));
  t->Translate(offset);
  return t;
}

void TweenBezier::Start() {
  // The base stores the object's transform. After that only empty references are filled, so
  // objects assigned by the scene are kept.
  TweenBase::Start();
  if (!lineRenderer) {
    engine::GameObject* go = engine::GameObject::Create("line");
    go->SetTag("EditorOnly");
    go->GetTransform()->SetParent(GetTransform(), false);
    lineRenderer = go->AddComponent<engine::LineRenderer>();
  }
  // The count comes from the scene: bounded, so a damaged one cannot ask for gigabytes.
  lineRenderer->SetPositionCount(std::clamp(pointAmount, 0, kMaxLinePoints));
  if (!pointStart) pointStart = MakePoint("start", engine::Color(1, 0, 0, 1), engine::Vector3(0, 0, 0));
  if (!pointEnd) pointEnd = MakePoint("End", engine::Color(0, 0, 1, 1), engine::Vector3(15, 0, 0));
  if (!pointC1) pointC1 = MakePoint("c1", engine::Color(0, 1, 0, 1), engine::Vector3(5, 0, 3));
  if (!pointC2) pointC2 = MakePoint("c2", engine::Color(0, 1, 0, 1), engine::Vector3(11, 0, -8));
}

void TweenBezier::Update() {
  // Comes first so that the position uses this frame's progress. Its early return on a pause ends
  // only the base step, so the target is still placed below.
  TweenBase::Update();
  // The control objects reshape the curve only in the authoring editor; a running game keeps the
  // curve stored with the scene.
  if (engine::Transform* target = targetObj.Get()) target->SetPosition(bezier.GetPointAtTime(CalcProcess()));
}

void TweenBezier::Register() {
  engine::ComponentRegistry::Register<TweenBezier>()
      .Inherit("TweenBase")
      .Field("pointAmount", &TweenBezier::pointAmount)
      .Field("targetObj", &TweenBezier::targetObj)
      .Field("lineRenderer", &TweenBezier::lineRenderer)
      .Field("pointStart", &TweenBezier::pointStart)
      .Field("pointC1", &TweenBezier::pointC1)
      .Field("pointC2", &TweenBezier::pointC2)
      .Field("pointEnd", &TweenBezier::pointEnd)
      .Field("bezier", engine::ComponentFieldKind::Custom, [](TweenBezier& self, const engine::FieldValue& v) {
        // Forced to exactly four points, so the indexes below are valid: a fifth record is
        // dropped, and with two records the end tangent and end point are zero.
        std::vector<engine::Vector3> points = fields::Vector3s(v);
        points.resize(4);  // missing points read as zero
        self.bezier = Bezier(points[0], points[1], points[2], points[3]);
      });
  EventDelegateRegistry::Type<TweenBezier>("TweenBase");
}

}  // namespace kx
