// Pressure solve: the iteration's relaxation schedule, QuickFill's single pass, the cavity full
// with an incompressible melt, results independent of the thread count, and a failed linear solve
// ending the run.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unistd.h>
#include <vector>

#include "fenvaro/coolestimate.h"
#include "fenvaro/fibre.h"
#include "fenvaro/fill.h"
#include "fenvaro/run.h"
#include "tests/fenvaro/fillsolve_support.h"
#include "model/material.h"
#include "fenvaro/pressure.h"
#include "fenvaro/records.h"
#include "fenvaro/temperature.h"
#include "fenvaro/timestep.h"
#include "linsolve/multigrid.h"

using namespace filltest;

namespace {

// A shear-thinning melt (Cross-WLF of a PP), so that the conductances follow the pressure field.
void vSetShearThinning(int m) {
  auto& v = gMaterial.viscosity[m];
  v.code = 7;
  v.c[1] = 1.7e14, v.c[2] = 263.15, v.c[3] = 0.0, v.c[4] = 27.85, v.c[5] = 51.6, v.c[6] = 2.6e5, v.c[7] = 0.285;
}

}  // namespace

TEST_F(FillSolveTest, SmallRelaxationAppliesToTheFirstIterationOnly) {
  Prepare(inputtest::PlateGeometry(6, 3), inputtest::BoundaryFile(kGateAtNode1), {}, {{5, 0.05}, {3, 1e-6}});
  ASSERT_DOUBLE_EQ(gCompute.relaxation_factor, 0.05);
  vAdvanceTimeStep();
  vSolvePressure();
  EXPECT_GT(gStep.iterations, 1);
  EXPECT_DOUBLE_EQ(gCompute.relaxation_factor, 0.1);
}

TEST_F(FillSolveTest, QuickFillMakesOneIterationPerStep) {
  Prepare(pretest::DiskGeometry(6, 24, 3.0, 0.2), inputtest::BoundaryFile(kGateAtNode1), {{31006, 100.0}},
          {{1, 1}, {3, 1e-9}});
  gProcess.switch_over_fraction = 2.0;
  ASSERT_EQ(gSwitches.quick_fill_switch, 1);
  int steps = 0;
  double filled = 0.0, time = 0.0;   // of the last pass, before its step output
  Run(
      [&] {
        ++steps;
        EXPECT_EQ(gStep.iterations, 1);
        EXPECT_TRUE(std::isfinite(dNodePressure(1)));
      },
      100000,
      [&] {
        filled = gStep.filled_volume;
        time = gStep.time;
      });
  EXPECT_GT(steps, 5);
  EXPECT_NEAR(filled, 25.0 * time, 1e-9 * gStep.total_volume);
  for (int e = 1; e <= gCounts.output_element_count; ++e) EXPECT_TRUE(std::isfinite(gResults.quick_fill_shear_rate[e]));
}

TEST_F(FillSolveTest, FullCavityWithIncompressibleMeltHoldsTheInletPressure) {
  Prepare(inputtest::PlateGeometry(4, 2), inputtest::BoundaryFile(kGateAtNode1));
  Run();
  ASSERT_LE(gStep.unfilled_count, 1);
  gStep.unfilled_count = 0;
  gStep.inlet_pressure = 3.0e7;
  gStep.flow_rate = 12.0;
  vSolvePressure();
  for (int k = 1; k <= gCounts.working_node_count; ++k) {
    EXPECT_DOUBLE_EQ(gFlow.pressure[k], 3.0e7);
    EXPECT_DOUBLE_EQ(gFlow.solution[k], 3.0e7);
  }
  EXPECT_EQ(gStep.flow_rate, 0.0);
  EXPECT_EQ(gStep.mass_flow_rate, 0.0);
}

