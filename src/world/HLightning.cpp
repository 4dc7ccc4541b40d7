/*
 * Draws a jagged bolt between two transforms, rebuilt with new random offsets on each run. The
 * base class timer calls _Run, which has Collect split the segment recursively into _linePosList
 * and then copies the points to the line renderer.
 */
#include "world/HLightning.h"

#include <algorithm>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Random.h"

namespace kx {

using engine::Vector3;

void HLightning::Start() {
  _lineRender = GetComponent<engine::LineRenderer>();
  _linePosList.clear();
}

void HLightning::OnDisable() {
  if (engine::LineRenderer* line = _lineRender.Get()) line->SetPositionCount(0);
  // Dropping both ends means a bolt enabled again stays undrawn until start and target are set
  // anew.
  target.Reset();
  start.Reset();
}

void HLightning::_Run(float /*runTime*/, float /*frameTime*/) {
  engine::Transform* s = start.Get();
  engine::Transform* t = target.Get();
  // At time scale zero the last bolt stays on screen instead of flickering.
  if (s == nullptr || t == nullptr || engine::Time::TimeScale() == 0.0f) return;
  engine::LineRenderer* line = _lineRender.Get();
  const Vector3 a = s->GetPosition() + Vector3::Up() * yOffset;
  const Vector3 b = t->GetPosition() + Vector3::Up() * yOffset;
  if (a.y < kMinHeight || b.y < kMinHeight) {
    if (line != nullptr) line->SetPositionCount(0);
    return;
  }
  _linePosList.clear();
  Collect(a, b, displacement);
  // Collect stores only the start of each piece, so the far end is added once here.
  _linePosList.push_back(b);
  if (line == nullptr) return;
  line->SetPositionCount(static_cast<int>(_linePosList.size()));
  for (std::size_t i = 0; i < _linePosList.size(); ++i) line->SetPosition(static_cast<int>(i), _linePosList[i]);
}

void HLightning::Collect(const Vector3& s, const Vector3& e, float d) {
  // The point budget guards against content whose displacement and detail would split for ever.
  if (d < std::max(detail, kMinDetail) || _linePosList.size() + 1 >= kMaxPoints) {
    _linePosList.push_back(s);
    return;
  }
  const float r1 = engine::Random::Value();
  const float r2 = engine::Random::Value();
  const float r3 = engine::Random::Value();
  // Each axis shifts by at most half of d: 4 allows -2 to 2.
  const Vector3 m = (s + e) / 2.0f + Vector3((r1 - 0.5f) * d, (r2 - 0.5f) * d, (r3 - 0.5f) * d);
  // The first half goes first to keep points in path order. With displacement 4 and a limit of 1,
  // pieces split at 4, 2 and 1, giving 8 starts plus the end.
  Collect(s, m, d / 2.0f);
  Collect(m, e, d / 2.0f);
}

void HLightning::Register() {
  engine::ComponentRegistry::Register<HLightning>()
      .Field("delay", &HLightning::delay)
      .Field("duration", &HLightning::duration)
      .Field("detail", &HLightning::detail)
      .Field("displacement", &HLightning::displacement)
      .Field("yOffset", &HLightning::yOffset)
      .Field("start", &HLightning::start)
      .Field("target", &HLightning::target);
}

}  // namespace kx
