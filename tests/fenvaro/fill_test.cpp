// Fill steps: node weights of an element's flow, the first step, the fill threshold, pressure
// control's first step, front nodes without filled neighbours, and the short-shot stop.
#include <unistd.h>

#include <cmath>

#include "fenvaro/fill.h"
#include "tests/fenvaro/fillsolve_support.h"
#include "fenvaro/run.h"
#include "fenvaro/pressure.h"
#include "fenvaro/records.h"
#include "fenvaro/timestep.h"

using namespace filltest;

namespace {

const char* const kPressureControlRam = "0\n! 2\n! 0 100\n! 50 50\n";

// Death-test body: the console goes to stderr, where the test reads it.
void RunToStop() {
  dup2(STDERR_FILENO, STDOUT_FILENO);
  while (bRunTimeStep()) {
  }
}

}  // namespace

TEST(ElementNodeWeights, EachPositionTakesItsRowOfTheFlowWeights) {
  gMesh = MeshArrays{};
  MeshArrays& m = gMesh;
  for (auto* v : {&m.node1, &m.node2, &m.node3}) v->assign(3, 0);
  for (auto* v : {&m.w11, &m.w22, &m.w33, &m.w12, &m.w23, &m.w13}) v->assign(3, 0.0);
  m.node1[1] = 7, m.node2[1] = 8, m.node3[1] = 9;   // a triangle
  m.w11[1] = 11, m.w22[1] = 22, m.w33[1] = 33, m.w12[1] = 12, m.w23[1] = 23, m.w13[1] = 13;
  m.node1[2] = 4, m.node2[2] = 5;                   // a two-node element
  m.w11[2] = -2.5;
  struct Case {
    int node, element, found;
    double w_this, w_next, w_prev;
    int next, prev;
  } cases[] = {{7, 1, 1, 11, 12, 13, 2, 3}, {8, 1, 1, 22, 23, 12, 3, 1}, {9, 1, 1, 33, 13, 23, 1, 2},
               {-9, 1, 1, 33, 13, 23, 1, 2}, {4, 2, 1, -2.5, 2.5, 0, 2, 3}, {5, 2, 1, -2.5, 2.5, 0, 1, 3},
               {6, 1, 0, 0, 0, 0, 0, 0},     {9, 2, 0, 0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    ElementNodeWeights w;
    vElementNodeWeights(c.node, c.element, w);
    SCOPED_TRACE(testing::Message() << "node " << c.node << " of element " << c.element);
    EXPECT_EQ(w.found, c.found);
    EXPECT_EQ(w.w_this, c.w_this);
    EXPECT_EQ(w.w_next, c.w_next);
    EXPECT_EQ(w.w_prev, c.w_prev);
    EXPECT_EQ(w.next, c.next);
    EXPECT_EQ(w.prev, c.prev);
  }
  // A two-node element whose node stands at both ends: the second position wins.
  m.node2[2] = 4;
  ElementNodeWeights w;
  vElementNodeWeights(4, 2, w);
  EXPECT_EQ(w.next, 1);
}

TEST_F(FillSolveTest, FirstStepFillsTheGateControlVolumeAtQ) {
  Prepare(inputtest::PlateGeometry(4, 2), inputtest::BoundaryFile(kGateAtNode1));
  vAdvanceTimeStep();
  const double Q = 25.0;
  EXPECT_DOUBLE_EQ(gStep.flow_rate, Q);
  EXPECT_NEAR(gStep.dt, gFlow.volume_weight[1] / Q, 1e-15);
  EXPECT_NEAR(gStep.time, gStep.dt, 1e-15);
  EXPECT_EQ(gFlow.fill_state[1], kNodeFilled);
  EXPECT_EQ(gFlow.unknown_number[1], 1);
  EXPECT_EQ(gFlow.newly_filled[1], 1);
  EXPECT_FLOAT_EQ(gFlow.fill_time[1], static_cast<float>(gStep.dt));
  EXPECT_EQ(gStep.unfilled_count, gCounts.output_node_count - 1);
  // The gate fills before any front takes inlet values: its front temperature is the melt's.
  EXPECT_EQ(gResults.nodeFrontTemperature[1], static_cast<float>(gProcess.melt_temperature));
  // The elements at the gate are active, and their other nodes are the new front.
  int around_gate = 0;
  vForNodeElements(1, [&](int) { ++around_gate; });
  EXPECT_EQ(gMesh.active_elements[0], around_gate);
  for (int s = 1; s <= gMesh.active_elements[0]; ++s) {
    const int e = gMesh.active_elements[s];
    for (int n : {gMesh.node1[e], gMesh.node2[e], gMesh.node3[e]})
      if (n != 1) {
        EXPECT_EQ(gFlow.fill_state[n], kNodeFront) << "node " << n;
      }
  }
}

TEST_F(FillSolveTest, OnlyAFillFractionAboveOneHalfFills) {
  Prepare(inputtest::PlateGeometry(4, 2), inputtest::BoundaryFile(kGateAtNode1));
  vAdvanceTimeStep();
  // Two front nodes without inflow, one exactly at the threshold and one just above it.
  std::fill(gMesh.conductance.begin(), gMesh.conductance.end(), 0.0);
  ASSERT_EQ(gFlow.fill_state[2], kNodeFront);
  ASSERT_EQ(gFlow.fill_state[6], kNodeFront);
  gFlow.fill_fraction[2] = 0.5;
  gFlow.fill_fraction[6] = 0.5000001;
  vFlowRateControlStep();
  EXPECT_EQ(gFlow.fill_state[2], kNodeFront);
  EXPECT_DOUBLE_EQ(gFlow.fill_fraction[2], 0.5);
  EXPECT_EQ(gFlow.fill_state[6], kNodeFilled);
  EXPECT_DOUBLE_EQ(gFlow.fill_fraction[6], 1.0);
  EXPECT_TRUE(std::isfinite(gStep.dt));
}

TEST_F(FillSolveTest, PressureControlFirstStepFillsTheGatesWithoutAdvancingTime) {
  Prepare(inputtest::PlateGeometry(4, 2), inputtest::BoundaryFile(kGateAtNode1), {{31006, 0.0}}, {},
          kPressureControlRam);
  const int n = gCounts.output_node_count;
  vAdvanceTimeStep();
  EXPECT_EQ(gStep.control_mode, kPressureControl);
  EXPECT_EQ(gFlow.fill_state[1], kNodeFilled);
  EXPECT_EQ(gResults.nodeFrontTemperature[1], static_cast<float>(gProcess.melt_temperature));
  EXPECT_EQ(gStep.unfilled_count, n - 1);   // the open gate, once
  EXPECT_EQ(gStep.dt, 0.0);                 // nothing has flowed yet: no time passes
  EXPECT_DOUBLE_EQ(gStep.initial_flow_rate, 30.0);   // no first flow rate: 30 cm3/s
  vSolvePressure();
  EXPECT_GT(gStep.flow_rate, 0.0);
  vAdvanceTimeStep();
  EXPECT_GT(gStep.time, 0.0);
  EXPECT_LT(gStep.unfilled_count, n - 1);
  EXPECT_TRUE(std::isfinite(gStep.time));
}

TEST_F(FillSolveTest, FrontNodeWithoutFilledNeighboursKeepsItsInletValues) {
  // Two gates: the corner gate (the smaller control volume) fills first; the middle gate is still
  // a front node without a filled neighbour.
  Prepare(inputtest::PlateGeometry(4, 2), inputtest::BoundaryFile("1 2 0.0 0.0 100.0 0.0 0.0 0.0\n"
                                                                  "8 2 0.0 0.0 100.0 0.0 0.0 0.0\n"));
  vAdvanceTimeStep();
  ASSERT_EQ(gFlow.fill_state[1], kNodeFilled);
  ASSERT_EQ(gFlow.fill_state[8], kNodeFront);
  const int L = gCounts.layer_count;
  const float melt = static_cast<float>(gProcess.melt_temperature);
  for (int k = 1; k < L; ++k) {
    EXPECT_FLOAT_EQ(gLayers.layerTemperature[k][8], melt) << "layer " << k;
    EXPECT_FLOAT_EQ(gLayers.layerTemperaturePrevious[k][8], melt) << "layer " << k;
  }
  EXPECT_TRUE(std::isfinite(gLayers.layerTemperature[L][8]));
  EXPECT_FLOAT_EQ(gFlow.temperature[8], melt);
  EXPECT_EQ(gMesh.gate_number[8], 2);
}

// The gates' wall layer takes the mean wall temperature that the wall temperature input found at
// the gates, not one recomputed from the gates open in the step (a valve gate closing leaves it).
TEST_F(FillSolveTest, GateWallLayerKeepsTheGateRegionMeanOfTheWallInput) {
  Prepare(inputtest::PlateGeometry(4, 2), inputtest::BoundaryFile("1 2 0.0 0.0 100.0 0.0 0.0 0.0\n"
                                                                  "8 2 0.0 0.0 100.0 0.0 0.0 0.0\n"));
  vAdvanceTimeStep();
  const int L = gCounts.layer_count;
  EXPECT_FLOAT_EQ(gLayers.layerTemperature[L][1], static_cast<float>(gCounts.gate_wall_temperature));
  // The elements at gate 1 run hotter than what the input measured over both gates; gate 8 closes.
  gCounts.gate_wall_temperature = 330.0;
  vForNodeElements(1, [](int e) { gMesh.wall_temperature1[e] = gMesh.wall_temperature2[e] = 360.0f; });
  gMesh.gate_flag[8] = -1;
  vInitializeFrontNodes();
  EXPECT_FLOAT_EQ(gLayers.layerTemperature[L][1], 330.0f);
  EXPECT_FLOAT_EQ(gLayers.layerTemperaturePrevious[L][1], 330.0f);
}

TEST_F(FillSolveTest, LowInjectionPressureEndsInAShortShot) {
  // A long strip at 0.1 MPa: the gate flow falls below a tenth of the first flow rate.
  Prepare(inputtest::PlateGeometry(40, 1), inputtest::BoundaryFile(kGateAtNode1),
          {{31006, 0.0}, {31004, 0.1}, {31008, 1000.0}, {31009, 2000.0}}, {{9, 0.5}}, kPressureControlRam,
          "1 100.0\n! 2\n! 0 100\n! 100 100\n");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunToStop(), ::testing::ExitedWithCode(1),
              "!! Error C2005 !!  A Short-Shot has occurred during the Flow Process\n"
              " The flow rate is less than 0.500000 of initial flow rate.\n"
              " Inlet Gate Pres.= 0.10 Mpa Is too Small\n"
              ".* CPU Time     \\*\\*  : ");
}

