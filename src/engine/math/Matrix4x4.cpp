/*
 * Builds, combines, inverts and takes apart 4x4 transforms stored column after column: element
 * (row, col) is m[col * 4 + row], which puts the translation in m[12] to m[14]. Vectors are
 * columns on the right, so in a * b the transform b applies first. Inverse and Determinant share
 * the Minors helper, TRS starts from Rotate, and LookAt goes through TRS, so a change to one
 * reaches its users. The projections take a view looking down -z to depths from -1 at the near
 * plane to 1 at the far plane.
 */
#include "engine/math/Matrix4x4.h"

#include <cmath>

namespace engine {

namespace {

constexpr double kPi = 3.14159265358979323846;

void CheckIndex(int index) {
  // Without this check a column index of 4 would run past the sixteen elements.
  if (index < 0 || index > 3) throw IndexOutOfRangeException("Invalid column/row index!");
}

// The 2x2 minors of the top (s) and bottom (c) row pairs, in double so a badly scaled matrix still
// inverts accurately. The determinant and the inverse's cofactors are built from them.
struct Minors {
  double e[16];
  double s[6];
  double c[6];
  explicit Minors(const Matrix4x4& a) {
    // The copy must come first, because At reads e and not the matrix.
    for (int i = 0; i < 16; ++i) e[i] = a.m[i];
    // The minors s[0] to s[5] take the column pairs 01, 02, 03, 12, 13 and 23 of rows 0 and 1. The
    // c values use the same pairs for rows 2 and 3, and the formulas below count on this
    // numbering.
    s[0] = At(0, 0) * At(1, 1) - At(1, 0) * At(0, 1);
    s[1] = At(0, 0) * At(1, 2) - At(1, 0) * At(0, 2);
    s[2] = At(0, 0) * At(1, 3) - At(1, 0) * At(0, 3);
    s[3] = At(0, 1) * At(1, 2) - At(1, 1) * At(0, 2);
    s[4] = At(0, 1) * At(1, 3) - At(1, 1) * At(0, 3);
    s[5] = At(0, 2) * At(1, 3) - At(1, 2) * At(0, 3);
    c[5] = At(2, 2) * At(3, 3) - At(3, 2) * At(2, 3);
    c[4] = At(2, 1) * At(3, 3) - At(3, 1) * At(2, 3);
    c[3] = At(2, 1) * At(3, 2) - At(3, 1) * At(2, 2);
    c[2] = At(2, 0) * At(3, 3) - At(3, 0) * At(2, 3);
    c[1] = At(2, 0) * At(3, 2) - At(3, 0) * At(2, 2);
    c[0] = At(2, 0) * At(3, 1) - At(3, 0) * At(2, 1);
  }
  double At(int row, int col) const { return e[col * 4 + row]; }
  double Determinant() const {
    // Each top minor meets the bottom minor of the two other columns. For a scale of 2, 3, 4, s[0]
    // is 6 and c[5] is 4, the other products are 0, and the determinant is 24.
    return s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
  }
};

}  // namespace

Vector4 Matrix4x4::GetColumn(int index) const {
  CheckIndex(index);
  const float* c = m + index * 4;
  return {c[0], c[1], c[2], c[3]};
}

Vector4 Matrix4x4::GetRow(int index) const {
  CheckIndex(index);
  // A row's elements lie four apart, because storage runs down the columns.
  return {m[index], m[4 + index], m[8 + index], m[12 + index]};
}

void Matrix4x4::SetColumn(int index, const Vector4& column) {
  CheckIndex(index);
  float* c = m + index * 4;
  c[0] = column.x;
  c[1] = column.y;
  c[2] = column.z;
  c[3] = column.w;
}

void Matrix4x4::SetRow(int index, const Vector4& row) {
  CheckIndex(index);
  m[index] = row.x;
  m[4 + index] = row.y;
  m[8 + index] = row.z;
  m[12 + index] = row.w;
}

Matrix4x4 Matrix4x4::Translate(const Vector3& v) {
  Matrix4x4 r = Identity();
  r.m[12] = v.x;
  r.m[13] = v.y;
  r.m[14] = v.z;
  return r;
}

Matrix4x4 Matrix4x4::Rotate(const Quaternion& rotation) {
  // The formulas below hold only for a unit quaternion; another length would distort the axes.
  const Quaternion q = Quaternion::Normalize(rotation);
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  Matrix4x4 r = Identity();
  // A turn of 90 degrees about z has zz = wz = 0.5, so the first column becomes (0, 1, 0): the x
  // axis turns to y.
  r(0, 0) = 1.0f - 2.0f * (yy + zz);
  r(0, 1) = 2.0f * (xy - wz);
  r(0, 2) = 2.0f * (xz + wy);
  r(1, 0) = 2.0f * (xy + wz);
  r(1, 1) = 1.0f - 2.0f * (xx + zz);
  r(1, 2) = 2.0f * (yz - wx);
  r(2, 0) = 2.0f * (xz - wy);
  r(2, 1) = 2.0f * (yz + wx);
  r(2, 2) = 1.0f - 2.0f * (xx + yy);
  return r;
}

Matrix4x4 Matrix4x4::Scale(const Vector3& v) {
  Matrix4x4 r = Identity();
  r.m[0] = v.x;
  r.m[5] = v.y;
  r.m[10] = v.z;
  return r;
}

Matrix4x4 Matrix4x4::TRS(const Vector3& pos, const Quaternion& q, const Vector3& s) {
  Matrix4x4 r = Rotate(q);
  for (int row = 0; row < 3; ++row) {
    // Scaling the columns equals multiplying by a scale matrix on the right, so scale applies
    // first, then rotation, then translation. With scale 2, a 90 degree turn about z and position
    // (5, 0, 0), the point (1, 0, 0) ends at (5, 2, 0).
    r.m[row] *= s.x;
    r.m[4 + row] *= s.y;
    r.m[8 + row] *= s.z;
  }
  r.m[12] = pos.x;
  r.m[13] = pos.y;
  r.m[14] = pos.z;
  return r;
}

Matrix4x4 Matrix4x4::Inverse(const Matrix4x4& a) {
  const Minors k(a);
  const double det = k.Determinant();
  auto at = [&k](int row, int col) { return k.At(row, col); };
  const double s0 = k.s[0], s1 = k.s[1], s2 = k.s[2], s3 = k.s[3], s4 = k.s[4], s5 = k.s[5];
  const double c0 = k.c[0], c1 = k.c[1], c2 = k.c[2], c3 = k.c[3], c4 = k.c[4], c5 = k.c[5];
  // A matrix without a usable determinant gives the zero matrix instead of infinities. The zero
  // test is exact, so a nearly singular matrix is still inverted and can give very large values.
  if (det == 0.0 || !std::isfinite(det)) return Zero();
  const double inv = 1.0 / det;
  double r[4][4];  // r[row][col]
  // Each entry is a cofactor divided by the determinant. The first two result columns use the
  // bottom minors c, the last two the top minors s. For a scale of 2, 3, 4, this entry is 3 * 4 /
  // 24 = 0.5.
  r[0][0] = (at(1, 1) * c5 - at(1, 2) * c4 + at(1, 3) * c3) * inv;
  r[0][1] = (-at(0, 1) * c5 + at(0, 2) * c4 - at(0, 3) * c3) * inv;
  r[0][2] = (at(3, 1) * s5 - at(3, 2) * s4 + at(3, 3) * s3) * inv;
  r[0][3] = (-at(2, 1) * s5 + at(2, 2) * s4 - at(2, 3) * s3) * inv;
  r[1][0] = (-at(1, 0) * c5 + at(1, 2) * c2 - at(1, 3) * c1) * inv;
  r[1][1] = (at(0, 0) * c5 - at(0, 2) * c2 + at(0, 3) * c1) * inv;
  r[1][2] = (-at(3, 0) * s5 + at(3, 2) * s2 - at(3, 3) * s1) * inv;
  r[1][3] = (at(2, 0) * s5 - at(2, 2) * s2 + at(2, 3) * s1) * inv;
  r[2][0] = (at(1, 0) * c4 - at(1, 1) * c2 + at(1, 3) * c0) * inv;
  r[2][1] = (-at(0, 0) * c4 + at(0, 1) * c2 - at(0, 3) * c0) * inv;
  r[2][2] = (at(3, 0) * s4 - at(3, 1) * s2 + at(3, 3) * s0) * inv;
  r[2][3] = (-at(2, 0) * s4 + at(2, 1) * s2 - at(2, 3) * s0) * inv;
  r[3][0] = (-at(1, 0) * c3 + at(1, 1) * c1 - at(1, 2) * c0) * inv;
  r[3][1] = (at(0, 0) * c3 - at(0, 1) * c1 + at(0, 2) * c0) * inv;
  r[3][2] = (-at(3, 0) * s3 + at(3, 1) * s1 - at(3, 2) * s0) * inv;
  r[3][3] = (at(2, 0) * s3 - at(2, 1) * s1 + at(2, 2) * s0) * inv;
  Matrix4x4 out;
  for (int row = 0; row < 4; ++row) {
    // Values narrow to float only here, after all the arithmetic is done in double.
    for (int col = 0; col < 4; ++col) out.m[col * 4 + row] = static_cast<float>(r[row][col]);
  }
  return out;
}

Matrix4x4 Matrix4x4::Transpose(const Matrix4x4& a) {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) r.m[col * 4 + row] = a.m[row * 4 + col];
  }
  return r;
}

