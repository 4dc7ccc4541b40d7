#include "engine/math/Quaternion.h"

#include <algorithm>

namespace engine {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Double-precision twin used where float would lose the angles near the poles.
struct QuatD {
  double x, y, z, w;
};

QuatD Mul(const QuatD& a, const QuatD& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
          a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

QuatD Conjugate(const QuatD& q) { return {-q.x, -q.y, -q.z, q.w}; }

// Degrees wrapped into [0, 360) as a float; values that round up to 360 become 0.
float WrapDegrees(double radians) {
  double degrees = std::fmod(radians * (180.0 / kPi), 360.0);
  if (degrees < 0.0) degrees += 360.0;
  const float f = static_cast<float>(degrees);
  return (f >= 360.0f || f == 0.0f) ? 0.0f : f;  // also turns -0 into +0
}

// Quaternion of the rotation whose columns are the orthonormal axes right, up, forward.
Quaternion FromBasis(const Vector3& r, const Vector3& u, const Vector3& f) {
  const float m00 = r.x, m01 = u.x, m02 = f.x;
  const float m10 = r.y, m11 = u.y, m12 = f.y;
  const float m20 = r.z, m21 = u.z, m22 = f.z;
  const float trace = m00 + m11 + m22;
  Quaternion q;
  // Take the square root of the largest of w, x, y, z so the division stays well conditioned.
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return Quaternion::Normalize(q);
}

}  // namespace

Quaternion Quaternion::Euler(float xDegrees, float yDegrees, float zDegrees) {
  const double hx = xDegrees * (kPi / 360.0), hy = yDegrees * (kPi / 360.0),
               hz = zDegrees * (kPi / 360.0);
  const QuatD pitch{std::sin(hx), 0.0, 0.0, std::cos(hx)};
  const QuatD yaw{0.0, std::sin(hy), 0.0, std::cos(hy)};
  const QuatD roll{0.0, 0.0, std::sin(hz), std::cos(hz)};
  const QuatD q = Mul(Mul(yaw, pitch), roll);
  return {static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z),
          static_cast<float>(q.w)};
}

Vector3 Quaternion::EulerAngles() const {
  double n = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
  if (n == 0.0) return Vector3::Zero();
  const QuatD q{x / n, y / n, z / n, w / n};
  // Entries of the rotation matrix R = Ry * Rx * Rz that the angles are read from.
  const double r00 = 1.0 - 2.0 * (q.y * q.y + q.z * q.z);
  const double r02 = 2.0 * (q.x * q.z + q.w * q.y);
  const double r10 = 2.0 * (q.x * q.y + q.w * q.z);
  const double r11 = 1.0 - 2.0 * (q.x * q.x + q.z * q.z);
  const double r12 = 2.0 * (q.y * q.z - q.w * q.x);  // -sin(pitch)
  const double r20 = 2.0 * (q.x * q.z - q.w * q.y);
  const double r22 = 1.0 - 2.0 * (q.x * q.x + q.y * q.y);
  const double cosPitch = std::hypot(r10, r11);
  double pitch, yaw, roll;
  if (cosPitch < 1e-6) {
    // Looking straight up or down: only yaw - roll (or yaw + roll) is defined; put it all in yaw.
    pitch = r12 < 0.0 ? kPi / 2.0 : -kPi / 2.0;
    yaw = std::atan2(-r20, r00);
    roll = 0.0;
  } else {
    // atan2 instead of asin keeps the pitch accurate near the poles.
    pitch = std::atan2(-r12, cosPitch);
    yaw = std::atan2(r02, r22);
    // Roll from what is left after undoing yaw and pitch, so a yaw that is poorly conditioned
    // near the poles is compensated instead of showing up as an error in the rotation.
    const QuatD qyaw{0.0, std::sin(yaw / 2.0), 0.0, std::cos(yaw / 2.0)};
    const QuatD qpitch{std::sin(pitch / 2.0), 0.0, 0.0, std::cos(pitch / 2.0)};
    const QuatD rest = Mul(Conjugate(qpitch), Mul(Conjugate(qyaw), q));
    roll = 2.0 * std::atan2(rest.z, rest.w);
  }
  return {WrapDegrees(pitch), WrapDegrees(yaw), WrapDegrees(roll)};
}

