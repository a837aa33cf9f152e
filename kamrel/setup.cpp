// Model set-up of the warpage program: turns the surface model as read into the solid model of
// wedges. Each part triangle becomes one wedge whose bottom and top nodes are the layered copies
// of its mid-surface nodes (1..b bottom, b + 1..2b top, in the order the triangles first use
// them); runner-only nodes follow from 2b + 1 without DOFs. Three bottom nodes hold the part
// against rigid-body motion (3-2-1): node 1 fixed, node 2 free along e1 only, node 3 free in the
// e1-e2 plane of the frame they span.
//
// Model faults the solid cannot carry stop here, after their messages, with a key wait and exit
// code 1: given boundary nodes outside 1..N or on no part triangle, two triangles that face
// opposite ways across their shared edge (the solid would fold), three boundary nodes on a line
// (D5014), and wedges without volume (D5015 / D5016: a triangle without area or thickness).
#include "kamrel/setup.h"

#include <cstdlib>
#include <vector>

#include "kamrel/exchanged.h"
#include "kamrel/material.h"
#include "kamrel/geometry.h"
#include "kamrel/records.h"
#include "kamrel/solid.h"
#include "kamrel/wedge.h"
#include "runtime/message.h"
#include "runtime/platform.h"

namespace {


// The part triangles 1..T with their first three nodes (slot 0 unused).
std::vector<PartTriangle> PartTriangles() {
  std::vector<PartTriangle> triangles(gWarp.triangle_count + 1);
  for (int e = 1; e <= gWarp.triangle_count; ++e)
    triangles[e] = {0, gWarp.node[1][e], gWarp.node[2][e], gWarp.node[3][e]};
  return triangles;
}

// The element number in the part geometry file of the j-th part triangle.
long nFileElementOf(int j) {
  for (int k = 1, seen = 0; k <= gWarp.file_element_count; ++k)
    if (gWarp.file_node[3][k] != 0 && ++seen == j) return k;
  return j;
}

// The solid must be one piece: the 3-2-1 support holds one rigid body, a piece that shares no
// node with it would float (a singular system, whichever solver). Returns the piece count.
int nPieces(const std::vector<PartTriangle>& triangles) {
  std::vector<int> parent(gWarp.node_count + 1);
  for (size_t k = 0; k < parent.size(); ++k) parent[k] = static_cast<int>(k);
  auto root = [&](int k) {
    while (parent[k] != k) k = parent[k] = parent[parent[k]];
    return k;
  };
  for (size_t e = 1; e < triangles.size(); ++e)
    for (int k = 2; k <= 3; ++k) parent[root(triangles[e][k])] = root(triangles[e][1]);
  std::vector<char> seen(parent.size(), 0);
  int pieces = 0;
  for (size_t e = 1; e < triangles.size(); ++e) {
    const int r = root(triangles[e][1]);
    if (!seen[r]) {
      seen[r] = 1;
      ++pieces;
    }
  }
  return pieces;
}

// Two triangles that alone share an edge and run it the same way have opposite normals: the
// solid would fold. A part in several pieces cannot be held.
void vCheckSolidModel() {
  const std::vector<PartTriangle> triangles = PartTriangles();
  int e1 = 0, e2 = 0;
  if (bFindFoldedPair(triangles, e1, e2)) {
    vMessage(kConsoleReport,
             "\n !! Error !!  Elements # %ld and # %ld run their shared edge the same way: their normals are "
             "opposite and the part would fold.\n",
             nFileElementOf(e1), nFileElementOf(e2));
    vStopAfterKey();
  }
  const int pieces = nPieces(triangles);
  if (pieces > 1) {
    vMessage(kConsoleReport,
             "\n !! Error !!  The part model falls into %d pieces that share no node: the boundary nodes hold "
             "only one of them.\n",
             pieces);
    vStopAfterKey();
  }
}

}  // namespace

void vChooseBoundaryNodes() {
  const int n = gWarp.node_count;
  std::vector<Vector3> coordinates(n + 1);
  for (int k = 1; k <= n; ++k) coordinates[k] = WarpNodePoint(k);
  std::vector<PartTriangle> triangles = PartTriangles();
  triangles.erase(triangles.begin());
  std::array<int, 4>& nodes = gWarpRun.boundary_node;
  const std::array<int, 4> given = nodes;
  const int status = nChooseBoundaryNodes(triangles, coordinates, nodes);
  if (status == kBoundaryOutOfRange || status == kBoundaryNotOnPart) {
    for (int i = 1; i <= 3; ++i) {
      const int node = given[i];
      if (node < 1 || node > n) {
        vMessage(kConsoleReport, "\n !! Error !!  Boundary node %d= %d is not a node of the part model (1 to %d).\n",
                 i, node, n);
        vStopAfterKey();
      }
    }
    for (int i = 1; i <= 3; ++i) {
      bool onPart = false;
      for (const PartTriangle& t : triangles) onPart = onPart || t[1] == given[i] || t[2] == given[i] || t[3] == given[i];
      if (!onPart) {
        vMessage(kConsoleReport, "\n !! Error !!  Boundary node %d= %d belongs to no part triangle.\n", i, given[i]);
        vStopAfterKey();
      }
    }
  }
  vMessage(kConsoleReport, "   Boundary node 1=   %-d\n", nodes[1]);
  vMessage(kConsoleReport, "   Boundary node 2=   %-d\n", nodes[2]);
  vMessage(kConsoleReport, "   Boundary node 3=   %-d\n\n", nodes[3]);
}

