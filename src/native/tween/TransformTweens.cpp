/*
 * Builds tweens that read and write one property of a transform through a getter and a setter.
 * Plain tweens go through Make to an end value, and single-axis ones through AxisTween. Shakes and
 * punches first compute a list of offsets, then MakePath wraps it in a PathTweener that adds the
 * sampled offset to the start value. The closures hold the raw transform pointer, so each public
 * tween function checks it for null, directly or through the overload it forwards to, before a
 * closure is built.
 */
#include "native/tween/TransformTweens.h"

#include <cmath>
#include <utility>
#include <vector>

#include "engine/core/Exceptions.h"
#include "engine/math/Mathf.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "native/tween/TweenManager.h"

namespace native::tween {
namespace {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

// Returns its argument so that the check can sit inside a call, ahead of any use of the pointer.
Transform* Checked(Transform* transform) {
  if (transform == nullptr) throw engine::ArgumentNullException("The tween needs a transform", "transform");
  return transform;
}

// Shakes and punches size their point list from the duration before any tween exists, so the check
// in Tween's constructor would come too late for them: NaN or infinity would already have reached
// Segments. A duration of 0 passes and gives the shortest path.
void CheckDuration(float duration) {
  if (!(duration >= 0.0f) || std::isinf(duration))
    throw engine::ArgumentOutOfRangeException("A tween's duration must be a finite number of seconds, 0 or more",
                                              "duration");
}

template <class T>
std::shared_ptr<Tweener<T>> Make(Transform* transform, std::function<T()> getter,
                                 std::function<void(const T&)> setter, const T& end, float duration,
                                 bool snapping = false) {
  // T has to be named by the callers, because a lambda does not let the compiler deduce the T of a
  // std::function.
  auto tween = To<T>(transform, std::move(getter), std::move(setter), end, duration);
  if (snapping) tween->SetSnapping(true);
  return tween;
}

// One axis of a vector property; the other axes are read afresh at every write.
template <class Get, class Set>
FloatTweener AxisTween(Transform* t, int axis, float end, float duration, bool snapping, Get get, Set set) {
  // The getter yields one component as a float and the setter puts it back into a fresh copy of
  // the vector. An x tween and a y tween of the same transform can therefore run together without
  // undoing each other's writes. The axis must be 0, 1 or 2.
  return Make<float>(
      t, [t, axis, get] { return (t->*get)()[axis]; },
      [t, axis, get, set](const float& v) {
        Vector3 value = (t->*get)();
        value[axis] = v;
        (t->*set)(value);
      },
      end, duration, snapping);
}

FloatTweener PositionAxis(Transform* t, int axis, float end, float duration, bool snapping) {
  return AxisTween(t, axis, end, duration, snapping, &Transform::GetPosition, &Transform::SetPosition);
}
FloatTweener LocalPositionAxis(Transform* t, int axis, float end, float duration, bool snapping) {
  return AxisTween(t, axis, end, duration, snapping, &Transform::GetLocalPosition, &Transform::SetLocalPosition);
}
FloatTweener LocalScaleAxis(Transform* t, int axis, float end, float duration) {
  return AxisTween(t, axis, end, duration, false, &Transform::GetLocalScale, &Transform::SetLocalScale);
}

// A tween along a path of offsets from its start value, sampled at the eased progress; the path
// starts and ends at offset zero.
template <class T>
class PathTweener final : public Tweener<T> {
 public:
  using Combine = T (*)(const T& start, const Vector3& offset);

  // The end value passed to the base is a placeholder that Startup replaces. The path needs at
  // least two points, which Segments ensures by never returning less than 2.
  PathTweener(typename Tweener<T>::Getter getter, typename Tweener<T>::Setter setter, float duration,
              std::vector<Vector3> points, Combine combine)
      : Tweener<T>(std::move(getter), std::move(setter), T{}, duration),
        m_points(std::move(points)),
        m_combine(combine) {}

