// Tables of the line and triangle rules (published Gauss-Legendre and symmetric triangle values).
#include "cool/quadrature.h"

#include <cstddef>

#include "cool/records.h"

QuadratureRules gQuadrature;

namespace {

void vSetLineRule(int points) {
  QuadratureRules& q = gQuadrature;
  q.line_points = 0;
  if (points == 4) {
    const double xi[] = {-0.861136311594053, -0.339981043584856, 0.339981043584856, 0.861136311594053};
    const double w[] = {0.347854845137454, 0.652145154862546, 0.652145154862546, 0.347854845137454};
    for (int k = 0; k < 4; ++k) q.xi[k + 1] = xi[k], q.line_weight[k + 1] = w[k];
  } else if (points == 6) {
    const double xi[] = {-0.932469514203152, -0.661209386466265, -0.238619186083197,
                         0.238619186083197,  0.661209386466265,  0.932469514203152};
    const double w[] = {0.17132449237917,  0.360761573048139, 0.467913934572691,
                        0.467913934572691, 0.360761573048139, 0.17132449237917};
    for (int k = 0; k < 6; ++k) q.xi[k + 1] = xi[k], q.line_weight[k + 1] = w[k];
  } else {
    return;
  }
  q.line_points = points;
}

// Adds a point and, with `rotations`, its two cyclic rotations.
void vAddTrianglePoints(int& n, double l1, double l2, double l3, double weight, bool rotations) {
  QuadratureRules& q = gQuadrature;
  q.area[++n] = {l1, l2, l3};
  q.triangle_weight[n] = weight;
  if (!rotations) return;
  q.area[++n] = {l2, l3, l1};
  q.triangle_weight[n] = weight;
  q.area[++n] = {l3, l1, l2};
  q.triangle_weight[n] = weight;
}

void vSetTriangleRule(int points) {
  QuadratureRules& q = gQuadrature;
  q.triangle_points = 0;
  int n = 0;
  const double third = 1.0 / 3.0;
  if (points == 4) {
    vAddTrianglePoints(n, third, third, third, -0.5625, false);
    vAddTrianglePoints(n, 0.6, 0.2, 0.2, 0.520833333333333, true);
  } else if (points == 13) {
    vAddTrianglePoints(n, third, third, third, -0.14957004446767, false);
    vAddTrianglePoints(n, 0.479308067841923, 0.260345966079038, 0.260345966079038, 0.175615257433204, true);
    vAddTrianglePoints(n, 0.869739794195568, 0.065130102902216, 0.065130102902216, 0.053347235608839, true);
    const double a = 0.638444188569809, b = 0.312865496004875, c = 0.048690315425316;
    const double w = 0.077113760890257;
    vAddTrianglePoints(n, a, b, c, w, true);   // the six permutations: three rotations of each order
    vAddTrianglePoints(n, b, a, c, w, true);
  } else {
    return;
  }
  q.triangle_points = n;
}

}  // namespace

bool bLineRuleExists(int points) { return points == 4 || points == 6; }
bool bTriangleRuleExists(int points) { return points == 4 || points == 13; }

void vSetQuadratureRules(int line_points, int triangle_points) {
  vSetLineRule(line_points);
  vSetTriangleRule(triangle_points);
}

void vSetQuadratureRules() { vSetQuadratureRules(gCoolCompute.line_points, gCoolCompute.triangle_points); }

Vector3 vLineGaussPoint(const Vector3& p1, const Vector3& p2, int k) {
  const double xi = gQuadrature.xi[static_cast<std::size_t>(k)];
  Vector3 x;
  for (int c = 0; c < 3; ++c) x[c] = 0.5 * ((1.0 - xi) * p1[c] + (1.0 + xi) * p2[c]);
  return x;
}

Vector3 vTriangleGaussPoint(const Vector3& p1, const Vector3& p2, const Vector3& p3, int k) {
  const std::array<double, 3>& l = gQuadrature.area[static_cast<std::size_t>(k)];
  Vector3 x;
  for (int c = 0; c < 3; ++c) x[c] = l[0] * p1[c] + l[1] * p2[c] + l[2] * p3[c];
  return x;
}
