#pragma once
// A rotation as a unit quaternion (x, y, z, w).
//
// Conventions (left-handed, +y up, +z forward, angles in degrees at the API): a positive angle about
// an axis turns clockwise when looking along the axis toward the origin, so Euler(0, 90, 0) turns
// Forward() into Right() and Euler(90, 0, 0) turns Forward() into Down(). Euler angles apply roll
// about z first, then pitch about x, then yaw about y: Euler(x, y, z) == yaw * pitch * roll.
// a * b rotates by b first, then by a.

#include <cmath>

#include "engine/core/Exceptions.h"
#include "engine/math/Mathf.h"
#include "engine/math/Vector3.h"

namespace engine {

struct Quaternion {
  // A default-constructed quaternion is the identity rotation, never the all-zero value.
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static constexpr Quaternion Identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

  float& operator[](int index) {
    switch (index) {
      case 0: return x;
      case 1: return y;
      case 2: return z;
      case 3: return w;
      default: throw IndexOutOfRangeException("Invalid Quaternion index!");
    }
  }
  float operator[](int index) const { return const_cast<Quaternion&>(*this)[index]; }

  constexpr void Set(float newX, float newY, float newZ, float newW) {
    x = newX; y = newY; z = newZ; w = newW;
  }

  // Degrees; see the order above.
  static Quaternion Euler(float xDegrees, float yDegrees, float zDegrees);
  static Quaternion Euler(const Vector3& degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
  // Degrees, each in [0, 360); the pitch comes from [-90, 90], so a negative pitch reads 270..360.
  // At a pitch of +-90 degrees yaw and roll are one freedom; the roll is then reported as 0.
  Vector3 EulerAngles() const;
  void SetEulerAngles(const Vector3& degrees) { *this = Euler(degrees); }

  // Rotation of angleDegrees about axis (need not be unit); identity for a (nearly) zero axis.
  static Quaternion AngleAxis(float angleDegrees, const Vector3& axis);
  // The angle in degrees, [0, 360], and the unit axis; the axis is Right() for the identity.
  void ToAngleAxis(float& angleDegrees, Vector3& axis) const;
  // The shortest rotation turning direction from into direction to.
  static Quaternion FromToRotation(const Vector3& fromDirection, const Vector3& toDirection);
  // The rotation whose Forward() is forward and whose Up() is as close to up as it can be.
  // Identity for a zero forward; when up is parallel to forward, the shortest rotation from
  // Forward() to forward.
  static Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3::Up());
  void SetLookRotation(const Vector3& forward, const Vector3& up = Vector3::Up()) {
    *this = LookRotation(forward, up);
  }
  void SetFromToRotation(const Vector3& fromDirection, const Vector3& toDirection) {
    *this = FromToRotation(fromDirection, toDirection);
  }

  static constexpr float Dot(const Quaternion& a, const Quaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  }
  // The inverse rotation (conjugate over the squared norm, so non-unit input works too).
  static Quaternion Inverse(const Quaternion& q);
  Quaternion Inverse() const { return Inverse(*this); }
  // Unit length; identity when the quaternion is (nearly) zero.
  static Quaternion Normalize(const Quaternion& q);
  void Normalize() { *this = Normalize(*this); }
  Quaternion Normalized() const { return Normalize(*this); }

  // Angle in degrees between two rotations, [0, 180].
  static float Angle(const Quaternion& a, const Quaternion& b);
  // Spherical interpolation along the shorter arc; t clamped to [0, 1].
  static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
  static Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
  // Normalised linear interpolation along the shorter arc; t clamped to [0, 1].
  static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);
  static Quaternion LerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
  // Turns from toward to by at most maxDegreesDelta degrees; a negative delta turns away.
  static Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta);

  constexpr bool Equals(const Quaternion& o) const {
    return x == o.x && y == o.y && z == o.z && w == o.w;
  }

  friend constexpr Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
  }
  Quaternion& operator*=(const Quaternion& o) { return *this = *this * o; }

  // Rotates a vector (q v q^-1 for a unit q).
  friend constexpr Vector3 operator*(const Quaternion& q, const Vector3& v) {
    const Vector3 u(q.x, q.y, q.z);
    const Vector3 t = Vector3::Cross(u, v) * 2.0f;
    return v + t * q.w + Vector3::Cross(u, t);
  }

  // Approximate: the same rotation stored with the same sign (dot above 1 - 1e-6). q and -q are the
  // same rotation but compare unequal; Angle(a, b) == 0 covers both.
  friend constexpr bool operator==(const Quaternion& a, const Quaternion& b) {
    return Dot(a, b) > 1.0f - 1e-6f;
  }
};

}  // namespace engine