 protected:
  // The base reads the start value here, not at creation, so the offsets apply to wherever the
  // transform is when the tween starts. A path closes on offset zero, so its end value equals its
  // start value.
  void Startup() override {
    Tweener<T>::Startup();
    this->m_end = this->m_start;
  }

  // The value comes from the start and the path alone; neither m_end nor the second argument has a
  // part in it.
  T ValueAt(float eased, int) const override { return m_combine(this->m_start, Sample(eased)); }

 private:
  // Maps the eased progress to a segment and a fraction within it. With 11 points there are 10
  // segments, so 0.25 gives 2.5: halfway between points 2 and 3.
  Vector3 Sample(float eased) const {
    const int segments = static_cast<int>(m_points.size()) - 1;
    // Clamped because an ease that overshoots would otherwise index outside the list.
    const float scaled = engine::Mathf::Clamp01(eased) * static_cast<float>(segments);
    // At progress 1 the scaled value equals the segment count. Taking the last segment with
    // fraction 1 lands on the last point instead of reading one past it.
    const int i = engine::Mathf::Min(static_cast<int>(scaled), segments - 1);
    return Vector3::LerpUnclamped(m_points[i], m_points[i + 1], scaled - static_cast<float>(i));
  }

  std::vector<Vector3> m_points;
  Combine m_combine;
};

Vector3 AddOffset(const Vector3& start, const Vector3& offset) { return start + offset; }
// Multiplying on the right applies the offset in the frame of the start rotation, so a shake turns
// about the object's own axes however it is oriented.
Quaternion RotateByOffset(const Quaternion& start, const Vector3& offset) {
  return start * Quaternion::Euler(offset);
}

// Vibrato 10 over 0.5 seconds gives 5 segments, and over 0.1 seconds 2 instead of 1. The minimum
// of 2 leaves at least one point between the two zero ends, without which nothing would move, and
// keeps the division by n - 1 in PunchPath valid. A vibrato below 1 counts as 1.
int Segments(float duration, int vibrato) {
  return engine::Mathf::Max(2, engine::Mathf::RoundToInt(static_cast<float>(engine::Mathf::Max(1, vibrato)) * duration));
}

// Uniform over the sphere: z uniform in [-1, 1] and an angle round it (two draws).
Vector3 RandomDirection() {
  // The draws are separate statements because a seeded sequence depends on their order, which C++
  // would not fix between the arguments of one call.
  const float z = engine::Random::Range(-1.0f, 1.0f);
  const float phi = engine::Random::Range(0.0f, 2.0f * engine::Mathf::PI);
  // The radius of the sphere's slice at height z: 0.8 for z = 0.6. The Max keeps a rounding error
  // near the poles from giving the root of a negative number.
  const float r = std::sqrt(engine::Mathf::Max(0.0f, 1.0f - z * z));
  return {r * std::cos(phi), r * std::sin(phi), z};
}

// A unit direction within the axes that have a strength, so a shake along one or two axes keeps
// its full amplitude instead of losing it to the axes it does not move.
Vector3 WithinShakenAxes(Vector3 direction, const Vector3& strength) {
  for (int axis = 0; axis < 3; ++axis) {
    if (strength[axis] == 0.0f) direction[axis] = 0.0f;
  }
  // Normalizing restores the length lost with the cleared axes: with strength on x alone, (0.6, 0,
  // 0.8) becomes (0.6, 0, 0) and then (1, 0, 0). A vector that is almost zero has no usable
  // direction left and goes to the fallback.
  if (direction.Magnitude() > 1e-4f) return direction.Normalized();
  int strongest = 0;  // the random direction was (nearly) at right angles to them: take the strongest
  for (int axis = 1; axis < 3; ++axis) {
    if (std::fabs(strength[axis]) > std::fabs(strength[strongest])) strongest = axis;
  }
  // With no strength at all this picks x, which does no harm since the caller multiplies by the
  // strength and gets zero.
  Vector3 fallback = Vector3::Zero();
  fallback[strongest] = 1.0f;
  return fallback;
}

// Each point swings back against the previous direction, turned by up to `randomness` degrees
// about a random axis; with fadeOut the offsets shrink linearly towards the end.
std::vector<Vector3> ShakePath(float duration, const Vector3& strength, int vibrato, float randomness,
                               bool fadeOut) {
  const int n = Segments(duration, vibrato);
  const float spread = engine::Mathf::Clamp(randomness, 0.0f, 180.0f);
  // All points start at zero and the loop below fills just the inner ones, so the path begins and
  // ends at the start value.
  std::vector<Vector3> points(static_cast<std::size_t>(n) + 1, Vector3::Zero());
  // Uses two random draws, and each later point uses three. Changing that count or order changes
  // every shake made from a given seed.
  Vector3 direction = WithinShakenAxes(RandomDirection(), strength);
  for (int i = 1; i < n; ++i) {
    if (i > 1) {
      const Vector3 axis = RandomDirection();
      const float angle = engine::Random::Range(-spread, spread);
      // Reversed first, then turned. With randomness 0 the angle is 0 and the points alternate
      // between exactly opposite sides; with 180 the new direction can end up anywhere round the
      // axis.
      direction = WithinShakenAxes(Quaternion::AngleAxis(angle, axis) * -direction, strength);
    }
    // With 10 segments the factor falls from 0.9 at the first inner point to 0.1 at the last.
    // Without fadeOut the last segment alone brings the value back.
    const float decay = fadeOut ? static_cast<float>(n - i) / static_cast<float>(n) : 1.0f;
    points[static_cast<std::size_t>(i)] = Vector3::Scale(direction, strength) * decay;
  }
  return points;
}

// Out to the punch, then alternate swings past the start, each `elasticity` times the last side's
// reach and all shrinking linearly to nothing.
std::vector<Vector3> PunchPath(float duration, const Vector3& punch, int vibrato, float elasticity) {
  const int n = Segments(duration, vibrato);
  const float bounce = engine::Mathf::Clamp01(elasticity);
  std::vector<Vector3> points(static_cast<std::size_t>(n) + 1, Vector3::Zero());
  for (int i = 1; i < n; ++i) {
    // Divided by n - 1 so that the first point reaches the full punch. With n = 5 and elasticity
    // 0.5 the four inner factors are 1, -0.375, 0.5 and -0.125.
    const float reach = static_cast<float>(n - i) / static_cast<float>(n - 1);
    // Odd points lie on the punch side and even ones past the start. Elasticity 0 puts the even
    // points on the start itself, so the value returns there but does not cross it.
    const float side = (i % 2 == 1) ? 1.0f : -bounce;
    points[static_cast<std::size_t>(i)] = punch * (reach * side);
  }
  return points;
}

template <class T>
std::shared_ptr<Tweener<T>> MakePath(Transform* t, std::function<T()> getter, std::function<void(const T&)> setter,
                                     float duration, std::vector<Vector3> points,
                                     typename PathTweener<T>::Combine combine) {
  // Created here rather than through To because the type is PathTweener, so the target and the
  // registration must be set by hand. Without the target DOKill would not find the tween, and
  // without the registration the manager would not know of it.
  auto tween = std::make_shared<PathTweener<T>>(std::move(getter), std::move(setter), duration, std::move(points),
                                                combine);
  tween->SetTarget(t);
  TweenManager::Register(tween);
  return tween;
}

Vector3Tweener LocalPositionPath(Transform* t, float duration, std::vector<Vector3> points, bool snapping) {
  auto tween = MakePath<Vector3>(
      t, [t] { return t->GetLocalPosition(); }, [t](const Vector3& v) { t->SetLocalPosition(v); }, duration,
      std::move(points), &AddOffset);
  if (snapping) tween->SetSnapping(true);
  return tween;
}

Vector3Tweener LocalScalePath(Transform* t, float duration, std::vector<Vector3> points) {
  return MakePath<Vector3>(
      t, [t] { return t->GetLocalScale(); }, [t](const Vector3& v) { t->SetLocalScale(v); }, duration,
      std::move(points), &AddOffset);
}

// Returns the base pointer because the two modes make different types, a Vector3 tween or a
// Quaternion tween. Callers therefore get no access to the typed tweener.
TweenPtr Rotate(Transform* t, const Vector3& endEuler, float duration, RotateMode mode, bool local) {
  // Interpolating the angles as plain numbers keeps whole turns: from 0 to 720 passes through
  // every angle twice.
  if (mode == RotateMode::FastBeyond360) {
    if (local) {
      return Make<Vector3>(
          t, [t] { return t->GetLocalEulerAngles(); }, [t](const Vector3& v) { t->SetLocalEulerAngles(v); },
          endEuler, duration);
    }
    return Make<Vector3>(
        t, [t] { return t->GetEulerAngles(); }, [t](const Vector3& v) { t->SetEulerAngles(v); }, endEuler,
        duration);
  }
  // A quaternion holds an orientation, not a number of turns, so 720 degrees becomes the same end
  // as 0 and gives no spin.
  const Quaternion end = Quaternion::Euler(endEuler);
  return local ? DOLocalRotateQuaternion(t, end, duration) : DORotateQuaternion(t, end, duration);
}

}  // namespace

// The lambdas copy the pointer, not the position, so the start value can be read when the tween
// starts.
Vector3Tweener DOMove(Transform* transform, const Vector3& end, float duration, bool snapping) {
  Transform* t = Checked(transform);
  return Make<Vector3>(
      t, [t] { return t->GetPosition(); }, [t](const Vector3& v) { t->SetPosition(v); }, end, duration, snapping);
}
FloatTweener DOMoveX(Transform* transform, float end, float duration, bool snapping) {
  return PositionAxis(Checked(transform), 0, end, duration, snapping);
}
FloatTweener DOMoveY(Transform* transform, float end, float duration, bool snapping) {
  return PositionAxis(Checked(transform), 1, end, duration, snapping);
}
FloatTweener DOMoveZ(Transform* transform, float end, float duration, bool snapping) {
  return PositionAxis(Checked(transform), 2, end, duration, snapping);
}

Vector3Tweener DOLocalMove(Transform* transform, const Vector3& end, float duration, bool snapping) {
  Transform* t = Checked(transform);
  return Make<Vector3>(
      t, [t] { return t->GetLocalPosition(); }, [t](const Vector3& v) { t->SetLocalPosition(v); }, end, duration,
      snapping);
}
FloatTweener DOLocalMoveX(Transform* transform, float end, float duration, bool snapping) {
  return LocalPositionAxis(Checked(transform), 0, end, duration, snapping);
}
FloatTweener DOLocalMoveY(Transform* transform, float end, float duration, bool snapping) {
  return LocalPositionAxis(Checked(transform), 1, end, duration, snapping);
}
FloatTweener DOLocalMoveZ(Transform* transform, float end, float duration, bool snapping) {
  return LocalPositionAxis(Checked(transform), 2, end, duration, snapping);
}

Vector3Tweener DOScale(Transform* transform, const Vector3& end, float duration) {
  Transform* t = Checked(transform);
  return Make<Vector3>(
      t, [t] { return t->GetLocalScale(); }, [t](const Vector3& v) { t->SetLocalScale(v); }, end, duration);
}
// Forwards to the vector overload, which does the null check.
Vector3Tweener DOScale(Transform* transform, float end, float duration) {
  return DOScale(transform, Vector3(end, end, end), duration);
}
FloatTweener DOScaleX(Transform* transform, float end, float duration) {
  return LocalScaleAxis(Checked(transform), 0, end, duration);
}
FloatTweener DOScaleY(Transform* transform, float end, float duration) {
  return LocalScaleAxis(Checked(transform), 1, end, duration);
}
FloatTweener DOScaleZ(Transform* transform, float end, float duration) {
  return LocalScaleAxis(Checked(transform), 2, end, duration);
}

TweenPtr DORotate(Transform* transform, const Vector3& endEuler, float duration, RotateMode mode) {
  return Rotate(Checked(transform), endEuler, duration, mode, false);
}
TweenPtr DOLocalRotate(Transform* transform, const Vector3& endEuler, float duration, RotateMode mode) {
  return Rotate(Checked(transform), endEuler, duration, mode, true);
}
QuaternionTweener DORotateQuaternion(Transform* transform, const Quaternion& end, float duration) {
  Transform* t = Checked(transform);
  return Make<Quaternion>(
      t, [t] { return t->GetRotation(); }, [t](const Quaternion& q) { t->SetRotation(q); }, end, duration);
}
QuaternionTweener DOLocalRotateQuaternion(Transform* transform, const Quaternion& end, float duration) {
  Transform* t = Checked(transform);
  return Make<Quaternion>(
      t, [t] { return t->GetLocalRotation(); }, [t](const Quaternion& q) { t->SetLocalRotation(q); }, end,
      duration);
}

Vector3Tweener DOShakePosition(Transform* transform, float duration, const Vector3& strength, int vibrato,
                               float randomness, bool snapping, bool fadeOut) {
  Transform* t = Checked(transform);
  // Must come before ShakePath, which turns the duration into a point count. The path is drawn
  // once, at creation, so loops and restarts repeat the same shake.
  CheckDuration(duration);
  return LocalPositionPath(t, duration, ShakePath(duration, strength, vibrato, randomness, fadeOut), snapping);
}
Vector3Tweener DOShakePosition(Transform* transform, float duration, float strength, int vibrato,
                               float randomness, bool snapping, bool fadeOut) {
  return DOShakePosition(transform, duration, Vector3(strength, strength, strength), vibrato, randomness, snapping,
                         fadeOut);
}

// Each offset is a set of Euler angles, so the strength is given in degrees per axis.
QuaternionTweener DOShakeRotation(Transform* transform, float duration, const Vector3& strength, int vibrato,
                                  float randomness, bool fadeOut) {
  Transform* t = Checked(transform);
  CheckDuration(duration);
  return MakePath<Quaternion>(
      t, [t] { return t->GetLocalRotation(); }, [t](const Quaternion& q) { t->SetLocalRotation(q); }, duration,
      ShakePath(duration, strength, vibrato, randomness, fadeOut), &RotateByOffset);
}
QuaternionTweener DOShakeRotation(Transform* transform, float duration, float strength, int vibrato,
                                  float randomness, bool fadeOut) {
  return DOShakeRotation(transform, duration, Vector3(strength, strength, strength), vibrato, randomness, fadeOut);
}

Vector3Tweener DOShakeScale(Transform* transform, float duration, const Vector3& strength, int vibrato,
                            float randomness, bool fadeOut) {
  Transform* t = Checked(transform);
  CheckDuration(duration);
  return LocalScalePath(t, duration, ShakePath(duration, strength, vibrato, randomness, fadeOut));
}
Vector3Tweener DOShakeScale(Transform* transform, float duration, float strength, int vibrato, float randomness,
                            bool fadeOut) {
  return DOShakeScale(transform, duration, Vector3(strength, strength, strength), vibrato, randomness, fadeOut);
}

// Uses no random numbers: equal arguments give an equal path. An elasticity outside 0..1 is
// clamped by PunchPath.
Vector3Tweener DOPunchPosition(Transform* transform, const Vector3& punch, float duration, int vibrato,
                               float elasticity, bool snapping) {
  Transform* t = Checked(transform);
  CheckDuration(duration);
  return LocalPositionPath(t, duration, PunchPath(duration, punch, vibrato, elasticity), snapping);
}
Vector3Tweener DOPunchScale(Transform* transform, const Vector3& punch, float duration, int vibrato,
                            float elasticity) {
  Transform* t = Checked(transform);
  CheckDuration(duration);
  return LocalScalePath(t, duration, PunchPath(duration, punch, vibrato, elasticity));
}

// Matches by target, which covers both kinds of tween made here because MakePath sets the same
// target that Make passes to To.
int DOKill(const engine::Object* target, bool complete) { return TweenManager::KillByTarget(target, complete); }

}  // namespace native::tween
