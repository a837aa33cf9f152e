// The whole cooling analysis on the sample plate, in this process, after the channel network
// program: the heat balance of the mould, the coolant's temperature rise against the heat its
// channels take, the cycle cooling time against the slab form, and the wall temperature bounds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "cool/analysis.h"
#include "cool/integration.h"
#include "cool/partcooling.h"
#include "cool/quadrature.h"
#include "cool/records.h"
#include "cool/run.h"
#include "runtime/cmdline.h"
#include "runtime/message.h"
#include "runtime/platform.h"
#include "tests/cool/cool_job.h"
#include "tests/support/harness.h"

// The slowest test of the program: a sanitized build does not register it at all (the end-to-end
// chain test runs the same job there), so ctest lists it only in the tree where it runs.
#ifndef SUITE_SANITIZED_BUILD

namespace {

namespace fs = std::filesystem;
constexpr double kPi = 3.141592653589793;

// The sample after the channel network program, through the input, check and analysis stages.
// Returns the coolant temperatures the mould equations were built with (first iteration).
std::vector<float> RunSample(const harness::TempDir& dir) {
  const int null = open("/dev/null", O_RDONLY);
  dup2(null, 0);
  close(null);
  harness::copyJob(fs::path(SUITE_SAMPLES_DIR) / "plate", dir.path());
  const std::string stem = (dir.path() / "plate").string();
  const harness::RunResult pipe = harness::run(PIPE_EXE, {stem, "1@"}, dir.str());
  EXPECT_EQ(pipe.exit_code, 0) << pipe.out;
  fs::copy_file(stem + ".PI3", stem + ".PI1");
  cooljob::vUseJob(stem);
  vCheckWorkingFiles();
  vSetQuadratureRules();
  vCheckCoolDataStructure();
  std::vector<float> first_coolant = gCool.temperature;
  vCoolAnalysis();
  return first_coolant;
}

void vConvergesWithinTheSampleIterations() {
  EXPECT_EQ(gCoolState.converged, 1);
  EXPECT_LE(gCoolState.iteration, 10);
  EXPECT_THAT(harness::readFile(gCoolFiles.report), testing::HasSubstr("Cooling stage results summary"));
}

void vHeatIntoTheMouldLeavesThroughChannelsAndExterior(const std::vector<float>& first_coolant) {
  const CoolModel& m = gCool;
  const std::vector<float>& ts = m.solver_temperature;
  double in = 0.0, channels = 0.0, exterior = 0.0;
  for (int e = 1; e <= m.element_total; ++e) {
    const size_t i = static_cast<size_t>(e);
    const double t1 = ts[static_cast<size_t>(m.unknown1[i])];
    switch (m.kind[i]) {
      case kPartTriangle:
        in += m.size[i] * (m.h1[i] * (m.temperature[i] - t1) +
                           m.h2[i] * (m.temperature[i] - ts[static_cast<size_t>(m.unknown2[i])]));
        break;
      case kRunner: in += 2.0 * kPi * m.thickness[i] * m.size[i] * m.h1[i] * (m.temperature[i] - t1); break;
      case kCoolingElement:
        channels += 2.0 * kPi * m.thickness[i] * m.size[i] * m.h1[i] * (t1 - first_coolant[i]);
        break;
      case kMouldTriangle: exterior += m.size[i] * kExteriorHeatTransfer * (t1 - gCoolProcess.ambient_temperature); break;
      default: break;
    }
  }
  EXPECT_GT(in, 0.0);
  EXPECT_GT(channels, 0.5 * in);
  EXPECT_NEAR(channels + exterior, in, 0.05 * in) << "channels " << channels << ", exterior " << exterior;
}

void vCoolantRiseAgainstTheHeatItsChannelsTake() {
  const CoolModel& m = gCool;
  ASSERT_EQ(m.circuits, 2);
  for (int k = 1; k <= m.circuits; ++k) {
    // Walk the circuit from its inlet: each element's temperature is the mean of its ends.
    int node = m.inlet_node[static_cast<size_t>(k)];
    double t = m.inlet_temperature[static_cast<size_t>(k)];
    const double t_in = t;
    double taken = 0.0, rho_c_q = 0.0, prandtl = 0.0;
    std::vector<char> used(static_cast<size_t>(m.element_total) + 1, 0);
    for (bool moved = true; moved;) {
      moved = false;
      for (int c = 1; c <= m.cooling_kept; ++c) {
        const size_t i = static_cast<size_t>(iCoolingElement(c));
        if (used[i] || (m.node1[i] != node && m.node2[i] != node)) continue;
        used[i] = 1;
        moved = true;
        const size_t ch = static_cast<size_t>(c);
        t = 2.0 * m.temperature[i] - t;
        node = m.node1[i] == node ? m.node2[i] : m.node1[i];
        taken += 2.0 * kPi * m.thickness[i] * m.size[i] * m.h1[i] *
                 (m.solver_temperature[static_cast<size_t>(m.unknown1[i])] - m.temperature[i]);
        rho_c_q = m.density[ch] * m.specific_heat[ch] * m.flow[ch];
        prandtl = m.specific_heat[ch] * m.viscosity[ch] / m.conductivity[ch];
        break;
      }
    }
    ASSERT_GT(taken, 0.0) << "circuit " << k;
    const double ratio = rho_c_q * (t - t_in) / taken;
    EXPECT_NEAR(ratio, std::pow(prandtl, 1.0 / 3.0 - 0.4), 0.02 * 0.886) << "circuit " << k;
    EXPECT_NEAR(std::pow(prandtl, 1.0 / 3.0 - 0.4), 0.886, 0.01);
  }
}

void vCycleCoolingTimeBetweenTheSlabFormsAndWallBounds() {
  const CoolModel& m = gCool;
  const double melt = gCoolProcess.melt_temperature, eject = gCoolProcess.eject_temperature;
  const double alpha = sPolymerColumn().Diffusivity();
  double coldest = 1e30, hottest = -1e30, thickness = 0.0;
  for (int e = 1; e <= m.part_kept; ++e) {
    const size_t i = static_cast<size_t>(e);
    if (m.kind[i] != kPartTriangle) continue;
    const double w1 = m.wall_temperature[static_cast<size_t>(m.unknown1[i])];
    const double w2 = m.wall_temperature[static_cast<size_t>(m.unknown2[i])];
    coldest = std::min(coldest, (w1 + w2) / 2.0);
    hottest = std::max(hottest, (w1 + w2) / 2.0);
    thickness = m.thickness[i];
  }
  auto slab = [&](double tw) {
    return thickness * thickness / (kPi * kPi * alpha) * std::log(8.0 / (kPi * kPi) * (melt - tw) / (eject - tw));
  };
  const double t_c = gCoolProcess.cooling_time;
  EXPECT_GE(t_c, 0.98 * slab(coldest));
  EXPECT_LE(t_c, 1.02 * slab(hottest));
  const double coolant = gCoolProcess.coolant_temperature, upper = (melt + eject) / 2.0;
  for (int u = 1; u <= m.unknowns; ++u) {
    const float t = m.solver_temperature[static_cast<size_t>(u)];
    EXPECT_GE(t, coolant - 1e-3) << u;
    EXPECT_LE(t, upper + 1e-3) << u;
  }
  // The halves of the mould are alike: the two faces of a triangle agree away from the sprue.
  for (int e = 1; e <= m.part_kept; ++e) {
    const size_t i = static_cast<size_t>(e);
    if (m.kind[i] != kPartTriangle) continue;
    const double x = (m.x[static_cast<size_t>(m.node1[i])] + m.x[static_cast<size_t>(m.node2[i])] +
                      m.x[static_cast<size_t>(m.node3[i])]) / 3.0;
    if (x < 2.0) continue;
    EXPECT_NEAR(m.solver_temperature[static_cast<size_t>(m.unknown1[i])],
                m.solver_temperature[static_cast<size_t>(m.unknown2[i])], 2.0)
        << "triangle " << e;
  }
}

// One run of the whole analysis serves all checks.
TEST(PlateCooling, HeatBalanceCoolantRiseCoolingTimeAndWallBounds) {
  harness::TempDir dir;
  const std::vector<float> first_coolant = RunSample(dir);
  vConvergesWithinTheSampleIterations();
  vHeatIntoTheMouldLeavesThroughChannelsAndExterior(first_coolant);
  vCoolantRiseAgainstTheHeatItsChannelsTake();
  vCycleCoolingTimeBetweenTheSlabFormsAndWallBounds();
}

}  // namespace

#endif  // SUITE_SANITIZED_BUILD
