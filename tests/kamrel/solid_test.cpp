// Boundary-node choice, boundary frame, element offset, folded neighbours and the sink depth.
#include <gtest/gtest.h>

#include <cmath>

#include "kamrel/solid.h"

namespace {

// A 3 x 2 grid of points (nodes 1..6) split into four triangles, plus node 7 on no triangle.
//   4 5 6
//   1 2 3
struct Grid {
  std::vector<Vector3> xyz{{}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0},
                        {5, 5, 0}};
  std::vector<PartTriangle> tri{{0, 1, 2, 5}, {0, 1, 5, 4}, {0, 2, 3, 6}, {0, 2, 6, 5}};
};

TEST(BoundaryNodes, GivenOrChosenWithTies) {
  const Grid g;
  struct Case { const char* name; std::array<int, 4> given, expect; int status; };
  const Case cases[] = {
      // Centroid (1, 0.5): nodes 2 and 5 are equally near, the first collected (2) wins;
      // farthest from 2: 4 and 6 tie, the first collected (4) wins; with 2 and 4, node 6 spans
      // the largest triangle (1, 3 and 5 span equal smaller ones).
      {"chosen", {0, 0, 0, 0}, {0, 2, 4, 6}, kBoundaryOk},
      {"one given is 0: chosen afresh", {0, 3, 0, 1}, {0, 2, 4, 6}, kBoundaryOk},
      {"given", {0, 3, 1, 6}, {0, 3, 1, 6}, kBoundaryOk},
      {"given outside 1..N", {0, 3, 9, 6}, {0, 3, 9, 6}, kBoundaryOutOfRange},
      {"given on no triangle", {0, 3, 7, 6}, {0, 3, 7, 6}, kBoundaryNotOnPart},
  };
  for (const Case& c : cases) {
    std::array<int, 4> nodes = c.given;
    EXPECT_EQ(nChooseBoundaryNodes(g.tri, g.xyz, nodes), c.status) << c.name;
    EXPECT_EQ(nodes, c.expect) << c.name;
  }
}

TEST(BoundaryNodes, EqualDistancesTakeTheFirstEqualAreasTheLast) {
  // A (0,0), B (2,0), C (1,1), D (1,-1): all at 1 from the centroid (A first); B farthest from
  // A; C and D span equal triangles with A and B, D is collected last.
  const std::vector<Vector3> xyz = {{}, {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, -1, 0}};
  const std::vector<PartTriangle> tri = {{0, 1, 2, 3}, {0, 1, 4, 2}};
  std::array<int, 4> nodes{};
  EXPECT_EQ(nChooseBoundaryNodes(tri, xyz, nodes), kBoundaryOk);
  EXPECT_EQ(nodes, (std::array<int, 4>{0, 1, 2, 4}));
}

TEST(BoundaryNodes, FrameAndDegenerateTriangle) {
  Mat3 frame;
  const double area = dBoundaryFrame({1, 1, 1}, {1, 3, 1}, {0, 1, 1}, frame);
  EXPECT_NEAR(area, 1.0, 1e-14);
  const double expect[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};   // columns e1, e2, n
  for (int a = 0; a < 3; ++a)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(frame[a][c], expect[a][c], 1e-14);
  // In a line or repeated: below the floor (D5014).
  EXPECT_LE(dBoundaryFrame({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, frame), kBoundaryAreaFloor);
  EXPECT_LE(dBoundaryFrame({0, 0, 0}, {1, 0, 0}, {1, 0, 0}, frame), kBoundaryAreaFloor);

  Vector3 o;
  ASSERT_TRUE(bElementOffset({0, 0, 0}, {2, 0, 0}, {0, 3, 0}, 0.4, o));
  EXPECT_NEAR(o[2], 0.2, 1e-15);
  EXPECT_FALSE(bElementOffset({0, 0, 0}, {2, 0, 0}, {4, 0, 0}, 0.4, o));
  EXPECT_EQ(o, (Vector3{0, 0, 0}));
}

TEST(FoldedNeighbours, SameDirectionOnASharedEdgeIsFound) {
  Grid g;
  int e1 = 0, e2 = 0;
  EXPECT_FALSE(bFindFoldedPair({PartTriangle{}, g.tri[0], g.tri[1], g.tri[2], g.tri[3]}, e1, e2));
  // Triangle 4 turned round: it runs its edges 2-6 and 6-5 as its neighbours do.
  EXPECT_TRUE(bFindFoldedPair({PartTriangle{}, g.tri[0], g.tri[1], g.tri[2], {0, 2, 5, 6}}, e1, e2));
  EXPECT_EQ(e1, 1);
  EXPECT_EQ(e2, 4);
}

// A plate of two wedges, thickness t; every top node moved down by d (uniform thinning), or up.
TEST(SinkDepth, UniformThinningShowsItsDepthAndThickeningNone) {
  const double t = 0.2;
  const Grid g;   // nodes 1, 2, 4, 5 make a square; layered bottom 1..4 = grid 1, 2, 5, 4
  std::vector<Vector3> xyz = {{}, g.xyz[1], g.xyz[2], g.xyz[5], g.xyz[4]};
  xyz.insert(xyz.end(), xyz.begin() + 1, xyz.end());   // top 5..8
  const std::vector<WedgeTriangle> wedges = {{}, {0, 1, 2, 3, 5, 6, 7}, {0, 1, 3, 4, 5, 7, 8}};
  const std::vector<double> thickness = {0, t, t};
  const std::vector<Vector3> offset = {{}, {0, 0, t / 2}, {0, 0, t / 2}};
  std::vector<int> partner = {0, 5, 6, 7, 8, 1, 2, 3, 4};
  // Nodal volumes: one sixth of each wedge's volume A t (A = 1/2).
  std::vector<double> volume(9, 0.0);
  for (int e = 1; e <= 2; ++e)
    for (int k = 1; k <= 6; ++k) volume[wedges[e][k]] += 0.5 * t / 6.0;
  struct Case { const char* name; double topMove, expect; };
  const Case cases[] = {{"thinner by 0.01", -0.01, 0.01}, {"thicker", 0.01, 0.0}, {"same", 0.0, 0.0}};
  for (const Case& c : cases) {
    std::vector<double> u(3 * 8 + 1, 0.0);
    for (int node = 5; node <= 8; ++node) u[3 * node] = c.topMove;
    for (int node = 1; node <= 8; ++node) u[3 * node - 2] = 0.003;   // a rigid shift adds nothing
    std::vector<double> sink;
    vSinkDepth(wedges, thickness, offset, xyz, u, volume, partner, 4, sink);
    for (int p = 1; p <= 4; ++p) EXPECT_NEAR(sink[p], c.expect, 1e-12) << c.name << " node " << p;
  }
  // No volume: depth 0, not a division by zero.
  std::vector<double> u(3 * 8 + 1, 0.0);
  for (int node = 5; node <= 8; ++node) u[3 * node] = -0.01;
  std::vector<double> sink;
  vSinkDepth(wedges, thickness, offset, xyz, u, std::vector<double>(9, 0.0), partner, 4, sink);
  for (int p = 1; p <= 4; ++p) EXPECT_EQ(sink[p], 0.0);
}

}  // namespace
