#include "model/column.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

// A polymer melt: λ = 0.19 W/(m·K), ρ = 1 g/cm³, c_p = 2000 J/(kg·K), in CGS.
constexpr double kConductivity = 1.9e4;   // erg/(s·cm·K)
constexpr double kRhoCp = 2.0e7;          // erg/(cm³·K)
constexpr double kDiffusivity = kConductivity / kRhoCp;
constexpr double kMelt = 503.15;
constexpr double kWall = 323.15;

// Centre of a slab of half thickness L, initially uniform, walls held from t = 0:
// θ/θ0 = Σ 4(-1)^n/((2n+1)π)·exp(-((2n+1)π/2)²·Fo), Fo = αt/L².
double dSlabCentreSeries(double fo) {
  double sum = 0.0;
  for (int n = 0; n < 20; ++n) {
    double m = (2 * n + 1) * kPi / 2;
    sum += (n % 2 ? -1.0 : 1.0) * 2.0 / m * std::exp(-m * m * fo);
  }
  return sum;
}

// Axis of a cylinder of radius R: θ/θ0 = Σ 2/(β_n·J1(β_n))·exp(-β_n²·Fo), Fo = αt/R², β_n the
// roots of J0.
constexpr double kJ0Roots[] = {2.404825557695773, 5.520078110286311, 8.653727912911012,
                               11.79153443901428, 14.93091770848779, 18.07106396791092,
                               21.21163662987926, 24.35247153074930};

double dCylinderAxisSeries(double fo) {
  double sum = 0.0;
  for (double beta : kJ0Roots) sum += 2.0 / (beta * std::cyl_bessel_j(1.0, beta)) * std::exp(-beta * beta * fo);
  return sum;
}

// A column of melt between its mid-surface (or axis) and a wall at Tw, properties uniform.
ColumnHeatStep sMeltColumn(int n, double spacing, double dt) {
  ColumnHeatStep step;
  step.points = n;
  step.spacing = spacing;
  step.dt = dt;
  step.wall = kWall;
  step.conductivity.fill(kConductivity);
  step.rho_cp.fill(kRhoCp);
  step.start.fill(kMelt);
  return step;
}

TEST(ColumnSeries, BesselRootsAreRootsOfJ0) {
  for (double beta : kJ0Roots) EXPECT_NEAR(std::cyl_bessel_j(0.0, beta), 0.0, 1e-14) << beta;
  // At Fo = 0 the truncated series still sums close to 1 (it converges slowly there).
  EXPECT_NEAR(dSlabCentreSeries(0.0), 1.0, 0.05);
}

TEST(Tridiagonal, SolvesADiagonallyDominantSystemInPlace) {
  const int n = 7;
  std::vector<double> lower(n + 1), diag(n + 1), upper(n + 1), x(n + 1), rhs(n + 1);
  for (int i = 1; i <= n; ++i) {
    lower[i] = 0.3 + 0.1 * i;
    upper[i] = 0.7 - 0.05 * i;
    diag[i] = 2.0 + 0.2 * i;
    x[i] = std::sin(i);   // the solution to recover
  }
  for (int i = 1; i <= n; ++i)
    rhs[i] = diag[i] * x[i] - (i > 1 ? lower[i] * x[i - 1] : 0.0) -
             (i < n ? upper[i] * x[i + 1] : 0.0);
  ASSERT_TRUE(bSolveTridiagonal(n, lower, diag, upper, rhs, rhs));   // rhs overwritten by x
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(rhs[i], x[i], 1e-14) << i;
  // One unknown.
  std::vector<double> one{0, 0}, d1{0, 4.0}, r1{0, 2.0}, x1(2);
  ASSERT_TRUE(bSolveTridiagonal(1, one, d1, one, r1, x1));
  EXPECT_DOUBLE_EQ(x1[1], 0.5);
}

