#pragma once
// Shortcut tweens of engine transforms. Each tween has the transform as its target (so DOKill
// finds it and a destroyed object's tween dies silently) and starts from the transform's value at
// the moment the tween starts (after its delay). Every function throws ArgumentNullException for a
// null transform and ArgumentOutOfRangeException for a negative duration.
//
// Shakes and punches run along a path of offsets from the start value that ends at the start value
// exactly. Shakes draw their path from engine::Random when they are created, so a seeded
// engine::Random gives the same shake every time.

#include <memory>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "native/tween/Tween.h"
#include "native/tween/Tweener.h"

namespace engine {
class Transform;
}

namespace native::tween {

enum class RotateMode {
  Fast,           // the shortest way to the end rotation (never more than 180 degrees)
  FastBeyond360,  // the Euler angles literally, from the current ones to the given ones (720 spins twice)
};

using FloatTweener = std::shared_ptr<Tweener<float>>;
using Vector3Tweener = std::shared_ptr<Tweener<engine::Vector3>>;
using QuaternionTweener = std::shared_ptr<Tweener<engine::Quaternion>>;

// World position.
Vector3Tweener DOMove(engine::Transform* transform, const engine::Vector3& end, float duration, bool snapping = false);
FloatTweener DOMoveX(engine::Transform* transform, float end, float duration, bool snapping = false);
FloatTweener DOMoveY(engine::Transform* transform, float end, float duration, bool snapping = false);
FloatTweener DOMoveZ(engine::Transform* transform, float end, float duration, bool snapping = false);
// Local position.
Vector3Tweener DOLocalMove(engine::Transform* transform, const engine::Vector3& end, float duration,
                           bool snapping = false);
FloatTweener DOLocalMoveX(engine::Transform* transform, float end, float duration, bool snapping = false);
FloatTweener DOLocalMoveY(engine::Transform* transform, float end, float duration, bool snapping = false);
FloatTweener DOLocalMoveZ(engine::Transform* transform, float end, float duration, bool snapping = false);
// Local scale.
Vector3Tweener DOScale(engine::Transform* transform, const engine::Vector3& end, float duration);
Vector3Tweener DOScale(engine::Transform* transform, float end, float duration);  // uniform
FloatTweener DOScaleX(engine::Transform* transform, float end, float duration);
FloatTweener DOScaleY(engine::Transform* transform, float end, float duration);
FloatTweener DOScaleZ(engine::Transform* transform, float end, float duration);
// Rotation to Euler angles in degrees: world (DORotate) or local (DOLocalRotate). Fast tweens the
// rotation itself, FastBeyond360 the Euler angles.
TweenPtr DORotate(engine::Transform* transform, const engine::Vector3& endEuler, float duration,
                  RotateMode mode = RotateMode::Fast);
TweenPtr DOLocalRotate(engine::Transform* transform, const engine::Vector3& endEuler, float duration,
                       RotateMode mode = RotateMode::Fast);
QuaternionTweener DORotateQuaternion(engine::Transform* transform, const engine::Quaternion& end, float duration);
QuaternionTweener DOLocalRotateQuaternion(engine::Transform* transform, const engine::Quaternion& end,
                                          float duration);

// Shakes of the local position, local rotation (strength in degrees) and local scale. vibrato:
// direction changes per second (at least 1); randomness: how far, in degrees (0..180), each new
// direction may turn away from the exact reverse of the previous one; fadeOut: the offsets shrink
// linearly to nothing, else they keep full strength until the path returns to the start.
Vector3Tweener DOShakePosition(engine::Transform* transform, float duration, const engine::Vector3& strength,
                               int vibrato = 10, float randomness = 90.0f, bool snapping = false,
                               bool fadeOut = true);
Vector3Tweener DOShakePosition(engine::Transform* transform, float duration, float strength = 1.0f,
                               int vibrato = 10, float randomness = 90.0f, bool snapping = false,
                               bool fadeOut = true);
QuaternionTweener DOShakeRotation(engine::Transform* transform, float duration, const engine::Vector3& strength,
                                  int vibrato = 10, float randomness = 90.0f, bool fadeOut = true);
QuaternionTweener DOShakeRotation(engine::Transform* transform, float duration, float strength = 90.0f,
                                  int vibrato = 10, float randomness = 90.0f, bool fadeOut = true);
Vector3Tweener DOShakeScale(engine::Transform* transform, float duration, const engine::Vector3& strength,
                            int vibrato = 10, float randomness = 90.0f, bool fadeOut = true);
Vector3Tweener DOShakeScale(engine::Transform* transform, float duration, float strength = 1.0f,
                            int vibrato = 10, float randomness = 90.0f, bool fadeOut = true);
// Punches: out along `punch`, then swinging back and forth with a shrinking amplitude to the start.
// elasticity (0..1): how far each swing goes past the start, relative to the swing before it.
Vector3Tweener DOPunchPosition(engine::Transform* transform, const engine::Vector3& punch, float duration,
                               int vibrato = 10, float elasticity = 1.0f, bool snapping = false);
Vector3Tweener DOPunchScale(engine::Transform* transform, const engine::Vector3& punch, float duration,
                            int vibrato = 10, float elasticity = 1.0f);

// Kills every tween whose target is this object (completing them first when asked); returns how
// many. Tweens of its children or of its other components are not touched.
int DOKill(const engine::Object* target, bool complete = false);

}  // namespace native::tween
