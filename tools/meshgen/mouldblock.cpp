#include "tools/meshgen/mouldblock.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace meshgen {

namespace {

// The block's squares along each axis and its lowest corner.
struct Block {
  std::array<int, 3> cells{};
  std::array<double, 3> origin{};
};

Block BlockOf(const PartMesh& part, const ChannelMesh* channels, const MouldSpec& layout) {
  if (layout.given_box) {
    Block b;
    for (int a = 0; a < 3; ++a) {
      b.cells[a] = static_cast<int>(std::max(std::lround((layout.box_hi[a] - layout.box_lo[a]) / layout.square), 1L));
      b.origin[a] = layout.box_lo[a];
    }
    return b;
  }
  std::array<double, 3> lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  auto take = [&](double x, double y, double z) {
    const double p[3] = {x, y, z};
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  };
  for (int k = 1; k <= part.iNodes(); ++k) take(part.x[k], part.y[k], part.z[k]);
  if (channels)
    for (int k = 1; k <= channels->iNodes(); ++k) take(channels->x[k], channels->y[k], channels->z[k]);
  // Whole squares along each axis, the box centred on the nodes' box.
  Block b;
  for (int a = 0; a < 3; ++a) {
    const double extent = hi[a] - lo[a] + 2.0 * layout.margin;
    b.cells[a] = static_cast<int>(std::clamp(std::ceil(extent / layout.square - 1e-9), 1.0, 1e9));
    b.origin[a] = 0.5 * (lo[a] + hi[a]) - 0.5 * b.cells[a] * layout.square;
  }
  return b;
}

}  // namespace

bool bMouldBoxFits(const MouldSpec& layout) {
  if (!(layout.square > 0.0)) return false;
  for (int a = 0; a < 3; ++a) {
    const double cells = (layout.box_hi[a] - layout.box_lo[a]) / layout.square;
    if (!(cells >= 1.0 - 1e-6) || std::fabs(cells - std::round(cells)) > 1e-6) return false;
  }
  return true;
}

double dMouldBlockTriangles(const PartMesh& part, const ChannelMesh* channels, const MouldSpec& layout) {
  const Block b = BlockOf(part, channels, layout);
  const double nx = b.cells[0], ny = b.cells[1], nz = b.cells[2];
  return 4.0 * (nx * ny + ny * nz + nz * nx);
}

void vBuildMouldBlock(MouldMesh& mould, const PartMesh& part, const ChannelMesh* channels, const MouldSpec& layout) {
  mould = MouldMesh{};
  const Block block = BlockOf(part, channels, layout);
  const std::array<int, 3>& cells = block.cells;
  const std::array<double, 3>& origin = block.origin;
  // Lattice points of the surface, numbered as first used.
  std::map<std::array<int, 3>, int> number;
  auto node = [&](std::array<int, 3> ijk) {
    auto [it, added] = number.emplace(ijk, mould.iNodes() + 1);
    if (added) {
      mould.x.push_back(origin[0] + ijk[0] * layout.square);
      mould.y.push_back(origin[1] + ijk[1] * layout.square);
      mould.z.push_back(origin[2] + ijk[2] * layout.square);
    }
    return it->second;
  };
  // Each face: the axis it is normal to, its side (0 low, 1 high), and the two axes u, v across it
  // chosen so that u x v points out of the block.
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      int u = (axis + 1) % 3, v = (axis + 2) % 3;
      if (side == 0) std::swap(u, v);
      for (int j = 0; j < cells[v]; ++j)
        for (int i = 0; i < cells[u]; ++i) {
          std::array<int, 3> corner[4];
          const int du[4] = {0, 1, 1, 0}, dv[4] = {0, 0, 1, 1};
          for (int c = 0; c < 4; ++c) {
            corner[c][axis] = side * cells[axis];
            corner[c][u] = i + du[c];
            corner[c][v] = j + dv[c];
          }
          const int a = node(corner[0]), b = node(corner[1]), c = node(corner[2]), d = node(corner[3]);
          for (const auto& t : {std::array<int, 3>{a, b, c}, std::array<int, 3>{a, c, d}}) {
            mould.n1.push_back(t[0]);
            mould.n2.push_back(t[1]);
            mould.n3.push_back(t[2]);
          }
        }
    }
}

}  // namespace meshgen
