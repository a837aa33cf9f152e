// The network solve on small networks with closed-form answers: a straight line of channels under
// either boundary kind, parallel branches of different diameter, baffles and bubblers, the trace.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/pipe/network_fixture.h"
#include "pipe/solve.h"

namespace {

using namespace pipetest;

constexpr double kTolerance = 0.005;   // 0.5 %

// Five channels along x of lengths 10, 15, 20, 10, 25 cm and diameter 1 cm: nodes 1..6.
std::vector<Node> LineNodes() { return {{0, 0, 0}, {10, 0, 0}, {25, 0, 0}, {45, 0, 0}, {55, 0, 0}, {80, 0, 0}}; }
std::vector<Element> LineElements() { return {{1, 2, 1.0}, {2, 3, 1.0}, {3, 4, 1.0}, {4, 5, 1.0}, {5, 6, 1.0}}; }

TEST(PipeNetwork, StraightLineWithAFlowRateCarriesItEverywhereAtTheDarcyWeisbachDrop) {
  harness::TempDir dir;
  const double flow = 200.0;
  vSetNetwork(dir, LineNodes(), LineElements(), {{1, 6, kFlowRateBoundary, flow}});
  vSolveManifolds();
  const PipeNetwork& n = gPipe;
  double total = 0.0;
  for (int j = 1; j <= 5; ++j) {
    EXPECT_NEAR(n.flow[j], flow, kTolerance * flow) << "element " << j;
    const double expected = dDarcyWeisbachDrop(flow, 1.0, n.length[j]);
    EXPECT_NEAR(dDrop(j), expected, kTolerance * expected) << "element " << j;
    total += expected;
  }
  // Flow rates alone fix the pressures only up to a constant: the outlet is the reference.
  EXPECT_EQ(n.pressure[6], 0.0f);
  for (int m = 1; m <= 6; ++m) EXPECT_TRUE(std::isfinite(n.pressure[m]));
  EXPECT_NEAR(n.pressure[1], total, kTolerance * total);
  EXPECT_GT(n.friction, 0.0);
}

TEST(PipeNetwork, StraightLineWithAPressureBoundaryHoldsInletAndOutlet) {
  harness::TempDir dir;
  const double inlet_pressure = 3e5;   // dyn/cm^2
  vSetNetwork(dir, LineNodes(), LineElements(), {{1, 6, kPressureBoundary, inlet_pressure}});
  vSolveManifolds();
  const PipeNetwork& n = gPipe;
  EXPECT_EQ(n.pressure[1], static_cast<float>(inlet_pressure));
  EXPECT_EQ(n.pressure[6], 0.0f);
  const double flow = n.flow[1];
  double total = 0.0;
  for (int j = 1; j <= 5; ++j) {
    EXPECT_NEAR(n.flow[j], flow, kTolerance * flow) << "element " << j;
    total += dDarcyWeisbachDrop(flow, 1.0, n.length[j]);
  }
  // The common flow is the one whose Darcy-Weisbach drop over the line is the inlet pressure.
  EXPECT_NEAR(total, inlet_pressure, kTolerance * inlet_pressure);
}

TEST(PipeNetwork, ParallelBranchesOfDifferentDiameterSplitAtEqualDrops) {
  // 1 -> 2, then 2 -> 3 through a 1.0 cm and a 0.6 cm branch of 20 cm, then 3 -> 4.
  harness::TempDir dir;
  const double flow = 200.0;
  vSetNetwork(dir, {{0, 0, 0}, {10, 0, 0}, {30, 0, 0}, {40, 0, 0}},
              {{1, 2, 1.0}, {2, 3, 1.0}, {2, 3, 0.6}, {3, 4, 1.0}}, {{1, 4, kFlowRateBoundary, flow}});
  vSolveManifolds();
  const PipeNetwork& n = gPipe;
  const double wide = n.flow[2], narrow = n.flow[3];
  EXPECT_NEAR(wide + narrow, flow, kTolerance * flow);
  // Both branches join the same nodes; each branch's own Darcy-Weisbach drop is that drop.
  const double drop = dDrop(2);
  EXPECT_NEAR(dDarcyWeisbachDrop(wide, 1.0, 20.0), drop, kTolerance * drop);
  EXPECT_NEAR(dDarcyWeisbachDrop(narrow, 0.6, 20.0), drop, kTolerance * drop);

  // The split found independently: bisect the wide branch's flow for equal drops.
  double lo = 0.0, hi = flow;
  for (int i = 0; i < 100; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (dDarcyWeisbachDrop(mid, 1.0, 20.0) > dDarcyWeisbachDrop(flow - mid, 0.6, 20.0)) hi = mid;
    else lo = mid;
  }
  EXPECT_NEAR(wide, lo, kTolerance * lo);
  // Far from an even split: the fifth power of the diameter rules it (D^1 would give 62.5 %).
  EXPECT_GT(wide / flow, 0.75);
}

TEST(PipeNetwork, BaffleAndBubblerTakeTheirChannelFlowAndRiseByTheirOwnDrop) {
  // Channels 1-2-3-4 (flow-rate boundary 1 -> 4); a baffle stands at node 2 (tip 5) and a
  // bubbler at the outlet end, node 4 (tip 6), 5 cm long.
  harness::TempDir dir;
  const double flow = 150.0;
  const double baffle_d = 1.2 * 0.70710678, bubbler_d = 1.0 * 0.8660254;
  vSetNetwork(dir, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {10, 0, 5}, {30, 0, 5}},
              {{1, 2, 0.8}, {2, 3, 0.8}, {3, 4, 0.8}, {2, 5, baffle_d, kBaffleCode}, {4, 6, bubbler_d, kBubblerCode}},
              {{1, 4, kFlowRateBoundary, flow}});
  vSolveManifolds();
  const PipeNetwork& n = gPipe;
  EXPECT_NEAR(n.flow[4], 0.5 * (n.flow[1] + n.flow[2]), 1e-6 * flow);
  EXPECT_NEAR(n.flow[5], n.flow[3], 1e-6 * flow);
  EXPECT_NEAR(n.flow[4], flow, kTolerance * flow);
  struct Case {
    int element, root, tip;
    double diameter;
  };
  for (const Case c : {Case{4, 2, 5, baffle_d}, Case{5, 4, 6, bubbler_d}}) {
    const double rise = n.pressure[c.tip] - n.pressure[c.root];
    const double expected = dDarcyWeisbachDrop(n.flow[c.element], c.diameter, 5.0);
    EXPECT_GT(rise, 0.0);
    EXPECT_NEAR(rise, expected, 1e-4 * expected) << "element " << c.element;
    EXPECT_EQ(n.previous_pressure[c.tip], n.pressure[c.tip]);
  }
  // The bubbler's root is the outlet: still the pressure reference.
  EXPECT_EQ(n.pressure[4], 0.0f);
}

