// Model checks of the check stage: the melt temperature of the part elements, badly shaped
// elements, duplicate elements and coincident nodes, node numbers and unused nodes, cooling
// elements that cross the part, and part nodes outside the mould surface.
//
// The duplicate, coincident-node and crossing checks give what comparing every pair gives, in the
// same order, through searches: sorted node sets, a coincident-node grid and a bounding-box grid of
// the part triangles. Only the cavity check sets the input error flag.
#include "cool/checks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cool/input.h"
#include "cool/records.h"
#include "model/elementshape.h"
#include "model/meshsearch.h"
#include "runtime/message.h"

namespace {

constexpr double kShortLineRatio = 5.0;      // length / diameter at or below this is counted
constexpr double kCoincidentTolerance = 1e-8;   // cm
constexpr double kCrossingAreaTolerance = 1e-6; // cm^2
constexpr double kHeronGuard = 1e-30;
constexpr double kCavityTolerance = 0.01;    // cm outside a mould triangle
constexpr int kMaxGridCells = 1 << 22;

Vector3 Node(int n) {
  const size_t i = static_cast<size_t>(n);
  return {gCool.x[i], gCool.y[i], gCool.z[i]};
}

// Heron's area from three side lengths, guarded under the root.
double dHeron(double a, double b, double c) {
  const double s = 0.5 * (a + b + c);
  return std::sqrt(std::fabs(s * (s - a) * (s - b) * (s - c)) + kHeronGuard);
}

}  // namespace

bool bSegmentCrossesTriangle(const double a[3], const double b[3], const double c[3], const double q1[3],
                             const double q2[3]) {
  const Vector3 A{a[0], a[1], a[2]}, B{b[0], b[1], b[2]}, C{c[0], c[1], c[2]};
  const Vector3 Q1{q1[0], q1[1], q1[2]}, Q2{q2[0], q2[1], q2[2]};
  const Vector3 n = Cross(B - A, C - A);
  const Vector3 d = Q2 - Q1;
  const double dn = dDot(d, n);
  if (dn == 0.0) return false;
  const double t = dDot(A - Q1, n) / dn;
  if (t < 0.0 || t > 1.0) return false;
  const Vector3 X{Q1[0] + t * d[0], Q1[1] + t * d[1], Q1[2] + t * d[2]};
  const double ab = dLength(B - A), bc = dLength(C - B), ca = dLength(A - C);
  const double xa = dLength(X - A), xb = dLength(X - B), xc = dLength(X - C);
  const double area = dHeron(ab, bc, ca);
  const double sum = dHeron(xa, xb, ab) + dHeron(xb, xc, bc) + dHeron(xc, xa, ca);
  return std::fabs(sum - area) <= kCrossingAreaTolerance;
}

