// Filling of simple shapes against closed forms: fill time under flow-rate control, the centre-gated
// disk (front radius and gate pressure of isothermal Newtonian radial flow between two walls), and
// Hagen-Poiseuille flow in a straight runner.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "fenvaro/fill.h"
#include "model/material.h"
#include "tests/fenvaro/fillsolve_support.h"
#include "fenvaro/pressure.h"
#include "fenvaro/records.h"

using namespace filltest;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kViscosity = 1000.0;   // poise: the constant viscosity of the test material
constexpr double kFlowRate = 25.0;      // cm3/s: 50 % of the 50 cm3/s maximum of the process lines

// Full gapwise layers of the compute data (value 8) and the layer intervals N = L - 1 they give.
int nIntervals(int full_layers) { return full_layers / 2; }

// A straight runner of `segments` two-node elements along x, gated at x = 0.
std::string Runner(int segments, double length, double diameter) {
  std::vector<pretest::ElementLine> elements;
  std::vector<pretest::NodeLine> nodes;
  for (int k = 0; k <= segments; ++k) nodes.push_back({length * k / segments, 0.0, 0.0});
  for (int k = 1; k <= segments; ++k) elements.push_back({k, k + 1, 0, diameter, 2});
  return pretest::Geometry(elements, nodes);
}

}  // namespace

