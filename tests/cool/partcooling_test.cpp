// Part cooling across the thickness: the slab and cylinder columns against their closed forms, the
// cooling-time rules, the cycle step plan, the wall histories and the mould temperature history
// file, the ejectable-fraction stop and warning.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "cool/analysis.h"
#include "cool/partcooling.h"
#include "cool/records.h"
#include "model/units.h"
#include "runtime/results.h"
#include "tests/cool/cool_job.h"

namespace {

constexpr double kPi = 3.141592653589793;
const double kK = kCelsiusToKelvin;

// k 1e4, density 1, c_p 1e7: α = 1e-3 cm²/s.
PolymerColumn Column(int points) { return PolymerColumn{points, 1e4, 1e7}; }

// Thickness mean of a slab between walls at tw from t0 reaching te (one-term series, mean form).
double dSlabMeanTime(double s, double alpha, double t0, double tw, double te) {
  return s * s / (kPi * kPi * alpha) * std::log(8.0 / (kPi * kPi) * (t0 - tw) / (te - tw));
}

TEST(PartCooling, SlabReachesTheEjectTemperatureAtTheClosedFormTime) {
  const double closed = dSlabMeanTime(0.2, 1e-3, 230.0, 50.0, 100.0);
  EXPECT_NEAR(closed, 4.340, 0.0005);
  for (int n : {21, 11}) {
    const PolymerColumn c = Column(n);
    const double dx = 0.2 / (n - 1), dt = dx * dx / (4.0 * c.Diffusivity());
    const double t = dPartCoolingTime(c, 0.2, 230.0 + kK, 50.0 + kK, 50.0 + kK, 100.0 + kK, 25.0 + kK, 7.0);
    EXPECT_NEAR(t, closed, dt + 0.005 * closed) << "N = " << n;
    EXPECT_GE(t, closed - 0.005 * closed) << "N = " << n;   // the mean form, not the centre line
  }
}

// An eject temperature a hair above the wall temperature: the thickness mean gets there long after
// the steps of the search (about 4 s of the 0.2 cm slab at 100 degC, 9 s at 50.1): the time of all
// the steps comes back and the column says it did not cool.
TEST(PartCooling, ColumnThatDoesNotCoolWithinTheStepsSaysSo) {
  const PolymerColumn c = Column(21);
  const double dx = 0.2 / 20, dt = dx * dx / (4.0 * c.Diffusivity());
  bool cooled = false;
  EXPECT_NEAR(dPartCoolingTime(c, 0.2, 230.0 + kK, 50.0 + kK, 50.0 + kK, 100.0 + kK, 25.0 + kK, 7.0, &cooled),
              4.340, 0.05);
  EXPECT_TRUE(cooled);
  const double t = dPartCoolingTime(c, 0.2, 230.0 + kK, 50.0 + kK, 50.0 + kK, 50.001 + kK, 25.0 + kK, 7.0, &cooled);
  EXPECT_FALSE(cooled);
  EXPECT_DOUBLE_EQ(t, kMaxCoolingSteps * dt);
  EXPECT_LT(t, dSlabMeanTime(0.2, 1e-3, 230.0, 50.0, 50.001));
}

TEST(PartCooling, CoolingTimeEdgeCases) {
  const PolymerColumn c = Column(11);
  struct Case {
    const char* what;
    double melt, wall1, wall2, eject, expected;
  };
  const double cycle = 7.5;
  const std::vector<Case> cases = {
      {"walls above the eject temperature on both faces", 230, 120, 150, 100, cycle},
      {"walls exactly at the eject temperature", 230, 100, 100, 100, cycle},
      {"melt at the eject temperature", 100, 50, 50, 100, 0.0},
      {"melt below the eject temperature", 90, 50, 50, 100, 0.0},
      {"walls as hot as the melt, eject above it", 230, 230, 230, 240, 0.0},
  };
  for (const Case& k : cases)
    EXPECT_DOUBLE_EQ(dPartCoolingTime(c, 0.2, k.melt + kK, k.wall1 + kK, k.wall2 + kK, k.eject + kK, 25 + kK, cycle),
                     k.expected)
        << k.what;
  // A wall below the lower clamp cools as a wall at the clamp.
  EXPECT_DOUBLE_EQ(dPartCoolingTime(c, 0.2, 230 + kK, -40 + kK, 10 + kK, 100 + kK, 25 + kK, cycle),
                   dPartCoolingTime(c, 0.2, 230 + kK, 25 + kK, 25 + kK, 100 + kK, 25 + kK, cycle));
}

// The zeros of J0 by bisection around (n - 1/4)π.
std::vector<double> BesselZeros(int count) {
  std::vector<double> z;
  for (int n = 1; n <= count; ++n) {
    double a = (n - 0.25) * kPi - 0.4, b = (n - 0.25) * kPi + 0.4;
    for (int i = 0; i < 80; ++i) {
      const double m = 0.5 * (a + b);
      (std::cyl_bessel_j(0.0, a) * std::cyl_bessel_j(0.0, m) <= 0.0 ? b : a) = m;
    }
    z.push_back(0.5 * (a + b));
  }
  return z;
}

TEST(PartCooling, CylinderMeanFollowsTheBesselSeries) {
  const int n = 21;
  const PolymerColumn c = Column(n);
  const double radius = 0.3, t0 = 230.0 + kK, tw = 50.0 + kK;
  const double dr = radius / (n - 1), dt = dr * dr / (4.0 * c.Diffusivity());
  ColumnArray profile{};
  std::fill(profile.begin() + 1, profile.begin() + n + 1, t0);
  EXPECT_DOUBLE_EQ(dRadialColumnMean(n, profile), t0);   // a uniform profile keeps its mean
  const std::vector<double> zeros = BesselZeros(60);
  for (int s = 1; s <= 800; ++s) {
    vCylinderStep(c, dt, dr, tw, profile);
    if (s % 100 != 0) continue;
    const double fourier = c.Diffusivity() * s * dt / (radius * radius);
    double series = 0.0;
    for (double l : zeros) series += 4.0 / (l * l) * std::exp(-l * l * fourier);
    EXPECT_NEAR(dRadialColumnMean(n, profile), tw + series * (t0 - tw), 0.01 * (t0 - tw)) << "step " << s;
  }
}

TEST(PartCooling, CycleCoolingTimeIsTheNinetyPercentQuantile) {
  std::vector<float> ten(10);
  std::iota(ten.begin(), ten.end(), 1.0f);
  std::swap(ten[0], ten[7]);   // order does not matter
  EXPECT_FLOAT_EQ(dCycleCoolingTime(ten), 9.0f);
  EXPECT_FLOAT_EQ(dCycleCoolingTime(std::vector<float>{3.5f}), 3.5f);
  EXPECT_FLOAT_EQ(dCycleCoolingTime(std::vector<float>{0.05f, 0.05f}), 0.05f);   // no floor of 0.1 s
  EXPECT_DOUBLE_EQ(dCycleCoolingTime(std::vector<float>{}), kShortestCycle);
  // Ties: nine of ten at 2 s count together.
  std::vector<float> ties(9, 2.0f);
  ties.push_back(8.0f);
  EXPECT_FLOAT_EQ(dCycleCoolingTime(ties), 2.0f);
}

TEST(PartCooling, StepPlanOfTheCycle) {
  const PolymerColumn c = Column(11);
  const double dx = 0.2 / 10, dt0 = dx * dx / (4.0 * c.Diffusivity());
  {
    const StepPlan p = sStepPlan(c, 0.2, 5000.5 * dt0);
    EXPECT_EQ(p.base, 5000);
    EXPECT_EQ(p.steps, 1000);
    EXPECT_NEAR(p.dt, 5.0 * dt0, 1e-12 * dt0);
    EXPECT_EQ(p.stride, 333);
    std::vector<int> outputs;
    for (int s = 1; s <= p.steps; ++s)
      if (p.bOutput(s)) outputs.push_back(s);
    EXPECT_EQ(outputs, (std::vector<int>{1, 333, 666, 999, 1000}));
  }
  {
    const StepPlan p = sStepPlan(c, 0.2, 7.5 * dt0);   // n_0 = 7 < 11: ten shorter steps
    EXPECT_EQ(p.steps, 10);
    EXPECT_NEAR(p.dt, 0.7 * dt0, 1e-12 * dt0);
    EXPECT_EQ(p.stride, 2);
  }
  {
    const StepPlan p = sStepPlan(c, 0.2, 300.0 * dt0 + 1e-9);
    EXPECT_EQ(p.steps, 300);
    EXPECT_DOUBLE_EQ(p.dt, dt0);
    EXPECT_EQ(p.stride, 20);
  }
  {
    // A cycle of 1e12 base steps (beyond an int) still gives 1000 steps over the whole cycle.
    const StepPlan p = sStepPlan(c, 0.2, 1e12 * dt0);
    EXPECT_EQ(p.steps, 1000);
    EXPECT_NEAR(p.dt * p.steps, 1e12 * dt0, 1e-6 * 1e12 * dt0);
    EXPECT_GT(p.stride, 1000);
    EXPECT_TRUE(p.bOutput(1));
    EXPECT_TRUE(p.bOutput(1000));
    EXPECT_FALSE(p.bOutput(500));
  }
}

TEST(PartCooling, WallHistoryHeatBalanceAndMeans) {
  const PolymerColumn c = Column(11);
  const double s = 0.2, t0 = 230.0 + kK, tw = 50.0 + kK, cycle = 20.0;
  const MouldSide mould{dMouldBeta(0.3e7, 7.8, 0.46e7), 25.0 + kK, t0};
  const StepPlan plan = sStepPlan(c, s, cycle);
  const WallHistory h = sPartWallHistory(c, plan, s, t0, tw, tw, mould, cycle);
  // After a cycle of 20 s (4.9 time constants) the slab is at the wall temperature: the heat into
  // both faces is the heat content above the walls of the points inside (each dx thick), within
  // what the half weight of the first step leaves out.
  const double content = c.rho_cp * (c.points - 2) * s / (c.points - 1) * (t0 - tw);
  EXPECT_NEAR((h.mean_flux1 + h.mean_flux2) * cycle, content, 0.04 * content);
  EXPECT_NEAR(h.mean_flux1, h.mean_flux2, 1e-6 * h.mean_flux1);
  // The end of the cycle stands for its start; the history starts hot and falls below the wall.
  ASSERT_GE(h.Count(), 4);
  EXPECT_EQ(h.Count(), 1 + [&] { int k = 0; for (int i = 1; i <= plan.steps; ++i) k += plan.bOutput(i); return k; }());
  EXPECT_DOUBLE_EQ(h.wall1.front(), h.wall1.back());
  EXPECT_GT(h.wall1[1], tw);
  EXPECT_LT(h.wall1.back(), tw);
  for (double v : h.wall1) EXPECT_GE(v, mould.t_lo);
  EXPECT_DOUBLE_EQ(dEffectiveCoefficient(h.mean_flux1, t0, tw), h.mean_flux1 / (t0 - tw));
  EXPECT_DOUBLE_EQ(dEffectiveCoefficient(h.mean_flux1, t0, t0), 0.0);   // a wall at the melt

  // Without the mould's periodic part (β = 0) the history is the clamped wall; a runner's in degC
  // by 273.0.
  const MouldSide steady{0.0, 25.0 + kK, t0};
  const WallHistory p = sPartWallHistory(c, plan, s, t0, 60.0 + kK, 500.0 + kK, steady, cycle);
  for (size_t j = 0; j < p.wall1.size(); ++j) {
    EXPECT_DOUBLE_EQ(p.wall1[j], 60.0 + kK);
    EXPECT_DOUBLE_EQ(p.wall2[j], t0);   // clamped to the melt temperature
  }
  const WallHistory r = sRunnerWallHistory(c, sStepPlan(c, 0.3, cycle), 0.3, t0, 60.0 + kK, steady, cycle);
  for (double v : r.wall1) EXPECT_DOUBLE_EQ(v, 60.0 + kK - 273.0);
  EXPECT_GT(r.mean_flux1, 0.0);
  // A cycle of 0 s: no cycle mean (no 0/0).
  const WallHistory z = sPartWallHistory(c, sStepPlan(c, s, 0.0), s, t0, tw, tw, mould, 0.0);
  EXPECT_EQ(z.mean_flux1, 0.0);
  for (double v : z.wall1) EXPECT_TRUE(std::isfinite(v));
}

TEST(PartCooling, HistoryRowsHaveTheTimeBlockWidth) {
  ResultsFile f;
  harness::TempDir dir;
  const std::string name = (dir.path() / "rows.txt").string();
  ASSERT_TRUE(bOpenResultsFile(f, name, "w"));
  vWriteHistoryRow(f, 7, {40.0, 41.25, 42.0}, -1);
  vWriteHistoryRow(f, 8, {40.0, 41.25, 42.0}, 2);
  vWriteHistoryRow(f, 9, {40.0, 41.25, 42.0}, 17);   // padded with the last value past 10 copies
  ASSERT_TRUE(bCloseResultsFile(f));
  std::string padded = "9  40.0  41.2  42.0 ";
  for (int k = 0; k < 14; ++k) padded += " 42.0 ";
  EXPECT_EQ(harness::readFile(name), "7 \n8  40.0  41.2 \n" + padded + "\n");
}

// ---- Stage routines on the small test job -----------------------------------------------------

class PartCoolingStage : public cooljob::CoolJobTest {
 protected:
  void Prepare() {
    Run();
    vAllocateCoolState();
    gCoolProcess.melt_temperature = 230.0 + kK;
    gCoolProcess.eject_temperature = 100.0 + kK;
    gCoolProcess.coolant_temperature = 25.0 + kK;
    gCoolProcess.ambient_temperature = 25.0 + kK;
    for (int e = 1; e <= gCool.part_kept; ++e) gCool.temperature[static_cast<size_t>(e)] = 230.0f + kK;
  }
  void vSetPartWalls(int e, double celsius1, double celsius2) {
    const size_t i = static_cast<size_t>(e);
    gCool.wall_temperature[static_cast<size_t>(gCool.unknown1[i])] = static_cast<float>(celsius1 + kK);
    if (gCool.unknown2[i]) gCool.wall_temperature[static_cast<size_t>(gCool.unknown2[i])] = static_cast<float>(celsius2 + kK);
  }
};

TEST_F(PartCoolingStage, EjectableFractionStopsAndWarns) {
  Prepare();
  ASSERT_EQ(gCool.kind[1], kPartTriangle);
  ASSERT_EQ(gCool.kind[2], kPartTriangle);
  // Both triangles at the eject temperature: nothing can be ejected.
  vSetPartWalls(1, 100.5, 120.0);
  vSetPartWalls(2, 110.0, 100.5);
  EXPECT_EXIT(vCheckMoldTempFraction(), testing::ExitedWithCode(1), cooljob::NoSanitizerReport());
  EXPECT_THAT(Report(), testing::HasSubstr("<br>\n !! Error C2008 !!  Error in mold temp. calculation.  Fract=  0.000\n"));
  // One of two: a warning, and the run goes on.
  vSetPartWalls(2, 50.0, 50.0);
  vCheckMoldTempFraction();
  EXPECT_THAT(Report(), testing::HasSubstr("<br> ** Warning C2001 **  Error in boundary condition calculation\n"
                                           "<br>                      Eject temp. below mold temp.; Fract=  0.500\n"));
}

TEST_F(PartCoolingStage, CoolingTimeOfTheIterations) {
  Prepare();
  vSetPartWalls(1, 50.0, 50.0);
  vSetPartWalls(2, 50.0, 50.0);
  gCoolState.iteration = 1;
  gCoolProcess.cooling_time = 1.0;
  vCoolingTime();
  const double first = gCoolProcess.cooling_time;
  EXPECT_GT(first, 1.0);
  EXPECT_FLOAT_EQ(gCoolState.cooling_time[1], static_cast<float>(first));
  // A later iteration averages with the previous value.
  gCoolState.iteration = 2;
  gCoolProcess.cooling_time = 2.0 * first;
  vCoolingTime();
  EXPECT_NEAR(gCoolProcess.cooling_time, 1.5 * first, 1e-6 * first);
  EXPECT_THAT(Report(), testing::Not(testing::HasSubstr("did not cool")));
}

TEST_F(PartCoolingStage, ElementsThatDoNotCoolInTheStepsAreReported) {
  // 21 points: the 1000 steps span 0.625 s^2/alpha of a slab of thickness s.
  cooljob::vReplace(files[".CPU"], "= 34001 = 0 = 11", "= 34001 = 0 = 21");
  Prepare();
  // The second triangle's walls stand a hair below the eject temperature: its mean gets there
  // after about 1.2 s^2/alpha.
  vSetPartWalls(1, 50.0, 50.0);
  vSetPartWalls(2, 99.999, 99.999);
  gCoolProcess.cooling_time = 1.0;
  gCoolState.iteration = 2;
  vCoolingTime();
  EXPECT_THAT(Report(), testing::HasSubstr("<br> ** Warning **  Mold/melt iteration 2: 1 part element(s) (the first: "
                                           "element # " + std::to_string(gCool.file_number[2]) +
                                           ") did not cool to the eject temperature within 1000 time steps"));
}

TEST_F(PartCoolingStage, MouldTemperatureHistoryFile) {
  Prepare();
  vSetPartWalls(1, 50.0, 60.0);
  vSetPartWalls(2, 50.0, 60.0);
  vSetPartWalls(3, 55.0, 0.0);   // the runner
  gCoolProcess.cooling_time = 8.0;
  gCoolState.history_points = 0;
  vWriteMoldTempVsTime();
  ResultsContent first;
  std::string error;
  ASSERT_TRUE(bReadResultsFile(gCoolFiles.history, first, error)) << error;
  EXPECT_EQ(first.title, kTitleMouldTemperatureHistory);
  const ResultsBlock* time = pFindBlock(first, kBlockTime);
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->nGlength, -1);
  EXPECT_TRUE(time->rows.empty());
  const ResultsBlock* rows = pFindBlock(first, kBlockMouldTemperatureXY);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->nGlength, 3);
  ASSERT_EQ(rows->rows.size(), 3u);
  for (const ResultsRow& r : rows->rows) EXPECT_TRUE(r.values.empty());
  EXPECT_GT(gCool.h1[1], 0.0f);
  EXPECT_GT(gCool.h1[3], 0.0f);

  const int width = gCoolState.history_points - 1;
  ASSERT_GT(width, 1);
  vWriteMoldTempVsTime();
  ResultsContent second;
  ASSERT_TRUE(bReadResultsFile(gCoolFiles.history, second, error)) << error;
  time = pFindBlock(second, kBlockTime);
  ASSERT_NE(time, nullptr);
  ASSERT_EQ(time->rows.size(), static_cast<size_t>(width));
  EXPECT_DOUBLE_EQ(time->rows.front().values.at(0), 0.0);
  EXPECT_NEAR(time->rows.back().values.at(0), 8.0, 5e-4);
  rows = pFindBlock(second, kBlockMouldTemperatureXY);
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->items.size(), 1u);
  EXPECT_EQ(rows->items[0].iStrIndx, 13001);
  EXPECT_EQ(rows->items[0].nWide, width);
  std::vector<long> labels;
  for (const ResultsRow& r : rows->rows) {
    labels.push_back(r.iLabel);
    EXPECT_EQ(r.values.size(), static_cast<size_t>(width)) << "element " << r.iLabel;
  }
  EXPECT_EQ(labels, (std::vector<long>{1, 2, 3}));
  EXPECT_EQ(sCheckResults(second), "");

  // A mould that conducts without bound has no periodic part: the rows are the mean of the clamped
  // walls in degC by 273.0, (50 + 60)/2 + 0.15 for the triangles, 55 + 0.15 for the runner.
  gCoolMaterial.mould_conductivity = 1e30;
  vWriteMoldTempVsTime();
  ResultsContent third;
  ASSERT_TRUE(bReadResultsFile(gCoolFiles.history, third, error)) << error;
  rows = pFindBlock(third, kBlockMouldTemperatureXY);
  ASSERT_NE(rows, nullptr);
  for (const ResultsRow& r : rows->rows)
    for (double v : r.values) EXPECT_DOUBLE_EQ(v, 55.1) << "element " << r.iLabel;
}

}  // namespace
