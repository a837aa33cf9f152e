// The smooth-pipe friction law, the pipe resistance and the baffle rise against closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/pipe/network_fixture.h"
#include "pipe/solve.h"

namespace {

using namespace pipetest;

// The law as the solve applies it: one step per call, carried on from the previous factor.
double dIteratedFanning(double reynolds) {
  double f = 0.001;
  for (int i = 0; i < 100; ++i) f = dFrictionStep(reynolds, f);
  return f;
}

TEST(PipeFriction, DarcyFactorMatchesColebrookForASmoothPipe) {
  struct Case {
    double reynolds, darcy;   // Colebrook at zero roughness
  };
  for (const Case c : {Case{1e4, 0.03088}, Case{1e5, 0.01799}}) {
    EXPECT_NEAR(4.0 * dIteratedFanning(c.reynolds), c.darcy, 0.01 * c.darcy) << "Re = " << c.reynolds;
  }
  for (double reynolds : {4e3, 2e4, 5e4, 3e5, 1e6}) {
    const double colebrook = dColebrookSmooth(reynolds);
    EXPECT_NEAR(4.0 * dIteratedFanning(reynolds), colebrook, 0.01 * colebrook) << "Re = " << reynolds;
  }
}

TEST(PipeFriction, OneChannelWorkedByHand) {
  // 120 cm^3/s (7.2 L/min) of water at 25 degC (1 g/cm^3, 0.0089 P) through 10 cm of an 8 mm
  // channel. By hand: area pi 0.8^2 / 4 = 0.50265 cm^2, velocity 238.73 cm/s, Re = 238.73 x 0.8 /
  // 0.0089 = 21459; the smooth-pipe law 1/sqrt(f) = 4 log10(Re sqrt(f)) - 0.4 settles at Fanning
  // f = 0.0063652 (Darcy 0.025461; Prandtl's Darcy form 2 log10(Re sqrt(l)) - 0.8 gives 0.025446,
  // Blasius 0.3164 / Re^0.25 0.02614); dp = Darcy f (L / D) rho v^2 / 2 = 0.025461 x 12.5 x 28497
  // = 9069.4 dyn/cm^2, and R = 32 x 10 / (pi^2 0.8^5) = 98.946 g/cm^7.
  const Coolant water = Water();
  const double reynolds = dReynolds(120.0, water.density, water.viscosity, 0.8);
  EXPECT_NEAR(reynolds, 21459.1, 0.1);
  const double darcy = 4.0 * dIteratedFanning(reynolds);
  EXPECT_NEAR(darcy, 0.025461, 1e-6);
  EXPECT_NEAR(darcy, 0.025446, 1e-3 * 0.025446);
  EXPECT_NEAR(darcy, 0.02614, 0.03 * 0.02614);
  const double resistance = dPipeResistance(water.density, 10.0, 0.8);
  EXPECT_NEAR(resistance, 98.946, 1e-3);
  EXPECT_NEAR(resistance * darcy / 4.0 * 120.0 * 120.0, 9069.4, 0.1);
  EXPECT_NEAR(dBaffleRise(120.0, water.density, water.viscosity, 10.0, 0.8), 9069.4, 0.1);

  // The network solve of that channel alone under the flow-rate boundary: the same drop.
  harness::TempDir dir;
  vSetNetwork(dir, {{0, 0, 0}, {10, 0, 0}}, {{1, 2, 0.8}}, {{1, 2, kFlowRateBoundary, 120.0}});
  vSolveManifolds();
  EXPECT_NEAR(gPipe.flow[1], 120.0, 1e-3);
  EXPECT_NEAR(gPipe.pressure[1], 9069.4, 1e-3 * 9069.4);
  EXPECT_EQ(gPipe.pressure[2], 0.0f);
}

TEST(PipeFriction, StepKeepsThePreviousFactorWhereTheLawHasNone) {
  const double previous = 0.0071;
  const double threshold = std::pow(10.0, 0.1);   // Re sqrt(f) where 1/sqrt(f) would be 0
  for (double reynolds : {0.0, threshold, 0.5 * threshold, 1.5, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    const double f = dFrictionStep(reynolds, 1.0);
    EXPECT_EQ(f, 1.0) << "Re = " << reynolds;
    EXPECT_EQ(dFrictionStep(reynolds * 10.0, 0.01), 0.01) << "Re = " << reynolds * 10.0;
  }
  EXPECT_EQ(dFrictionStep(0.0, previous), previous);
  // An ordinary turbulent Re moves the factor.
  EXPECT_NE(dFrictionStep(1e4, previous), previous);
}

TEST(PipeFriction, ResistanceGivesTheDarcyWeisbachDrop) {
  // R f Q^2 with the Fanning factor equals the textbook drop with the Darcy factor 4 f.
  const Coolant water = Water();
  struct Case {
    double flow, diameter, length;
  };
  for (const Case c : {Case{200.0, 1.0, 10.0}, Case{50.0, 0.6, 25.0}, Case{400.0, 1.4, 3.0}}) {
    const double f = dFanning(dReynoldsOf(c.flow, c.diameter));
    const double drop = dPipeResistance(water.density, c.length, c.diameter) * f * c.flow * c.flow;
    const double expected = dDarcyWeisbachDrop(c.flow, c.diameter, c.length);
    EXPECT_NEAR(drop, expected, 1e-9 * expected);
  }
  // Halving the diameter at the same flow raises the resistance 32-fold (fifth power).
  EXPECT_NEAR(dPipeResistance(1.0, 1.0, 0.5) / dPipeResistance(1.0, 1.0, 1.0), 32.0, 1e-9);
}

TEST(PipeFriction, BaffleRiseIsTheDarcyWeisbachDropAtItsFlow) {
  const Coolant water = Water();
  struct Case {
    double flow, diameter, length;
  };
  for (const Case c : {Case{150.0, 0.8485, 5.0}, Case{80.0, 0.866, 4.0}, Case{20.0, 0.5, 6.0}}) {
    const double rise = dBaffleRise(c.flow, water.density, water.viscosity, c.length, c.diameter);
    const double expected = dDarcyWeisbachDrop(c.flow, c.diameter, c.length);
    EXPECT_NEAR(rise, expected, 1e-4 * expected) << "Q = " << c.flow;
  }
  EXPECT_EQ(dBaffleRise(0.0, water.density, water.viscosity, 5.0, 0.8), 0.0);
}

TEST(PipeInputDiameters, BafflesAndBubblersGetTheirEquivalentDiameters) {
  struct Case {
    int code;
    double ratio, factor;
  };
  for (const Case c : {Case{kChannelCode, 0.0, 1.0}, Case{kBaffleCode, 0.0, 0.70710678},
                       Case{kBubblerCode, 0.0, 0.8660254}, Case{kBubblerCode, 1e-11, 0.8660254},
                       Case{kBubblerCode, 0.6, 0.8}, Case{kNeutralCode, 0.6, 1.0}}) {
    EXPECT_NEAR(dEquivalentDiameter(c.code, 1.2, c.ratio), 1.2 * c.factor, 1e-7) << "code " << c.code;
  }
}

}  // namespace