void vBuildNodeLayers() {
  WarpModel& w = gWarp;
  vCheckSolidModel();
  const int n = w.node_count, t = w.triangle_count;
  const std::vector<double> x = w.x, y = w.y, z = w.z;
  std::fill(w.layer_map.begin(), w.layer_map.end(), 0);
  int b = 0;
  for (int e = 1; e <= t; ++e)
    for (int k = 1; k <= 3; ++k)
      if (w.layer_map[w.node[k][e]] == 0) w.layer_map[w.node[k][e]] = ++b;
  // Runner-only nodes after both layers, negated in the map.
  int next = 2 * b;
  for (int e = t + 1; e <= w.file_element_count; ++e)
    for (int k = 1; k <= 2; ++k) {
      const int node = w.node[k][e];
      if (node >= 1 && node <= n && w.layer_map[node] == 0) w.layer_map[node] = -(++next);
    }
  for (int input = 1; input <= n; ++input) {
    const int k = w.layer_map[input];
    if (k == 0) continue;
    const int at = k > 0 ? k : -k;
    w.x[at] = x[input];
    w.y[at] = y[input];
    w.z[at] = z[input];
    if (k > 0) {
      w.x[k + b] = x[input];
      w.y[k + b] = y[input];
      w.z[k + b] = z[input];
    }
  }
  for (int e = 1; e <= t; ++e)
    for (int k = 1; k <= 3; ++k) {
      const int layered = w.layer_map[w.node[k][e]];
      w.node[k][e] = layered;
      w.node[k + 3][e] = layered + b;
    }
  for (int e = t + 1; e <= w.file_element_count; ++e)
    for (int k = 1; k <= 2; ++k) {
      const int node = w.node[k][e];
      if (node >= 1 && node <= n) w.node[k][e] = std::abs(w.layer_map[node]);
    }
  for (int i = 1; i <= 3; ++i) gBoundary.node[i] = w.layer_map[gWarpRun.boundary_node[i]];
  w.bottom_node_count = b;
  w.layered_node_count = 2 * b;
  w.node_count = n + b;
}

void vSetDofCodes() {
  WarpModel& w = gWarp;
  const int layered = w.layered_node_count;
  for (int k = 1; k <= layered; ++k) {
    w.node_code[k] = -1;
    w.node_dofs[k] = 0;
  }
  for (int e = 1; e <= w.triangle_count; ++e)
    for (int k = 1; k <= 6; ++k) {
      w.node_code[w.node[k][e]] = 1;
      w.node_dofs[w.node[k][e]] = 3;
    }
  int next = 1, last = 0;
  for (int k = 1; k <= layered; ++k) {
    if (w.node_dofs[k] == 0) continue;
    w.first_dof[k] = next;
    next += w.node_dofs[k];
    last = k;
  }
  w.dof_count = last > 0 ? w.first_dof[last] + w.node_dofs[last] - 1 : 0;
  for (int e = 1; e <= w.triangle_count; ++e)
    for (int k = 1; k <= 3; ++k) {
      w.layer_partner[w.node[k][e]] = w.node[k + 3][e];
      w.layer_partner[w.node[k + 3][e]] = w.node[k][e];
    }
}

void vClearWarpVectors() {
  WarpModel& w = gWarp;
  for (int d = 1; d <= w.dof_count; ++d) {
    w.constraint[d] = 0;
    w.solution[d] = 0.0;
    w.displacement[d] = 0.0;
  }
}

void vSetBoundaryFrame() {
  WarpModel& w = gWarp;
  const std::array<int, 4>& node = gBoundary.node;
  w.node_code[node[1]] = -1;
  w.node_code[node[2]] = -2;
  w.node_code[node[3]] = -3;
  w.equation_count = w.dof_count;
  // Fixed DOFs: all three of node 1, the second and third of node 2, the third of node 3.
  const int fixed[4][3] = {{0, 0, 0}, {1, 1, 1}, {0, 1, 1}, {0, 0, 1}};
  for (int i = 1; i <= 3; ++i)
    for (int a = 0; a < 3; ++a)
      if (fixed[i][a] && w.node_dofs[node[i]] > 0 && w.constraint[w.first_dof[node[i]] + a] == 0) {
        w.constraint[w.first_dof[node[i]] + a] = 1;
        --w.equation_count;
      }
  Mat3 frame{};
  const double area = dBoundaryFrame(WarpNodePoint(node[1]), WarpNodePoint(node[2]), WarpNodePoint(node[3]), frame);
  if (!(area > kBoundaryAreaFloor)) {
    vMessage(kConsoleReport, "\n !! Error D5014 !!  The triangular area of three boundary nodes= %le\n", area);
    vMessage(kConsoleReport, "                    May be 3-BC nodes is repeated or located in a line direction\n");
    vStopAfterKey();
  }
  for (int a = 0; a < 3; ++a) {
    gBoundary.e1[a] = frame[a][0];
    gBoundary.e2[a] = frame[a][1];
    gBoundary.n[a] = frame[a][2];
  }
  if (nElementVolumes() > 0) {
    vMessage(kConsoleReport,
             "\n !! Error !!  Elements without volume (no area or no thickness): the warpage cannot be computed.\n");
    vStopAfterKey();
  }
  vMessage(kConsoleReport, "   Degree of freedom = %ld\n", 3L * w.node_count);
}

void vSetupWarpModel() {
  // Cleared by the exchanged-file reader when the residual stresses are missing or rejected.
  gWarpRun.residual_stress_flag = 1;
  vSetWedgeQuadrature();
  vReadStressAndTemperatures();
  vChooseBoundaryNodes();
  vBuildNodeLayers();
  vSetDofCodes();
  vClearWarpVectors();
  vSetBoundaryFrame();
  vComputeMaterialMatrices();
}
