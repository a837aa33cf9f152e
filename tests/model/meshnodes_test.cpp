// Node and element helpers over plain arrays: the node -> element rows against a hand count, and
// one node's weights in a triangle's and a two-node element's flow matrix.
#include "model/meshnodes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(MeshNodes, NodeElementRowsAscendingAndEachElementOncePerNode) {
  // Elements: two triangles on the square 1 2 3 4, a runner 3-5, and an element whose third node
  // repeats its first (it counts once at node 5).
  const std::vector<int> n1{0, 1, 1, 3, 5}, n2{0, 2, 3, 5, 4}, n3{0, 3, 4, 0, 5};
  const NodeElementRows rows = BuildNodeElementRows(5, 4, n1, n2, n3);
  const std::vector<std::vector<int>> expected{{}, {1, 2}, {1}, {1, 2, 3}, {2, 4}, {3, 4}};
  ASSERT_EQ(rows.start.size(), 7u);
  for (int n = 1; n <= 5; ++n) {
    const std::vector<int> got(rows.elements.begin() + rows.start[n], rows.elements.begin() + rows.start[n + 1]);
    EXPECT_EQ(got, expected[n]) << "node " << n;
  }
  int nodes[3];
  EXPECT_EQ(nDistinctElementNodes(5, 4, 5, nodes), 2);
  EXPECT_EQ(nElementNodesOf(-7, 8, 0, nodes), 2);
  EXPECT_EQ(nodes[0], 7);   // a marked node number counts by its magnitude
}

TEST(MeshNodes, NodeWeightsOfTriangleAndTwoNodeElement) {
  const FlowWeights w{-1.0, -2.0, -3.0, 0.4, 0.5, 0.6};
  struct Case {
    int node, n1, n2, n3;
    ElementNodeWeights expected;
  };
  for (const Case& c : {Case{10, 10, 20, 30, {1, -1.0, 0.4, 0.6, 2, 3}},
                        Case{20, 10, 20, 30, {1, -2.0, 0.5, 0.4, 3, 1}},
                        Case{30, 10, -20, -30, {1, -3.0, 0.6, 0.5, 1, 2}},
                        Case{10, 10, 20, 0, {1, -1.0, 1.0, 0.0, 2, 3}},
                        Case{20, 10, 20, 0, {1, -1.0, 1.0, 0.0, 1, 3}},
                        Case{40, 10, 20, 30, {0, 0.0, 0.0, 0.0, 0, 0}}}) {
    ElementNodeWeights got;
    vElementNodeWeightsOf(c.node, c.n1, c.n2, c.n3, w, got);
    EXPECT_EQ(got.found, c.expected.found) << c.node;
    EXPECT_EQ(got.w_this, c.expected.w_this) << c.node;
    EXPECT_EQ(got.w_next, c.expected.w_next) << c.node;
    EXPECT_EQ(got.w_prev, c.expected.w_prev) << c.node;
    EXPECT_EQ(got.next, c.expected.next) << c.node;
    EXPECT_EQ(got.prev, c.expected.prev) << c.node;
  }
}

}  // namespace
