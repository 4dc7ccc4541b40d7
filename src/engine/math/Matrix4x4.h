#pragma once
// A 4x4 float matrix stored column-major: element (row, col) is m[col * 4 + row]. Points are
// column vectors (M * p), so A * B applies B first, and TRS == Translate * Rotate * Scale.
//
// Projections use the clip convention of OpenGL: view space is the camera's local space mirrored
// in z, so the camera looks down -z; after the perspective divide the visible volume is the cube
// [-1, 1]^3 with the near plane at z = -1 and the far plane at z = +1.

#include "engine/core/Exceptions.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine {

struct Matrix4x4 {
  float m[16] = {};  // a default-constructed matrix is all zeros

  constexpr Matrix4x4() = default;
  constexpr Matrix4x4(const Vector4& c0, const Vector4& c1, const Vector4& c2, const Vector4& c3)
      : m{c0.x, c0.y, c0.z, c0.w, c1.x, c1.y, c1.z, c1.w,
          c2.x, c2.y, c2.z, c2.w, c3.x, c3.y, c3.z, c3.w} {}

  static constexpr Matrix4x4 Zero() { return {}; }
  static constexpr Matrix4x4 Identity() {
    return {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
            {0.0f, 0.0f, 0.0f, 1.0f}};
  }

  // Element access by (row, col); out of range throws.
  float& operator()(int row, int col) {
    if (row < 0 || row > 3 || col < 0 || col > 3)
      throw IndexOutOfRangeException("Invalid matrix index!");
    return m[col * 4 + row];
  }
  float operator()(int row, int col) const { return const_cast<Matrix4x4&>(*this)(row, col); }
  // Element access by column-major index 0..15.
  float& operator[](int index) {
    if (index < 0 || index > 15) throw IndexOutOfRangeException("Invalid matrix index!");
    return m[index];
  }
  float operator[](int index) const { return const_cast<Matrix4x4&>(*this)[index]; }

  Vector4 GetColumn(int index) const;
  Vector4 GetRow(int index) const;
  void SetColumn(int index, const Vector4& column);
  void SetRow(int index, const Vector4& row);

  static Matrix4x4 Translate(const Vector3& v);
  static Matrix4x4 Rotate(const Quaternion& q);  // q need not be unit: it is normalised
  static Matrix4x4 Scale(const Vector3& v);
  static Matrix4x4 TRS(const Vector3& pos, const Quaternion& q, const Vector3& s);
  void SetTRS(const Vector3& pos, const Quaternion& q, const Vector3& s) { *this = TRS(pos, q, s); }

  // General inverse; the zero matrix when the matrix is singular.
  static Matrix4x4 Inverse(const Matrix4x4& a);
  Matrix4x4 Inverse() const { return Inverse(*this); }
  static Matrix4x4 Transpose(const Matrix4x4& a);
  Matrix4x4 Transpose() const { return Transpose(*this); }
  static float Determinant(const Matrix4x4& a);
  float Determinant() const { return Determinant(*this); }
  bool IsIdentity() const;

  // Full transform with the perspective divide by w (for projection matrices).
  Vector3 MultiplyPoint(const Vector3& p) const;
  // Affine transform: the bottom row is taken as (0, 0, 0, 1); cheaper, for TRS matrices.
  Vector3 MultiplyPoint3x4(const Vector3& p) const;
  // Direction: the upper 3x3 only, no translation.
  Vector3 MultiplyVector(const Vector3& v) const;

  Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }
  // Rotation of an affine TRS matrix with its scale removed; identity when an axis has no length.
  // A mirroring matrix gives the rotation of the matrix with its x axis negated (see LossyScale).
  Quaternion Rotation() const;
  // Lengths of the first three columns; x is negative when the matrix mirrors. Shear cannot be
  // represented, hence "lossy".
  Vector3 LossyScale() const;

  // Perspective projection from a vertical field of view in degrees (see the clip convention above).
  static Matrix4x4 Perspective(float fovYDegrees, float aspect, float zNear, float zFar);
  // Orthographic projection of the view-space box; near and far are distances along -z.
  static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
  // The placement (local-to-world) of an object at from whose +z looks at to, with up as close to
  // up as it can be: TRS(from, LookRotation(to - from, up), One). Not a view matrix: a camera's
  // view matrix is Scale(1, 1, -1) * LookAt(...).Inverse(), the flip giving the -z view direction.
  static Matrix4x4 LookAt(const Vector3& from, const Vector3& to, const Vector3& up);

  friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
  friend Vector4 operator*(const Matrix4x4& a, const Vector4& v);

  // Bit-exact comparison of all 16 elements.
  bool Equals(const Matrix4x4& o) const;
  // Approximate, column by column (each column as Vector4 ==).
  friend bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
    for (int c = 0; c < 4; ++c) {
      if (!(a.GetColumn(c) == b.GetColumn(c))) return false;
    }
    return true;
  }
};

}  // namespace engine
