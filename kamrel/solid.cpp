// Boundary nodes, frames, orientation check and sink depth of the wedge model (solid.h).
#include "kamrel/solid.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "model/elementshape.h"

namespace {


double dHeron(const Vector3& p1, const Vector3& p2, const Vector3& p3) {
  const double l1 = dLength(p2 - p1), l2 = dLength(p3 - p2), l3 = dLength(p1 - p3);
  const double s = 0.5 * (l1 + l2 + l3);
  // Rounding may take the product of a (nearly) straight triangle below zero.
  return std::sqrt(std::max(0.0, s * (s - l1) * (s - l2) * (s - l3)));
}

}  // namespace

int nChooseBoundaryNodes(const std::vector<PartTriangle>& triangles,
                         const std::vector<Vector3>& coordinates, std::array<int, 4>& nodes) {
  const int nNodes = static_cast<int>(coordinates.size()) - 1;
  std::vector<char> onPart(nNodes + 1, 0);
  std::vector<int> collected;
  for (const PartTriangle& t : triangles)
    for (int k = 1; k <= 3; ++k)
      if (t[k] >= 1 && t[k] <= nNodes && !onPart[t[k]]) {
        onPart[t[k]] = 1;
        collected.push_back(t[k]);
      }
  if (nodes[1] != 0 && nodes[2] != 0 && nodes[3] != 0) {
    for (int i = 1; i <= 3; ++i)
      if (nodes[i] < 1 || nodes[i] > nNodes) return kBoundaryOutOfRange;
    for (int i = 1; i <= 3; ++i)
      if (!onPart[nodes[i]]) return kBoundaryNotOnPart;
    return kBoundaryOk;
  }
  Vector3 centroid{};
  for (int node : collected)
    for (int a = 0; a < 3; ++a) centroid[a] += coordinates[node][a];
  for (int a = 0; a < 3; ++a) centroid[a] /= std::max<size_t>(collected.size(), 1);
  double best = 1e12;
  nodes = {0, 0, 0, 0};
  for (int node : collected) {
    const double d = dLength(coordinates[node] - centroid);
    if (d < best) {
      best = d;
      nodes[1] = node;
    }
  }
  best = 0.0;
  for (int node : collected) {
    if (node == nodes[1]) continue;
    const double d = dLength(coordinates[node] - coordinates[nodes[1]]);
    if (d > best) {
      best = d;
      nodes[2] = node;
    }
  }
  best = 0.0;
  for (int node : collected) {
    if (node == nodes[1] || node == nodes[2] || nodes[2] == 0) continue;
    const double area = dHeron(coordinates[nodes[1]], coordinates[nodes[2]], coordinates[node]);
    if (area >= best) {
      best = area;
      nodes[3] = node;
    }
  }
  return kBoundaryOk;
}

double dBoundaryFrame(const Vector3& p1, const Vector3& p2, const Vector3& p3, Mat3& frame) {
  const double area = dHeron(p1, p2, p3);
  frame = Mat3{};
  if (!(area > kBoundaryAreaFloor)) return area;
  const Vector3 d12 = (p2 - p1);
  const double l12 = dLength(d12);
  const Vector3 e1 = {d12[0] / l12, d12[1] / l12, d12[2] / l12};
  Vector3 n = Cross(d12, p3 - p1);
  const double ln = dLength(n);
  for (double& v : n) v /= ln;
  Vector3 e2 = Cross(n, e1);
  const double l2 = dLength(e2);
  for (double& v : e2) v /= l2;
  for (int a = 0; a < 3; ++a) {
    frame[a][0] = e1[a];
    frame[a][1] = e2[a];
    frame[a][2] = n[a];
  }
  return area;
}

bool bElementOffset(const Vector3& p1, const Vector3& p2, const Vector3& p3, double dThickness,
                    Vector3& offset) {
  Vector3 m = Cross(p2 - p1, p3 - p1);
  for (double& v : m)
    if (std::fabs(v) < 1e-30) v = 0.0;
  const double len = dLength(m);
  if (len < 1e-30) {
    offset = {0.0, 0.0, 0.0};
    return false;
  }
  for (int a = 0; a < 3; ++a) offset[a] = dThickness / (2.0 * len) * m[a];
  return true;
}

bool bFindFoldedPair(const std::vector<PartTriangle>& triangles, int& e1, int& e2) {
  // Undirected edge -> the triangles that use it, with the direction they run it.
  std::map<std::pair<int, int>, std::vector<std::pair<int, bool>>> edges;
  for (int e = 1; e < static_cast<int>(triangles.size()); ++e)
    for (int k = 1; k <= 3; ++k) {
      const int a = triangles[e][k], b = triangles[e][k % 3 + 1];
      edges[{std::min(a, b), std::max(a, b)}].push_back({e, a < b});
    }
  bool found = false;
  for (const auto& [edge, users] : edges) {
    if (users.size() != 2 || users[0].second != users[1].second) continue;
    const int lo = std::min(users[0].first, users[1].first);
    const int hi = std::max(users[0].first, users[1].first);
    if (!found || lo < e1 || (lo == e1 && hi < e2)) {
      e1 = lo;
      e2 = hi;
      found = true;
    }
  }
  return found;
}

void vSinkDepth(const std::vector<WedgeTriangle>& wedges, const std::vector<double>& thickness,
                const std::vector<Vector3>& offset, const std::vector<Vector3>& coordinates,
                const std::vector<double>& displacement, const std::vector<double>& nodalVolume,
                const std::vector<int>& partner, int nBottom, std::vector<double>& sink) {
  sink.assign(nBottom + 1, 0.0);
  for (int e = 1; e < static_cast<int>(wedges.size()); ++e) {
    const WedgeTriangle& w = wedges[e];
    const double area = dHeron(coordinates[w[1]], coordinates[w[2]], coordinates[w[3]]);
    Vector3 bottom{}, top{};
    for (int k = 1; k <= 3; ++k)
      for (int a = 0; a < 3; ++a) {
        bottom[a] += displacement[3 * (w[k] - 1) + 1 + a] / 3.0;
        top[a] += displacement[3 * (w[k + 3] - 1) + 1 + a] / 3.0;
      }
    const Vector3 deformed = {2.0 * offset[e][0] + top[0] - bottom[0],
                           2.0 * offset[e][1] + top[1] - bottom[1],
                           2.0 * offset[e][2] + top[2] - bottom[2]};
    const double t = thickness[e];
    const double d = std::min(dLength(deformed), t);
    const double loss = thickness[e] * area / 3.0 * (d - t);
    for (int k = 1; k <= 3; ++k) {
      const int p = w[k];
      const double volume = nodalVolume[p] + nodalVolume[partner[p]];
      if (volume > 0.0) sink[p] -= loss / volume;
    }
  }
}
