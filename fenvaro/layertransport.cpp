// Shared kernels of the per-layer transports (layertransport.h).
#include "fenvaro/layertransport.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fenvaro/conductance.h"
#include "fenvaro/fill.h"
#include "fenvaro/setup.h"
#include "fenvaro/temperature_columns.h"
#include "model/material.h"

namespace {

constexpr double kWeightGuard = 1e-20;          // in (d + 1 + 1e-20)^4
constexpr double kDistanceGuard = 1e-30;        // under the root of |x_i - x_c|^2
constexpr double kCoreShareTriangle = 0.9;      // mean f_old of a triangle layer from which it is core melt
constexpr double kCoreShareRunner = 0.5;        // the same for a two-node element
constexpr float kInjected = 1.0f;

int nLayers() { return std::min(gCounts.layer_count, kTransportLayerSlots - 1); }

double dWeight(double d, double w) {
  const double b = d + 1.0 + kWeightGuard;
  const double b2 = b * b;
  return b2 * b2 * w;
}

// A node in its second window that injects second material holds f_old = 1 in layer k.
void vInjectAtSource(int node, int k) {
  if (gMesh.valve_flag[node] >= 2 && bInsideSecondWindow(node)) gLayers.layerSecondFractionOld[k][node] = kInjected;
}

// Viscosity of layer k of element e for the layer speeds: the mean temperature T (and cure a) of
// its reached nodes, shear stress tau, material m, the mean pressure p.
double dLayerViscosity(int e, int m, double p, double T, double a, double tau) {
  double eta = 0.0;
  if (gSwitches.material_kind == kThermoset) {
    vThermosetViscosity(1, T, tau, a, gMaterial.viscosity[1].code, eta);
  } else if (gSwitches.quick_fill_mode == 1) {
    double K = 0.0, n = 1.0;
    vPowerLawCoefficients(m, T, e, gMaterial.viscosity[m].code, K, n);
    eta = dPowerLawViscosity(K, n, tau);
  } else {
    vViscosity(m, p, T, tau, gMaterial.viscosity[m].code, eta);
  }
  if (m == 1 && tau / eta > kTransportMaxShearRate) eta = tau / kTransportMaxShearRate;
  return eta;
}

// Mean layer-k temperature and cure of the reached nodes among nodes[0..count-1] (all of them when
// none is reached).
void vReachedLayerMeans(const int* nodes, int count, int k, double& T, double& a) {
  const bool thermoset = gSwitches.material_kind == kThermoset;
  double t_sum = 0.0, a_sum = 0.0;
  int reached = 0;
  for (int pass = 0; pass < 2 && reached == 0; ++pass) {
    for (int j = 0; j < count; ++j) {
      if (pass == 0 && gFlow.fill_state[nodes[j]] <= 0) continue;
      t_sum += gLayers.layerTemperaturePrevious[k][nodes[j]];
      if (thermoset) a_sum += gLayers.layerCure[k][nodes[j]];
      ++reached;
    }
  }
  T = t_sum / reached;
  a = thermoset ? a_sum / reached : 0.0;
}

double dMeanOld(const int* nodes, int count, int k) {
  double sum = 0.0;
  for (int j = 0; j < count; ++j) sum += gLayers.layerSecondFractionOld[k][nodes[j]];
  return sum / count;
}

void vStoreSpeeds(int e, int n, const TransportLayers& u) {
  for (int j = 1; j <= n; ++j) gLayers.elementLayerVelocity[j][e] = static_cast<float>(std::fabs(u[j]));
}

}  // namespace

void LayerSums::vStart(int layers, double w0) {
  for (int k = 1; k <= layers; ++k) {
    w[k] = w0;
    c[k] = 0.0;
    cf[k] = 0.0;
  }
}

bool bLinkElement(int e) { return gMesh.node3[e] == 0 && gMesh.code[e] < 0; }

bool bHoldsFilledNode(int e) {
  const MeshArrays& m = gMesh;
  const auto& s = gFlow.fill_state;
  return s[m.node1[e]] == kNodeFilled || s[m.node2[e]] == kNodeFilled || (m.node3[e] != 0 && s[m.node3[e]] == kNodeFilled);
}

bool bInsideSecondWindow(int node) {
  const double F = gStep.filled_fraction * 100.0;
  return gMesh.window_open2[node] <= F && F < gMesh.window_close2[node];
}

