#include "fenvaro/temperature_columns.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/column.h"

namespace {

constexpr double kRhoCp = 2.0e7;   // erg/(cm³·K)

// Newtonian flow between plates: u(z) = G(L² - z²)/(2η); in a tube: u(r) = G(R² - r²)/(4η). The
// trapezoid sums are exact for these (the integrands are linear in z and r).
TEST(VelocityProfile, NewtonianSlabAndTubeAreExact) {
  const double eta = 2500.0, gradient = 3.0e6;
  for (int n : {3, 11, 16}) {
    ColumnArray viscosity{}, u{};
    viscosity.fill(eta);
    const double half = 0.15, dz = half / (n - 1);
    vSlabVelocityProfile(n, dz, gradient, viscosity, u);
    for (int k = 1; k <= n; ++k) {
      double z = (k - 1) * dz;
      EXPECT_NEAR(u[k], gradient * (half * half - z * z) / (2 * eta), 1e-10) << n << " " << k;
    }
    EXPECT_EQ(u[n], 0.0);
    const double radius = 0.3, dr = radius / (n - 1);
    vRadialVelocityProfile(n, dr, gradient, viscosity, u);
    for (int k = 1; k <= n; ++k) {
      double r = (k - 1) * dr;
      EXPECT_NEAR(u[k], gradient * (radius * radius - r * r) / (4 * eta), 1e-10) << n << " " << k;
    }
  }
}

TEST(VelocityProfile, HalvedEndTermsWithLayerViscosities) {
  // Three layers with their own viscosities: u1 = (t1/2 + t2 + t3/2), u2 = (t2/2 + t3/2), t_i =
  // z_i·G·Δz/η_i.
  ColumnArray eta{}, u{};
  eta = {0, 100.0, 200.0, 400.0};
  const double dz = 0.05, g = 1e5;
  vSlabVelocityProfile(3, dz, g, eta, u);
  const double t2 = dz * g * dz / 200.0, t3 = 2 * dz * g * dz / 400.0;
  EXPECT_NEAR(u[1], t2 + 0.5 * t3, 1e-12);
  EXPECT_NEAR(u[2], 0.5 * t2 + 0.5 * t3, 1e-12);
  EXPECT_EQ(u[3], 0.0);
}

// Adiabatic viscous heating: with no conduction each layer of a sheared column rises by
// η·γ²·dt/(ρ·c_p), γ = τ/η capped at 10000 1/s.
TEST(ViscousHeating, AdiabaticLayerRisesByEtaGammaSquaredDtOverRhoCp) {
  const int n = 11;
  const double eta = 12.0, gradient = 2.0e6, half = 0.1, dt = 0.02;
  const double dz = half / (n - 1);
  ColumnHeatStep step;
  step.points = n;
  step.spacing = dz;
  step.dt = dt;
  step.wall = 323.15;
  step.rho_cp.fill(kRhoCp);
  step.start.fill(500.0);
  int capped = 0;
  for (int k = 1; k <= n; ++k) {
    double tau = (k - 1) * dz * gradient;
    double gamma = dLayerShearRate(tau, eta);
    if (gamma == kMaxLayerShearRate) ++capped;
    step.source[k] = eta * gamma * gamma;
  }
  EXPECT_GT(capped, 0);   // the outer layers shear faster than the cap
  ColumnArray column{};
  ASSERT_TRUE(bHalfSlabHeatStep(step, column));
  for (int k = 1; k <= n - 1; ++k) {
    double gamma = std::min((k - 1) * dz * gradient / eta, kMaxLayerShearRate);
    EXPECT_NEAR(column[k] - 500.0, eta * gamma * gamma * dt / kRhoCp, 1e-9) << k;
  }
  EXPECT_NEAR(column[1], 500.0, 1e-12);   // no shear on the mid-surface
}

TEST(ShearRate, CapAndDegenerateViscosity) {
  EXPECT_DOUBLE_EQ(dLayerShearRate(1e5, 100.0), 1000.0);
  EXPECT_DOUBLE_EQ(dLayerShearRate(1e9, 100.0), kMaxLayerShearRate);
  EXPECT_DOUBLE_EQ(dLayerShearRate(1e5, 0.0), kMaxLayerShearRate);
  EXPECT_DOUBLE_EQ(dLayerShearRate(0.0, 0.0), 0.0);
}

// Linear pressure and temperature fields over a skewed triangle: C = -(∇T·∇p)·dt·u/|∇p|.
TEST(Convection, TriangleTermOfLinearFields) {
  const double x[3][2] = {{0.2, 0.1}, {1.3, 0.4}, {0.5, 1.1}};
  const double gp[2] = {-4.0e5, 1.5e5};   // ∇p (dyn/cm³)
  const double gt[2] = {30.0, -12.0};      // ∇T (K/cm)
  std::array<double, 3> p{}, t{};
  for (int i = 0; i < 3; ++i) {
    p[i] = 1e7 + gp[0] * x[i][0] + gp[1] * x[i][1];
    t[i] = 480.0 + gt[0] * x[i][0] + gt[1] * x[i][1];
  }
  const double e1[2] = {x[0][0] - x[2][0], x[0][1] - x[2][1]};
  const double e2[2] = {x[1][0] - x[2][0], x[1][1] - x[2][1]};
  const double e11 = e1[0] * e1[0] + e1[1] * e1[1], e22 = e2[0] * e2[0] + e2[1] * e2[1];
  const double e12 = e1[0] * e2[0] + e1[1] * e2[1];
  const double area = 0.5 * std::abs(e1[0] * e2[1] - e1[1] * e2[0]);
  const double g = std::hypot(gp[0], gp[1]);
  const double dt = 0.003, u = 12.0;
  const double c = dTriangleConvection(p, t, e11, e12, e22, area, g, dt, u);
  const double dot = gp[0] * gt[0] + gp[1] * gt[1];
  EXPECT_NEAR(c, -dot * dt * u / g, 1e-9 * std::abs(dot * dt * u / g));
  // Here the melt gets hotter downstream (along -∇p), so the flow brings in colder melt.
  ASSERT_GT(c, 0.0);
  double s = 0.0, up = 0.0;
  vUpwindConvection(c, 470.0, 490.0, s, up);
  EXPECT_EQ(up, 470.0);
  EXPECT_NEAR(s, c / 20.0, 1e-15);
  vUpwindConvection(-c, 480.0, 480.05, s, up);   // spread floored at 0.1 K
  EXPECT_EQ(up, 480.05);
  EXPECT_NEAR(s, c / 0.1, 1e-12);
}

TEST(Convection, RunnerTermIsGradientTimesDistanceTravelled) {
  // Flow from node 1 (higher pressure) to node 2; node 2 hotter: colder melt arrives.
  const double length = 2.0, p1 = 3e7, p2 = 1e7, t1 = 470.0, t2 = 490.0;
  const double g = std::abs(p1 - p2) / length, dt = 0.01, u = 5.0;
  const double c = dRunnerConvection(t1, t2, p1, p2, length, g, dt, u);
  EXPECT_NEAR(c, (t2 - t1) / length * u * dt, 1e-12);
}

TEST(Convection, FlatElementsStayFinite) {
  // Three nodes on a line (zero area), and a runner of zero length.
  std::array<double, 3> p{2e7, 1e7, 1.5e7}, t{480.0, 470.0, 475.0};
  double c = dTriangleConvection(p, t, 1.0, 2.0, 4.0, 0.0, 1e25, 0.01, 1e3);
  EXPECT_TRUE(std::isfinite(c));
  c = dRunnerConvection(470.0, 490.0, 3e7, 1e7, 0.0, 1e-15, 0.01, 1e-20);
  EXPECT_TRUE(std::isfinite(c));
}

}  // namespace
