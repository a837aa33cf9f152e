// The line and triangle rules: exactness on the polynomials of their degree, order and signs.
#include <gtest/gtest.h>

#include <cmath>

#include "cool/quadrature.h"

namespace {

double dFactorial(int n) { return n <= 1 ? 1.0 : n * dFactorial(n - 1); }

TEST(CoolQuadrature, LineRulesIntegrateTheirDegreeExactly) {
  struct Case {
    int points, degree;
  };
  for (const Case c : {Case{4, 7}, Case{6, 11}}) {
    vSetQuadratureRules(c.points, 4);
    ASSERT_EQ(gQuadrature.line_points, c.points);
    for (int p = 0; p <= c.degree; ++p) {
      double sum = 0.0;
      for (int k = 1; k <= c.points; ++k) sum += gQuadrature.line_weight[k] * std::pow(gQuadrature.xi[k], p);
      const double exact = p % 2 == 1 ? 0.0 : 2.0 / (p + 1);
      EXPECT_NEAR(sum, exact, 1e-13) << c.points << " points, x^" << p;
    }
    for (int k = 2; k <= c.points; ++k) EXPECT_LT(gQuadrature.xi[k - 1], gQuadrature.xi[k]);
  }
  vSetQuadratureRules(4, 4);
  EXPECT_NEAR(gQuadrature.xi[1], -0.861136311594053, 1e-15);
  EXPECT_NEAR(gQuadrature.xi[3], 0.339981043584856, 1e-15);
}

TEST(CoolQuadrature, TriangleRulesIntegrateTheirDegreeExactly) {
  struct Case {
    int points, degree;
    double centroid_weight;
  };
  // int over the triangle of L1^i L2^j L3^k / area = 2 i! j! k! / (i + j + k + 2)!
  for (const Case c : {Case{4, 3, -0.5625}, Case{13, 7, -0.14957004446767}}) {
    vSetQuadratureRules(4, c.points);
    ASSERT_EQ(gQuadrature.triangle_points, c.points);
    EXPECT_DOUBLE_EQ(gQuadrature.triangle_weight[1], c.centroid_weight);
    for (int i = 0; i <= c.degree; ++i) {
      for (int j = 0; i + j <= c.degree; ++j) {
        for (int k = 0; i + j + k <= c.degree; ++k) {
          double sum = 0.0;
          for (int p = 1; p <= c.points; ++p) {
            const auto& l = gQuadrature.area[p];
            sum += gQuadrature.triangle_weight[p] * std::pow(l[0], i) * std::pow(l[1], j) * std::pow(l[2], k);
          }
          const double exact = 2.0 * dFactorial(i) * dFactorial(j) * dFactorial(k) / dFactorial(i + j + k + 2);
          EXPECT_NEAR(sum, exact, 1e-13) << c.points << " points, L1^" << i << " L2^" << j << " L3^" << k;
        }
      }
    }
  }
}

TEST(CoolQuadrature, CountsWithoutARuleLeaveItEmptyAndPointsMapOntoElements) {
  vSetQuadratureRules(5, 7);
  EXPECT_EQ(gQuadrature.line_points, 0);
  EXPECT_EQ(gQuadrature.triangle_points, 0);
  EXPECT_FALSE(bLineRuleExists(5));
  EXPECT_TRUE(bTriangleRuleExists(13));

  vSetQuadratureRules(4, 4);
  const Vector3 p1{1, 0, 0}, p2{3, 2, 0}, p3{1, 4, 2};
  const Vector3 x = vLineGaussPoint(p1, p2, 4);   // xi = 0.8611...
  EXPECT_NEAR(x[0], 2.0 + 0.861136311594053, 1e-14);
  const Vector3 c = vTriangleGaussPoint(p1, p2, p3, 1);   // the centroid
  EXPECT_NEAR(c[0], 5.0 / 3.0, 1e-14);
  EXPECT_NEAR(c[1], 2.0, 1e-14);
  const Vector3 t = vTriangleGaussPoint(p1, p2, p3, 2);   // (0.6, 0.2, 0.2)
  EXPECT_NEAR(t[2], 0.4, 1e-14);
}

}  // namespace
