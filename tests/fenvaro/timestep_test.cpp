// Time-step control: profile lookup, packing steps, the choice of control mode and inlet pressure,
// valve windows and the common inlet of valve gates.
#include <cmath>
#include <initializer_list>

#include "fenvaro/fill.h"
#include "tests/fenvaro/fillsolve_support.h"
#include "fenvaro/records.h"
#include "fenvaro/timestep.h"

using namespace filltest;

namespace {

ProcessProfile Profile(int type, std::initializer_list<double> x, std::initializer_list<double> y) {
  ProcessProfile p;
  p.type = type;
  p.count = static_cast<int>(x.size());
  int k = 0;
  for (double v : x) p.x[++k] = v;
  k = 0;
  for (double v : y) p.y[++k] = v;
  return p;
}


}  // namespace

TEST(ProfileLookup, InterpolatesAndExtendsTheEndSegments) {
  const ProcessProfile p = Profile(1, {0.0, 0.2, 0.8, 1.0}, {0.5, 1.0, 1.0, 0.7});
  struct Case {
    double x, value;
  } cases[] = {{0.0, 0.5},  {0.1, 0.75}, {0.2, 1.0}, {0.5, 1.0},  {0.9, 0.85},
               {1.0, 0.7},  {1.5, -0.05}, {-0.2, 0.0}};   // beyond the ends: the end segments extended
  for (const Case& c : cases) EXPECT_NEAR(dProfileValue(p, c.x), c.value, 1e-12) << "x = " << c.x;
  EXPECT_NEAR(dProfileArea(p), 0.15 + 0.6 + 0.17, 1e-12);
}

TEST(ProfileLookup, DegenerateProfilesStayFinite) {
  // Two points on one abscissa make a step; one point is a constant; no profile is 0.
  const ProcessProfile step = Profile(1, {0.0, 0.5, 0.5, 1.0}, {0.2, 0.2, 0.9, 0.9});
  EXPECT_DOUBLE_EQ(dProfileValue(step, 0.4), 0.2);
  EXPECT_DOUBLE_EQ(dProfileValue(step, 0.5), 0.9);
  EXPECT_DOUBLE_EQ(dProfileValue(step, 0.7), 0.9);
  const ProcessProfile first_step = Profile(1, {0.3, 0.3}, {0.1, 0.6});
  EXPECT_DOUBLE_EQ(dProfileValue(first_step, 0.0), 0.1);
  EXPECT_DOUBLE_EQ(dProfileValue(first_step, 2.0), 0.6);
  EXPECT_DOUBLE_EQ(dProfileValue(Profile(2, {0.4}, {0.8}), 3.0), 0.8);
  EXPECT_DOUBLE_EQ(dProfileArea(Profile(2, {0.4}, {0.8})), 0.8);
  EXPECT_DOUBLE_EQ(dProfileValue(ProcessProfile{}, 0.5), 0.0);
}