float Matrix4x4::Determinant(const Matrix4x4& a) { return static_cast<float>(Minors(a).Determinant()); }

// The comparison is exact, so a product that is off by rounding does not count as identity.
bool Matrix4x4::IsIdentity() const { return Equals(Identity()); }

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
  const float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
  const float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
  const float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
  const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
  // The divide is what gives perspective. A point with w = 0 is not caught and yields infinities
  // or NaN.
  return {x / w, y / w, z / w};
}

Vector3 Matrix4x4::MultiplyPoint3x4(const Vector3& p) const {
  // The bottom row is ignored, which matches MultiplyPoint only when that row is 0, 0, 0, 1.
  // Projections need the full version.
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
          m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Vector3 Matrix4x4::MultiplyVector(const Vector3& v) const {
  // Translation is left out, so this suits directions and offsets, not positions.
  return {m[0] * v.x + m[4] * v.y + m[8] * v.z,
          m[1] * v.x + m[5] * v.y + m[9] * v.z,
          m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

Vector3 Matrix4x4::LossyScale() const {
  const Vector3 s(Vector3(m[0], m[1], m[2]).Magnitude(), Vector3(m[4], m[5], m[6]).Magnitude(),
                  Vector3(m[8], m[9], m[10]).Magnitude());
  const Vector3 c0(m[0], m[1], m[2]), c1(m[4], m[5], m[6]), c2(m[8], m[9], m[10]);
  // A negative triple product means an odd number of mirrored axes, but not which one, so the sign
  // goes on x: scale (1, -1, 1) reads back as (-1, 1, 1). Two mirrored axes cancel and go
  // unnoticed.
  const bool mirrored = Vector3::Dot(Vector3::Cross(c0, c1), c2) < 0.0f;
  return mirrored ? Vector3(-s.x, s.y, s.z) : s;
}

Quaternion Matrix4x4::Rotation() const {
  // The x axis is rebuilt from the other two, which also removes a mirroring in x.
  const Vector3 up(m[4], m[5], m[6]);
  const Vector3 forward(m[8], m[9], m[10]);
  // A zero y or z scale leaves no axis to build a rotation from.
  if (up.SqrMagnitude() == 0.0f || forward.SqrMagnitude() == 0.0f) return Quaternion::Identity();
  return Quaternion::LookRotation(forward, up);
}

Matrix4x4 Matrix4x4::Perspective(float fovYDegrees, float aspect, float zNear, float zFar) {
  // Dividing by 360 rather than 180 also halves the angle: 90 degrees gives f = 1.
  const double f = 1.0 / std::tan(fovYDegrees * (kPi / 360.0));
  const double depth = static_cast<double>(zNear) - zFar;
  Matrix4x4 r;
  r(0, 0) = static_cast<float>(f / aspect);
  r(1, 1) = static_cast<float>(f);
  // With near 1 and far 3 this is -2 and the next term is -3. Then z = -1 gives -1 / 1 = -1, and z
  // = -3 gives 3 / 3 = 1.
  r(2, 2) = static_cast<float>((static_cast<double>(zFar) + zNear) / depth);
  r(2, 3) = static_cast<float>(2.0 * zFar * zNear / depth);
  // Puts -z into w, so the later divide is by the distance in front of the camera. Element (3, 3)
  // has to be 0 for that.
  r(3, 2) = -1.0f;
  return r;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear,
                           float zFar) {
  Matrix4x4 r = Identity();
  // With left 0 and right 10 the scale is 0.2 and the offset -1, so x = 10 lands on 1. Equal
  // bounds would divide by zero.
  r(0, 0) = 2.0f / (right - left);
  r(1, 1) = 2.0f / (top - bottom);
  r(2, 2) = -2.0f / (zFar - zNear);
  r(0, 3) = -(right + left) / (right - left);
  r(1, 3) = -(top + bottom) / (top - bottom);
  r(2, 3) = -(zFar + zNear) / (zFar - zNear);
  return r;
}

Matrix4x4 Matrix4x4::LookAt(const Vector3& from, const Vector3& to, const Vector3& up) {
  // Places an object at from, turned toward to. It is not inverted, so a view matrix needs Inverse
  // on top.
  return TRS(from, Quaternion::LookRotation(to - from, up), Vector3::One());
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
  Matrix4x4 r;
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      // Each result column is a applied to the same column of b. Writing into r keeps both
      // operands intact while they are read.
      r.m[col * 4 + row] = a.m[row] * b.m[col * 4] + a.m[4 + row] * b.m[col * 4 + 1] +
                           a.m[8 + row] * b.m[col * 4 + 2] + a.m[12 + row] * b.m[col * 4 + 3];
    }
  }
  return r;
}

Vector4 operator*(const Matrix4x4& a, const Vector4& v) {
  // No divide by w takes place. With w = 1 the translation is added, and with w = 0 it drops out.
  return {a.m[0] * v.x + a.m[4] * v.y + a.m[8] * v.z + a.m[12] * v.w,
          a.m[1] * v.x + a.m[5] * v.y + a.m[9] * v.z + a.m[13] * v.w,
          a.m[2] * v.x + a.m[6] * v.y + a.m[10] * v.z + a.m[14] * v.w,
          a.m[3] * v.x + a.m[7] * v.y + a.m[11] * v.z + a.m[15] * v.w};
}

bool Matrix4x4::Equals(const Matrix4x4& o) const {
  for (int i = 0; i < 16; ++i) {
    // Comparing floats rather than bytes makes 0 and -0 equal, while a NaN element makes the
    // matrices differ.
    if (m[i] != o.m[i]) return false;
  }
  return true;
}

}  // namespace engine
