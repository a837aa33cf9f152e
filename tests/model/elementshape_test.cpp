// Element shape measures against closed forms.
#include "model/elementshape.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PreprocessShape, EquilateralTriangleFlowWeights) {
  const double s = 2.0;
  const Vector3 p1{0, 0, 0}, p2{s, 0, 0}, p3{s / 2, s * std::sqrt(3.0) / 2, 0};
  const double area = dTriangleArea(p1, p2, p3);
  EXPECT_NEAR(area, std::sqrt(3.0) / 4 * s * s, 1e-15);
  const FlowWeights w = TriangleFlowWeights(p1, p2, p3, area, 123.0);
  const double d = -s * s / (2 * area), o = s * s / (4 * area);
  EXPECT_NEAR(w.w11, d, 1e-14);
  EXPECT_NEAR(w.w22, d, 1e-14);
  EXPECT_NEAR(w.w33, d, 1e-14);
  EXPECT_NEAR(w.w12, o, 1e-14);
  EXPECT_NEAR(w.w23, o, 1e-14);
  EXPECT_NEAR(w.w13, o, 1e-14);
  EXPECT_NEAR(w.w11 + w.w12 + w.w13, 0.0, 1e-14);
  EXPECT_NEAR(dTriangleAspectRatio(p1, p2, p3), 2.0, 1e-14);
  const Vector3 n = TriangleUnitNormal(p1, p2, p3);
  EXPECT_NEAR(n[2], 1.0, 1e-15);
}

TEST(PreprocessShape, RightTriangleFlowWeightsByHand) {
  // Legs 1 and 1 at node 1: the cotangent weights of the linear element, scaled by -1.
  const Vector3 p1{0, 0, 0}, p2{1, 0, 0}, p3{0, 1, 0};
  const FlowWeights w = TriangleFlowWeights(p1, p2, p3, 0.5, 0.5);
  EXPECT_DOUBLE_EQ(w.w11, -2.0);
  EXPECT_DOUBLE_EQ(w.w22, -1.0);
  EXPECT_DOUBLE_EQ(w.w33, -1.0);
  EXPECT_DOUBLE_EQ(w.w12, 1.0);
  EXPECT_DOUBLE_EQ(w.w13, 1.0);
  EXPECT_DOUBLE_EQ(w.w23, 0.0);
}

TEST(PreprocessShape, SliverTakesTheMeanAreaForItsWeights) {
  // Base 10, height 0.05: A = 0.25, quality 0.25 / 10 / (20.0005 / 3) = 0.00375 < 0.05.
  const Vector3 p1{0, 0, 0}, p2{10, 0, 0}, p3{5, 0.05, 0};
  const double area = dTriangleArea(p1, p2, p3);
  EXPECT_NEAR(area, 0.25, 1e-14);
  EXPECT_TRUE(bSliverTriangle(p1, p2, p3, area));
  const double mean = 4.0;
  const FlowWeights w = TriangleFlowWeights(p1, p2, p3, area, mean);
  const double e23 = 5.0 * 5.0 + 0.05 * 0.05;
  EXPECT_NEAR(w.w11, -e23 / (2 * mean), 1e-12);
  EXPECT_NEAR(w.w33, -100.0 / (2 * mean), 1e-12);
  EXPECT_NEAR(w.w11 + w.w12 + w.w13, 0.0, 1e-12);
  EXPECT_NEAR(w.w12 + w.w22 + w.w23, 0.0, 1e-12);
  // Just above the limit it keeps its own area.
  const Vector3 q3{5, 1.0, 0};
  EXPECT_FALSE(bSliverTriangle(p1, p2, q3, dTriangleArea(p1, p2, q3)));
}

TEST(PreprocessShape, DegenerateTrianglesStayFinite) {
  const Vector3 a{1, 2, 3}, b{4, 6, 3};
  // All corners at one point; and three collinear corners.
  for (const Vector3& c : {a, Vector3{7, 10, 3}}) {
    const Vector3& q = (c[0] == a[0]) ? a : b;
    const double area = dTriangleArea(a, q, c);
    EXPECT_EQ(area, 0.0);
    EXPECT_TRUE(bSliverTriangle(a, q, c, area));
    EXPECT_TRUE(std::isinf(dTriangleAspectRatio(a, q, c)));
    const Vector3 n = TriangleUnitNormal(a, q, c);
    EXPECT_EQ(n[2], 1.0);
    for (double mean : {0.0, 2.0}) {
      const FlowWeights w = TriangleFlowWeights(a, q, c, area, mean);
      for (double v : {w.w11, w.w22, w.w33, w.w12, w.w23, w.w13}) EXPECT_TRUE(std::isfinite(v));
    }
  }
}

TEST(PreprocessShape, CornerFaceLengthsOfAnEquilateralTriangle) {
  // Centroid to an edge midpoint is the inradius s / (2 sqrt 3); each corner has two of them.
  const double s = 3.0;
  const Vector3 p1{0, 0, 0}, p2{s, 0, 0}, p3{s / 2, s * std::sqrt(3.0) / 2, 0};
  double l[3];
  vCornerFaceLengths(p1, p2, p3, l);
  for (double v : l) EXPECT_NEAR(v, s / std::sqrt(3.0), 1e-14);
}

}  // namespace
