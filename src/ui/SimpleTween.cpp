/*
 * Moves an object along short key paths, one clock per channel, all stepped together in
 * LateUpdate. The SetTween methods store keys and curve and create or reset a TweenOperation; Play
 * or ReversePlay starts the clocks, and each step turns time into a path parameter that the
 * channel's apply function writes to the object. `isRun` gates the whole component while each
 * operation has its own running flag, and the pass ends when no channel is still running. A
 * channel set up during a pass stays stopped until the next Play, ReversePlay or Connitue.
 */
#include "ui/SimpleTween.h"

#include <cmath>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "ui/EventDelegateRegistry.h"
#include "ui/TweenFields.h"

namespace kx {

namespace {

// The last key's time serves as the channel's length, before `velocity` stretches it.
float LastKeyTime(const engine::AnimationCurve& curve) {
  return curve.GetLength() > 0 ? curve.GetKeys().back().time : 0.0f;
}

// The point of a two- or three-key path at v; none for another count.
template <class V>
bool PathPoint(const std::vector<V>& keys, float v, V& out) {
  if (keys.size() == 2) {
    out = keys[0] * (1.0f - v) + keys[1] * v;
    return true;
  }
  if (keys.size() == 3) {
    const float u = 1.0f - v;
    out = keys[0] * (u * u) + keys[1] * (2.0f * u * v) + keys[2] * (v * v);
    return true;
  }
  return false;
}

// Pushes the middle key away from its neighbours, by the geometric mean of the two distances, so
// that the curve bends through it. For (0,0), (1,1), (2,0) the result is (1,2), and the Bezier at
// 0.5 is then (1,1). The zero test keeps coinciding keys from dividing by zero.
template <class V>
V VectorControlPoint(const V& p0, const V& p1, const V& p2) {
  const float d1 = (p0 - p1).Magnitude();
  const float d2 = (p2 - p1).Magnitude();
  if (d1 == 0.0f || d2 == 0.0f) return p1;
  const float s = std::sqrt(d1 * d2);
  return p1 - ((p0 - p1) / d1 + (p2 - p1) / d2) * (0.5f * s);
}

}  // namespace

SimpleTween::TweenOperation::TweenOperation(const engine::AnimationCurve& aniCurve, float velocity,
                                            std::function<void(float)> tweenFun)
    : m_aniCurve(aniCurve), m_velocity(velocity), m_totalTween(LastKeyTime(aniCurve)), m_tweenFun(std::move(tweenFun)) {}

// `velocity` is a time stretch, not a speed: 2 makes a one-second curve last about two seconds.
// The end test comes before the clock advances, so the step that passes the end still evaluates
// the curve, and the next one writes exactly 1 (or 0 in reverse) and stops. That lands the object
// on its end key whatever the curve's last value is.
void SimpleTween::TweenOperation::UpdateTween() {
  float value;
  if (isFinish()) {
    m_isRun = false;
    value = m_reverse ? 0.0f : 1.0f;
  } else {
    // No speed (or a backward one) holds the value where it is.
    if (!(m_velocity > 0.0f)) return;
    m_counterTween += engine::Time::DeltaTime() / m_velocity;
    value = m_reverse ? m_aniCurve.Evaluate(m_totalTween - m_counterTween) : m_aniCurve.Evaluate(m_counterTween);
  }
  m_curve = value;
  if (m_tweenFun) m_tweenFun(value);
}

// Only rewinds the clock; the object keeps its present look until the next UpdateTween.
void SimpleTween::TweenOperation::Play() {
  m_reverse = false;
  m_isRun = true;
  m_curve = 0.0f;
  m_counterTween = 0.0f;
}

void SimpleTween::TweenOperation::ReversePlay() {
  m_reverse = true;
  m_isRun = true;
  m_curve = 0.0f;
  m_counterTween = 0.0f;
}

// The direction is kept, so Connitue after a reset runs from the start of the same direction.
void SimpleTween::TweenOperation::Reset() {
  m_isRun = false;
  m_curve = 0.0f;
  m_counterTween = 0.0f;
}

void SimpleTween::TweenOperation::Reset(const engine::AnimationCurve& aniCurve, float velocity) {
  m_aniCurve = aniCurve;
  m_velocity = velocity;
  m_totalTween = LastKeyTime(aniCurve);
  Reset();
}

engine::Vector2 SimpleTween::ControlPoint(const engine::Vector2& p0, const engine::Vector2& p1,
                                          const engine::Vector2& p2) {
  return VectorControlPoint(p0, p1, p2);
}

engine::Vector3 SimpleTween::ControlPoint(const engine::Vector3& p0, const engine::Vector3& p1,
                                          const engine::Vector3& p2) {
  return VectorControlPoint(p0, p1, p2);
}

// The quotients are just signs. A middle key between its neighbours cancels them and is returned
// unchanged (0, 0.3, 1 gives 0.3), while a peak is doubled up: 0, 1, 0 gives 2, and the curve
// reaches 1 at its middle.
float SimpleTween::ControlPoint(float a, float b, float c) {
  const float d1 = std::fabs(a - b);
  const float d2 = std::fabs(c - b);
  if (d1 == 0.0f || d2 == 0.0f) return b;
  return b + ((a - b) / d1 + (c - b) / d2) * (-0.5f * std::sqrt(d1 * d2));
}

// An existing channel keeps its first apply function and `apply` is dropped. This works because
// those functions capture only the component and read its key list at each step, so new keys take
// effect anyway.
void SimpleTween::SetUp(TweenType type, const engine::AnimationCurve& curve, std::function<void(float)> apply) {
  auto it = m_tweens.map.find(type);
  if (it != m_tweens.map.end()) {
    it->second->Reset(curve, velocity);
  } else {
    m_tweens.map.emplace(type, std::make_unique<TweenOperation>(curve, velocity, std::move(apply)));
  }
}

// A given curve is stored even when the list is unusable and no channel results. The middle key is
// rewritten in the caller's list, so passing that list again bends it further: (1,1) between (0,0)
// and (2,0) becomes (1,2), then (1,4).
void SimpleTween::SetTweenPosition(std::vector<engine::Vector2>* positionslist, const engine::AnimationCurve* anicurve) {
  if (anicurve != nullptr) positionCurve = *anicurve;
  if (positionslist == nullptr || positionslist->empty() || positionCurve.GetLength() == 0) return;
  std::vector<engine::Vector2>& list = *positionslist;
  if (list.size() == 3) list[1] = ControlPoint(list[0], list[1], list[2]);
  if (&list != &positions) positions = list;
  SetUp(TweenType::Position, positionCurve, [this](float v) {
    engine::Vector2 p;
    if (m_rectTrans && PathPoint(positions, v, p)) m_rectTrans->SetAnchoredPosition(p);
  });
}

void SimpleTween::SetTweenScale(std::vector<engine::Vector2>* scaleslist, const engine::AnimationCurve* anicurve) {
  if (anicurve != nullptr) scaleCurve = *anicurve;
  if (scaleslist == nullptr || scaleslist->empty() || scaleCurve.GetLength() == 0) return;
  std::vector<engine::Vector2>& list = *scaleslist;
  if (list.size() == 3) list[1] = ControlPoint(list[0], list[1], list[2]);
  if (&list != &scales) scales = list;
  SetUp(TweenType::Scale, scaleCurve, [this](float v) {
    engine::Vector2 s;
    if (PathPoint(scales, v, s)) GetTransform()->SetLocalScale(engine::Vector3(s.x, s.y, 0.0f));
  });
}

void SimpleTween::SetTweenAlpha(std::vector<float>* alphaslist, const engine::AnimationCurve* anicurve) {
  if (anicurve != nullptr) alphaCurve = *anicurve;
  if (alphaslist == nullptr || alphaslist->empty() || alphaCurve.GetLength() == 0) return;
  std::vector<float>& list = *alphaslist;
  if (list.size() == 3) list[1] = ControlPoint(list[0], list[1], list[2]);
  if (&list != &alphas) alphas = list;
  SetUp(TweenType::Alpha, alphaCurve, [this](float v) {
    float a;
    if (m_canvasGroup && PathPoint(alphas, v, a)) m_canvasGroup->SetAlpha(a);
  });
}

// Angles are blended as plain numbers, with no shortest way round: 350 to 10 passes through 180.
void SimpleTween::SetTweenRotation(std::vector<engine::Vector3>* rotationlist, const engine::AnimationCurve* anicurve) {
  if (anicurve != nullptr) rotationCurve = *anicurve;
  if (rotationlist == nullptr || rotationlist->empty() || rotationCurve.GetLength() == 0) return;
  std::vector<engine::Vector3>& list = *rotationlist;
  if (list.size() == 3) list[1] = ControlPoint(list[0], list[1], list[2]);
  if (&list != &rotations) rotations = list;
  SetUp(TweenType::Rotation, rotationCurve, [this](float v) {
    engine::Vector3 r;
    if (PathPoint(rotations, v, r)) GetTransform()->SetLocalEulerAngles(r);
  });
}

void SimpleTween::Play() {
  isRun = true;
  reverse = false;
  for (auto& [type, op] : m_tweens.map) op->Play();
}

void SimpleTween::ReversePlay() {
  isRun = true;
  reverse = true;
  for (auto& [type, op] : m_tweens.map) op->ReversePlay();
}

void SimpleTween::Pause() {
  isRun = false;
  for (auto& [type, op] : m_tweens.map) op->Pause();
}

// Restarts finished channels too; their clocks are already past the end, so they write their end
// value once more and stop.
void SimpleTween::Connitue() {
  isRun = true;
  for (auto& [type, op] : m_tweens.map) op->Connitue();
}

void SimpleTween::Reset() {
  isRun = false;
  for (auto& [type, op] : m_tweens.map) op->Reset();
}

// SetUp resets an operation in place, so a pointer obtained here survives a new set-up of its
// channel.
const SimpleTween::TweenOperation* SimpleTween::Operation(TweenType type) const {
  auto it = m_tweens.map.find(type);
  return it == m_tweens.map.end() ? nullptr : it->second.get();
}

bool SimpleTween::ExecuteTween(TweenType tweentype) {
  auto it = m_tweens.map.find(tweentype);
  // A channel that was never set up counts as done, so it cannot hold back the finish.
  if (it == m_tweens.map.end()) return true;
  if (!it->second->isDone()) it->second->UpdateTween();
  return it->second->isDone();
}

void SimpleTween::Awake() {
  m_rectTrans = GetComponent<engine::RectTransform>();
  m_canvasGroup = GetComponent<engine::CanvasGroup>();
  SetTweenPosition(&positions, nullptr);
  SetTweenScale(&scales, nullptr);
  SetTweenAlpha(&alphas, nullptr);
  SetTweenRotation(&rotations, nullptr);
}

void SimpleTween::OnEnable() {
  if (!Immediately) return;
  if (reverse) ReversePlay();
  else Play();
}

void SimpleTween::LateUpdate() {
  if (!isRun) return;
  bool done = true;
  // Every channel is stepped even after one reports unfinished, so they stay in time with each
  // other. With no channels at all, the pass ends on its first frame.
  for (TweenType type : {TweenType::Position, TweenType::Scale, TweenType::Alpha, TweenType::Rotation})
    if (!ExecuteTween(type)) done = false;
  if (!done) return;
  // Cleared before the events so that a handler of `onFinish` can start a new run that lasts.
  isRun = false;
  if (loop) {
    onLoopFinish.Invoke();
    // `reverse` is read after the event, so a handler can turn the next pass round.
    if (reverse) ReversePlay();
    else Play();
  } else {
    onFinish.Invoke();
    // A finished reverse run leaves the component set to play forwards the next time it is
    // enabled.
    reverse = false;
  }
}

void SimpleTween::Register() {
  engine::ComponentRegistry::Register<SimpleTween>()
      .Field("Immediately", &SimpleTween::Immediately)
      .Field("velocity", &SimpleTween::velocity)
      .Field("reverse", &SimpleTween::reverse)
      .Field("loop", &SimpleTween::loop)
      .Field("positionCurve", engine::ComponentFieldKind::Custom, [](SimpleTween& s, const engine::FieldValue& v) { s.positionCurve = fields::Curve(v); })
      .Field("positions", engine::ComponentFieldKind::Custom, [](SimpleTween& s, const engine::FieldValue& v) { s.positions = fields::Vector2s(v); })
      .Field("scaleCurve", engine::ComponentFieldKind::Custom, [](SimpleTween& s, const engine::FieldValue& v) { s.scaleCurve = fields::Curve(v); })
      .Field("scales", engine::ComponentFieldKind::Custom, [](SimpleTween& s, const engine::FieldValue& v) { s.scales = fields::Vector2s(v); })
      .Field("alphaCurve", engine::ComponentFieldKind::Custom, [](SimpleTween& s, const engine::FieldValue& v) { s.alphaCurve = fields::Curve(v); })
      .Field("alphas", engine::ComponentFieldKind::Custom, [](SimpleTween& s, const engine::FieldValue& v) { s.alphas = fields::Floats(v); })
      .Field("rotationCurve", engine::ComponentFieldKind::Custom, [](SimpleTween& s, const engine::FieldValue& v) { s.rotationCurve = fields::Curve(v); })
      .Field("rotations", engine::ComponentFieldKind::Custom, [](SimpleTween& s, const engine::FieldValue& v) { s.rotations = fields::Vector3s(v); });
  // These methods are reached by their strings, so changing one, Connitue included, changes the
  // name it is found under.
  EventDelegateRegistry::Type<SimpleTween>("")
      .Method("Play", &SimpleTween::Play)
      .Method("ReversePlay", &SimpleTween::ReversePlay)
      .Method("Pause", &SimpleTween::Pause)
      .Method("Connitue", &SimpleTween::Connitue)
      .Method("Reset", &SimpleTween::Reset);
}

}  // namespace kx
