#include "fenvaro/temperature_columns.h"

#include <algorithm>
#include <cmath>

#include "model/column.h"

double dLayerShearRate(double tau, double eta) {
  if (!(eta > 0.0)) return tau > 0.0 ? kMaxLayerShearRate : 0.0;
  return std::min(tau / eta, kMaxLayerShearRate);
}

namespace {

// u[n] = 0, u[j] = u[j+1] + (term[j] + term[j+1])/2: the sum with the terms j and n halved.
void vIntegrateFromWall(int n, std::span<const double> term, std::span<double> u) {
  if (n < 1 || u.size() <= static_cast<size_t>(n) || term.size() <= static_cast<size_t>(n))
    return;
  u[n] = 0.0;
  for (int j = n - 1; j >= 1; --j) u[j] = u[j + 1] + 0.5 * (term[j] + term[j + 1]);
}

}  // namespace

void vSlabVelocityProfile(int n, double dz, double gradient, std::span<const double> eta,
                          std::span<double> u) {
  if (n < 1 || n > kColumnMaxPoints || eta.size() <= static_cast<size_t>(n)) return;
  ColumnArray term{};
  for (int i = 1; i <= n; ++i) term[i] = (i - 1) * dz * gradient * dz / eta[i];
  vIntegrateFromWall(n, term, u);
}

void vRadialVelocityProfile(int n, double dr, double gradient, std::span<const double> eta,
                            std::span<double> u) {
  if (n < 1 || n > kColumnMaxPoints || eta.size() <= static_cast<size_t>(n)) return;
  ColumnArray term{};
  for (int i = 1; i <= n; ++i) term[i] = 0.5 * (i - 1) * gradient * dr * dr / eta[i];
  vIntegrateFromWall(n, term, u);
}

double dTriangleConvection(const std::array<double, 3>& p, const std::array<double, 3>& T,
                           double e11, double e12, double e22, double area, double gradient,
                           double dt, double u) {
  const double p13 = p[0] - p[2], p23 = p[1] - p[2];
  const double t13 = T[0] - T[2], t23 = T[1] - T[2];
  // 4A²·(∇T·∇p) of the linear fields over the triangle.
  const double dot4a2 = p13 * t13 * e22 - (p23 * t13 + t23 * p13) * e12 + p23 * t23 * e11;
  return -dot4a2 * dt * u / ((4.0 * area * area + kGradientGuard) * gradient);
}

double dRunnerConvection(double t1, double t2, double p1, double p2, double length,
                         double gradient, double dt, double u) {
  return -(t2 - t1) * (p2 - p1) * dt * u / ((length * length + kGradientGuard) * gradient);
}

void vUpwindConvection(double c, double t_min, double t_max, double& s, double& t_upwind) {
  s = std::abs(c) / std::max(t_max - t_min, kMinConvectionSpread);
  t_upwind = c > 0.0 ? t_min : t_max;
}