// The element loops run on several threads; every sum is made in the order of the active list (of
// the elements, in the temperature solve and the cooling-time estimate), so the pressures, the
// layer temperatures, the fibre orientation (each wave of the march on the threads), the filling
// results files (their rows printed on the threads) and the nodal cooling times and cooling-end
// temperatures are the same to the bit for any thread count, while filling and with the full
// cavity's compressibility.
TEST_F(FillSolveTest, PressuresDoNotDependOnTheThreadCount) {
  const ParallelLoopSizes sizes = gParallelLoopSizes;
  gParallelLoopSizes = {1, 1, 1};   // every loop in parallel
  vMgSetTeamFrom(1);                 // and every multigrid level of the linear solves
  std::vector<double> pressures[2];
  std::vector<float> temperatures[2];
  std::vector<double> times[2];
  std::string files[2];
  const int threads[2] = {1, 8};
  for (int run = 0; run < 2; ++run) {
    Prepare(pretest::DiskGeometry(10, 64, 4.0, 0.2), inputtest::BoundaryFile(kGateAtNode1), {{31006, 100.0}, {31011, 1}},
            {{5, 0.3}, {8, 8}});
    ASSERT_EQ(gSwitches.fibre_switch, 1);
    vSetShearThinning(1);
    gCompute.flow_index_cap = dFlowIndex(1, 7);
    gProcess.switch_over_fraction = 2.0;
    gSwitches.thread_count = threads[run];
    auto keep = [&] {
      times[run].push_back(gStep.time);
      for (int k = 1; k <= gCounts.output_node_count; ++k) pressures[run].push_back(gFlow.pressure[k]);
      for (int l = 1; l <= gCounts.layer_count; ++l)
        for (int k = 1; k <= gCounts.output_node_count; ++k) temperatures[run].push_back(gLayers.layerTemperature[l][k]);
      for (int k = 1; k <= gCounts.output_node_count; ++k) temperatures[run].push_back(gResults.nodeBulkTemperature[k]);
      for (int slot : {kFibreAcceptedA11, kFibreAcceptedA22, kFibreAcceptedA12})
        for (size_t l = 1; l < gLayers.fibre_orientation[slot].size(); ++l)
          for (int e = 1; e <= gCounts.output_element_count; ++e)
            temperatures[run].push_back(gLayers.fibre_orientation[slot][l][e]);
    };
    Run(keep);
    // The filling results as the end of filling wrote them (nodes, velocities, fibre directions;
    // their rows printed on the threads), without the clock's line.
    for (const char* ending : {".FR1", ".FT1"}) {
      std::string text = harness::readFile(JobFile(ending));
      const size_t date = text.find(" Date/time : ");
      if (date != std::string::npos) text.erase(date, text.find('\n', date) - date);
      ASSERT_GT(text.size(), 1000u) << ending;
      files[run] += text;
    }
    // The cooling-time estimate at the end of filling (its marches in parallel with constant
    // thermal properties).
    ASSERT_TRUE(bConstantThermalProperties());
    vEstimateCoolingTimes();
    for (int k = 1; k <= gCounts.output_node_count; ++k) {
      temperatures[run].push_back(gResults.nodeCoolingTime[k]);
      temperatures[run].push_back(gResults.nodeCoolingEndTemperature[k]);
    }
    ASSERT_GT(*std::max_element(gResults.nodeCoolingTime.begin() + 1,
                                gResults.nodeCoolingTime.begin() + gCounts.output_node_count + 1), 0.0f);
    // The full cavity of a compressible melt, one step of packing at a higher inlet pressure.
    auto& pvt = gMaterial.pvt[1];
    pvt.code = 3;
    pvt.c[1] = 3e9, pvt.c[2] = 1.2, pvt.c[3] = 2e6;
    for (int i = 1; i <= gCounts.output_node_count; ++i) gFlow.fill_state[i] = kNodeFilled;
    gStep.unfilled_count = 0;
    gStep.control_mode = kPressureControl;
    gStep.inlet_pressure = 1.2 * gStep.max_pressure;
    gStep.dt = 0.05;
    vSolvePressure();
    keep();
  }
  gParallelLoopSizes = sizes;
  vMgSetTeamFrom(kMgTeamFrom);
  ASSERT_FALSE(pressures[0].empty());
  ASSERT_EQ(pressures[0].size(), pressures[1].size());
  EXPECT_EQ(std::memcmp(pressures[0].data(), pressures[1].data(), pressures[0].size() * sizeof(double)), 0);
  ASSERT_EQ(temperatures[0].size(), temperatures[1].size());
  EXPECT_EQ(std::memcmp(temperatures[0].data(), temperatures[1].data(), temperatures[0].size() * sizeof(float)), 0);
  EXPECT_EQ(times[0], times[1]);
  EXPECT_TRUE(files[0] == files[1]);
}

