// The outer mould/melt iteration: the convergence test with under-relaxation and the line-element
// scaling of the mould solve and its undoing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cool/analysis.h"
#include "cool/mouldsolvers.h"
#include "cool/quadrature.h"
#include "cool/records.h"
#include "tests/cool/cool_job.h"

namespace {

TEST(OuterIteration, RelaxationAndConvergenceTest) {
  const std::vector<float> solver = {0.0f, 400.0f, 330.0f, 5e-6f, 300.0f};
  const std::vector<float> start = {0.0f, 400.0f, 300.0f, 320.0f, 300.0f};
  struct Case {
    double w, tolerance;
    bool converged;
    std::vector<float> wall;
  };
  // Unknown 2 changes by 30/330 = 0.0909; unknown 3's solver value is below 1e-5 and not tested,
  // but relaxed like the others.
  const std::vector<Case> cases = {
      {1.0, 0.1, true, {0.0f, 400.0f, 330.0f, 5e-6f, 300.0f}},
      {0.0, 0.05, false, start},
      {0.5, 0.09, false, {0.0f, 400.0f, 315.0f, 160.0f + 2.5e-6f, 300.0f}},
  };
  for (const Case& c : cases) {
    std::vector<float> wall = start;
    double largest = -1.0;
    EXPECT_EQ(bRelaxWallTemperatures(4, wall, solver, c.w, c.tolerance, largest), c.converged) << c.w;
    EXPECT_NEAR(largest, 30.0 / 330.0, 1e-6);
    for (size_t u = 1; u < wall.size(); ++u) EXPECT_FLOAT_EQ(wall[u], c.wall[u]) << "w " << c.w << " unknown " << u;
  }
}

TEST(OuterIteration, MouldSolveThatStillMovesIsNoSolution) {
  // 1000 unknowns: a last iteration of root mean square change 1e-5 K sums to 1e-7 K^2.
  struct Case {
    MouldSolveStatus status;
    double change_sum;
    bool settled;
  };
  const Case cases[] = {
      {MouldSolveStatus::kConverged, 5.0, true},         {MouldSolveStatus::kIterationLimit, 2e-10, true},
      {MouldSolveStatus::kIterationLimit, 1e-7, true},   {MouldSolveStatus::kIterationLimit, 1.1e-7, false},
      {MouldSolveStatus::kIterationLimit, 3.8e-4, false},
      {MouldSolveStatus::kBreakdown, 0.0, false},        {MouldSolveStatus::kNoDivisor, 0.0, false},
  };
  for (const Case& c : cases) {
    MouldSolveResult r;
    r.status = c.status;
    r.change_sum = c.change_sum;
    EXPECT_EQ(bMouldSolveSettled(r, 1000), c.settled) << static_cast<int>(c.status) << " " << c.change_sum;
  }
}

TEST(OuterIteration, ShortRunnersAreSolvedEightRadiiHalfLong) {
  struct Case {
    double length, radius;
    bool scaled;
  };
  for (const Case& c : std::vector<Case>{{1.0, 0.2, true}, {3.2, 0.2, true}, {10.0, 0.2, false}}) {
    double r = c.radius, h = 1000.0;
    EXPECT_EQ(bScaleRunner(c.length, r, h), c.scaled) << c.length;
    if (!c.scaled) {
      EXPECT_EQ(r, c.radius);
      EXPECT_EQ(h, 1000.0);
      continue;
    }
    EXPECT_DOUBLE_EQ(r, c.length / 16.0);
    EXPECT_DOUBLE_EQ(h * r, 1000.0 * c.radius);   // h·r unchanged
  }
}

class LineScaling : public cooljob::CoolJobTest {};

TEST_F(LineScaling, UndoneForEverythingButTheMouldSolve) {
  // A channel of 2 cm across (radius 1 cm), far from the part.
  for (const char* from : {"1 1 2 0 0.8 20", "2 2 3 0 0.8 20", "3 3 4 0 0.8 20"}) {
    std::string to = from;
    to.replace(to.find("0.8"), 3, "2.0");
    cooljob::vReplace(files[".CG1"], from, to);
  }
  cooljob::vReplace(files[".CG1"], "0.5 -1.0", "0.5 -6.0");
  cooljob::vReplace(files[".CG1"], "0.5 -1.0", "0.5 -6.0");
  cooljob::vReplace(files[".CG1"], "0.5 -1.0", "0.5 -6.0");
  cooljob::vReplace(files[".CG1"], "0.5 -1.0", "0.5 -6.0");
  Run();
  vAllocateCoolState();
  CoolModel& m = gCool;
  const size_t runner = 3, channel = static_cast<size_t>(iCoolingElement(1));
  ASSERT_EQ(m.kind[runner], kRunner);
  ASSERT_FLOAT_EQ(m.thickness[channel], 1.0f);
  const float runner_radius = m.thickness[runner], channel_h = m.h1[channel];
  vSaveLineRadii();
  m.h1[runner] = 2345.6f;   // the part cooling sets the runner's coefficient between save and scaling
  vScaleLineElements();
  // The 1 cm runner of radius 0.2 cm: half length 2.5 radii.
  EXPECT_FLOAT_EQ(m.thickness[runner], 1.0f / 16.0f);
  EXPECT_NEAR(m.h1[runner] * m.thickness[runner], 2345.6 * runner_radius, 1e-3);
  EXPECT_FLOAT_EQ(m.thickness[channel], 0.75f);
  EXPECT_EQ(m.h1[channel], channel_h);
  vRestoreLineElements();
  EXPECT_EQ(m.thickness[runner], runner_radius);
  EXPECT_EQ(m.h1[runner], 2345.6f);
  EXPECT_EQ(m.thickness[channel], 1.0f);
}

// The small job hot enough to cool: melt 230 oC, eject 100 oC under eject-temperature control.
class OuterLoop : public cooljob::CoolJobTest {
 protected:
  void SetUp() override {
    cooljob::CoolJobTest::SetUp();
    std::string& prc = files[".PRC"];
    cooljob::vReplace(prc, "= 33001 = 5 = 30", "= 33001 = 5 = 230");
    cooljob::vReplace(prc, "= 33006 = 0 = 2", "= 33006 = 0 = 1");
    cooljob::vReplace(prc, "= 33007 = 5 = 90", "= 33007 = 5 = 100");
  }
  void RunWith(const std::string& iterations, const std::string& tolerance) {
    cooljob::vReplace(files[".CPU"], "= 34003 = 0 = 3.9", "= 34003 = 0 = " + iterations);
    cooljob::vReplace(files[".CPU"], "= 34004 = 0 = 0.01", "= 34004 = 0 = " + tolerance);
    Run();
    vSetQuadratureRules();
    vCoolAnalysis();
  }
  int Iterations() const {
    const std::string log = harness::readFile(gCoolFiles.log);
    int n = 0;
    for (size_t at = log.find("Mold/Melt Iteration Number"); at != std::string::npos;
         at = log.find("Mold/Melt Iteration Number", at + 1))
      ++n;
    return n;
  }
};

TEST_F(OuterLoop, CoolantAboveTheEjectTemperatureStopsWithC2008) {
  // Walls that start at a coolant of 95 oC, clamped to the eject temperature of 90 oC: no triangle
  // can be ejected. The stop comes before any output of the iteration.
  cooljob::vReplace(files[".PRC"], "= 33002 = 5 = 25", "= 33002 = 5 = 95");
  cooljob::vReplace(files[".PRC"], "= 33007 = 5 = 100", "= 33007 = 5 = 90");
  cooljob::vReplace(files[".PRC"], "100.0   20.0", "100.0   95.0");
  EXPECT_EXIT(RunWith("3", "0.01"), testing::ExitedWithCode(1), cooljob::NoSanitizerReport());
  EXPECT_THAT(Report(), testing::HasSubstr("<br>\n !! Error C2008 !!  Error in mold temp. calculation.  Fract=  0.000\n"));
  EXPECT_TRUE(std::filesystem::exists(stem + ".CD1"));
  EXPECT_FALSE(std::filesystem::exists(stem + ".CX1"));
  EXPECT_FALSE(std::filesystem::exists(stem + ".CR1"));
}

TEST_F(OuterLoop, NoIterationsAreRefusedAtInput) {
  // No iteration would produce no results: the run may not end as a completed analysis.
  for (const char* iterations : {"0", "-1"}) {
    SCOPED_TRACE(iterations);
    files[".CPU"] = cooljob::DefaultFiles()[".CPU"];
    EXPECT_EXIT(RunWith(iterations, "0.01"), testing::ExitedWithCode(1), cooljob::NoSanitizerReport());
    EXPECT_THAT(Report(), testing::HasSubstr("value 3, the maximum number of mould/melt iterations, is " +
                                             std::string(iterations) + " (1 ~ 1000)"));
    for (const char* ext : {".CR1", ".CX1", ".WL1", ".CT1"}) EXPECT_FALSE(std::filesystem::exists(stem + ext)) << ext;
  }
}

TEST_F(OuterLoop, ToleranceOfTheSixthIteration) {
  // A tolerance no change meets: the loop runs to the sixth iteration, whose tolerance is 0.05.
  RunWith("9", "1e-12");
  EXPECT_EQ(gCoolCompute.outer_tolerance, kLateTolerance);
  EXPECT_EQ(Iterations(), 6);
  EXPECT_EQ(gCoolState.iteration, 6);
  EXPECT_EQ(gCoolState.converged, 1);
  const std::string report = Report();
  const size_t summary = report.find("Cooling stage results summary");
  EXPECT_NE(summary, std::string::npos);
  EXPECT_EQ(report.find("Cooling stage results summary", summary + 1), std::string::npos);
  // Every output of the last iteration stands.
  for (const std::string* name : {&gCoolFiles.results, &gCoolFiles.history, &gCoolFiles.wall, &gCoolFiles.profile})
    EXPECT_TRUE(std::filesystem::exists(*name)) << *name;
}

TEST_F(OuterLoop, NoConvergenceWithinTheLimitIsAnError) {
  // The wall temperatures of the last iteration are no result: a message, exit code 1, no summary.
  EXPECT_EXIT(RunWith("2", "1e-12"), testing::ExitedWithCode(1), cooljob::NoSanitizerReport());
  const std::string log = harness::readFile(stem + ".CLG1");
  EXPECT_THAT(log, testing::HasSubstr("Mold/Melt Iteration Number  2"));
  EXPECT_THAT(log, testing::Not(testing::HasSubstr("Mold/Melt Iteration Number  3")));
  EXPECT_THAT(Report(), testing::HasSubstr("The mould/melt iteration did not converge within 2 iterations."));
  EXPECT_EQ(Report().find("Cooling stage results summary"), std::string::npos);
}

// The relaxation factor of the outer iteration and the mould solver's tolerance change how fast
// the wall temperatures come, not where they end: jobs at two settings that both converge agree
// within the outer tolerance (relative to the wall temperature, for each of the two runs).
TEST_F(OuterLoop, SettingsChangeTheSpeedNotTheWallTemperatures) {
  struct Setting {
    const char* what;
    const char* relaxation;
    const char* solver_tolerance;
  };
  const Setting settings[] = {{"relaxation 1.0", "1.0", "1.0e-4"},
                              {"relaxation 0.6", "0.6", "1.0e-4"},
                              {"mould solver tolerance 1e-9", "1.0", "1.0e-9"}};
  const double tolerance = 1e-3;
  std::vector<float> reference;
  std::vector<int> iterations;
  const std::map<std::string, std::string> start = files;
  for (const Setting& k : settings) {
    SCOPED_TRACE(k.what);
    files = start;
    cooljob::vReplace(files[".CPU"], "= 34002 = 0 = 0.7", std::string("= 34002 = 0 = ") + k.relaxation);
    cooljob::vReplace(files[".CPU"], "= 34007 = 8 = 1.0e-4", std::string("= 34007 = 8 = ") + k.solver_tolerance);
    RunWith("5", "1e-3");   // below the sixth iteration, whose tolerance is 0.05
    ASSERT_EQ(gCoolState.converged, 1);
    iterations.push_back(gCoolState.iteration);
    const std::vector<float>& wall = gCool.wall_temperature;
    ASSERT_GT(gCool.unknowns, 0);
    if (reference.empty()) {
      reference = wall;
      continue;
    }
    ASSERT_EQ(wall.size(), reference.size());
    double largest = 0.0;
    for (int u = 1; u <= gCool.unknowns; ++u) {
      const double r = reference[static_cast<size_t>(u)];
      largest = std::max(largest, std::fabs(wall[static_cast<size_t>(u)] - r) / r);
      EXPECT_NEAR(wall[static_cast<size_t>(u)], r, 2.0 * tolerance * r) << "unknown " << u;
    }
    std::printf("  %s: %d iterations (reference %d), largest relative wall difference %.2e\n", k.what,
                iterations.back(), iterations.front(), largest);
  }
  // The smaller relaxation takes more iterations to the same walls.
  EXPECT_GT(iterations[1], iterations[0]);
}

}  // namespace
