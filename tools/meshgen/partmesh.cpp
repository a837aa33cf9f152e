// Builders of the generator's part and channel meshes (see partmesh.h for the numbering).
#include "tools/meshgen/partmesh.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace meshgen {

namespace {

// Appends a node to a part or channel mesh; returns its number.
template <typename Mesh>
int iAppendNode(Mesh& m, double x, double y, double z) {
  m.x.push_back(x);
  m.y.push_back(y);
  m.z.push_back(z);
  return m.iNodes();
}

}  // namespace

int iAddNode(PartMesh& m, double x, double y, double z) { return iAppendNode(m, x, y, z); }

void vAddTriangle(PartMesh& m, int a, int b, int c, double thickness) {
  const double cross = (m.x[b] - m.x[a]) * (m.y[c] - m.y[a]) - (m.y[b] - m.y[a]) * (m.x[c] - m.x[a]);
  if (cross < 0.0) std::swap(b, c);
  m.n1.push_back(a);
  m.n2.push_back(b);
  m.n3.push_back(c);
  m.code.push_back(kPartTriangleCode);
  m.size.push_back(thickness);
  ++m.triangles;
}

void vAddQuad(PartMesh& m, int a, int b, int c, int d, bool cut_ac, double thickness) {
  if (cut_ac) {
    vAddTriangle(m, a, b, c, thickness);
    vAddTriangle(m, a, c, d, thickness);
  } else {
    vAddTriangle(m, a, b, d, thickness);
    vAddTriangle(m, b, c, d, thickness);
  }
}

void vAddBeam(PartMesh& m, int a, int b, double diameter) {
  m.n1.push_back(a);
  m.n2.push_back(b);
  m.n3.push_back(0);
  m.code.push_back(kColdRunnerCode);
  m.size.push_back(diameter);
  ++m.beams;
}

void vBuildPlate(PartMesh& m, const PlateSpec& layout) {
  const int nx = layout.nx, ny = layout.ny;
  const double dx = layout.length / nx, dy = layout.width / ny;
  const int first = m.iNodes();
  auto node = [nx, first](int i, int j) { return first + j * (nx + 1) + i + 1; };
  const size_t nodes = m.x.size() + static_cast<size_t>(nx + 1) * (ny + 1);
  for (auto* list : {&m.x, &m.y, &m.z}) list->reserve(nodes);
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) iAddNode(m, i * dx, j * dy, 0.0);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const bool cut_ac = layout.cut == CellCut::kUniform || (i + j) % 2 == 0;
      vAddQuad(m, node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1), cut_ac, layout.thickness);
    }

  const double gx = layout.has_gate ? layout.gate_x : 0.0;
  const double gy = layout.has_gate ? layout.gate_y : 0.5 * layout.width;
  const int gi = static_cast<int>(std::lround(gx / dx));
  const int gj = static_cast<int>(std::lround(gy / dy));
  m.gate_node = node(gi, gj);
  m.injection_node = m.gate_node;
}

void vBuildDisk(PartMesh& m, const DiskSpec& layout) {
  const int nr = layout.rings, ns = layout.sectors;
  const int centre = iAddNode(m, 0.0, 0.0, 0.0);
  auto node = [ns, centre](int ring, int sector) { return centre + (ring - 1) * ns + (sector % ns) + 1; };
  for (int k = 1; k <= nr; ++k) {
    const double r = layout.radius * k / nr;
    for (int s = 0; s < ns; ++s) {
      const double angle = 2.0 * kPi * s / ns;
      iAddNode(m, r * std::cos(angle), r * std::sin(angle), 0.0);
    }
  }
  for (int s = 0; s < ns; ++s) vAddTriangle(m, centre, node(1, s), node(1, s + 1), layout.thickness);
  for (int k = 1; k < nr; ++k)
    for (int s = 0; s < ns; ++s) {
      if (layout.cut == CellCut::kUniform)
        vAddQuad(m, node(k, s), node(k + 1, s), node(k + 1, s + 1), node(k, s + 1), true, layout.thickness);
      else
        vAddQuad(m, node(k, s), node(k, s + 1), node(k + 1, s + 1), node(k + 1, s), k % 2 == 0, layout.thickness);
    }
  m.gate_node = centre;
  m.injection_node = centre;
}

void vAddSprue(PartMesh& m, const SprueSpec& layout) {
  m.injection_node = m.gate_node;
  if (layout.length <= 0.0) return;
  const int segments = layout.segments;
  std::vector<int> chain{m.gate_node};   // chain[i]: i segments away from the gate
  for (int i = 1; i <= segments; ++i) {
    double p[3] = {m.x[m.gate_node], m.y[m.gate_node], m.z[m.gate_node]};
    p[layout.axis] += layout.sign * layout.length * i / segments;
    chain.push_back(iAddNode(m, p[0], p[1], p[2]));
  }
  // Beams from the injection end inward.
  const double d1 = layout.injection_diameter, d2 = layout.gate_diameter;
  for (int j = 1; j <= segments; ++j)
    vAddBeam(m, chain[segments - j + 1], chain[segments - j], d1 + (d2 - d1) * (j - 0.5) / segments);
  m.injection_node = chain[segments];
}

void vRemoveRoundingNoise(PartMesh& m) {
  for (auto* list : {&m.x, &m.y, &m.z})
    for (double& v : *list)
      if (std::fabs(v) < 1e-12) v = 0.0;
}