DownstreamTest vTestDownstream(int e, int i) {
  DownstreamTest t;
  int nodes[3];
  const int count = nElementNodes(e, nodes);
  const Vector3 xi = NodePoint(i);
  if (count == 3) {
    double cx, cy, cz;
    Vector3 unit{}, isoline{};
    dTriangleGradient(dNodePressure(nodes[0]), dNodePressure(nodes[1]), dNodePressure(nodes[2]), e, cx, cy, cz, t.e11,
                      t.e12, t.e22, unit, isoline);
    const Vector3 v{xi[0] - cx, xi[1] - cy, xi[2] - cz};
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + kDistanceGuard);
    t.d = -(unit[0] * v[0] + unit[1] * v[1] + unit[2] * v[2]) / length;
  } else if (!bLinkElement(e)) {
    // Along the element from the node of higher pressure to the other.
    const bool forward = dNodePressure(nodes[0]) >= dNodePressure(nodes[1]);
    const Vector3 a = NodePoint(forward ? nodes[0] : nodes[1]), b = NodePoint(forward ? nodes[1] : nodes[0]);
    Vector3 s{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double ls = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2] + kDistanceGuard);
    const Vector3 v{xi[0] - (a[0] + b[0]) / 2.0, xi[1] - (a[1] + b[1]) / 2.0, xi[2] - (a[2] + b[2]) / 2.0};
    const double lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + kDistanceGuard);
    t.d = (s[0] * v[0] + s[1] * v[1] + s[2] * v[2]) / (ls * lv);
  }
  t.downstream = t.d >= kDownstreamCosine;
  return t;
}

void vPartLayerVelocities(int e) {
  const int n = nLayers();
  if (n < 2) return;
  int nodes[3];
  nElementNodes(e, nodes);
  const double p1 = dNodePressure(nodes[0]), p2 = dNodePressure(nodes[1]), p3 = dNodePressure(nodes[2]);
  double E11, E12, E22, mean_edge = 0.0;
  Vector3 unit{};
  const double G = std::max(dTriangleGradientAndSize(p1, p2, p3, e, E11, E12, E22, unit, mean_edge), kTransportMinGradient);
  gResults.elementPressureGradient[e] = G;
  gResults.elementMeanEdge[e] = static_cast<float>(mean_edge);
  const double p = std::max((p1 + p2 + p3) / 3.0, kTransportMinPressure);
  const double dz = gMesh.thickness[e] / (2.0 * (n - 1));
  const bool coinjection = gSwitches.coinjection_switch == 1;
  TransportLayers eta{}, u{};
  for (int k = 1; k <= n; ++k) {
    for (int node : nodes) vInjectAtSource(node, k);
    const int m = coinjection && dMeanOld(nodes, 3, k) >= kCoreShareTriangle ? 2 : 1;
    double T, a;
    vReachedLayerMeans(nodes, 3, k, T, a);
    eta[k] = dLayerViscosity(e, m, p, T, a, (k - 1) * dz * G);
  }
  vSlabVelocityProfile(n, dz, G, eta, u);
  vStoreSpeeds(e, n, u);
}

void vRunnerLayerVelocities(int e) {
  const int n = nLayers();
  if (n < 2) return;
  const int nodes[2] = {gMesh.node1[e], gMesh.node2[e]};
  const double p1 = dNodePressure(nodes[0]), p2 = dNodePressure(nodes[1]);
  const double L = gMesh.area[e];
  const double G = L > 0.0 ? std::fabs(p1 - p2) / L : 0.0;
  const double p = std::max((p1 + p2) / 2.0, kTransportMinPressure);
  const double dr = gMesh.thickness[e] / (2.0 * (n - 1));
  const bool coinjection = gSwitches.coinjection_switch == 1;
  TransportLayers eta{}, u{};
  for (int k = 1; k <= n; ++k) {
    for (int node : nodes) vInjectAtSource(node, k);
    const int m = coinjection && dMeanOld(nodes, 2, k) >= kCoreShareRunner ? 2 : 1;
    double T, a;
    vReachedLayerMeans(nodes, 2, k, T, a);
    eta[k] = dLayerViscosity(e, m, p, T, a, (k - 1) * dr * G / 2.0);
  }
  vRadialVelocityProfile(n, dr, G, eta, u);
  vStoreSpeeds(e, n, u);
}

