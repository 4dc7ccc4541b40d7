/*
 * Checks the 4x4 matrix by building matrices from factories or raw elements and comparing what
 * they do to points with results worked out by hand. Storage layout comes first, because later
 * tests write rows, columns and raw elements and rely on that order. TRS matrices are then
 * composed, inverted and decomposed again, and the projection and look-at tests map known
 * view-space points. Comparisons are exact where values should pass through unchanged and use a
 * tolerance where trigonometry or division rounds.
 */
#include <gtest/gtest.h>

#include "MathTestSupport.h"
#include "engine/math/Matrix4x4.h"

namespace {

using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;
using engine::Vector4;
using kxtest::MatrixNear;
using kxtest::SameRotation;
using kxtest::VectorNear;

// One position, rotation in Euler degrees and scale, from which a TRS matrix is built and then
// taken apart again.
struct TrsCase {
  Vector3 pos;
  Vector3 euler;
  Vector3 scale;
};

// The mirrored row has its negative scale in x on purpose: decomposition puts the sign there, so a
// row mirrored in y or z would not give back its own scale and rotation.
const TrsCase kTrsCases[] = {
    {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
    {{1, 2, 3}, {10, 20, 30}, {2, 3, 4}},
    {{-50, 0.5f, 100}, {-80, 170, -5}, {0.1f, 0.2f, 0.5f}},
    {{3, -4, 5}, {90, 45, 0}, {1, 1, 1}},
    {{0, 0, 7}, {0, 90, 0}, {-2, 1, 3}},  // mirrored
};

TEST(MatrixTest, LayoutIsColumnMajorWithTranslationInTheLastColumn) {
  const Matrix4x4 t = Matrix4x4::Translate({1, 2, 3});
  // The flat index is column * 4 + row, so the translation in column 3 starts at 3 * 4 + 0 = 12.
  EXPECT_EQ(t.m[12], 1);
  EXPECT_EQ(t.m[13], 2);
  EXPECT_EQ(t.m[14], 3);
  EXPECT_EQ(t(0, 3), 1);
  EXPECT_EQ(t(2, 3), 3);
  EXPECT_TRUE(t.GetColumn(3).Equals(Vector4(1, 2, 3, 1)));
  EXPECT_TRUE(t.GetRow(0).Equals(Vector4(1, 0, 0, 1)));
  EXPECT_TRUE(t.GetPosition().Equals(Vector3(1, 2, 3)));

  Matrix4x4 m;
  EXPECT_TRUE(m.Equals(Matrix4x4::Zero()));
  m.SetColumn(1, {1, 2, 3, 4});
  m.SetRow(3, {5, 6, 7, 8});
  EXPECT_EQ(m(0, 1), 1);
  EXPECT_EQ(m(3, 1), 6);  // the row write came last
  // Row 3 of column 1 is flat index 1 * 4 + 3 = 7, the same element as m(3, 1).
  EXPECT_EQ(m[7], 6);
  EXPECT_TRUE(m.Transpose().GetColumn(3).Equals(Vector4(5, 6, 7, 8)));
  EXPECT_THROW(m(4, 0), engine::IndexOutOfRangeException);
  EXPECT_THROW(m.GetColumn(-1), engine::IndexOutOfRangeException);
  EXPECT_THROW(m[16], engine::IndexOutOfRangeException);
  EXPECT_TRUE(Matrix4x4::Identity().IsIdentity());
}

TEST(MatrixTest, TrsScalesThenRotatesThenTranslates) {
  const Vector3 pos(5, 6, 7);
  const Quaternion rot = Quaternion::Euler(0, 90, 0);
  const Matrix4x4 m = Matrix4x4::TRS(pos, rot, {2, 1, 1});
  // Right (1, 0, 0) is scaled to (2, 0, 0), turned by the 90 degree yaw to (0, 0, -2), then moved
  // to (5, 6, 5). Another order would give a different point.
  EXPECT_TRUE(VectorNear(m.MultiplyPoint3x4(Vector3::Right()), pos + Vector3(0, 0, -2), 1e-5f));
  EXPECT_TRUE(VectorNear(m.MultiplyPoint(Vector3::Right()), pos + Vector3(0, 0, -2), 1e-5f));
  // A direction takes no translation, and the scale along z is 1, so only the yaw shows.
  EXPECT_TRUE(VectorNear(m.MultiplyVector(Vector3::Forward()), Vector3::Right(), 1e-6f));
  EXPECT_TRUE(MatrixNear(m, Matrix4x4::Translate(pos) * Matrix4x4::Rotate(rot) *
                                Matrix4x4::Scale({2, 1, 1}), 1e-6f));
  // The product applies the right-hand matrix first.
  const Matrix4x4 ab = Matrix4x4::Translate({1, 0, 0}) * Matrix4x4::Scale({3, 3, 3});
  EXPECT_TRUE(VectorNear(ab.MultiplyPoint3x4({1, 1, 1}), {4, 3, 3}, 1e-6f));
  const Vector4 h = ab * Vector4(1, 1, 1, 1);
  EXPECT_TRUE(h.Equals(Vector4(4, 3, 3, 1)));
}

TEST(MatrixTest, TrsTimesInverseIsIdentityAndDecomposesBack) {
  for (const TrsCase& c : kTrsCases) {
    SCOPED_TRACE(::testing::PrintToString(c.euler));
    const Quaternion rot = Quaternion::Euler(c.euler);
    const Matrix4x4 m = Matrix4x4::TRS(c.pos, rot, c.scale);
    EXPECT_TRUE(MatrixNear(m * m.Inverse(), Matrix4x4::Identity(), 1e-4f));
    EXPECT_TRUE(MatrixNear(Matrix4x4::Inverse(m) * m, Matrix4x4::Identity(), 1e-4f));
    const Vector3 p(0.25f, -3, 9);
    EXPECT_TRUE(VectorNear(m.Inverse().MultiplyPoint3x4(m.MultiplyPoint3x4(p)), p, 1e-3f));
    EXPECT_TRUE(VectorNear(m.GetPosition(), c.pos, 0));
    EXPECT_TRUE(VectorNear(m.LossyScale(), c.scale, 1e-5f));
    // A rotation has determinant 1, so the scale product remains: -2 * 1 * 3 = -6 for the mirrored
    // row.
    EXPECT_NEAR(m.Determinant(), c.scale.x * c.scale.y * c.scale.z, 1e-4f);
    // A mirror is reported in x; rotation and scale rebuild the matrix either way.
    EXPECT_TRUE(SameRotation(m.Rotation(), rot, 1e-5f));
    EXPECT_TRUE(MatrixNear(Matrix4x4::TRS(m.GetPosition(), m.Rotation(), m.LossyScale()), m, 1e-4f));
  }
}

TEST(MatrixTest, GeneralInverseAndSingularMatrix) {
  Matrix4x4 g;
  // The values go in by storage order, so the first four form column 0. The bottom row becomes (3,
  // 2, 1, 1), which an inverse that assumes an affine matrix would get wrong; the determinant is
  // -40.
  const float values[16] = {2, 0, 1, 3, 1, 1, 0, 2, 0, 4, 1, 1, 5, 0, 2, 1};
  for (int i = 0; i < 16; ++i) g.m[i] = values[i];
  EXPECT_TRUE(MatrixNear(g * g.Inverse(), Matrix4x4::Identity(), 1e-5f));
  EXPECT_NEAR(g.Determinant(), Matrix4x4::Transpose(g).Determinant(), 1e-4f);
  const Matrix4x4 p = Matrix4x4::Perspective(60, 1.5f, 0.3f, 1000);
  EXPECT_TRUE(MatrixNear(p * p.Inverse(), Matrix4x4::Identity(), 1e-4f));

  Matrix4x4 singular = Matrix4x4::Identity();
  // Columns 0 and 2 are now both (1, 0, 0, 0), so the determinant is exactly 0. Inverse answers
  // that with the zero matrix instead of throwing or returning infinities.
  singular.SetColumn(2, singular.GetColumn(0));
  EXPECT_EQ(singular.Determinant(), 0);
  EXPECT_TRUE(singular.Inverse().Equals(Matrix4x4::Zero()));
  EXPECT_NEAR(Matrix4x4::Scale({2, 3, 4}).Determinant(), 24, 0);
}

TEST(MatrixTest, MultiplyPointDividesByW) {
  Matrix4x4 m = Matrix4x4::Identity();
  m.SetRow(3, {0, 0, 1, 0});  // w = z
  // The point gives w = z = 2, so (2, 4, 2) is divided by 2. The two calls below ignore the bottom
  // row and return the input.
  EXPECT_TRUE(VectorNear(m.MultiplyPoint({2, 4, 2}), {1, 2, 1}, 1e-6f));
  EXPECT_TRUE(VectorNear(m.MultiplyPoint3x4({2, 4, 2}), {2, 4, 2}, 0));
  EXPECT_TRUE(VectorNear(m.MultiplyVector({2, 4, 2}), {2, 4, 2}, 0));
}

struct ClipCase {
  Vector3 view;  // view space: the camera looks down -z
  Vector3 ndc;
};

TEST(MatrixTest, PerspectiveMapsTheFrustumOntoTheClipCube) {
  // 90 degrees vertically, twice as wide as high, near 1, far 10.
  const Matrix4x4 p = Matrix4x4::Perspective(90, 2, 1, 10);
  // At distance 1 the half-height is tan 45 = 1 and the half-width 2, and both grow with distance.
  // In the last row, at distance 2, x is 1 / 4 and y is 0.5 / 2. Depth is not linear: (22/9 -
  // 20/9) / 2 = 1/9.
  const ClipCase cases[] = {
      {{0, 0, -1}, {0, 0, -1}},
      {{0, 0, -10}, {0, 0, 1}},
      {{2, 1, -1}, {1, 1, -1}},
      {{-2, -1, -1}, {-1, -1, -1}},
      {{20, -10, -10}, {1, -1, 1}},
      {{1, 0.5f, -2}, {0.25f, 0.25f, 1.0f / 9.0f}},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.view));
    EXPECT_TRUE(VectorNear(p.MultiplyPoint(c.view), c.ndc, 1e-5f));
    const Vector4 clip = p * Vector4(c.view.x, c.view.y, c.view.z, 1);
    // Clip w is the distance in front of the camera, the number MultiplyPoint divides by.
    EXPECT_FLOAT_EQ(clip.w, -c.view.z);
  }
}

