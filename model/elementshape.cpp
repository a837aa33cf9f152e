#include "model/elementshape.h"

#include <algorithm>
#include <cmath>
#include <limits>

Vector3 operator-(const Vector3& a, const Vector3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

double dDot(const Vector3& a, const Vector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dLength(const Vector3& a) { return std::sqrt(dDot(a, a)); }

double dTriangleArea(const Vector3& p1, const Vector3& p2, const Vector3& p3) {
  return 0.5 * dLength(Cross(p2 - p1, p1 - p3));
}

double dTriangleAspectRatio(const Vector3& p1, const Vector3& p2, const Vector3& p3) {
  const double a = dLength(p2 - p1), b = dLength(p1 - p3), c = dLength(p3 - p2);
  const double s = 0.5 * (a + b + c);
  const double d = 4.0 * (s - a) * (s - b) * (s - c);
  if (!(d > 0.0)) return std::numeric_limits<double>::infinity();
  return a * b * c / d;
}

Vector3 TriangleUnitNormal(const Vector3& p1, const Vector3& p2, const Vector3& p3) {
  const Vector3 n = Cross(p2 - p1, p3 - p2);
  const double len = dLength(n);
  if (!(len > 0.0)) return {0.0, 0.0, 1.0};
  return {n[0] / len, n[1] / len, n[2] / len};
}

bool bSliverTriangle(const Vector3& p1, const Vector3& p2, const Vector3& p3, double area) {
  const double a = dLength(p2 - p1), b = dLength(p1 - p3), c = dLength(p3 - p2);
  const double longest = std::max({a, b, c});
  if (!(longest > 0.0)) return true;   // all corners at one point
  return area / longest / ((a + b + c) / 3.0) < kSliverQuality;
}

FlowWeights TriangleFlowWeights(const Vector3& p1, const Vector3& p2, const Vector3& p3, double area,
                                double mean_area) {
  double b = bSliverTriangle(p1, p2, p3, area) ? mean_area : area;
  if (!(b > kMinWeightArea)) b = kMinWeightArea;
  const double inv = 1.0 / (2.0 * b);
  const Vector3 e23 = p3 - p2, e31 = p1 - p3, e12 = p2 - p1;
  FlowWeights w;
  w.w11 = -dDot(e23, e23) * inv;
  w.w22 = -dDot(e31, e31) * inv;
  w.w33 = -dDot(e12, e12) * inv;
  w.w12 = -dDot(e23, e31) * inv;
  w.w23 = -dDot(e31, e12) * inv;
  w.w13 = -dDot(e23, e12) * inv;
  return w;
}

void vCornerFaceLengths(const Vector3& p1, const Vector3& p2, const Vector3& p3, double lengths[3]) {
  const Vector3 g{(p1[0] + p2[0] + p3[0]) / 3.0, (p1[1] + p2[1] + p3[1]) / 3.0, (p1[2] + p2[2] + p3[2]) / 3.0};
  auto mid = [](const Vector3& a, const Vector3& b) {
    return Vector3{0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2])};
  };
  const double d12 = dLength(mid(p1, p2) - g);
  const double d23 = dLength(mid(p2, p3) - g);
  const double d13 = dLength(mid(p1, p3) - g);
  lengths[0] = d12 + d13;
  lengths[1] = d12 + d23;
  lengths[2] = d13 + d23;
}