// A linear solve without a usable solution leaves the step without pressures: the run ends as an
// error (its message in the console, the report and the log, exit code 1) instead of going on
// with the pressures of the last iteration as a completed analysis. Fixtures: a flow weight that
// is no number (the kit refuses the system from any start), and an element whose weights make a
// node's row sum to zero with the other rows left as they are (the weights of a triangle whose
// corners lie on one line are not a flow matrix).
TEST_F(FillSolveTest, FailedLinearSolveEndsTheRun) {
  struct Case {
    const char* name;
    void (*spoil)(int element);
  };
  const Case cases[] = {
      {"weight no number", [](int e) { gMesh.w11[e] = std::nan(""); }},
      // A triangle of no area: its weights (1/area) are infinite, and so are its conductances;
      // no start or method makes anything of such a system.
      {"weights of a triangle of no area",
       [](int e) {
         const double inf = std::numeric_limits<double>::infinity();
         gMesh.w11[e] = gMesh.w22[e] = gMesh.w33[e] = inf;
         gMesh.w12[e] = gMesh.w23[e] = gMesh.w13[e] = -inf;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(inputtest::PlateGeometry(6, 3), inputtest::BoundaryFile(kGateAtNode1));
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(bRunTimeStep());
    ClearReport();
    EXPECT_EXIT(
        {
          dup2(2, 1);   // the console text to the stream the death test reads
          vAdvanceTimeStep();
          c.spoil(gMesh.active_elements[1]);
          vSolvePressure();
        },
        testing::ExitedWithCode(1), "Pressure solve of step 5, iteration 1 failed: .*The pressure solve of step 5 failed");
    const std::string report = harness::readFile(JobFile(".KD1"));
    const std::string log = harness::readFile(JobFile(".KLG1"));
    EXPECT_NE(report.find("!! Error !!  The pressure solve of step 5 failed in iteration 1: "), std::string::npos) << report;
    EXPECT_NE(report.find("the analysis stops"), std::string::npos) << report;
    EXPECT_NE(report.find("CPU Time"), std::string::npos) << report;
    EXPECT_NE(log.find("!! Error !!  The pressure solve of step 5 failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("the pressures of the last iteration are kept"), std::string::npos) << log;
  }
}

// Once the cavity is full the gate flow is what the melt's compression takes up: with the layer
// temperatures unchanged, node i stores V_i beta (p_i - p0) / dt (beta = d ln rho / dp at the
// previous pressure p0, V_i its control volume). The flow that leaves the gate node into its
// elements feeds every other node: Q = sum over i but the gate of V_i beta (p_i - p0) / dt.
TEST_F(FillSolveTest, PackingFlowFillsTheCompressionOfTheMelt) {
  Prepare(inputtest::PlateGeometry(6, 3), inputtest::BoundaryFile(kGateAtNode1));
  Run();
  auto& pvt = gMaterial.pvt[1];
  pvt.code = 3;   // Spencer-Gilmore
  pvt.c[1] = 3e9, pvt.c[2] = 1.2, pvt.c[3] = 2e6;
  const int n = gCounts.working_node_count;
  for (int i = 1; i <= gCounts.output_node_count; ++i) gFlow.fill_state[i] = kNodeFilled;
  gStep.unfilled_count = 0;
  gStep.control_mode = kPressureControl;
  const double p0 = 2e7, p1 = 2.1e7, dt = 0.1, T = gProcess.melt_temperature;
  for (int k = 0; k <= n; ++k) gFlow.pressure[k] = p0;
  gStep.inlet_pressure = p1;
  gStep.dt = dt;
  for (int l = 1; l <= gCounts.layer_count; ++l)
    for (int i = 1; i <= n; ++i)
      gLayers.layerTemperature[l][i] = gLayers.layerTemperatureStepStart[l][i] = gLayers.layerTemperaturePrevious[l][i] =
          static_cast<float>(T);
  gCompute.relative_tolerance = 1e-10;
  vSolvePressure();
  double rho = 0.0, drho = 0.0, transition = 0.0;
  vDensity(1, p0, static_cast<float>(T), 3, rho, drho, transition);
  double stored = 0.0;
  for (int i = 2; i <= gCounts.output_node_count; ++i)
    stored += gFlow.volume_weight[i] * drho / rho * (dNodePressure(i) - p0) / dt;
  EXPECT_GT(stored, 0.0);
  EXPECT_NEAR(gStep.flow_rate, stored, 1e-6 * stored);
}

TEST_F(FillSolveTest, PressureControlFrontTakesInWhatTheGatesGive) {
  // Pressure control from the start: the melt entering at the gate is what the front takes in, so
  // the flow-rate error of a converged step is small, also in the first step, where the front
  // still touches the gate.
  Prepare(inputtest::PlateGeometry(8, 2), inputtest::BoundaryFile(kGateAtNode1), {{31006, 0.0}, {31004, 10.0}},
          {{9, 1.0}}, "0\n! 2\n! 0 100\n! 50 50\n", "1 100.0\n! 2\n! 0 100\n! 100 100\n");
  int checked = 0;
  Run({}, 6, [&] {
    if (gStep.unfilled_count <= 0 || gStep.converged != 1) return;
    ++checked;
    EXPECT_GT(gStep.flow_rate, 0.0) << "step " << gStep.step;
    EXPECT_LT(gStep.flow_rate_error, 0.02) << "step " << gStep.step;
    EXPECT_NEAR(gStep.front_inflow, gStep.flow_rate, 0.02 * gStep.flow_rate) << "step " << gStep.step;
  });
  EXPECT_GE(checked, 4);
}

// The later assemblies of a pressure solve keep the element slots and the compressibility terms
// of its first: after the steps of a filling and of a full, compressible cavity, new conductances
// assembled as the second iteration of a solve (slots and node terms kept) and afresh give the
// same system to the bit.
TEST_F(FillSolveTest, LaterIterationsAssembleTheSystemOfTheFirst) {
  Prepare(pretest::DiskGeometry(6, 24, 3.0, 0.2), inputtest::BoundaryFile(kGateAtNode1), {{31006, 100.0}},
          {{5, 0.3}, {8, 8}});
  vSetShearThinning(1);
  gCompute.flow_index_cap = dFlowIndex(1, 7);
  gProcess.switch_over_fraction = 2.0;
  int checked = 0, compressible = 0;
  Run([&] {
    if (gFlow.unknown_count < 2) return;
    const int nodes = gCounts.working_node_count;
    const size_t size = 2 * (static_cast<size_t>(nodes) * 12 + 10) + 2;
    const int iterations = gStep.iterations;
    vRenumberUnknowns();   // the unknowns of the nodes filled now, as a solve numbers them first
    const std::vector<double> conductance = gMesh.conductance;
    std::vector<double> a[3], rhs[3];
    // The first iteration; then new conductances, assembled as the second iteration and afresh.
    for (int run = 0; run < 3; ++run) {
      if (run == 1)
        for (size_t e = 1; e < gMesh.conductance.size(); ++e) gMesh.conductance[e] *= 1.0 + 0.01 * static_cast<double>(e % 17);
      std::vector<int> ia(static_cast<size_t>(nodes) + 102, 0), ja(size, 0);
      a[run].assign(size, 0.0);
      for (int k = 0; k <= nodes; ++k) gFlow.rhs[k] = 0.0;
      gStep.iterations = run == 1 ? 2 : 1;
      vAssemblePressureSystem(ia, ja, a[run]);
      rhs[run].assign(gFlow.rhs.begin(), gFlow.rhs.begin() + nodes + 1);
    }
    gStep.iterations = iterations;
    gMesh.conductance = conductance;
    EXPECT_NE(a[0], a[1]) << "step " << gStep.step;
    EXPECT_EQ(a[1], a[2]) << "step " << gStep.step;
    EXPECT_EQ(rhs[1], rhs[2]) << "step " << gStep.step;
    ++checked;
    if (gStep.unfilled_count == 0 && gStep.filling_step >= 1) ++compressible;
  });
  EXPECT_GT(checked, 2);
  EXPECT_GT(compressible, 0);
}