// Under flow-rate control the time advances by the filled volume, so the cavity is full at V / Q;
// the run may stop with one node short of full (the cavity then counts as full), never later.
TEST_F(FillSolveTest, CavityIsFullAtVolumeOverFlowRate) {
  struct Case {
    const char* name;
    std::string pg1;
  };
  const Case cases[] = {{"plate 20 x 10 cm", inputtest::PlateGeometry(20, 10, 0.2)},
                        {"disk r 4 cm", pretest::DiskGeometry(12, 36, 4.0, 0.2)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(c.pg1, inputtest::BoundaryFile(kGateAtNode1), {{31006, 100.0}});
    gProcess.switch_over_fraction = 2.0;   // stay under flow-rate control to the end
    // The state of the last pass's solves, before its step output completes the cavity-full step
    // (the switch from filling then counts the cavity as filled).
    double unfilled = 0.0, fronts = 0.0, filled = 0.0, time = 0.0;
    int mode = 0;
    const int steps = Run({}, 100000, [&] {
      unfilled = fronts = 0.0;
      for (int i = 1; i <= gCounts.output_node_count; ++i) {
        unfilled += (1.0 - gFlow.fill_fraction[i]) * gFlow.volume_weight[i];
        if (gFlow.fill_state[i] == kNodeFront) fronts += gFlow.volume_weight[i];
      }
      filled = gStep.filled_volume;
      time = gStep.time;
      mode = gStep.control_mode;
    });
    const double V = gStep.total_volume;
    ASSERT_GT(steps, 10);
    EXPECT_EQ(mode, 1);
    // The run ends when every node is reached; the front nodes still hold their unfilled share.
    EXPECT_NEAR(filled, kFlowRate * time, 1e-9 * V);
    EXPECT_NEAR(time + unfilled / kFlowRate, V / kFlowRate, 1e-9 * V / kFlowRate);
    // What is unfilled lies in the last front nodes (the plate's last column, the disk's rim).
    EXPECT_GT(unfilled, 0.0);
    EXPECT_LE(unfilled, fronts + 1e-12 * V);
    EXPECT_LT(unfilled, 0.1 * V);
  }
}

// Isothermal Newtonian radial flow from a point gate, constant Q, thickness H:
//   filled radius R(t) = sqrt(Q t / (pi H)),
//   pressure p(r) = 6 eta Q ln(R_f / r) / (pi H^3), p = 0 at the front nodes (radius R_f).
// A node fills when its whole control volume (reaching half a ring spacing beyond it) counts as
// filled, so the ring filled at time t lies at R(t) - dr/2. At the gate node itself the linear
// elements to the first ring carry Q with the pressure drop Q / (pi S) (S = H^3 / (12 eta)), twice
// the continuous Q / (2 pi S) per unit of ln r: the gate sees the closed form at r0 = dr e^-2.
// The trapezoid rule over L layers raises the fluidity by 1 / (2 (L - 1)^2): the gate pressures of
// two layer counts stand in that ratio.
TEST_F(FillSolveTest, CentreGatedDiskFollowsRadialFlow) {
  const int rings = 16;
  const double radius = 4.0, H = 0.2, dr = radius / rings;
  const double C = 6.0 * kViscosity * kFlowRate / (kPi * H * H * H);
  const double r0 = dr * std::exp(-2.0);

  std::vector<double> gate_pressure[2];
  const int layer_settings[2] = {30, 10};
  for (int run = 0; run < 2; ++run) {
    const int full_layers = layer_settings[run];
    Prepare(pretest::DiskGeometry(rings, 48, radius, H), inputtest::BoundaryFile(kGateAtNode1), {{31006, 100.0}},
            {{8, full_layers}});
    gProcess.switch_over_fraction = 2.0;
    int checked = 0;
    Run([&] {
      double front = 0.0, filled_ring = 0.0;
      int front_nodes = 0, new_nodes = 0;
      for (int i = 1; i <= gCounts.output_node_count; ++i) {
        if (gFlow.fill_state[i] == kNodeFront) {
          front += dRadius(i);
          ++front_nodes;
        }
        if (gFlow.newly_filled[i]) {
          filled_ring += dRadius(i);
          ++new_nodes;
        }
      }
      ASSERT_GT(new_nodes, 0);
      // What the gate injects reaches the front: the front inflow balances Q (to the iteration's
      // tolerance); the mass flow carries the melt's density.
      EXPECT_LT(gStep.flow_rate_error, gCompute.relative_tolerance);
      EXPECT_NEAR(gStep.mass_flow_rate, gMaterial.pvt[1].c[1] * kFlowRate, 1e-9);
      filled_ring /= new_nodes;
      gate_pressure[run].push_back(dNodePressure(1));
      if (front_nodes == 0) return;
      front /= front_nodes;
      if (front < 4.0 * dr) return;   // a few elements from the gate
      const double R = std::sqrt(kFlowRate * gStep.time / (kPi * H));
      EXPECT_NEAR(filled_ring + 0.5 * dr, R, 0.03 * R) << "t = " << gStep.time;
      if (run == 0) {
        const double closed = C * std::log(front / r0);
        EXPECT_NEAR(dNodePressure(1), closed, 0.03 * closed) << "front at " << front;
        // Pressures along the filled rings.
        for (int i = 2; i <= gCounts.output_node_count; ++i) {
          const double r = dRadius(i);
          if (gFlow.fill_state[i] != kNodeFilled || r < 2.0 * dr || r > front - 2.0 * dr) continue;
          const double p = C * std::log(front / r);
          EXPECT_NEAR(dNodePressure(i), p, 0.03 * p) << "node " << i << " at r = " << r;
        }
      }
      ++checked;
    });
    EXPECT_GT(checked, 8);
  }
  ASSERT_EQ(gate_pressure[0].size(), gate_pressure[1].size());
  const double fine = 1.0 + 1.0 / (2.0 * nIntervals(30) * nIntervals(30));
  const double coarse = 1.0 + 1.0 / (2.0 * nIntervals(10) * nIntervals(10));
  for (size_t k = 0; k < gate_pressure[0].size(); ++k)
    EXPECT_NEAR(gate_pressure[1][k] / gate_pressure[0][k], fine / coarse, 1e-6) << "step " << k + 1;
}

// A filling step starts from the trend of the last two steps: the iteration relaxed by 0.5 halves
// its change per iteration (a Newtonian melt's solve is exact at once), so a start of 0 at the
// nodes just filled (a relative change of 1) costs about ten iterations to the tolerance of 1e-3,
// a start near the solution fewer. The converged pressures are those of any start: the closed form
// holds as above, every step converges.
TEST_F(FillSolveTest, DiskStepsStartNearTheirSolution) {
  const int rings = 16;
  const double radius = 4.0, H = 0.2, dr = radius / rings;
  const double C = 6.0 * kViscosity * kFlowRate / (kPi * H * H * H);
  const double r0 = dr * std::exp(-2.0);
  for (const bool thinning : {false, true}) {
    SCOPED_TRACE(thinning ? "Cross-WLF" : "Newtonian");
    Prepare(pretest::DiskGeometry(rings, 48, radius, H), inputtest::BoundaryFile(kGateAtNode1), {{31006, 100.0}},
            {{5, 0.5}, {8, 30}});
    gProcess.switch_over_fraction = 2.0;
    if (thinning) {
      auto& v = gMaterial.viscosity[1];
      v.code = 7;
      v.c[1] = 1.7e14, v.c[2] = 263.15, v.c[3] = 0.0, v.c[4] = 27.85, v.c[5] = 51.6, v.c[6] = 2.6e5, v.c[7] = 0.285;
    }
    std::vector<int> iterations;
    Run([&] {
      const double front = dMeanFrontRadius();
      if (front < 4.0 * dr) return;   // no front left, or a few elements from the gate
      iterations.push_back(gStep.iterations);
      EXPECT_EQ(gStep.converged, 1);
      if (!thinning) {
        const double closed = C * std::log(front / r0);
        EXPECT_NEAR(dNodePressure(1), closed, 0.03 * closed) << "front at " << front;
      }
    });
    ASSERT_GT(iterations.size(), 8u);
    double mean = 0.0;
    for (int n : iterations) mean += n;
    mean /= static_cast<double>(iterations.size());
    // From the plain start of the last step's pressures: 11 at every step (Newtonian), about 10
    // on average (Cross-WLF).
    EXPECT_LT(mean, thinning ? 8.0 : 9.5);
  }
}

// Flow in a round channel: dp = 128 eta Q L / (pi D^4) over the filled length L (the front node
// is held at 0). The trapezoid rule over the radius raises the fluidity by 1 / (L - 1)^2.
TEST_F(FillSolveTest, RunnerFollowsHagenPoiseuille) {
  const int segments = 20;
  const double length = 10.0, D = 0.4;
  Prepare(Runner(segments, length, D), inputtest::BoundaryFile(kGateAtNode1), {{31006, 100.0}}, {{8, 30}});
  gProcess.switch_over_fraction = 2.0;
  const double trapezoid = 1.0 + 1.0 / (nIntervals(30) * nIntervals(30));
  int checked = 0;
  Run([&] {
    int front = 0;
    for (int i = 1; i <= gCounts.output_node_count; ++i)
      if (gFlow.fill_state[i] == kNodeFront) front = i;
    if (front == 0 || front < 3) return;
    const double L = gMesh.x[front];
    const double closed = 128.0 * kViscosity * kFlowRate * L / (kPi * std::pow(D, 4));
    EXPECT_NEAR(dNodePressure(1), closed, 0.02 * closed) << "front at x = " << L;
    EXPECT_NEAR(dNodePressure(1) * trapezoid, closed, 1e-4 * closed) << "front at x = " << L;
    ++checked;
  });
  EXPECT_GT(checked, 10);
}
