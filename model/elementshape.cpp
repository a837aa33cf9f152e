#include "model/elementshape.h"

#include <algorithm>
#include <cmath>
#include <limits>

Point3 operator-(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

double dDot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Point3 Cross(const Point3& a, const Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dLength(const Point3& a) { return std::sqrt(dDot(a, a)); }

double dTriangleArea(const Point3& p1, const Point3& p2, const Point3& p3) {
  return 0.5 * dLength(Cross(p2 - p1, p1 - p3));
}

double dTriangleAspectRatio(const Point3& p1, const Point3& p2, const Point3& p3) {
  const double a = dLength(p2 - p1), b = dLength(p1 - p3), c = dLength(p3 - p2);
  const double s = 0.5 * (a + b + c);
  const double d = 4.0 * (s - a) * (s - b) * (s - c);
  if (!(d > 0.0)) return std::numeric_limits<double>::infinity();
  return a * b * c / d;
}

Point3 TriangleUnitNormal(const Point3& p1, const Point3& p2, const Point3& p3) {
  const Point3 n = Cross(p2 - p1, p3 - p2);
  const double len = dLength(n);
  if (!(len > 0.0)) return {0.0, 0.0, 1.0};
  return {n.x / len, n.y / len, n.z / len};
}

bool bSliverTriangle(const Point3& p1, const Point3& p2, const Point3& p3, double area) {
  const double a = dLength(p2 - p1), b = dLength(p1 - p3), c = dLength(p3 - p2);
  const double longest = std::max({a, b, c});
  if (!(longest > 0.0)) return true;   // all corners at one point
  return area / longest / ((a + b + c) / 3.0) < kSliverQuality;
}

FlowWeights TriangleFlowWeights(const Point3& p1, const Point3& p2, const Point3& p3, double area,
                                double mean_area) {
  double b = bSliverTriangle(p1, p2, p3, area) ? mean_area : area;
  if (!(b > kMinWeightArea)) b = kMinWeightArea;
  const double inv = 1.0 / (2.0 * b);
  const Point3 e23 = p3 - p2, e31 = p1 - p3, e12 = p2 - p1;
  FlowWeights w;
  w.w11 = -dDot(e23, e23) * inv;
  w.w22 = -dDot(e31, e31) * inv;
  w.w33 = -dDot(e12, e12) * inv;
  w.w12 = -dDot(e23, e31) * inv;
  w.w23 = -dDot(e31, e12) * inv;
  w.w13 = -dDot(e23, e12) * inv;
  return w;
}

void vCornerFaceLengths(const Point3& p1, const Point3& p2, const Point3& p3, double lengths[3]) {
  const Point3 g{(p1.x + p2.x + p3.x) / 3.0, (p1.y + p2.y + p3.y) / 3.0, (p1.z + p2.z + p3.z) / 3.0};
  auto mid = [](const Point3& a, const Point3& b) {
    return Point3{0.5 * (a.x + b.x), 0.5 * (a.y + b.y), 0.5 * (a.z + b.z)};
  };
  const double d12 = dLength(mid(p1, p2) - g);
  const double d23 = dLength(mid(p2, p3) - g);
  const double d13 = dLength(mid(p1, p3) - g);
  lengths[0] = d12 + d13;
  lengths[1] = d12 + d23;
  lengths[2] = d13 + d23;
}
