// The thermoset step output over a whole run of the thermoset_cure job in this process: the node
// results that the solves accumulate are cleared after every step, the first step prints no line,
// and the run ends by its stop flag.
#include <gtest/gtest.h>

#include "fenvaro/framefile.h"
#include "fenvaro/input.h"
#include "fenvaro/records.h"
#include "fenvaro/run.h"
#include "runtime/platform.h"
#include "tests/fenvaro/input_support.h"
#include "tests/support/harness.h"

namespace {

class ThermosetStepTest : public inputtest::InputStageTest {};

TEST_F(ThermosetStepTest, AccumulatorsAreClearedAfterEveryStep) {
  UseJob("thermoset_cure");
  gStep = TimeStepState{};
  gSwitches.start_clock_ms = dClockMs();
  vReadInputData();
  vWriteFrameFileHeader();
  vPreprocess();
  ASSERT_EQ(gSwitches.material_kind, kThermoset);
  const ResultFields& r = gResults;
  int steps = 0;
  bool saw_conversion = false;
  while (bSolveTimeStep()) {
    for (int i = 1; i <= gCounts.node_count; ++i) saw_conversion = saw_conversion || r.nodeSkinFraction[i] > 0.0f;
    const bool more = bFinishTimeStep();
    ++steps;
    for (int i = 1; i <= gCounts.node_count; ++i)
      for (const std::vector<float>* v : {&r.nodeShearStress, &r.nodeShearRate, &r.nodeBulkTemperature,
                                          &r.nodeMeanTemperature, &r.nodeCentreTemperature, &r.nodeMeanDensity,
                                          &r.nodeMeanVelocity, &r.nodeSkinFraction})
        ASSERT_EQ((*v)[i], 0.0f) << "step " << steps << " node " << i;
    if (steps == 1) {
      EXPECT_EQ(harness::readFile(JobFile(".KLG1")).find("  I Time(s) P(Mpa) MinC"), std::string::npos);
    }
    if (steps == 2) {
      EXPECT_NE(harness::readFile(JobFile(".KLG1")).find("  I Time(s) P(Mpa) MinC"), std::string::npos);
    }
    if (!more) break;
    ASSERT_LT(steps, 1000);
  }
  EXPECT_EQ(gStep.stop_flag, 1);
  EXPECT_TRUE(saw_conversion);
}

}  // namespace
