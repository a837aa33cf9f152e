// The mould solve over the program's records: the integration and its progress lines, the refresh,
// both solvers with their log lines, and the stops (C2009, C2003).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cool/quadrature.h"
#include "cool/records.h"
#include "tests/cool/cool_job.h"
#include "tests/support/harness.h"

namespace {

using cooljob::CoolJobTest;
using cooljob::vReplace;
using ::testing::HasSubstr;
using ::testing::Not;

class CoolMouldStage : public CoolJobTest {
 protected:
  // Input and check stages, the rules, and a part that gives heat to the mould.
  void Prepare() {
    Run();
    vSetQuadratureRules();
    for (int e = 1; e <= gCool.part_kept; ++e) {
      gCool.h1[static_cast<size_t>(e)] = 245.0F;
      gCool.h2[static_cast<size_t>(e)] = 245.0F;
    }
  }
  std::string Log() const { return harness::readFile(stem + ".CLG1"); }
};

// Ten channel elements in place of three: with the part's three and the default box's twelve the
// model has 25 elements.
std::string TenChannelElements() {
  std::string text = "/* test channel: ten elements along x, 1 cm below the part */\n10 11 1.0 1.0\n";
  for (int k = 1; k <= 10; ++k) {
    text += std::to_string(k) + " " + std::to_string(k) + " " + std::to_string(k + 1) + " 0 0.4 20 0.0 0.0\n";
  }
  for (int k = 1; k <= 11; ++k) text += std::to_string(k) + " " + std::to_string(-1.0 + 0.3 * (k - 1)) + " 0.5 -1.0 0\n";
  return text;
}

TEST_F(CoolMouldStage, TwentyFiveElementsGiveProgressLinesTo120Percent) {
  files[".CG1"] = TenChannelElements();
  vReplace(files[".PRC"], "1   1    4   0", "1   1    11   0");
  Prepare();
  ASSERT_EQ(gCool.element_total, 25);
  vGeometricIntegration();
  std::string want;
  for (int p = 10; p <= 120; p += 10) {
    char line[64];
    std::snprintf(line, sizeof line, "\n Geometry integration is complemented %3d %%\n", p);
    want += line;
  }
  EXPECT_THAT(Log(), HasSubstr(want));
  EXPECT_THAT(Log(), Not(HasSubstr("130 %")));
}

TEST_F(CoolMouldStage, RefreshAtTheSameWallTemperaturesGivesTheIntegrationsRightHandSide) {
  Prepare();
  vGeometricIntegration();
  const std::vector<float> b = gMouldSystem.b;
  ASSERT_EQ(b.size(), static_cast<size_t>(gCool.unknowns) + 1);
  vUpdateRightHandSide();
  for (size_t u = 1; u < b.size(); ++u) EXPECT_NEAR(gMouldSystem.b[u], b[u], 1e-5 * std::fabs(b[u]) + 1e-6) << u;
  // A hotter part face raises its own right-hand side.
  gCool.temperature[1] += 50.0F;
  vUpdateRightHandSide();
  EXPECT_NE(gMouldSystem.b[1], b[1]);
}

TEST_F(CoolMouldStage, BothSolversAgreeAndLogTheirLines) {
  // Gauss-Seidel needs relaxation: solved for the partner, the two rows of a part element swap
  // the faces' values back and forth (an iteration eigenvalue of -1) at a factor of 1. An ambient
  // of 0 degC keeps the solution off the lower bound, where the clamped solvers part ways.
  vReplace(files[".CPU"], "= 34005 = 0 = 1.0", "= 34005 = 0 = 0.7");
  vReplace(files[".CPU"], "= 34007 = 8 = 1.0e-4", "= 34007 = 8 = 1.0e-7");
  vReplace(files[".PRC"], "= 33001 = 5 = 30", "= 33001 = 5 = 230");
  vReplace(files[".PRC"], "= 33003 = 5 = 25", "= 33003 = 5 = 0");
  Prepare();
  vGeometricIntegration();
  vSolveMoldIterative();
  ASSERT_EQ(gMouldSolve.last.status, MouldSolveStatus::kConverged);
  const std::vector<float> cgs = gCool.solver_temperature;
  vSolveMoldGaussSeidel();
  ASSERT_EQ(gMouldSolve.last.status, MouldSolveStatus::kConverged);
  const double lo = std::min(gCoolProcess.coolant_temperature, gCoolProcess.ambient_temperature);
  const double hi = 0.5 * (gCoolProcess.melt_temperature + gCoolProcess.eject_temperature);
  for (int u = 1; u <= gCool.unknowns; ++u) {
    const float t = gCool.solver_temperature[static_cast<size_t>(u)];
    EXPECT_NEAR(t, cgs[static_cast<size_t>(u)], 0.05) << u;
    EXPECT_GE(t, lo - 1e-3);
    EXPECT_LE(t, hi + 1e-3);
  }
  const std::string log = Log();
  EXPECT_THAT(log, HasSubstr(" Cooling Time Control, Cooling Time          = 15.00   sec\n"));
  // 2 x 2 faces, a runner, 3 channel elements; the 12 mould triangles do not count.
  EXPECT_THAT(log, HasSubstr(" Equation Solver in Degree of Freedom        = 8    \n"));
  EXPECT_THAT(log, HasSubstr(" Mold Iteration Convergence Temp.            = "));
  EXPECT_THAT(log, Not(HasSubstr("C2003")));
}

TEST_F(CoolMouldStage, IterationLimitWarnsAndKeepsTheValuesReached) {
  vReplace(files[".CPU"], "= 34006 = 0 = 1000", "= 34006 = 0 = 1");
  vReplace(files[".CPU"], "= 34007 = 8 = 1.0e-4", "= 34007 = 8 = 1.0e-12");
  Prepare();
  vGeometricIntegration();
  vSolveMoldIterative();
  EXPECT_EQ(gMouldSolve.last.status, MouldSolveStatus::kIterationLimit);
  EXPECT_THAT(Log(), HasSubstr(" ** Warning C2003 **  Number of mold-iterats. above MaxterT not converge.(iiter     2) \n"));
  for (int u = 1; u <= gCool.unknowns; ++u) EXPECT_TRUE(std::isfinite(gCool.solver_temperature[static_cast<size_t>(u)]));
}

TEST_F(CoolMouldStage, PolymerColderThanTheCoolantStops) {
  Prepare();
  gCool.temperature[2] = static_cast<float>(gCoolProcess.coolant_temperature - 1.0);
  EXPECT_EXIT(vGeometricIntegration(), ::testing::ExitedWithCode(1), cooljob::NoSanitizerReport());
  char want[128];
  std::snprintf(want, sizeof want, "\n !! Error C2009 !!  Polymer-part elm. %5d temp.=%8.2lf below Coolant temp. \n", 2,
                gCoolProcess.coolant_temperature - 1.0);
  EXPECT_THAT(Report(), HasSubstr(want));
}

}  // namespace