TEST(MatrixTest, OrthoMapsTheBoxOntoTheClipCube) {
  const Matrix4x4 o = Matrix4x4::Ortho(-4, 4, -3, 3, 0.5f, 100);
  // Depth is linear here: -50.25 lies midway between 0.5 and 100 and maps to 0.
  const ClipCase cases[] = {
      {{4, 3, -0.5f}, {1, 1, -1}},
      {{-4, -3, -100}, {-1, -1, 1}},
      {{0, 0, -50.25f}, {0, 0, 0}},
      {{2, -1.5f, -0.5f}, {0.5f, -0.5f, -1}},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.view));
    EXPECT_TRUE(VectorNear(o.MultiplyPoint(c.view), c.ndc, 1e-5f));
    // An orthographic matrix leaves w at 1, so skipping the divide gives the same point.
    EXPECT_TRUE(VectorNear(o.MultiplyPoint3x4(c.view), c.ndc, 1e-5f));
  }
  const Matrix4x4 offCentre = Matrix4x4::Ortho(0, 800, 0, 600, -1, 1);
  EXPECT_TRUE(VectorNear(offCentre.MultiplyPoint({400, 300, 0}), {0, 0, 0}, 1e-6f));
  EXPECT_TRUE(VectorNear(offCentre.MultiplyPoint({800, 0, 0}), {1, -1, 0}, 1e-6f));
}

TEST(MatrixTest, LookAtPlacesAnObjectFacingTheTarget) {
  const Vector3 from(1, 2, 3), to(4, 2, 7);  // 5 units away, level
  const Matrix4x4 m = Matrix4x4::LookAt(from, to, Vector3::Up());
  EXPECT_TRUE(VectorNear(m.GetPosition(), from, 0));
  // The offset to the target is (3, 0, 4), of length 5, so five units along local forward land on
  // it.
  EXPECT_TRUE(VectorNear(m.MultiplyPoint3x4(Vector3::Forward() * 5), to, 1e-5f));
  EXPECT_TRUE(VectorNear(m.MultiplyVector(Vector3::Up()), Vector3::Up(), 1e-6f));
  // The view matrix built from it sees the target straight ahead on -z.
  const Matrix4x4 view = Matrix4x4::Scale({1, 1, -1}) * m.Inverse();
  // The inverse puts the target at (0, 0, 5) in the object's own space, and the z flip turns that
  // into -5.
  EXPECT_TRUE(VectorNear(view.MultiplyPoint3x4(to), {0, 0, -5}, 1e-5f));
}

}  // namespace