TEST(PackingTimeStep, GrowsFromTenMillisecondsToOneSecond) {
  struct Case {
    int steps;
    double dt;
  } cases[] = {{0, 0.01}, {2, 0.01}, {3, 0.02}, {4, 0.02}, {6, 0.05}, {8, 0.1},  {10, 0.2},
               {11, 0.4}, {15, 0.4}, {20, 0.6}, {25, 0.8}, {26, 1.0}, {500, 1.0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(dPackingTimeStep(c.steps), c.dt) << c.steps << " steps";
}

TEST(ValveWindow, BoundsCountAsInside) {
  EXPECT_TRUE(bInsideWindow(50.0, 50, 80));
  EXPECT_TRUE(bInsideWindow(80.0, 50, 80));
  EXPECT_FALSE(bInsideWindow(49.999999, 50, 80));
  EXPECT_FALSE(bInsideWindow(80.000001, 50, 80));
  EXPECT_FALSE(bInsideWindow(10.0, 0, 0) || bInsideWindow(1.0, 5, 3));
}

// Step control on a 4 x 2 plate read and set up as a run would.
class StepControlTest : public FillSolveTest {
 protected:
  void Plate(const std::string& gates, const std::map<int, double>& process = {},
             const std::string& ram = "1\n! 2\n! 0 100\n! 50 50\n") {
    Prepare(inputtest::PlateGeometry(4, 2), inputtest::BoundaryFile(gates), process, {}, ram);
  }
};

TEST_F(StepControlTest, RamSpeedProfilesSetTheFlowRate) {
  Plate(kGateAtNode1, {{31005, 40.0}}, "1\n! 3\n! 0 50 100\n! 20 60 100\n");
  gStep.filled_volume = 0.25 * gStep.total_volume;
  vApplyProcessProfile();
  EXPECT_EQ(gStep.control_mode, kFlowRateControl);
  EXPECT_NEAR(gStep.flow_rate, 40.0 * (0.2 + 0.5 * 0.4), 1e-9);

  // Speed by time: the profile's shape, scaled so that it fills the volume in the filling time.
  Plate(kGateAtNode1, {{31001, 2.0}}, "2\n! 2\n! 0 100\n! 50 100\n");
  gStep.time = 1.0;
  vApplyProcessProfile();
  EXPECT_EQ(gStep.control_mode, kFlowRateControl);
  EXPECT_NEAR(gStep.flow_rate, gStep.total_volume / 2.0 * 0.75 / 0.75, 1e-9);
}

TEST_F(StepControlTest, PressureLimitSwitchesToPressureControlWithC1002) {
  Plate(kGateAtNode1, {{31004, 100.0}});
  vApplyProcessProfile();
  ASSERT_EQ(gStep.control_mode, kFlowRateControl);
  gStep.max_pressure = 100.0e7;   // the limit reached
  vApplyProcessProfile();
  EXPECT_EQ(gStep.control_mode, kPressureControl);
  EXPECT_EQ(gProcess.ram_speed.type, 0);
  EXPECT_DOUBLE_EQ(gStep.inlet_pressure, 100.0e7);
  EXPECT_NE(Report().find("** Warning C1002 **  Pressure has reached the max. inject pressure 100.0 MPa"),
            std::string::npos);
  // Once under pressure control the warning is not repeated.
  ClearReport();
  vApplyProcessProfile();
  EXPECT_EQ(Report().find("C1002"), std::string::npos);
}

TEST_F(StepControlTest, PackHoldProfileSetsTheInletPressureAndReleasesTheGates) {
  Plate(kGateAtNode1, {{31004, 100.0}, {31006, 50.0}, {31008, 2.0}});
  gStep.step = 3;
  gStep.filled_volume = 0.6 * gStep.total_volume;
  gStep.dt = 0.1;
  gStep.packing_time = 0.9;   // 1.0 after this step: half the holding time
  vApplyProcessProfile();
  EXPECT_EQ(gStep.control_mode, kPressureControl);
  EXPECT_DOUBLE_EQ(gStep.packing_time, 1.0);
  EXPECT_NEAR(gStep.inlet_pressure, 0.8 * 100.0e7, 1e-3);

  gProcess.pack_hold.type = 2;   // relative to the switch-over pressure
  gStep.switch_over_pressure = 30.0e7;
  vApplyProcessProfile();
  EXPECT_NEAR(gStep.inlet_pressure, 0.8 * 30.0e7, 1e-3);

  // Past the holding time by a step and 10 ms: the gates are released.
  gStep.packing_time = 2.0 + 0.1 + 0.01;
  gFlow.pressure[gFlow.unknown_number[1]] = 5e7;
  vApplyProcessProfile();
  EXPECT_EQ(gStep.inlet_pressure, 0.0);
  EXPECT_EQ(dNodePressure(1), 0.0);

  // Without a holding time the hold is over at once; nothing becomes infinite.
  gProcess.pack_holding_time = 0.0;
  gProcess.pack_hold.type = 1;
  gStep.packing_time = 0.0;
  vApplyProcessProfile();
  EXPECT_TRUE(std::isfinite(gStep.inlet_pressure));
}

TEST_F(StepControlTest, SwitchOverBelowOneTenthPercentIsPurePressureControl) {
  Plate(kGateAtNode1, {{31006, 0.0}, {31004, 80.0}}, "0\n! 2\n! 0 100\n! 50 50\n");
  vApplyProcessProfile();
  EXPECT_EQ(gStep.control_mode, kPressureControl);
  EXPECT_DOUBLE_EQ(gStep.inlet_pressure, 80.0e7);
  // The first step: the gate becomes the first front node.
  EXPECT_EQ(gFlow.fill_state[1], kNodeFront);
}

TEST_F(StepControlTest, ValveWindowsOpenAndCloseTheGatesUnderPressureControl) {
  // Two valve gates: node 1 open from 0 to 50 %, node 15 from 50 to 100 %.
  Plate("1 2 0.0 0.0 50.0 0.0 0.0 0.0\n15 2 0.0 50.0 100.0 0.0 0.0 0.0\n", {{31006, 0.0}},
        "0\n! 2\n! 0 100\n! 50 50\n");
  struct Case {
    double fill;
    int flag1, flag15, open;
  } cases[] = {{0.30, kGateOpen, kGateClosed, 1}, {0.50, kGateOpen, kGateOpen, 2}, {0.70, kGateClosed, kGateOpen, 1}};
  for (const Case& c : cases) {
    gStep.filled_volume = c.fill * gStep.total_volume;
    vApplyProcessProfile();
    EXPECT_EQ(gMesh.gate_flag[1], c.flag1) << c.fill;
    EXPECT_EQ(gMesh.gate_flag[15], c.flag15) << c.fill;
    EXPECT_EQ(gStep.open_gate_count, c.open) << c.fill;
  }
}

TEST_F(StepControlTest, CommonInletJoinsTheValveGatesUnderFlowRateControl) {
  Plate("1 2 0.0 0.0 100.0 0.0 0.0 0.0\n15 2 0.0 0.0 100.0 0.0 0.0 0.0\n3 1 0.0 0.0 100.0 0.0 0.0 0.0\n",
        {{31019, 1}});
  const int nodes = gCounts.output_node_count, elements = gCounts.output_element_count;
  ASSERT_EQ(gCounts.working_node_count, nodes + 1);   // the set-up's common inlet node
  vApplyProcessProfile();
  EXPECT_EQ(gStep.control_mode, kFlowRateControl);
  EXPECT_EQ(gMesh.gate_flag[1], kGateOnCommonInlet);
  EXPECT_EQ(gMesh.gate_flag[15], kGateOnCommonInlet);
  EXPECT_EQ(gMesh.gate_flag[3], kGateSwitchedOff);
  EXPECT_EQ(gMesh.gate_flag[nodes + 1], kGateOpen);
  EXPECT_EQ(gCounts.working_node_count, nodes + 1);
  EXPECT_EQ(gCounts.working_element_count, elements + 2);
  EXPECT_EQ(gStep.open_gate_count, 1);
  EXPECT_EQ(gFlow.fill_state[nodes + 1], kNodeFront);

  // The inlet node holds no volume: it fills at once, and the melt reaches the cavity through
  // the two gates.
  // At the cavity-full step (every node reached), before the step output's switch from filling,
  // what came in through the common inlet is in the cavity.
  const double V = gStep.total_volume;
  double filled = 0.0, time = 0.0;
  std::vector<int> states;
  Run({}, 100000, [&] {
    filled = gStep.filled_volume;
    time = gStep.time;
    states = gFlow.fill_state;
  });
  for (int i = 1; i <= nodes; ++i) EXPECT_GT(states[i], 0) << "node " << i;
  EXPECT_EQ(states[1], kNodeFilled);
  EXPECT_EQ(states[15], kNodeFilled);
  EXPECT_NEAR(filled, 25.0 * time, 1e-9 * V);
  EXPECT_GT(filled, 0.25 * V);
}

TEST_F(StepControlTest, FillingToTheSwitchOverRepeatsTheStepUnderPressureControl) {
  Plate(kGateAtNode1, {{31006, 20.0}});
  double before = 0.0, at_switch = 0.0;
  int switched_at = 0;
  Run([&] {
    if (switched_at == 0 && gStep.control_mode == kPressureControl) {
      switched_at = gStep.step;
      at_switch = gStep.filled_fraction;
    }
    if (switched_at == 0) before = gStep.filled_fraction;
  });
  ASSERT_GT(switched_at, 1);
  EXPECT_LT(before, 0.2);
  EXPECT_GE(at_switch, 0.2);
  EXPECT_LE(gStep.unfilled_count, 1);
}

TEST_F(StepControlTest, CommonInletNodeIsNoUnfilledCavityNode) {
  // The unfilled count counts the model's nodes: the common inlet node, full as soon as it is
  // reached, does not take one off, so that the count reads 0 only when every node has filled.
  Plate("1 2 0.0 0.0 100.0 0.0 0.0 0.0\n15 2 0.0 0.0 100.0 0.0 0.0 0.0\n", {{31019, 1}});
  const int nodes = gCounts.output_node_count;
  int checked = 0;
  Run({}, 100000, [&] {
    int filled = 0;
    for (int i = 1; i <= nodes; ++i)
      if (gFlow.fill_state[i] == kNodeFilled) ++filled;
    EXPECT_EQ(gStep.unfilled_count, nodes - filled) << "step " << gStep.step;
    ++checked;
  });
  EXPECT_GE(checked, 3);
}
