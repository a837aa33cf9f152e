// Gradient of a linear field over a triangle (see trianglegradient.h for the formulas).
#include "model/trianglegradient.h"

#include <cmath>

namespace {

Vector3 vSub(const Vector3& a, const Vector3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dDot(const Vector3& a, const Vector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The parts the gradient routines share: edge products, d1, d2 and the (unnormalised) gradient.
struct GradientParts {
  Vector3 e1, e2, g;
  double E11, E12, E22, d1, d2;
};

GradientParts vGradientParts(const Vector3& P1, const Vector3& P2, const Vector3& P3, double a1, double a2,
                             double a3) {
  GradientParts r;
  r.e1 = vSub(P1, P3);
  r.e2 = vSub(P2, P3);
  r.E11 = dDot(r.e1, r.e1);
  r.E12 = dDot(r.e1, r.e2);
  r.E22 = dDot(r.e2, r.e2);
  r.d1 = (a2 - a3) * r.E11 - (a1 - a3) * r.E12;
  r.d2 = (a1 - a3) * r.E22 - (a2 - a3) * r.E12;
  for (int k = 0; k < 3; ++k) r.g[k] = r.d1 * r.e2[k] + r.d2 * r.e1[k];
  return r;
}

// Hands out the edge products and the unit gradient; returns the gradient's length (with
// `guard` under the root).
double dUnitGradient(const GradientParts& r, double guard, double& E11, double& E12, double& E22, Vector3& unit) {
  E11 = r.E11;
  E12 = r.E12;
  E22 = r.E22;
  const double length = std::sqrt(dDot(r.g, r.g) + guard);
  for (int k = 0; k < 3; ++k) unit[k] = r.g[k] / length;
  return length;
}

// |grad a| from the length of the unnormalised gradient (guarded against a triangle without area).
double dLengthOverDeterminant(const GradientParts& r, double length) {
  return length / (r.E11 * r.E22 - r.E12 * r.E12 + 1e-40);
}

}  // namespace

double dGradientOfPoints(const Vector3& P1, const Vector3& P2, const Vector3& P3, double a1, double a2,
                         double a3, double& E11, double& E12, double& E22, Vector3& unit_gradient,
                         Vector3& isoline) {
  const GradientParts r = vGradientParts(P1, P2, P3, a1, a2, a3);
  const double length = dUnitGradient(r, 1e-40, E11, E12, E22, unit_gradient);

  const double chi = r.E12 / (std::sqrt(r.E11) * std::sqrt(r.E22) + 1e-30);
  const double rho = std::sqrt(r.E22) / (std::sqrt(r.E11) + 1e-30);
  const double k = rho * r.d1;
  double j = rho * (r.d2 * chi + k);
  if (std::fabs(j) <= 1e-20) j = 1e-20;
  if (chi < 1e-20 && std::fabs(r.d1) < 1e-20) {
    isoline = r.e2;
  } else {
    const double t = (k * chi + r.d2) / j;
    for (int c = 0; c < 3; ++c) isoline[c] = r.e1[c] - t * r.e2[c];
  }
  return dLengthOverDeterminant(r, length);
}

double dGradientLengthOfPoints(const Vector3& P1, const Vector3& P2, const Vector3& P3, double a1, double a2,
                               double a3) {
  const GradientParts r = vGradientParts(P1, P2, P3, a1, a2, a3);
  return dLengthOverDeterminant(r, std::sqrt(dDot(r.g, r.g) + 1e-40));   // as dGradientOfPoints
}

double dGradientAndSizeOfPoints(const Vector3& P1, const Vector3& P2, const Vector3& P3, double a1,
                                double a2, double a3, double& E11, double& E12, double& E22,
                                Vector3& unit_gradient, double& mean_edge) {
  const GradientParts r = vGradientParts(P1, P2, P3, a1, a2, a3);
  const double length = dUnitGradient(r, 1e-30, E11, E12, E22, unit_gradient);
  const Vector3 c = vSub(P3, P2), a = vSub(P1, P2), b = vSub(P1, P3);
  mean_edge = (std::sqrt(dDot(c, c)) + std::sqrt(dDot(a, a)) + std::sqrt(dDot(b, b))) / 3.0;
  const double det = r.E22 * r.E11 - r.E12 * r.E12;
  return det > 0.0 ? length / det : 0.0;   // a triangle without area has no gradient
}