std::vector<std::pair<int, int>> FindSegmentTriangleCrossings(const std::vector<CrossingTriangle>& triangles,
                                                              const std::vector<CrossingSegment>& segments) {
  std::vector<std::pair<int, int>> hits;
  if (triangles.empty() || segments.empty()) return hits;
  // Each triangle's box, padded by what the area tolerance lets a crossing point lie outside it.
  struct Box {
    double lo[3], hi[3];
  };
  std::vector<Box> boxes(triangles.size());
  double glo[3] = {1e300, 1e300, 1e300}, ghi[3] = {-1e300, -1e300, -1e300};
  double mean_extent = 0.0;
  for (size_t t = 0; t < triangles.size(); ++t) {
    const CrossingTriangle& tr = triangles[t];
    Box& bx = boxes[t];
    double shortest = 1e300, largest = 0.0;
    for (int k = 0; k < 3; ++k) {
      const double* p = tr.p[k];
      const double* q = tr.p[(k + 1) % 3];
      const double e = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
      shortest = std::min(shortest, e);
      largest = std::max(largest, e);
    }
    const double pad = 2.0 * kCrossingAreaTolerance / std::max(shortest, 1e-12) + 1e-3 * largest + 1e-9;
    for (int a = 0; a < 3; ++a) {
      bx.lo[a] = std::min({tr.p[0][a], tr.p[1][a], tr.p[2][a]}) - pad;
      bx.hi[a] = std::max({tr.p[0][a], tr.p[1][a], tr.p[2][a]}) + pad;
      glo[a] = std::min(glo[a], bx.lo[a]);
      ghi[a] = std::max(ghi[a], bx.hi[a]);
    }
    mean_extent += largest;
  }
  mean_extent = std::max(mean_extent / static_cast<double>(triangles.size()), 1e-9);
  // Cells about one triangle wide, at most kMaxGridCells in all.
  int cells[3];
  double h = mean_extent;
  while (true) {
    long long total = 1;
    for (int a = 0; a < 3; ++a) {
      cells[a] = static_cast<int>(std::clamp(std::ceil((ghi[a] - glo[a]) / h), 1.0, 4096.0));
      total *= cells[a];
    }
    if (total <= kMaxGridCells && total <= 8LL * static_cast<long long>(triangles.size()) + 64) break;
    h *= 1.5;
  }
  auto cell_of = [&](double v, int a) {
    const double q = std::floor((v - glo[a]) / (ghi[a] - glo[a]) * cells[a]);
    return static_cast<int>(std::clamp(q, 0.0, static_cast<double>(cells[a] - 1)));
  };
  auto index = [&](int i, int j, int k) { return (static_cast<size_t>(k) * cells[1] + j) * cells[0] + i; };
  const size_t ncell = static_cast<size_t>(cells[0]) * cells[1] * cells[2];
  // Cell lists of the triangles (compressed rows): counted, then filled.
  auto for_cells = [&](const double* lo, const double* hi, auto&& visit) {
    for (int k = cell_of(lo[2], 2); k <= cell_of(hi[2], 2); ++k)
      for (int j = cell_of(lo[1], 1); j <= cell_of(hi[1], 1); ++j)
        for (int i = cell_of(lo[0], 0); i <= cell_of(hi[0], 0); ++i) visit(index(i, j, k));
  };
  std::vector<int> start(ncell + 1, 0);
  for (const Box& bx : boxes) for_cells(bx.lo, bx.hi, [&](size_t c) { ++start[c + 1]; });
  for (size_t c = 0; c < ncell; ++c) start[c + 1] += start[c];
  std::vector<int> fill(start.begin(), start.end() - 1);
  std::vector<int> members(static_cast<size_t>(start[ncell]));
  for (size_t t = 0; t < boxes.size(); ++t)
    for_cells(boxes[t].lo, boxes[t].hi, [&](size_t c) { members[static_cast<size_t>(fill[c]++)] = static_cast<int>(t); });
  // Each segment against the triangles of the cells its box overlaps, each candidate once.
  std::vector<int> seen(triangles.size(), -1);
  for (size_t s = 0; s < segments.size(); ++s) {
    const CrossingSegment& sg = segments[s];
    double lo[3], hi[3];
    bool outside = false;
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(sg.q1[a], sg.q2[a]);
      hi[a] = std::max(sg.q1[a], sg.q2[a]);
      if (!(hi[a] >= glo[a] && lo[a] <= ghi[a])) outside = true;
    }
    if (outside) continue;
    for_cells(lo, hi, [&](size_t c) {
      for (int m = start[c]; m < start[c + 1]; ++m) {
        const size_t t = static_cast<size_t>(members[static_cast<size_t>(m)]);
        if (seen[t] == static_cast<int>(s)) continue;
        seen[t] = static_cast<int>(s);
        const CrossingTriangle& tr = triangles[t];
        if (bSegmentCrossesTriangle(tr.p[0], tr.p[1], tr.p[2], sg.q1, sg.q2)) hits.emplace_back(tr.number, sg.number);
      }
    });
  }
  std::sort(hits.begin(), hits.end());
  return hits;
}

void vSetPartMeltTemperature() {
  CoolModel& m = gCool;
  const float melt = static_cast<float>(gCoolProcess.melt_temperature);
  for (int e = 1; e <= m.part_kept; ++e) m.temperature[static_cast<size_t>(e)] = melt;
}

void vCheckAspectRatios() {
  const CoolModel& m = gCool;
  int bad_triangles = 0, short_runners = 0, short_channels = 0;
  for (int e = 1; e <= m.element_total; ++e) {
    const size_t i = static_cast<size_t>(e);
    const int kind = m.kind[i];
    if (kind == kPartTriangle || kind == kMouldTriangle) {
      const Vector3 p1 = Node(m.node1[i]), p2 = Node(m.node2[i]), p3 = Node(m.node3[i]);
      if (dTriangleAspectRatio(p1, p2, p3) >= kBadAspectRatio) ++bad_triangles;
    } else if (m.size[i] / (2.0 * m.thickness[i]) <= kShortLineRatio) {
      if (kind == kCoolingElement) ++short_channels;
      else ++short_runners;
    }
  }
  vMessage(kConsole, "\n");
  vMessage(kConsoleReport, "   The # of tri-element with aspect ratio > 10 = %d\n", bad_triangles);
  vMessage(kConsoleReport, "   The # of runner-element with aspect ratio < 5  = %d\n", short_runners);
  vMessage(kConsoleReport, "   The # of channel-element with aspect ratio< 5  = %d\n", short_channels);
}