TEST(Tridiagonal, RefusesWhatItCannotSolveAndLeavesTheOutput) {
  std::vector<double> zero(4, 0.0), one(4, 1.0), x(4, 7.0);
  EXPECT_FALSE(bSolveTridiagonal(3, zero, zero, zero, one, x));   // zero pivot
  std::vector<double> lower{0, 0, 1, 0}, diag{0, 1, 1, 1}, upper{0, 1, 0, 0};
  EXPECT_FALSE(bSolveTridiagonal(3, lower, diag, upper, one, x));  // pivot 1 - 1·1 = 0
  EXPECT_FALSE(bSolveTridiagonal(4, one, one, one, one, x));       // arrays too short
  EXPECT_FALSE(bSolveTridiagonal(0, one, one, one, one, x));
  EXPECT_FALSE(bSolveTridiagonal(kColumnMaxPoints + 1, one, one, one, one, x));
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(x[i], 7.0);
  ColumnArray s{}, r{}, col{};
  col.fill(-1.0);
  EXPECT_FALSE(bSolveHalfSlabColumn(1, s, r, r, r, kWall, col));
  EXPECT_FALSE(bSlabStepBetweenWalls(2, 0.25, kWall, kWall, col));
  EXPECT_EQ(col[1], -1.0);
  ColumnHeatStep step;
  step.points = 5;
  step.spacing = 0.01;
  step.dt = 0.01;
  step.rho_cp.fill(kRhoCp);
  step.rho_cp[3] = 0.0;   // no heat capacity: no step
  EXPECT_FALSE(bHalfSlabHeatStep(step, col));
  EXPECT_EQ(col[1], -1.0);
}

// Cooling of a column that starts at the melt temperature with its wall at Tw: the centre (or axis)
// temperature against the series solution, within 1 % of the exact excess temperature from
// Fo = 0.05 on. Cases: half slabs and cylinders with the layer counts of the filling program and
// the cooling program, and time steps of Fourier number r per layer.
struct CoolingCase {
  bool radial;
  int points;
  double r;         // Fourier number of one step per layer, α·dt/Δ²
  double fo_end;    // compared up to this Fo
};
void PrintTo(const CoolingCase& c, std::ostream* os) {
  *os << (c.radial ? "cylinder, " : "half slab, ") << c.points << " points, r " << c.r
      << ", up to Fo " << c.fo_end;
}

class ColumnCooling : public ::testing::TestWithParam<CoolingCase> {};