TEST(PipeNetwork, BaffleWithoutAChannelGetsNoFlowAndKeepsItsTip) {
  // A baffle hanging off the inlet end of a baffle: no channel at either of its nodes.
  harness::TempDir dir;
  vSetNetwork(dir, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}},
              {{1, 2, 0.8, kBaffleCode}, {2, 3, 0.8, kBaffleCode}}, {{1, 3, kPressureBoundary, 1e4}});
  vSolveManifolds();
  EXPECT_EQ(gPipe.flow[1], 0.0f);
  EXPECT_EQ(gPipe.flow[2], 0.0f);
  EXPECT_EQ(gPipe.pressure[1], 1e4f);
  EXPECT_EQ(gPipe.pressure[3], 0.0f);
}

TEST(PipeNetwork, TraceMarksTheInletsPartAndSharedElementsGoToTheLaterCircuit) {
  // Circuit 1: 1-2-3; circuit 2: 3-4-5 starting at 5, reaching back through 3 into circuit 1's
  // part; element 5 (6-7) is reached by neither. Node numbers run against the flow in places.
  harness::TempDir dir;
  vSetNetwork(dir, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}, {0, 9, 0}, {10, 9, 0}},
              {{2, 1, 1.0}, {3, 2, 1.0}, {3, 4, 1.0}, {5, 4, 1.0}, {6, 7, 1.0}},
              {{1, 3, kPressureBoundary, 1e4}, {5, 4, kPressureBoundary, 1e4}});
  vBuildNodeElementLists();
  PipeNetwork& n = gPipe;
  n.current = 1;
  vTraceManifold();
  EXPECT_EQ(n.circuit_nodes, 5);
  EXPECT_EQ(n.circuit_elements, 4);
  for (int m = 1; m <= 5; ++m) EXPECT_EQ(n.mark[m], 1) << "node " << m;
  EXPECT_EQ(n.mark[6], 0);
  EXPECT_EQ(n.mark[7], 0);

  vSolveManifolds();
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(n.circuit[j], 2) << "element " << j;
  EXPECT_EQ(n.circuit[5], 0);
  const std::string report = harness::readFile(gMessageFiles.report);
  EXPECT_NE(report.find("!! Error D5010 !!  Channel elm. #     1 is shared by manifold  no.    1 and no.    2"),
            std::string::npos);
  EXPECT_NE(report.find("!! Error D5009 !!  Element #     5 is an isolated element"), std::string::npos);
}