void vCheckMeshTopology() {
  const CoolModel& m = gCool;
  for (const auto& [i, j] : FindOverlappingElements(m.element_total, m.node1, m.node2, m.node3))
    vMessage(kConsoleReport, "\n !! error D4010 !!  Part elm. # %5d  %5d overlap\n", i, j);
  std::vector<double> x(m.x.begin(), m.x.end()), y(m.y.begin(), m.y.end()), z(m.z.begin(), m.z.end());
  for (const auto& [i, j] : FindCoincidentNodes(m.node_total, x, y, z, kCoincidentTolerance))
    vMessage(kConsoleReport, "\n !! error D4011 !!  Part node # %5d  %5d error in coordinate\n", i, j);
  std::vector<char> used(static_cast<size_t>(m.node_total) + 1, 0);
  for (int e = 1; e <= m.element_total; ++e) {
    const size_t i = static_cast<size_t>(e);
    const int nodes[3] = {m.node1[i], m.node2[i], m.node3[i]};
    const int count = nodes[2] == 0 ? 2 : 3;
    for (int k = 0; k < count; ++k) {
      if (nodes[k] < 1 || nodes[k] > m.node_total)
        vMessage(kConsoleReport, "\n !! error D4012 !!  Elm. # %5d has error node(# %5d), not in node coord.\n", e,
                 nodes[k]);
      else used[static_cast<size_t>(nodes[k])] = 1;
    }
  }
  for (int n = 1; n <= m.node_total; ++n)
    if (!used[static_cast<size_t>(n)])
      vMessage(kConsoleReport, "\n !! error D4013 !!  Node # %5d is an isolated node\n", n);
}

void vCheckChannelIntercepts() {
  const CoolModel& m = gCool;
  std::vector<CrossingTriangle> triangles;
  std::vector<CrossingSegment> segments;
  auto put = [](double* p, int n) {
    const size_t i = static_cast<size_t>(n);
    p[0] = gCool.x[i];
    p[1] = gCool.y[i];
    p[2] = gCool.z[i];
  };
  for (int e = 1; e <= m.element_total; ++e) {
    const size_t i = static_cast<size_t>(e);
    if (m.kind[i] == kPartTriangle) {
      CrossingTriangle t;
      t.number = e;
      put(t.p[0], m.node1[i]);
      put(t.p[1], m.node2[i]);
      put(t.p[2], m.node3[i]);
      triangles.push_back(t);
    } else if (m.kind[i] == kCoolingElement) {
      CrossingSegment s;
      s.number = e;
      put(s.q1, m.node1[i]);
      put(s.q2, m.node2[i]);
      segments.push_back(s);
    }
  }
  for (const auto& [triangle, element] : FindSegmentTriangleCrossings(triangles, segments))
    vMessage(kConsoleReport, "\n !! Error D5008 !!  Channel elm. # %5d  intercepts with melt-part elm. # %5d\n",
             iChannelFilePosition(element), triangle);
}

void vCheckCavityInMold() {
  CoolModel& m = gCool;
  // Centroid and outward normal of each mould triangle, then every part node against each.
  std::vector<std::pair<Vector3, Vector3>> faces;
  for (int e = 1; e <= m.element_total; ++e) {
    const size_t i = static_cast<size_t>(e);
    if (m.kind[i] != kMouldTriangle) continue;
    const Vector3 a = Node(m.node1[i]), b = Node(m.node2[i]), c = Node(m.node3[i]);
    faces.emplace_back(Vector3{(a[0] + b[0] + c[0]) / 3.0, (a[1] + b[1] + c[1]) / 3.0, (a[2] + b[2] + c[2]) / 3.0},
                       Vector3{m.dir_x[i], m.dir_y[i], m.dir_z[i]});
  }
  for (int n = 1; n <= m.part_nodes; ++n) {
    const Vector3 p = Node(n);
    for (const auto& [g, normal] : faces) {
      if (dDot(p - g, normal) >= kCavityTolerance) {
        vMessage(kConsoleReport, "\n !! Error D4017 !!  Cavity out of mold surface\n");
        m.input_error = 1;
      }
    }
  }
}
