// A pure power-law melt (viscosity code 3) fills a centre-gated disk, and its gate pressure follows
// the closed form of isothermal power-law radial flow between two walls.
#include <cmath>
#include <numbers>

#include "fenvaro/fill.h"
#include "model/material.h"
#include "fenvaro/records.h"
#include "tests/fenvaro/fillsolve_support.h"

using namespace filltest;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kFlowRate = 25.0;   // cm3/s: 50 % of the 50 cm3/s maximum of the process lines

// Power law by stress with consistency K and index n, no temperature term: eta = K gamma^(n - 1).
void vSetPowerLaw(double K, double n) {
  auto& v = gMaterial.viscosity[1];
  v.code = 3;
  v.c = {};
  v.c[1] = K;
  v.c[2] = 0.0;
  v.c[3] = n;
  gCompute.flow_index_cap = n;
}

}  // namespace

// Radial flow between walls at z = +-b of a power-law melt: the flow per unit width at pressure
// gradient G is q = 2 n b^(2 + 1/n) (G / K)^(1/n) / (2n + 1), so Q = 2 pi r q gives
//   G(r) = A r^-n,  A = K (Q (2n + 1) / (4 pi n b^(2 + 1/n)))^n,
//   p(r) = A (R^(1-n) - r^(1-n)) / (1 - n)   (p = 0 at the front radius R).
// The fan of linear elements around the gate carries Q over half the circumference of its outer
// ring (as in the Newtonian disk: the gate sees twice the continuous drop per unit of ln r), so
// the gate lies A (2^n dr^(1-n) - dr^(1-n) / (1 - n)) above p(dr)'s continuous form. The trapezoid
// rule over N layer intervals raises the fluidity (the integral of z^(1 + 1/n), here z^3) by
// 1 / N^2, which lowers every pressure by the factor (1 + 1/N^2)^-n.
TEST_F(FillSolveTest, PowerLawDiskFillsWithTheClosedFormGatePressure) {
  const int rings = 16;
  const double radius = 4.0, H = 0.2, b = H / 2.0, dr = radius / rings;
  const double K = 1e4, n = 0.5;
  const int full_layers = 30, intervals = full_layers / 2;
  // Relaxation 0.5: the iteration's error of a power law of index 1/2 changes sign from pass to
  // pass with a factor near -1, which the test setting 1.2 would amplify.
  Prepare(pretest::DiskGeometry(rings, 48, radius, H), inputtest::BoundaryFile(kGateAtNode1), {{31006, 100.0}},
          {{5, 0.5}, {8, full_layers}});
  gProcess.switch_over_fraction = 2.0;
  vSetPowerLaw(K, n);

  const double A = K * std::pow(kFlowRate * (2.0 * n + 1.0) / (4.0 * kPi * n * std::pow(b, 2.0 + 1.0 / n)), n);
  const double trapezoid = std::pow(1.0 + 1.0 / (intervals * intervals), -n);
  int checked = 0;
  Run([&] {
    EXPECT_EQ(gStep.failed_solves, 0);
    const double front = dMeanFrontRadius();
    if (front < 4.0 * dr) return;   // no front left, or a few elements from the gate
    const double m = 1.0 - n;
    const double closed =
        trapezoid * A * ((std::pow(front, m) - std::pow(dr, m)) / m + std::pow(2.0, n) * std::pow(dr, m));
    EXPECT_NEAR(dNodePressure(1), closed, 0.03 * closed) << "front at " << front;
    ++checked;
  }, 400);
  EXPECT_GT(checked, 8);
  EXPECT_EQ(gStep.unfilled_count, 0) << "a short shot";
  EXPECT_EQ(gStep.failed_solves, 0);
}
