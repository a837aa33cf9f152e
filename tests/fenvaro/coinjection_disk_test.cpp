// Co-injection on a centre-gated disk filled at a constant flow rate: both materials one Newtonian
// melt at one temperature, the gate injecting second material from 50 % of the volume on. Every
// volume that enters after that is core material, so at each filling results writing the core
// volume of the nodes, sum V_i (1 - s_i) with s_i the skin fraction, should equal Q (t - t_open)
// (the core, in the middle layers that flow at 1.5 times the mean speed, stays behind the front).
//
// The implicit upwind step is first order in the mesh spacing: on these disks the core runs ahead
// of the inflow, by 54 % / 20 % (20 rings), 34 % / 12 % (30 rings) and 24 % / 5 % (40 rings) at the
// two writings (the test prints the figures). What is checked is what the transport holds: the
// error of every writing falls as the disk is refined, the core grows from writing to writing and
// never reaches a node the melt has not. The iteration must run until the step has settled: a stop
// test fooled by the sweep's own update of the nodes already done ends it at the fifth pass with
// the core 40 to 70 % behind, the error growing with refinement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "fenvaro/corefraction.h"
#include "fenvaro/records.h"
#include "tests/fenvaro/fillsolve_support.h"

using namespace filltest;

namespace {

constexpr double kFlowRate = 25.0;   // cm3/s: 50 % of the 50 cm3/s maximum of the process lines

struct CoreBalance {
  std::vector<double> errors;   // relative error of the core volume at each writing after t_open
  double mean_passes = 0.0;     // transport passes per step once the window is open
};

class CoInjectionDiskTest : public FillSolveTest {
 protected:
  CoreBalance Balance(int rings);
};

CoreBalance CoInjectionDiskTest::Balance(int rings) {
  Prepare(pretest::DiskGeometry(rings, 24, 4.0, 0.2), inputtest::BoundaryFile("1 2 0.0 0.0 100.0 50.0 100.0 0.0\n"),
          {{31006, 100.0}, {31014, 1}, {31015, 230.0}});
  gProcess.switch_over_fraction = 2.0;   // flow-rate control to the end
  const double t_open = 0.5 * gStep.total_volume / kFlowRate;
  int frames = gStep.stage_flags[kStageFrameCounter];
  double last_core = 0.0;
  long passes = 0, steps = 0;
  CoreBalance out;
  Run([&] {
    if (gStep.time > t_open && gStep.stage_flags[kStageFillEnd] == 0) {
      passes += gCore.pass;
      ++steps;
    }
    const int now = gStep.stage_flags[kStageFrameCounter];
    if (now == frames) return;
    frames = now;
    if (gStep.time <= t_open || gStep.stage_flags[kStageFillEnd] != 0) return;
    double core = 0.0;
    for (int i = 1; i <= gCounts.node_count; ++i)
      if (gFlow.fill_state[i] != kNodeNotReached) core += gFlow.volume_weight[i] * (1.0 - gResults.nodeSkinFraction[i]);
    const double expected = kFlowRate * (gStep.time - t_open);
    const double error = std::fabs(core - expected) / expected;
    std::printf("rings %d  t %.4f  core %.5f cm3  Q (t - t_open) %.5f cm3  error %.2f %%\n", rings, gStep.time, core,
                expected, 100.0 * error);
    EXPECT_GT(core, last_core);
    for (int i = 1; i <= gCounts.node_count; ++i) {
      if (gFlow.fill_state[i] == kNodeNotReached) {
        EXPECT_EQ(gLayers.layerSecondFractionNew[1][i], 0.0f) << i;
      }
    }
    last_core = core;
    out.errors.push_back(error);
  });
  EXPECT_GE(out.errors.size(), 2u);
  out.mean_passes = steps > 0 ? static_cast<double>(passes) / steps : 0.0;
  return out;
}

TEST_F(CoInjectionDiskTest, CoreVolumeErrorFallsWithRefinement) {
#ifdef SUITE_SANITIZED_BUILD
  const std::vector<int> rings{20, 30};   // the finest disk takes a minute under the sanitizers
#else
  const std::vector<int> rings{20, 30, 40};
#endif
  std::vector<CoreBalance> b;
  for (int r : rings) b.push_back(Balance(r));
  for (size_t j = 0; j < b.size(); ++j) {
    std::printf("rings %d: core volume error", rings[j]);
    for (double e : b[j].errors) std::printf(" %.2f %%", 100.0 * e);
    std::printf(", %.1f passes per step\n", b[j].mean_passes);
  }
  // The same disk radius and flow rate: the writings fall at about the same fill, one to one.
  for (size_t j = 1; j < b.size(); ++j) {
    ASSERT_EQ(b[j].errors.size(), b[j - 1].errors.size());
    for (size_t w = 0; w < b[j].errors.size(); ++w)
      EXPECT_LT(b[j].errors[w], b[j - 1].errors[w]) << rings[j] << " rings, writing " << w + 1;
  }
}

}  // namespace
