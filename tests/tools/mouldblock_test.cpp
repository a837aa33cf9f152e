// The mould block of the mesh generator: a closed box of outward triangles, in whole squares, that
// keeps its margin around part and channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "tools/meshgen/mouldblock.h"
#include "tools/meshgen/partmesh.h"

namespace {

struct Model {
  meshgen::PartMesh part;
  meshgen::ChannelMesh channels;
  meshgen::MouldMesh mould;
};

TEST(MeshgenMouldBlock, ClosedBoxOfOutwardSquares) {
  // A 6 x 3 cm plate, channels 1 cm off its mid-plane, squares of 1 cm, a margin of 1.5 cm.
  Model m;
  meshgen::vBuildPlate(m.part, {6.0, 3.0, 12, 6, 0.2});
  meshgen::ChannelSpec layout;
  layout.depth = 1.0;
  layout.diameter = 0.6;
  layout.part_thickness = 0.2;
  ASSERT_EQ(meshgen::BuildChannels(m.channels, m.part, layout).fault, meshgen::ChannelFault::kNone);
  meshgen::vBuildMouldBlock(m.mould, m.part, &m.channels, {1.0, 1.5});
  const meshgen::MouldMesh& b = m.mould;
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (int k = 1; k <= b.iNodes(); ++k) {
    const double p[3] = {b.x[k], b.y[k], b.z[k]};
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
  // Whole squares, and at least the margin around every part and channel node.
  int cells[3];
  for (int a = 0; a < 3; ++a) {
    cells[a] = static_cast<int>(std::lround(hi[a] - lo[a]));
    EXPECT_NEAR(hi[a] - lo[a], cells[a], 1e-9);
  }
  EXPECT_EQ(b.iElements(), 4 * (cells[0] * cells[1] + cells[1] * cells[2] + cells[2] * cells[0]));
  EXPECT_DOUBLE_EQ(meshgen::dMouldBlockTriangles(m.part, &m.channels, {1.0, 1.5}), b.iElements());
  auto inside = [&](double x, double y, double z) {
    const double p[3] = {x, y, z};
    for (int a = 0; a < 3; ++a) EXPECT_TRUE(p[a] - lo[a] >= 1.5 - 1e-9 && hi[a] - p[a] >= 1.5 - 1e-9) << a;
  };
  for (int k = 1; k <= m.part.iNodes(); ++k) inside(m.part.x[k], m.part.y[k], m.part.z[k]);
  for (int k = 1; k <= m.channels.iNodes(); ++k) inside(m.channels.x[k], m.channels.y[k], m.channels.z[k]);
  // Closed: every edge in two triangles, once in each direction (consistent winding); outward: the
  // normal points away from the centre, each triangle half a square.
  std::map<std::pair<int, int>, int> edges;
  const double c[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  for (int e = 1; e <= b.iElements(); ++e) {
    const int n[3] = {b.n1[e], b.n2[e], b.n3[e]};
    for (int k = 0; k < 3; ++k) ++edges[{n[k], n[(k + 1) % 3]}];
    const double u[3] = {b.x[n[1]] - b.x[n[0]], b.y[n[1]] - b.y[n[0]], b.z[n[1]] - b.z[n[0]]};
    const double v[3] = {b.x[n[2]] - b.x[n[0]], b.y[n[2]] - b.y[n[0]], b.z[n[2]] - b.z[n[0]]};
    const double w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    EXPECT_NEAR(0.5 * std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]), 0.5, 1e-9) << e;
    const double g[3] = {(b.x[n[0]] + b.x[n[1]] + b.x[n[2]]) / 3 - c[0], (b.y[n[0]] + b.y[n[1]] + b.y[n[2]]) / 3 - c[1],
                         (b.z[n[0]] + b.z[n[1]] + b.z[n[2]]) / 3 - c[2]};
    EXPECT_GT(g[0] * w[0] + g[1] * w[1] + g[2] * w[2], 0.0) << e;
  }
  for (const auto& [edge, count] : edges) {
    EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
    EXPECT_EQ(edges.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
  }
}

TEST(MeshgenMouldBlock, GivenBoxAsItStands) {
  // The sample plate's block: x -3..13, y -2.5..7.5, z -4..4 cm in squares of 1 cm.
  Model m;
  meshgen::vBuildPlate(m.part, {10.0, 5.0, 20, 10, 0.2});
  meshgen::MouldSpec layout;
  layout.square = 1.0;
  layout.given_box = true;
  layout.box_lo = {-3.0, -2.5, -4.0};
  layout.box_hi = {13.0, 7.5, 4.0};
  ASSERT_TRUE(meshgen::bMouldBoxFits(layout));
  meshgen::vBuildMouldBlock(m.mould, m.part, nullptr, layout);
  EXPECT_EQ(m.mould.iElements(), 4 * (16 * 10 + 10 * 8 + 8 * 16));
  EXPECT_DOUBLE_EQ(meshgen::dMouldBlockTriangles(m.part, nullptr, layout), m.mould.iElements());
  const auto [xlo, xhi] = std::minmax_element(m.mould.x.begin() + 1, m.mould.x.end());
  const auto [zlo, zhi] = std::minmax_element(m.mould.z.begin() + 1, m.mould.z.end());
  EXPECT_DOUBLE_EQ(*xlo, -3.0);
  EXPECT_DOUBLE_EQ(*xhi, 13.0);
  EXPECT_DOUBLE_EQ(*zlo, -4.0);
  EXPECT_DOUBLE_EQ(*zhi, 4.0);
  // Sides that are not whole squares, or empty, do not fit.
  layout.box_hi[2] = 4.5;
  EXPECT_FALSE(meshgen::bMouldBoxFits(layout));
  layout.box_hi[2] = -4.0;
  EXPECT_FALSE(meshgen::bMouldBoxFits(layout));
}

}  // namespace