TEST_P(ColumnCooling, CentreFollowsTheSeriesSolution) {
  const CoolingCase c = GetParam();
  const double size = c.radial ? 0.25 : 0.1;   // 5 mm runner, 2 mm part
  const double spacing = size / (c.points - 1);
  ColumnHeatStep step = sMeltColumn(c.points, spacing, c.r * spacing * spacing / kDiffusivity);
  // The cylinder also with the part-cooling step of one Fourier number.
  ColumnArray uniform{};
  uniform.fill(kMelt);
  ColumnArray column{};
  double worst = 0.0;
  int compared = 0;
  for (int s = 1;; ++s) {
    ASSERT_TRUE(c.radial ? bRadialHeatStep(step, column) : bHalfSlabHeatStep(step, column));
    EXPECT_EQ(column[c.points], kWall);
    step.start = column;
    if (c.radial) {
      ASSERT_TRUE(bCylinderStep(c.points, c.r, kWall, uniform));
      for (int k = 1; k <= c.points; ++k) EXPECT_NEAR(uniform[k], column[k], 1e-9) << k;
    }
    double fo = kDiffusivity * s * step.dt / (size * size);
    if (fo > c.fo_end) break;
    if (fo < 0.05) continue;
    double exact = c.radial ? dCylinderAxisSeries(fo) : dSlabCentreSeries(fo);
    double got = (column[1] - kWall) / (kMelt - kWall);
    worst = std::max(worst, std::abs(got - exact) / exact);
    ++compared;
  }
  EXPECT_GT(compared, 5);
  EXPECT_LT(worst, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Layers, ColumnCooling,
                         ::testing::Values(CoolingCase{false, 11, 0.25, 0.5},
                                           CoolingCase{false, 16, 0.25, 0.5},
                                           CoolingCase{false, 11, 1.0, 0.3},
                                           CoolingCase{false, 8, 0.1, 0.3},
                                           CoolingCase{true, 11, 0.1, 0.3},
                                           CoolingCase{true, 16, 0.25, 0.3},
                                           CoolingCase{true, 21, 0.25, 0.4}));

TEST(SlabBetweenWalls, CentreFollowsTheFourierSeries) {
  // Full thickness t with both walls at Tw: the same series with L = t/2.
  const int n = 21;
  const double thickness = 0.2;
  const double dx = thickness / (n - 1);
  const double dt = dx * dx / (4.0 * kDiffusivity);   // the cooling program's step
  const double fo_step = kDiffusivity * dt / (dx * dx);
  ColumnArray profile{};
  profile.fill(kMelt);
  double worst = 0.0;
  for (int s = 1; s < 2000; ++s) {
    ASSERT_TRUE(bSlabStepBetweenWalls(n, fo_step, kWall, kWall, profile));
    ASSERT_EQ(profile[1], kWall);
    ASSERT_EQ(profile[n], kWall);
    double fo = kDiffusivity * s * dt / (0.25 * thickness * thickness);
    if (fo > 0.5) break;
    if (fo < 0.05) continue;
    double exact = dSlabCentreSeries(fo);
    worst = std::max(worst, std::abs((profile[11] - kWall) / (kMelt - kWall) - exact) / exact);
  }
  EXPECT_LT(worst, 0.01);
}

TEST(SlabBetweenWalls, UnequalWallsReachTheLinearProfileAndNeverUndershoot) {
  const int n = 9;
  ColumnArray profile{};
  profile.fill(kMelt);
  profile[4] = 250.0;   // below both walls: raised to the colder wall in the first step
  ASSERT_TRUE(bSlabStepBetweenWalls(n, 0.25, 330.0, 350.0, profile));
  for (int i = 2; i <= n - 1; ++i) EXPECT_GE(profile[i], 330.0) << i;
  for (int s = 0; s < 3000; ++s) ASSERT_TRUE(bSlabStepBetweenWalls(n, 2.0, 330.0, 350.0, profile));
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(profile[i], 330.0 + 20.0 * (i - 1) / (n - 1), 1e-9) << i;
  EXPECT_NEAR(dSlabColumnMean(n, profile), 340.0, 1e-9);
}

TEST(CylinderStep, ValuesBelowTheWallAreRaisedToIt) {
  ColumnArray profile{};
  profile.fill(300.0);
  ASSERT_TRUE(bCylinderStep(6, 0.25, 320.0, profile));
  for (int k = 1; k <= 6; ++k) EXPECT_GE(profile[k], 320.0) << k;
}

// Steady state with a uniform heat source q and no flow: T = Tw + q(L² - z²)/(2λ) across a half
// slab, T = Tw + q(R² - r²)/(4λ) across a cylinder. Both are reproduced exactly by the difference
// forms (second differences of a parabola are exact, also the mirror and the axis rows).
TEST(ColumnSteadyState, UniformSourceGivesTheParabola) {
  const double q = 5.0e6;   // erg/(cm³·s)
  for (bool radial : {false, true}) {
    for (int n : {3, 11, 16}) {
      const double size = radial ? 0.25 : 0.1;
      const double spacing = size / (n - 1);
      ColumnHeatStep step = sMeltColumn(n, spacing, 50.0 * spacing * spacing / kDiffusivity);
      step.source.fill(q);
      ColumnArray column{};
      for (int s = 0; s < 400; ++s) {
        ASSERT_TRUE(radial ? bRadialHeatStep(step, column) : bHalfSlabHeatStep(step, column));
        step.start = column;
      }
      for (int k = 1; k <= n; ++k) {
        double x = (k - 1) * step.spacing;
        double exact = kWall + q * (size * size - x * x) / ((radial ? 4.0 : 2.0) * kConductivity);
        EXPECT_NEAR(column[k], exact, 1e-8) << (radial ? "cylinder" : "slab") << " n " << n
                                            << " k " << k;
      }
    }
  }
}

TEST(ColumnHeatStep, ConvectionPullsTowardTheUpwindTemperature) {
  // No conduction: each point solves (1 + s)·T = T0 + s·T_up, the implicit upwind step.
  ColumnHeatStep step;
  step.points = 4;
  step.spacing = 0.01;
  step.dt = 0.1;
  step.wall = kWall;
  step.rho_cp.fill(kRhoCp);
  step.start.fill(500.0);
  const double s[] = {0, 0.0, 1.0, 3.0};
  for (int k = 1; k <= 3; ++k) {
    step.convection[k] = s[k];
    step.upwind[k] = 480.0;
  }
  ColumnArray column{};
  ASSERT_TRUE(bHalfSlabHeatStep(step, column));
  for (int k = 1; k <= 3; ++k)
    EXPECT_NEAR(column[k], (500.0 + s[k] * 480.0) / (1.0 + s[k]), 1e-12) << k;
  ASSERT_TRUE(bRadialHeatStep(step, column));
  for (int k = 1; k <= 3; ++k)
    EXPECT_NEAR(column[k], (500.0 + s[k] * 480.0) / (1.0 + s[k]), 1e-12) << k;
}

TEST(ColumnCoefficients, HalfSlabRowsAsWritten) {
  // Three points with distinct coefficients: check each row of the solved system by hand.
  ColumnArray s{}, lower{}, upper{}, rhs{}, column{};
  s = {0, 0.1, 0.2};
  lower = {0, 0.3, 0.4};
  upper = {0, 0.5, 0.6};
  rhs = {0, 400.0, 410.0};
  const double wall = 330.0;
  ASSERT_TRUE(bSolveHalfSlabColumn(3, s, lower, upper, rhs, wall, column));
  double t1 = column[1], t2 = column[2];
  EXPECT_EQ(column[3], wall);
  EXPECT_NEAR((1 + 2 * 0.3 + 0.1) * t1 - 2 * 0.5 * t2, 400.0, 1e-10);
  EXPECT_NEAR(-0.4 * t1 + (1 + 2 * 0.4 + 0.2) * t2 - 0.6 * wall, 410.0, 1e-10);
  // Radial: axis upper coefficient upper[1] + lower[1]; rows use diag + s.
  ColumnArray diag{};
  diag = {0, 1.9, 1.7};
  ASSERT_TRUE(bSolveRadialColumn(3, s, lower, upper, diag, rhs, wall, column));
  t1 = column[1];
  t2 = column[2];
  EXPECT_NEAR((1.9 + 0.1) * t1 - (0.5 + 0.3) * t2, 400.0, 1e-10);
  EXPECT_NEAR(-0.4 * t1 + (1.7 + 0.2) * t2 - 0.6 * wall, 410.0, 1e-10);
  // The cylinder coefficients of a Fourier number.
  ColumnArray r{};
  r.fill(0.25);
  vRadialCoefficients(4, r, lower, upper, diag);
  EXPECT_DOUBLE_EQ(diag[1], 2.0);
  EXPECT_DOUBLE_EQ(lower[1] + upper[1], 1.0);
  EXPECT_DOUBLE_EQ(diag[2], 1.5);
  EXPECT_DOUBLE_EQ(lower[2], 0.125);
  EXPECT_DOUBLE_EQ(upper[2], 0.375);
  EXPECT_DOUBLE_EQ(lower[3], 0.1875);
  EXPECT_DOUBLE_EQ(upper[3], 0.3125);
}

TEST(ColumnMean, SlabTrapezoidAndCylinderArea) {
  ColumnArray t{};
  for (int k = 1; k <= 11; ++k) t[k] = 300.0 + 10.0 * (k - 1);   // linear: trapezoid is exact
  EXPECT_NEAR(dSlabColumnMean(11, t), 350.0, 1e-12);
  ColumnArray one{};
  one.fill(417.0);
  for (int n : {2, 3, 11, 21}) EXPECT_NEAR(dRadialColumnMean(n, one), 417.0, 1e-10) << n;
  // T = r/R on a fine column: area mean 2/3.
  const int n = kColumnMaxPoints;
  ColumnArray lin{};
  for (int k = 1; k <= n; ++k) lin[k] = (k - 1.0) / (n - 1.0);
  EXPECT_NEAR(dRadialColumnMean(n, lin), 2.0 / 3.0, 1e-3);
  // The wall counts more than the axis: 1 at the wall only gives (n-1)/2·2/(n-1)² = 1/(n-1).
  ColumnArray wall_only{};
  wall_only[5] = 1.0;
  EXPECT_NEAR(dRadialColumnMean(5, wall_only), 0.25, 1e-15);
  EXPECT_EQ(dSlabColumnMean(1, t), 0.0);
}

}  // namespace