MeshVolumes Volumes(const PartMesh& m) {
  MeshVolumes v;
  for (int e = 1; e <= m.iElements(); ++e) {
    const int a = m.n1[e], b = m.n2[e], c = m.n3[e];
    if (c != 0) {
      const double ux = m.x[b] - m.x[a], uy = m.y[b] - m.y[a];
      const double vx = m.x[c] - m.x[a], vy = m.y[c] - m.y[a];
      v.part += 0.5 * std::fabs(ux * vy - uy * vx) * m.size[e];
    } else {
      const double len = std::hypot(m.x[b] - m.x[a], m.y[b] - m.y[a], m.z[b] - m.z[a]);
      v.sprue += 0.25 * kPi * m.size[e] * m.size[e] * len;
    }
  }
  return v;
}

// ---------------------------------------------------------------------------------------------
// Cooling channels

namespace {

constexpr double kChannelSegmentPerDiameter = 6.0;   // target channel segment length / diameter

void vPartExtent(const PartMesh& part, double lo[3], double hi[3]) {
  for (int a = 0; a < 3; ++a) {
    lo[a] = 1e300;
    hi[a] = -1e300;
  }
  for (int k = 1; k <= part.iNodes(); ++k) {
    const double p[3] = {part.x[k], part.y[k], part.z[k]};
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
}

// Appends a straight leg from node `from` to (x, y, z); returns the end node.
int iAddChannelLeg(ChannelMesh& c, int from, double x, double y, double z) {
  const double x0 = c.x[from], y0 = c.y[from], z0 = c.z[from];
  const long pieces = std::lround(std::hypot(x - x0, y - y0, z - z0) / (kChannelSegmentPerDiameter * c.diameter));
  const int n = static_cast<int>(std::max(1L, pieces));
  int last = from;
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    const int next = iAppendNode(c, x0 + t * (x - x0), y0 + t * (y - y0), z0 + t * (z - z0));
    c.n1.push_back(last);
    c.n2.push_back(next);
    last = next;
  }
  return last;
}

// Shortest distance between the segments p0-p1 and q0-q1 (sampled finely; exact enough for a
// clearance test).
double dSegmentDistance(const double p0[3], const double p1[3], const double q0[3], const double q1[3]) {
  constexpr int kSamples = 200;
  double best = 1e300;
  for (int i = 0; i <= kSamples; ++i) {
    const double s = static_cast<double>(i) / kSamples;
    double p[3], d[3], w[3];
    for (int a = 0; a < 3; ++a) {
      p[a] = p0[a] + s * (p1[a] - p0[a]);
      d[a] = q1[a] - q0[a];
      w[a] = p[a] - q0[a];
    }
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    double t = dd > 0.0 ? (w[0] * d[0] + w[1] * d[1] + w[2] * d[2]) / dd : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    double e2 = 0.0;
    for (int a = 0; a < 3; ++a) {
      const double e = w[a] - t * d[a];
      e2 += e * e;
    }
    best = std::min(best, std::sqrt(e2));
  }
  return best;
}

}  // namespace

ChannelCheck BuildChannels(ChannelMesh& c, const PartMesh& part, const ChannelSpec& layout) {
  c = ChannelMesh{};
  c.diameter = layout.diameter;
  if (layout.depth - 0.5 * c.diameter <= 0.5 * layout.part_thickness) return {ChannelFault::kCutsPart, 0};

  double lo[3], hi[3];
  vPartExtent(part, lo, hi);
  const double yc = 0.5 * (lo[1] + hi[1]);
  const double pitch = layout.pitch > 0.0 ? layout.pitch : 0.5 * (hi[1] - lo[1]);
  const double x0 = lo[0] - layout.overhang, x1 = hi[0] + layout.overhang;
  const double y1 = yc - 0.5 * pitch, y2 = yc + 0.5 * pitch;
  for (int circuit = 1; circuit <= 2; ++circuit) {
    const double z = circuit == 1 ? -layout.depth : layout.depth;
    const int inlet = iAppendNode(c, x0, y1, z);
    int last = iAddChannelLeg(c, inlet, x1, y1, z);
    last = iAddChannelLeg(c, last, x1, y2, z);
    last = iAddChannelLeg(c, last, x0, y2, z);
    c.inlet[circuit] = inlet;
    c.outlet[circuit] = last;
  }

  // A sprue that runs through a channel would give a mould that cannot be built.
  if (part.beams > 0) {
    const int e_first = part.triangles + 1, e_last = part.triangles + part.beams;
    const int top = part.n1[e_first], bottom = part.n2[e_last];
    const double p0[3] = {part.x[top], part.y[top], part.z[top]};
    const double p1[3] = {part.x[bottom], part.y[bottom], part.z[bottom]};
    const double clearance = 0.5 * (c.diameter + layout.sprue_diameter);
    for (int e = 1; e <= c.iElements(); ++e) {
      const int a = c.n1[e], b = c.n2[e];
      const double q0[3] = {c.x[a], c.y[a], c.z[a]};
      const double q1[3] = {c.x[b], c.y[b], c.z[b]};
      if (dSegmentDistance(p0, p1, q0, q1) < clearance) return {ChannelFault::kCrossesSprue, e};
    }
  }
  return {};
}

}  // namespace meshgen
