// Stage-end result fields: the averaging pass against hand-worked values, the zero-weight and
// never-reached rules, neighbour gathering, the nearest filled node, and the record-based
// completion, linking and smoothing routines on small strips.
#include <gtest/gtest.h>

#include <numbers>
#include <set>

#include "fenvaro/records.h"
#include "fenvaro/stagefields.h"
#include "tests/fenvaro/results_support.h"

namespace {

using restest::Element;
using restest::Node;

// Four nodes, triangles T1 = (1, 2, 3) and T2 = (2, 4, 3), with weights 1 and 3.
struct TwoTriangles {
  std::vector<int> n1{0, 1, 2}, n2{0, 2, 4}, n3{0, 3, 3};
  std::vector<int> state{0, 2, 2, 2, 2};
  std::vector<double> we{0, 1.0, 3.0};
  std::vector<double> W{0, 1.0, 4.0, 4.0, 3.0};   // node weights: the sums of the element weights
  AveragingMesh Mesh() const {
    AveragingMesh m;
    m.element_count = 2;
    m.node_count = 4;
    m.node1 = n1;
    m.node2 = n2;
    m.node3 = n3;
    m.fill_state = state;
    return m;
  }
};

TEST(AveragingPass, HandWorkedTwoTriangles) {
  TwoTriangles t;
  std::vector<double> f{0, 1, 2, 3, 4};
  vAveragingPass<double>(f, t.Mesh(), t.we, t.W);
  // Means: T1 = 2, T2 = 3. Node 1: 2; node 4: 3; nodes 2 and 3: (1*2 + 3*3) / 4.
  EXPECT_DOUBLE_EQ(f[1], 2.0);
  EXPECT_DOUBLE_EQ(f[2], 2.75);
  EXPECT_DOUBLE_EQ(f[3], 2.75);
  EXPECT_DOUBLE_EQ(f[4], 3.0);
}

TEST(AveragingPass, NeverReachedNodeIsNoInputAndEndsAtZero) {
  TwoTriangles t;
  t.state[4] = -1;
  std::vector<float> f{0, 1, 2, 3, 1000};
  vAveragingPass<float>(f, t.Mesh(), t.we, t.W);
  // T2's mean is over nodes 2 and 3 only: 2.5.
  EXPECT_FLOAT_EQ(f[2], (1 * 2.0f + 3 * 2.5f) / 4);
  EXPECT_FLOAT_EQ(f[3], (1 * 2.0f + 3 * 2.5f) / 4);
  EXPECT_FLOAT_EQ(f[4], 0.0f);
}

TEST(AveragingPass, ConstantFieldStaysWithSetUpWeights) {
  // Triangles, a runner and a connector, weights from the set-up.
  std::vector<Element> elements = restest::StripTriangles(2);
  elements.push_back({6, 7, 0, 2, 0.4});
  elements.push_back({7, 8, 0, -1});
  std::vector<Node> nodes = restest::StripNodes(2);
  nodes.push_back({3.0, 1.0});
  nodes.push_back({4.0, 1.0});
  restest::vLoadModel(elements, nodes);
  AveragingMesh m{gCounts.element_count, gCounts.node_count, gMesh.node1, gMesh.node2, gMesh.node3,
                  gFlow.fill_state};
  for (bool volume : {false, true}) {
    std::vector<double> we(gCounts.element_count + 1);
    for (int e = 1; e <= gCounts.element_count; ++e)
      we[e] = volume ? dVolumeWeight(gMesh.code[e], gMesh.node3[e] != 0, gMesh.thickness[e], gMesh.area[e])
                     : dSurfaceWeight(gMesh.code[e], gMesh.node3[e] != 0, gMesh.thickness[e], gMesh.area[e]);
    std::vector<double> f(gCounts.node_count + 1, 7.5);
    f[8] = -3.0;   // node 8 touches only the connector: no weight, keeps its value
    vAveragingPasses<double>(3, f, m, we, volume ? gFlow.volume_weight : gFlow.surface_weight);
    for (int n = 1; n <= 7; ++n) EXPECT_NEAR(f[n], 7.5, 1e-12) << "node " << n << " volume " << volume;
    EXPECT_EQ(f[8], -3.0);
  }
}

TEST(AveragingPass, ElementWeightsOfTheTable) {
  const double pi = std::numbers::pi;
  EXPECT_DOUBLE_EQ(dSurfaceWeight(1, true, 0.2, 3.0), 1.0);
  EXPECT_DOUBLE_EQ(dVolumeWeight(1, true, 0.2, 3.0), 0.2);
  EXPECT_DOUBLE_EQ(dSurfaceWeight(2, false, 0.4, 2.0), pi * 0.4 * 2.0 / 2);
  EXPECT_DOUBLE_EQ(dVolumeWeight(2, false, 0.4, 2.0), pi * 0.16 * 2.0 / 8);
  EXPECT_EQ(dSurfaceWeight(-1, false, 10.0, 0.1), 0.0);
  EXPECT_EQ(dVolumeWeight(-1, false, 10.0, 0.1), 0.0);
}

TEST(AveragingPass, CountWeightsGiveTheMeanOfElementMeans) {
  TwoTriangles t;
  std::vector<double> unit, count;
  vCountWeights(t.Mesh(), unit, count);
  EXPECT_EQ(count, (std::vector<double>{0, 1, 2, 2, 1}));
  std::vector<float> f{0, 0.1f, 0.2f, 0.3f, 0.7f};
  vAveragingPass<float>(f, t.Mesh(), unit, count);
  // Means 0.2 and 0.4: node 2 = (0.2 + 0.4) / 2.
  EXPECT_FLOAT_EQ(f[1], 0.2f);
  EXPECT_FLOAT_EQ(f[2], 0.3f);
  EXPECT_FLOAT_EQ(f[4], 0.4f);
}

// The element-by-element pass as one thread adds it, for the comparison below.
template <typename T>
void vOneThreadPass(std::vector<T>& f, const AveragingMesh& mesh, const std::vector<double>& we,
                    const std::vector<double>& W) {
  const std::vector<T> before = f;
  std::vector<char> weighted(f.size(), 0);
  auto reached = [&](int n) { return n >= 1 && n < static_cast<int>(f.size()) && mesh.fill_state[n] > 0; };
  for (size_t n = 1; n < f.size(); ++n) f[n] = T{};
  for (int e = 1; e <= mesh.element_count; ++e) {
    const int nodes[3] = {mesh.node1[e], mesh.node2[e], mesh.node3[e]};
    double sum = 0.0;
    int count = 0;
    for (int n : nodes)
      if (reached(n)) sum += before[n], ++count;
    if (count == 0 || !(we[e] > 0.0)) continue;
    for (int n : nodes) {
      if (!reached(n) || !(W[n] > 0.0)) continue;
      f[n] += static_cast<T>(sum / count * we[e] / W[n]);
      weighted[n] = 1;
    }
  }
  for (size_t n = 1; n < f.size(); ++n)
    if (reached(static_cast<int>(n)) && !weighted[n]) f[n] = before[n];
}

// A strip of many triangles (some nodes never reached, some elements of weight 0, a node twice in
// an element, a node fed by no weighted element): the passes on 1 and 8 threads give the bits of
// the element-by-element pass.
TEST(AveragingPass, ManyThreadsAddAsOneThread) {
  const int columns = 1500, nn = 2 * (columns + 1);
  std::vector<int> n1{0}, n2{0}, n3{0};
  std::vector<double> we{0.0};
  for (int c = 1; c <= columns; ++c) {
    const int a = 2 * c - 1, b = 2 * c, d = 2 * c + 1, u = 2 * c + 2;
    n1.insert(n1.end(), {a, b});
    n2.insert(n2.end(), {d, d});
    n3.insert(n3.end(), {b, c % 97 == 0 ? d : u});   // now and then a node twice
    we.insert(we.end(), {c % 13 == 0 ? 0.0 : 0.5 + (c % 7) * 0.25, 1.0 + (c % 5) * 0.125});
  }
  std::vector<int> state(nn + 1, 2);
  for (int n = 1; n <= nn; n += 37) state[n] = -1;
  std::vector<double> W(nn + 1, 0.0);
  const int elements = static_cast<int>(n1.size()) - 1;
  for (int e = 1; e <= elements; ++e)
    for (int n : {n1[e], n2[e], n3[e]}) W[n] += we[e];
  W[nn] = 0.0;   // fed by nothing: keeps its value
  const AveragingMesh mesh{elements, nn, n1, n2, n3, state};
  std::vector<float> start(nn + 1);
  for (int n = 1; n <= nn; ++n) start[n] = 300.0f + static_cast<float>((n * 7919) % 1000) / 7.0f;
  std::vector<float> expected = start;
  for (int pass = 0; pass < 3; ++pass) vOneThreadPass(expected, mesh, we, W);
  const int saved = gSwitches.thread_count;
  for (int threads : {1, 8}) {
    gSwitches.thread_count = threads;
    std::vector<float> f = start;
    vAveragingPasses<float>(3, f, mesh, we, W);
    for (int n = 1; n <= nn; ++n) ASSERT_EQ(f[n], expected[n]) << "node " << n << " threads " << threads;
  }
  gSwitches.thread_count = saved;
}

TEST(StageFieldSearch, ReachedNeighboursCountOncePerElement) {
  // Node 4 lies in T2 = (2, 4, 3) and T3 = (2, 5, 4); node 5 is not reached.
  std::vector<int> n1{0, 1, 2, 2}, n2{0, 2, 4, 5}, n3{0, 3, 3, 4};
  std::vector<int> state{0, 2, 2, 1, -1, -1};
  AveragingMesh m{3, 5, n1, n2, n3, state};
  std::vector<std::vector<int>> lists(6, std::vector<int>{0});
  lists[4] = {2, 2, -3};   // an upstream mark (negative entry) names the same element
  lists[5] = {1, 3};
  std::vector<int> got;
  vReachedNeighbours(4, lists, m, got);
  EXPECT_EQ(got, (std::vector<int>{2, 3, 2}));
  vReachedNeighbours(5, lists, m, got);
  EXPECT_EQ(got, (std::vector<int>{2}));
  state[2] = state[3] = -1;
  vReachedNeighbours(5, lists, m, got);
  EXPECT_TRUE(got.empty());
}

TEST(StageFieldSearch, NearestFilledNodeFirstOnTies) {
  std::vector<double> x{0, 0, 2, -2, 1, 5}, y{0, 0, 0, 0, 0, 0}, z(6, 0.0);
  std::vector<int> state{0, -1, 2, 2, 1, 2};
  AveragingMesh m{0, 5, {}, {}, {}, state};
  EXPECT_EQ(iNearestFilledNode(1, m, x, y, z), 2);   // nodes 2 and 3 tie; node 4 is not filled
  state[2] = state[3] = -1;
  EXPECT_EQ(iNearestFilledNode(1, m, x, y, z), 5);
  state[5] = 1;
  EXPECT_EQ(iNearestFilledNode(1, m, x, y, z), 0);
}

// ---- Record-based ------------------------------------------------------------------------------

class StageFieldsTest : public ::testing::Test {
 protected:
  // A strip of four squares (nodes 1..10), then an island runner 11-12 apart from it.
  void SetUp() override {
    auto elements = restest::StripTriangles(4);
    elements.push_back({11, 12, 0, 2, 0.3});
    auto nodes = restest::StripNodes(4);
    nodes.push_back({10.0, 0.0});
    nodes.push_back({11.0, 0.0});
    restest::vLoadModel(elements, nodes);
    gStep.time = 2.0;
    for (int n = 1; n <= 12; ++n) {
      gResults.nodeBulkTemperature[n] = 480.0f;
      gResults.nodeMeanTemperature[n] = 470.0f;
      gResults.nodeCentreTemperature[n] = 490.0f;
      gResults.nodeShearRate[n] = 100.0f;
      gResults.nodeFrontTemperature[n] = static_cast<float>(400 + n);
      gFlow.pressure[n] = 1e6 * n;
      for (int k = 1; k <= 3; ++k) gLayers.layerTemperature[k][n] = 450.0f + k;
    }
  }
};

TEST_F(StageFieldsTest, EverythingReachedOnlySmooths) {
  const std::vector<int> unknowns = gFlow.unknown_number;
  vComputeStageEndFields(0);
  EXPECT_EQ(gFlow.unknown_number, unknowns);
  EXPECT_EQ(gStep.fill_order_counter, 12);
  for (int n = 1; n <= 12; ++n) {
    EXPECT_NEAR(gResults.nodeBulkTemperature[n], 480.0f, 1e-3);
    EXPECT_NEAR(gResults.nodeShearRate[n], 100.0f, 1e-4);
    EXPECT_EQ(gResults.nodeFrontTemperature[n], 400.0f + n);   // not smoothed
    EXPECT_EQ(gFlow.pressure[n], 1e6 * n);                     // stage 0: pressure kept
  }
}

TEST_F(StageFieldsTest, UnreachedNodesTakeNeighbourMeansAndOwnUnknowns) {
  // The last column (9, 10) never reached, node 7 a front node, the island never reached.
  for (int n : {7, 9, 10, 11, 12}) {
    gFlow.fill_state[n] = n == 7 ? 1 : -1;
    gFlow.unknown_number[n] = 0;
    gFlow.fill_time[n] = 0.0f;
  }
  // The filled nodes hold the fill order 1..7 as their unknowns.
  int order = 0;
  for (int n = 1; n <= 12; ++n) {
    if (gFlow.fill_state[n] != 2) continue;
    gFlow.unknown_number[n] = ++order;
    gFlow.pressure[order] = 1e6 * n;
  }
  gStep.fill_order_counter = order;
  gStep.unfilled_count = 5;
  vComputeStageEndFields(0);

  for (int n = 1; n <= 12; ++n) EXPECT_EQ(gFlow.fill_state[n], 2) << n;
  // Node 7 = (3, 0) lies in (5, 7, 8), (7, 9, 10) and (7, 10, 8): reached nodes 5, 8 and 8.
  EXPECT_FLOAT_EQ(gResults.nodeFrontTemperature[7], (405.0f + 408.0f + 408.0f) / 3);
  EXPECT_FLOAT_EQ(gFlow.fill_time[7], 2.0f);
  // Node 9 = (4, 0), in (7, 9, 10) only, then sees node 7 alone.
  EXPECT_FLOAT_EQ(gResults.nodeFrontTemperature[9], gResults.nodeFrontTemperature[7]);
  // Every node has its own unknown; the pressure at it is the mean of its sources.
  std::set<int> unknowns;
  for (int n = 1; n <= 12; ++n) {
    EXPECT_GT(gFlow.unknown_number[n], 0) << n;
    unknowns.insert(gFlow.unknown_number[n]);
  }
  EXPECT_EQ(unknowns.size(), 12u);
  EXPECT_EQ(gStep.fill_order_counter, 12);
  EXPECT_EQ(gStep.unfilled_count, 0);
  EXPECT_DOUBLE_EQ(gFlow.pressure[gFlow.unknown_number[7]], (5e6 + 8e6 + 8e6) / 3);
  // The island copies its nearest filled node: 11 at (10, 0) copies 9 at (4, 0), and 12 at
  // (11, 0) then copies 11.
  const double p9 = gFlow.pressure[gFlow.unknown_number[9]];
  EXPECT_DOUBLE_EQ(gFlow.pressure[gFlow.unknown_number[11]], p9);
  EXPECT_DOUBLE_EQ(gFlow.pressure[gFlow.unknown_number[12]], p9);
  EXPECT_DOUBLE_EQ(gFlow.solution[gFlow.unknown_number[11]], p9);
  EXPECT_DOUBLE_EQ(gFlow.previous_pressure[gFlow.unknown_number[12]], p9);
  EXPECT_EQ(gResults.nodeFrontTemperature[11], gResults.nodeFrontTemperature[9]);
  EXPECT_EQ(gResults.nodeFrontTemperature[12], gResults.nodeFrontTemperature[9]);
  EXPECT_EQ(gLayers.layerTemperature[2][12], gLayers.layerTemperature[2][9]);
  // The island keeps no fill time of its own: it was never reached.
  EXPECT_EQ(gFlow.fill_time[11], 0.0f);
}

TEST_F(StageFieldsTest, PackingStageSmoothsPressureThroughTheMap) {
  for (int n = 1; n <= 12; ++n) {
    gFlow.unknown_number[n] = 13 - n;   // reversed map
    gFlow.pressure[13 - n] = 3e7;
  }
  gFlow.pressure[gFlow.unknown_number[4]] = 6e7;   // one peak
  vComputeStageEndFields(1);
  double sum = 0.0;
  for (int n = 1; n <= 10; ++n) {
    const double p = gFlow.pressure[gFlow.unknown_number[n]];
    EXPECT_GT(p, 3e7 - 1) << n;
    EXPECT_LT(p, 6e7) << n;
    sum += p;
  }
  EXPECT_LT(gFlow.pressure[gFlow.unknown_number[4]], 4.5e7);   // the peak is spread out
  EXPECT_DOUBLE_EQ(gFlow.pressure[gFlow.unknown_number[11]], 3e7);   // the island is flat
}

TEST_F(StageFieldsTest, LinkedNodesTakeTheirMeanAndGatesTheMeltColumn) {
  // A connector between node 2 and node 11 (appended as element 10).
  gCounts.element_count = 10;
  gMesh.node1[10] = 2;
  gMesh.node2[10] = 11;
  gMesh.node3[10] = 0;
  gMesh.code[10] = -1;
  gResults.nodeBulkTemperature[2] = 500.0f;
  gResults.nodeBulkTemperature[11] = 460.0f;
  gLayers.layerTemperaturePrevious[1][2] = 300.0f;
  gLayers.layerTemperaturePrevious[1][11] = 400.0f;
  gMesh.gate_flag[1] = 2;
  gCounts.gate_wall_temperature = 330.0;
  vEqualizeLinkedNodes();
  EXPECT_FLOAT_EQ(gResults.nodeBulkTemperature[2], 480.0f);
  EXPECT_FLOAT_EQ(gResults.nodeBulkTemperature[11], 480.0f);
  EXPECT_FLOAT_EQ(gLayers.layerTemperaturePrevious[1][2], 350.0f);
  EXPECT_FLOAT_EQ(gLayers.layerTemperaturePrevious[1][11], 350.0f);
  EXPECT_FLOAT_EQ(gLayers.layerTemperature[1][1], 503.15f);
  EXPECT_FLOAT_EQ(gLayers.layerTemperature[2][1], 503.15f);
  EXPECT_FLOAT_EQ(gLayers.layerTemperature[3][1], 330.0f);
  EXPECT_FLOAT_EQ(gLayers.layerTemperature[3][3], 453.0f);   // not a gate
}

TEST_F(StageFieldsTest, SmoothingShowsColdNodesAtTheMouldTemperature) {
  gFlow.fill_state[10] = -1;
  gResults.nodeBulkTemperature[10] = 0.0f;   // never reached: no input
  gResults.nodeBulkTemperature[1] = 200.0f;  // reached but cold: counts as the mould temperature
  vSmoothNodalTemperatures();
  EXPECT_EQ(gResults.nodeBulkTemperature[10], 0.0f);
  for (int n = 1; n <= 9; ++n) {
    EXPECT_GT(gResults.nodeBulkTemperature[n], 323.0f) << n;
    EXPECT_LE(gResults.nodeBulkTemperature[n], 480.0f + 1e-3) << n;
  }
  EXPECT_NEAR(gResults.nodeBulkTemperature[9], 480.0f, 1.0f);   // far from node 1
  EXPECT_NEAR(gResults.nodeMeanTemperature[5], 470.0f, 1e-3);
}

TEST_F(StageFieldsTest, ThermosetUnreachedNodesAreMarkedReached) {
  for (int n : {9, 10}) gFlow.fill_state[n] = -1;
  gMesh.gate_flag[3] = -10;
  gFlow.fill_time[3] = 0.0f;
  gFlow.fill_time[9] = 0.0f;
  gResults.nodeSkinFraction[7] = 0.2f;
  gResults.nodeSkinFraction[8] = 0.6f;
  vFillUnreachedNodeValues();
  EXPECT_EQ(gFlow.fill_state[9], 100);
  EXPECT_EQ(gFlow.fill_state[10], 100);
  EXPECT_EQ(gFlow.unknown_number[9], 9);    // no unknown change
  EXPECT_EQ(gFlow.fill_time[9], 0.0f);      // no fill-time change
  EXPECT_EQ(gFlow.fill_time[3], 2.0f);      // a switched-off gate gets the current time
  // Node 9 = (4, 0): triangle (7, 9, 10) holds reached node 7 only.
  EXPECT_FLOAT_EQ(gResults.nodeSkinFraction[9], 0.2f);
  // Node 10 then sees 7 and 9 (through (7, 9, 10)) and 7, 8 (through (7, 10, 8)).
  EXPECT_FLOAT_EQ(gResults.nodeSkinFraction[10], (0.2f + 0.2f + 0.2f + 0.6f) / 4);
}

TEST_F(StageFieldsTest, ConversionIsTheMeanOfElementMeans) {
  for (int n = 1; n <= 12; ++n) gResults.nodeSkinFraction[n] = 0.5f;
  gResults.nodeSkinFraction[11] = 0.1f;
  gResults.nodeSkinFraction[12] = 0.3f;
  gFlow.fill_state[10] = -1;
  vAverageNodalConversion();
  EXPECT_FLOAT_EQ(gResults.nodeSkinFraction[1], 0.5f);
  EXPECT_FLOAT_EQ(gResults.nodeSkinFraction[11], 0.2f);
  EXPECT_FLOAT_EQ(gResults.nodeSkinFraction[10], 0.0f);
}

}  // namespace