Quaternion Quaternion::AngleAxis(float angleDegrees, const Vector3& axis) {
  const float mag = axis.Magnitude();
  if (mag < 1e-6f) return Identity();
  const double half = angleDegrees * (kPi / 360.0);
  const double s = std::sin(half) / mag;
  return {static_cast<float>(axis.x * s), static_cast<float>(axis.y * s),
          static_cast<float>(axis.z * s), static_cast<float>(std::cos(half))};
}

void Quaternion::ToAngleAxis(float& angleDegrees, Vector3& axis) const {
  const Quaternion q = Normalize(*this);
  const double cw = std::clamp(static_cast<double>(q.w), -1.0, 1.0);
  angleDegrees = static_cast<float>(2.0 * std::acos(cw) * (180.0 / kPi));
  const double s = std::sqrt(1.0 - cw * cw);
  if (s < 1e-6) {
    axis = Vector3::Right();
  } else {
    axis = Vector3(static_cast<float>(q.x / s), static_cast<float>(q.y / s),
                   static_cast<float>(q.z / s));
  }
}

Quaternion Quaternion::FromToRotation(const Vector3& fromDirection, const Vector3& toDirection) {
  const Vector3 a = fromDirection.Normalized();
  const Vector3 b = toDirection.Normalized();
  if (a.SqrMagnitude() == 0.0f || b.SqrMagnitude() == 0.0f) return Identity();
  const float d = Vector3::Dot(a, b);
  if (d < -0.999999f) {
    // Opposite directions: any perpendicular axis does; prefer one that keeps Up() stable.
    Vector3 axis = Vector3::Cross(Vector3::Right(), a);
    if (axis.SqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::Up(), a);
    return AngleAxis(180.0f, axis);
  }
  // Half-way quaternion: (a x b, 1 + a.b) normalised is the rotation by the angle between them.
  const Vector3 c = Vector3::Cross(a, b);
  return Normalize(Quaternion(c.x, c.y, c.z, 1.0f + d));
}

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
  const Vector3 f = forward.Normalized();
  if (f.SqrMagnitude() == 0.0f) return Identity();
  Vector3 r = Vector3::Cross(up, f);
  const float rMag = r.Magnitude();
  if (rMag < 1e-6f) return FromToRotation(Vector3::Forward(), f);
  r = r / rMag;
  const Vector3 u = Vector3::Cross(f, r);
  return FromBasis(r, u, f);
}

Quaternion Quaternion::Inverse(const Quaternion& q) {
  const float n = Dot(q, q);
  if (n == 0.0f) return q;
  return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

Quaternion Quaternion::Normalize(const Quaternion& q) {
  const float mag = std::sqrt(Dot(q, q));
  if (mag < 1e-10f) return Identity();
  return {q.x / mag, q.y / mag, q.z / mag, q.w / mag};
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
  const float d = std::fabs(Dot(a, b));
  if (d > 1.0f - 1e-6f) return 0.0f;
  return std::acos(std::min(d, 1.0f)) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
  return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
  Quaternion to = b;
  float d = Dot(a, b);
  if (d < 0.0f) {  // the shorter arc
    to = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  float wa, wb;
  if (d > 0.9995f) {
    // Nearly the same rotation: the sine below would divide by ~0; a normalised lerp is exact enough.
    wa = 1.0f - t;
    wb = t;
  } else {
    const float theta = std::acos(d);
    const float sinTheta = std::sin(theta);
    wa = std::sin((1.0f - t) * theta) / sinTheta;
    wb = std::sin(t * theta) / sinTheta;
  }
  return Normalize(Quaternion(wa * a.x + wb * to.x, wa * a.y + wb * to.y, wa * a.z + wb * to.z,
                              wa * a.w + wb * to.w));
}

Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& b, float t) {
  return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::LerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
  const float sign = Dot(a, b) < 0.0f ? -1.0f : 1.0f;
  const float wa = 1.0f - t, wb = t * sign;
  return Normalize(Quaternion(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z,
                              wa * a.w + wb * b.w));
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to,
                                     float maxDegreesDelta) {
  const float angle = Angle(from, to);
  if (angle == 0.0f) return to;
  return SlerpUnclamped(from, to, std::min(1.0f, maxDegreesDelta / angle));
}

}  // namespace engine