TEST_F(FillSolveTest, FlowRateControlWithoutFlowIsAShortShot) {
  // A ram-speed profile at 0: the melt cannot move; the run stops instead of stepping forever.
  Prepare(inputtest::PlateGeometry(4, 2), inputtest::BoundaryFile(kGateAtNode1), {}, {}, "1\n! 2\n! 0 100\n! 0 0\n");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunToStop(), ::testing::ExitedWithCode(1), "!! Error C2005 !!");
}

// The second material crossing the first is warned once in a run; a second run in the same
// process (records reset) warns again.
TEST_F(FillSolveTest, SecondMaterialCrossingIsWarnedOncePerRun) {
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    Prepare(inputtest::PlateGeometry(4, 2), inputtest::BoundaryFile(kGateAtNode1), {{31014, 1}});
    ASSERT_EQ(gSwitches.coinjection_switch, 1);
    ASSERT_GT(gCounts.layer_count, 1);
    vAdvanceTimeStep();
    ASSERT_EQ(gFlow.fill_state[1], kNodeFilled);
    // The filled gate holds the second material only; the front around it takes its mean.
    for (int k = 1; k <= gCounts.layer_count; ++k) gLayers.layerSecondFractionNew[k][1] = 1.0f;
    gStep.second_material_flag = 1;
    testing::internal::CaptureStdout();
    vInitializeFrontNodes();
    vInitializeFrontNodes();
    const std::string console = testing::internal::GetCapturedStdout();
    const std::string warning = "** Warning C1003 **  The second material crossed the first one during the Flow Process";
    const size_t first = console.find(warning);
    ASSERT_NE(first, std::string::npos) << console;
    EXPECT_EQ(console.find(warning, first + 1), std::string::npos) << console;
  }
}