void vAddPartUpwindTerms(int e, int i, const DownstreamTest& t, const std::vector<std::vector<float>>& table,
                         bool transport, LayerSums& sums) {
  const int n = nLayers();
  int nodes[3];
  nElementNodes(e, nodes);
  const double A = gMesh.area[e];
  const double W = dWeight(t.d, gMesh.thickness[e] * A / 3.0);
  const std::array<double, 3> p{dNodePressure(nodes[0]), dNodePressure(nodes[1]), dNodePressure(nodes[2])};
  const double G = gResults.elementPressureGradient[e];
  const double reach = 0.25 * gResults.elementMeanEdge[e];   // a quarter of the mean edge upstream
  const double dt = gStep.dt;
  for (int k = 1; k <= n; ++k) {
    sums.w[k] += W;
    if (!transport || !(reach > 0.0)) continue;
    const auto& f = table[k];
    const std::array<double, 3> fk{f[nodes[0]], f[nodes[1]], f[nodes[2]]};
    const double u = gLayers.elementLayerVelocity[k][e];
    const double a = dTriangleConvection(p, fk, t.e11, t.e12, t.e22, A, G, dt, u);
    const double kappa = u * dt / reach + kTransportCourantGuard;
    const double lo = std::min({fk[0], fk[1], fk[2]}), hi = std::max({fk[0], fk[1], fk[2]});
    const double upwind = std::clamp(f[i] - a / kappa, lo, hi);
    sums.c[k] += W * kappa;
    sums.cf[k] += W * kappa * upwind;
  }
}

void vAddRunnerUpwindTerms(int e, int i, double d, double gradient, const std::vector<std::vector<float>>& table,
                           bool transport, LayerSums& sums) {
  const int n = nLayers();
  const int n1 = gMesh.node1[e], n2 = gMesh.node2[e];
  const double L = gMesh.area[e], D = gMesh.thickness[e];
  const double W = dWeight(d, std::numbers::pi * D * D * L / 8.0);
  const double p1 = dNodePressure(n1), p2 = dNodePressure(n2);
  const double dt = gStep.dt;
  for (int k = 1; k <= n; ++k) {
    sums.w[k] += W;
    if (!transport || !(L > 0.0)) continue;
    const double f1 = table[k][n1], f2 = table[k][n2];
    const double u = gLayers.elementLayerVelocity[k][e];
    const double a = dRunnerConvection(f1, f2, p1, p2, L, gradient, dt, u);
    const double kappa = u * dt / (0.5 * L) + kTransportCourantGuard;   // half the length upstream
    const double upwind = std::clamp(table[k][i] - a / kappa, std::min(f1, f2), std::max(f1, f2));
    sums.c[k] += W * kappa;
    sums.cf[k] += W * kappa * upwind;
  }
}

void vMarkFilledElementNodes(SweepSync& sync, bool links) {
  const int nodes = gCounts.working_node_count;
  sync.in_filled_element.assign(static_cast<size_t>(nodes) + 1, 0);
  for (int e = 1; e <= gCounts.working_element_count; ++e) {
    if ((!links && bLinkElement(e)) || !bHoldsFilledNode(e)) continue;
    int en[3];
    const int count = nElementNodes(e, en);
    for (int j = 0; j < count; ++j)
      if (en[j] >= 1 && en[j] <= nodes) sync.in_filled_element[en[j]] = 1;
  }
  sync.first.assign(static_cast<size_t>(nodes) + 2, 0);
  sync.contributions.clear();
  for (int i = 1; i <= nodes; ++i) {
    sync.first[i] = static_cast<int>(sync.contributions.size());
    if (gFlow.fill_state[i] <= 0) continue;
    vForNodeElements(i, [&](int e) {
      if ((!links && bLinkElement(e)) || !bHoldsFilledNode(e)) return;
      sync.contributions.push_back({e, vTestDownstream(e, i)});
    });
  }
  sync.first[nodes + 1] = static_cast<int>(sync.contributions.size());
}

void vStartSweep(SweepSync& sync) {
  sync.pending.clear();
  for (int j = 1; j <= gCounts.working_node_count; ++j)
    if (gResults.nodePassDone[j] == 1) sync.pending.push_back(j);
}

void vSyncDoneNodes(SweepSync& sync, std::vector<std::vector<float>>& accepted,
                    const std::vector<std::vector<float>>& latest) {
  const int n = nLayers();
  for (int j : sync.pending) {
    if (!sync.in_filled_element[j]) continue;
    for (int k = 1; k <= n; ++k) accepted[k][j] = latest[k][j];
  }
  sync.pending.clear();
}

double dGapMean(const std::vector<std::vector<float>>& table, int node) {
  const int n = nLayers();
  if (n < 2) return 0.0;
  double sum = 0.0;
  for (int k = 1; k <= n; ++k) sum += (k == 1 || k == n ? 0.5 : 1.0) * table[k][node];
  return sum / (n - 1);
}