TEST(PipeNetwork, LadderOfParallelRungsBalancesEveryNode) {
  // Two rails of 10 segments joined by 11 rungs (10 cm each); in at one end of the lower rail, out
  // at the far end of the upper one. Nodes 1..11 lower rail, 12..22 upper rail.
  harness::TempDir dir;
  const int size = 10, top = size + 1;
  std::vector<Node> nodes;
  std::vector<Element> elements;
  for (int i = 0; i <= size; ++i) nodes.push_back({10.0 * i, 0, 0});
  for (int i = 0; i <= size; ++i) nodes.push_back({10.0 * i, 10, 0});
  for (int i = 1; i <= size; ++i) {
    elements.push_back({i, i + 1, 1.0});
    elements.push_back({top + i, top + i + 1, 1.0});
  }
  for (int i = 1; i <= top; ++i) elements.push_back({i, top + i, 0.8});
  const double flow = 150.0;
  const int inlet = 1, outlet = 2 * top;
  vSetNetwork(dir, nodes, elements, {{inlet, outlet, kFlowRateBoundary, flow}});
  vSolveManifolds();
  const PipeNetwork& n = gPipe;
  // Each element carries the Darcy-Weisbach flow of its drop, from the higher to the lower node.
  std::vector<double> net(nodes.size() + 1, 0.0);   // outflow of each node
  for (int j = 1; j <= n.elements; ++j) {
    const int a = n.node1[j], b = n.node2[j];
    EXPECT_NEAR(dDarcyWeisbachDrop(n.flow[j], n.diameter[j], n.length[j]), dDrop(j), kTolerance * dDrop(j) + 1.0)
        << "element " << j;
    const double signed_flow = n.pressure[a] >= n.pressure[b] ? n.flow[j] : -n.flow[j];
    net[a] += signed_flow;
    net[b] -= signed_flow;
  }
  for (size_t m = 1; m <= nodes.size(); ++m) {
    const double expected = m == inlet ? flow : m == outlet ? -flow : 0.0;
    EXPECT_NEAR(net[m], expected, 1e-3 * flow) << "node " << m;
  }
  // The symmetry of the ladder: the rung in the middle carries the least, the end rungs the most.
  EXPECT_LT(n.flow[2 * size + 6], n.flow[2 * size + 1]);
  EXPECT_LT(n.flow[2 * size + 6], n.flow[2 * size + top]);
}

TEST(PipeNetwork, ZeroFlowRateGivesFinitePressuresAndFactor) {
  harness::TempDir dir;
  vSetNetwork(dir, LineNodes(), LineElements(), {{1, 6, kFlowRateBoundary, 0.0}});
  vSolveManifolds();
  const PipeNetwork& n = gPipe;
  EXPECT_TRUE(std::isfinite(n.friction));
  EXPECT_GT(n.friction, 0.0);
  for (int m = 1; m <= 6; ++m) {
    EXPECT_TRUE(std::isfinite(n.pressure[m]));
    EXPECT_LT(std::fabs(n.pressure[m]), 1e-3);
  }
  for (int j = 1; j <= 5; ++j) EXPECT_TRUE(std::isfinite(n.flow[j]));
}

TEST(PipeNetwork, CoolantOfTheCircuitIsCopiedToItsElements) {
  harness::TempDir dir;
  Coolant oil = Water();
  oil.temperature = 80.0f;
  oil.density = 0.85f;
  oil.viscosity = 0.3f;
  vSetNetwork(dir, LineNodes(), LineElements(), {{1, 6, kFlowRateBoundary, 100.0}}, oil);
  vSolveManifolds();
  for (int j = 1; j <= 5; ++j) {
    EXPECT_EQ(gPipe.coolant[j].temperature, 80.0f);
    EXPECT_EQ(gPipe.coolant[j].density, 0.85f);
    EXPECT_EQ(gPipe.coolant[j].viscosity, 0.3f);
    EXPECT_EQ(gPipe.coolant[j].heat_capacity, oil.heat_capacity);
    EXPECT_EQ(gPipe.coolant[j].conductivity, oil.conductivity);
  }
  // With oil the same line needs a different drop: the Reynolds number enters the law.
  const double expected = dDarcyWeisbachDrop(100.0, 1.0, gPipe.length[1], oil);
  EXPECT_NEAR(dDrop(1), expected, kTolerance * expected);
}

// A circuit whose pressure iteration ends at its pass limit says so beside the convergence line;
// the same circuit with room for its passes converges without the warning.
TEST(PipeNetwork, IterationThatEndsAtItsLimitWarns) {
  for (const int limit : {2, kPipeMaxPasses}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    harness::TempDir dir;
    vSetNetwork(dir, LineNodes(), LineElements(), {{1, 6, kFlowRateBoundary, 200.0}});
    gPipe.pass_limit = limit;
    vSolveManifolds();
    const std::string report = harness::readFile(gMessageFiles.report);
    const std::string warning = " ** Warning **  Manifold  No.  1: the pressure iteration stopped at its limit of 2 passes";
    if (limit == 2) {
      EXPECT_NE(report.find(" Pipe Iteration Convergence No.              = 2   \n"), std::string::npos) << report;
      EXPECT_NE(report.find(warning), std::string::npos) << report;
    } else {
      EXPECT_EQ(report.find("Warning"), std::string::npos) << report;
    }
  }
}

}  // namespace
