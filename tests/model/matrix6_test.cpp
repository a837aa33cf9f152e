#include "model/matrix6.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "model/composite.h"

namespace {

Matrix6 Product(const Matrix6& a, const Matrix6& b) {
  Matrix6 c{};
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j)
      for (int k = 1; k <= 6; ++k) c[i][j] += a[i][k] * b[k][j];
  return c;
}

TEST(InvertMatrix6, DiagonallyDominantMatrixTimesInverseIsIdentity) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 20; ++trial) {
    Matrix6 a{};
    for (int i = 1; i <= 6; ++i)
      for (int j = 1; j <= 6; ++j) a[i][j] = u(rng);
    for (int i = 1; i <= 6; ++i) a[i][i] += (a[i][i] < 0 ? -8.0 : 8.0);   // no row exchange needed
    Matrix6 inv = a;
    vInvertMatrix6(inv);
    const Matrix6 p = Product(a, inv);
    for (int i = 1; i <= 6; ++i)
      for (int j = 1; j <= 6; ++j) EXPECT_NEAR(p[i][j], i == j ? 1.0 : 0.0, 1e-13) << i << "," << j;
  }
}

TEST(InvertMatrix6, IsotropicComplianceGivesTheIsotropicStiffness) {
  // Lame form: C11 = E (1 - nu) / ((1 + nu)(1 - 2 nu)), C12 = E nu / ((1 + nu)(1 - 2 nu)) and, with
  // shear strain counted as a tensor component, shear diagonal 2G = E / (1 + nu).
  const double e = 2.4e10, nu = 0.38;
  LayerConstants c;
  c.e11 = c.e22 = e;
  c.nu12 = c.nu23 = nu;
  c.g12 = c.g23 = e / (2.0 * (1.0 + nu));
  Matrix6 s = TransverseIsotropicCompliance(c, kTensorShear);
  vInvertMatrix6(s);
  const double f = e / ((1.0 + nu) * (1.0 - 2.0 * nu));
  const double tol = 1e-13 * e;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(s[i][j], i == j ? f * (1.0 - nu) : f * nu, tol);
  for (int i = 4; i <= 6; ++i) EXPECT_NEAR(s[i][i], e / (1.0 + nu), tol);
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) {
      if (i != j && (i > 3 || j > 3)) {
        EXPECT_EQ(s[i][j], 0.0);
      }
    }
  // Engineering shear strain halves the shear entries: G itself.
  Matrix6 se = TransverseIsotropicCompliance(c, kEngineeringShear);
  vInvertMatrix6(se);
  EXPECT_NEAR(se[4][4], c.g12, tol);
}

TEST(InvertMatrix6, ZeroPivotIsFlooredAndStaysFinite) {
  Matrix6 a{};
  for (int i = 1; i <= 6; ++i) a[i][i] = 2.0;
  a[3][3] = 0.0;
  vInvertMatrix6(a);
  EXPECT_EQ(a[3][3], 1.0 / kPivotFloor);
  EXPECT_EQ(a[1][1], 0.5);
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) EXPECT_TRUE(std::isfinite(a[i][j]));
  // A tiny negative pivot is floored to the positive floor, as is a zero one.
  Matrix6 b{};
  for (int i = 1; i <= 6; ++i) b[i][i] = 1.0;
  b[2][2] = -1e-40;
  vInvertMatrix6(b);
  EXPECT_EQ(b[2][2], 1.0 / kPivotFloor);
}

}  // namespace
