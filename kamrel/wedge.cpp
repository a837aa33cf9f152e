// Wedge element on the model records (wedge.h): everything numeric is in element.h's kernels.
#include "kamrel/wedge.h"

#include <cmath>
#include <vector>

#include "kamrel/geometry.h"
#include "kamrel/records.h"
#include "kamrel/solid.h"
#include "runtime/message.h"

WedgePoint gWedgePoint;

// Area = |(P1 - P3) x (P2 - P1)| / 2 and unit normal = (P2 - P1) x (P3 - P2), normalised, of every
// part triangle by element number. A degenerate triangle keeps a zero normal.
void vTriangleAreas() {
  WarpModel& w = gWarp;
  for (int e = 1; e <= w.file_element_count; ++e) {
    const int p1 = w.node[1][e], p2 = w.node[2][e], p3 = w.node[3][e];
    if (p3 <= 0 || p1 <= 0 || p2 <= 0) continue;
    const double a[3] = {w.x[p1] - w.x[p3], w.y[p1] - w.y[p3], w.z[p1] - w.z[p3]};
    const double b[3] = {w.x[p2] - w.x[p1], w.y[p2] - w.y[p1], w.z[p2] - w.z[p1]};
    const double c[3] = {w.x[p3] - w.x[p2], w.y[p3] - w.y[p2], w.z[p3] - w.z[p2]};
    const double axb[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double bxc[3] = {b[1] * c[2] - b[2] * c[1], b[2] * c[0] - b[0] * c[2], b[0] * c[1] - b[1] * c[0]};
    w.area[e] = std::hypot(axb[0], axb[1], axb[2]) / 2.0;
    const double length = std::hypot(bxc[0], bxc[1], bxc[2]);
    for (int k = 0; k < 3; ++k) w.normal[k][e] = length > 0.0 ? bxc[k] / length : 0.0;
  }
}

namespace {

void vReportDeterminant(int e, double det) {
  vMessage(kConsoleReport, "\n !! Error D5016 !!  Element %ld Determinant value is Negative %le\n",
           static_cast<long>(e), det);
}


Vector3 OffsetOf(int e, bool& sound) {
  Vector3 offset{};
  sound = bElementOffset(WarpNodePoint(gWarp.node[1][e]), WarpNodePoint(gWarp.node[2][e]),
                         WarpNodePoint(gWarp.node[3][e]), gWarp.thickness[e], offset);
  return offset;
}

}  // namespace

Vector3 vCheckElementFrame(int e) {
  bool sound = true;
  const Vector3 offset = OffsetOf(e, sound);
  if (!sound) vMessage(kConsoleReport, "\n !! Error D5015 !!  The # %ld element data error.\n", static_cast<long>(e));
  return offset;
}

WedgeNodes WedgeNodesOf(int e, const Vector3& offset) {
  WedgeNodes x{};
  for (int k = 1; k <= 6; ++k) {
    const double side = k <= 3 ? -1.0 : 1.0;
    const Vector3 p = WarpNodePoint(gWarp.node[k][e]);
    for (int a = 0; a < 3; ++a) x[k][a] = p[a] + side * offset[a];
  }
  return x;
}

void vWedgeJacobian(int e, const WedgeNodes& x) {
  WedgePoint& pt = gWedgePoint;
  const WedgeRule& rule = gWedgeRule;
  vWedgeShapeFunctions(rule.dXi[pt.i], rule.dEta[pt.i], rule.dZeta[pt.j], pt.shape);
  pt.det = dWedgeJacobian(x, pt.shape, pt.jac);
  if (pt.det <= 0.0) {
    vReportDeterminant(e, pt.det);
    if (gWarp.mean_determinant > 0.0) pt.det = gWarp.mean_determinant;
  }
  // A point without volume has no inverse; it adds nothing (the set-up stops on its message).
  if (pt.det != 0.0) vInvertJacobian(pt.jac, pt.det, pt.inverse);
  pt.w = pt.det * rule.dW[pt.i] * rule.dV[pt.j];
}

namespace {

// One wedge's volume (the weights det J W_i V_j summed point by point), the determinant of its
// last point (i = 7, j = 3) and its count of points with det J <= 0; no messages, no records
// written: thread-safe.
struct WedgeVolume {
  double volume = 0.0, lastDet = 0.0;
  int bad = 0;
};

WedgeVolume VolumeOf(int e) {
  const WedgeRule& rule = gWedgeRule;
  bool sound = true;   // an unsound frame is reported in element order by the caller
  const WedgeNodes x = WedgeNodesOf(e, OffsetOf(e, sound));
  WedgeVolume v;
  WedgeShape shape;
  Mat3 jac{};
  for (int i = 1; i <= kTrianglePoints; ++i)
    for (int j = 1; j <= kThicknessPoints; ++j) {
      vWedgeShapeFunctions(rule.dXi[i], rule.dEta[i], rule.dZeta[j], shape);
      v.lastDet = dWedgeJacobian(x, shape, jac);
      if (v.lastDet <= 0.0) ++v.bad;
      v.volume += v.lastDet * rule.dW[i] * rule.dV[j];
    }
  return v;
}

}  // namespace

int nElementVolumes() {
  WarpModel& w = gWarp;
  for (int n = 1; n <= w.node_count; ++n) w.nodal_volume[n] = w.nodal_temperature[n] = 0.0;
  // No replacement of a non-positive determinant while the mean is found.
  w.mean_determinant = 0.0;
  // The wedges on the threads, then in element order: their messages (D5015, D5016, as the
  // point loop gives them) and every sum.
  std::vector<WedgeVolume> volumes(w.triangle_count + 1);
#pragma omp parallel for schedule(static)
  for (int e = 1; e <= w.triangle_count; ++e) volumes[e] = VolumeOf(e);
  double sum = 0.0;
  int counted = 0, bad = 0;
  for (int e = 1; e <= w.triangle_count; ++e) {
    const WedgeVolume& v = volumes[e];
    const Vector3 offset = vCheckElementFrame(e);
    if (v.bad > 0) {
      const WedgeNodes x = WedgeNodesOf(e, offset);
      for (int i = 1; i <= kTrianglePoints; ++i)
        for (int j = 1; j <= kThicknessPoints; ++j) {
          gWedgePoint.i = i;
          gWedgePoint.j = j;
          vWedgeJacobian(e, x);
        }
    }
    bad += v.bad;
    for (int k = 1; k <= 6; ++k) {
      const int node = w.node[k][e];
      w.nodal_volume[node] += v.volume / 6.0;
      w.nodal_temperature[node] += v.volume / 6.0 * (k <= 3 ? w.bottom_temperature[e] : w.top_temperature[e]);
    }
    if (v.lastDet > 0.0) {
      sum += v.lastDet;
      ++counted;
    }
  }
  // No wedge with a positive determinant: the mean stays 0 (no replacement).
  if (counted > 0) w.mean_determinant = sum / counted;
  for (int n = 1; n <= w.node_count; ++n)
    if (w.nodal_volume[n] > 0.0) w.nodal_temperature[n] /= w.nodal_volume[n];
  return bad;
}

void vElementLoadCase(int e, int pass, WedgeLoadCase& load) {
  const WarpModel& w = gWarp;
  // Material 2 for a skin fraction of at most one half (a copy of material 1 with one material).
  const int m = w.indicator[e] <= 0.5 ? 2 : 1;
  const Mat3 frame = {Vector3{w.e1[0][e], w.e1[1][e], w.e1[2][e]}, Vector3{w.e2[0][e], w.e2[1][e], w.e2[2][e]},
                      Vector3{w.en[0][e], w.en[1][e], w.en[2][e]}};
  vOrientedMaterial(gWarpMaterial.stiffness[m], gWarpMaterial.alpha11[m], gWarpMaterial.alpha22[m],
                    w.orientation[e], frame, load.d, load.alpha);
  for (int k = 1; k <= 6; ++k) load.dT[k] = w.nodal_temperature[w.node[k][e]];
  load.dTref = gWarpRun.reference_temperature;
  load.bThermal = !(pass == 1 && gWarpRun.residual_stress_flag == 1);
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q)
      load.stress[p][q] = w.stress1[e] * frame[0][p] * frame[0][q] + w.stress2[e] * frame[1][p] * frame[1][q];
}

void vElementStiffness(int e, int pass, WedgeElement& out) {
  WedgeLoadCase load;
  vElementLoadCase(e, pass, load);
  bool sound = true;
  const Vector3 offset = OffsetOf(e, sound);
  vWedgeElement(WedgeNodesOf(e, offset), load, gWarp.mean_determinant, out);
  // Boundary nodes 2 and 3 move along their frame: columns e1, e2, n.
  Mat3 q{};
  for (int a = 0; a < 3; ++a) {
    q[a][0] = gBoundary.e1[a];
    q[a][1] = gBoundary.e2[a];
    q[a][2] = gBoundary.n[a];
  }
  std::array<const Mat3*, 7> frames{};
  bool any = false;
  for (int k = 1; k <= 6; ++k) {
    const int node = gWarp.node[k][e];
    if (node == gBoundary.node[2] || node == gBoundary.node[3]) {
      frames[k] = &q;
      any = true;
    }
  }
  if (any) vRotateFramedNodes(frames, out);
}
