// Gapwise temperature solve of the filling program (temperature.h).
#include "fenvaro/temperature.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <vector>

#include "fenvaro/conductance.h"
#include "fenvaro/fill.h"
#include "model/material.h"
#include "fenvaro/records.h"
#include "fenvaro/stagefields.h"
#include "fenvaro/temperature_columns.h"

thread_local ColumnArray gElementLayerColumn{};
TemperatureSolveStats gTemperatureStats;

void vResetTemperatureState() { gElementLayerColumn = ColumnArray{}; }

namespace {

constexpr int kFilled = 2;
constexpr int kNotReached = -1;
constexpr double kWeightGuard = 1e-30;     // added to a node's weight before dividing by it
constexpr double kClosedGateFlag = 6;      // |gate flag| from here: a gate switched off or on the common inlet
constexpr double kWindowMargin = 1e-20;
constexpr double kFillTimeFloor = 1e-10;   // s: a link end filled before this is not a source

bool bThermoset() { return gSwitches.material_kind == kThermoset; }
bool bCoinjection() { return gSwitches.coinjection_switch == 1; }
bool bCavityFull() { return gStep.unfilled_count <= 0; }
int nLayers() { return gCounts.layer_count; }

double dWallTemperature(int e) {
  return 0.5 * (static_cast<double>(gMesh.wall_temperature1[e]) + gMesh.wall_temperature2[e]);
}

// Whether the element lies at a gate that is switched off (or fed through the common inlet) and
// outside both of that gate's injection windows: it then gets no viscous heating.
bool bClosedAtGate(int e) {
  const double m = gStep.filled_fraction * 100.0;
  bool closed = false;
  for (int node : {gMesh.node1[e], gMesh.node2[e]}) {
    if (std::abs(gMesh.gate_flag[node]) < kClosedGateFlag) continue;
    const bool open1 = gMesh.window_open1[node] - kWindowMargin < m && m < gMesh.window_close1[node] - kWindowMargin;
    const bool open2 = gMesh.window_open2[node] - kWindowMargin < m && m < gMesh.window_close2[node] - kWindowMargin;
    closed = !(open1 || open2);   // a second qualifying node decides in place of the first
  }
  return closed;
}

// Whether `node` takes a share of element e's solve: always once the cavity is full, else at an
// injection gate or where the step control marked e upstream of the node (a negative entry in the
// node's element list). Triangles feed only nodes the melt has reached.
bool bTakesShare(int node, int e, bool triangle) {
  if (triangle && gFlow.fill_state[node] <= 0) return false;
  if (bCavityFull() || gMesh.gate_flag[node] > 1) return true;
  const std::vector<int>& list = gMesh.node_elements[node];
  const int count = list.empty() ? 0 : std::min<int>(list[0], static_cast<int>(list.size()) - 1);
  for (int i = 1; i <= count; ++i)
    if (list[i] == -e) return true;
  return false;
}

// Material of layer k at a node: the second where co-injection puts core melt (fraction >= 0.5).
int iLayerMaterial(const std::vector<std::vector<float>>& fraction, int k, int node) {
  return bCoinjection() && fraction[k][node] >= 0.5f ? 2 : 1;
}

// The log form of each material's viscosity, if any, found once per solve (read by the threads).
std::array<LogCrossWlf, kMaterialSlots> gLogForms{};

void vFindLogForms() { gLogForms = LogCrossWlfFormsOfJob(); }

// The density of every layer of the reached nodes at the node's pressure and the layer's
// temperature of the last step, as each element's share of the node takes it: the same in all the
// node's elements, so found once per solve (node by node on the threads) and read by the element
// loop. Empty outside the element loop and with co-injection, whose layers take their material
// from the element's kind.
struct NodeLayerDensities {
  int layers = 0;
  std::vector<double> rho;    // node n, layer k: (n - 1) layers + k - 1
  std::vector<char> held;     // per node: its layers are held
  bool bHeld(int node) const { return node >= 1 && static_cast<size_t>(node) < held.size() && held[node] != 0; }
  double dAt(int node, int k) const { return rho[static_cast<size_t>(node - 1) * layers + (k - 1)]; }
};
NodeLayerDensities gNodeDensities;

void vSizeNodeDensities(int nodes, int n) {
  NodeLayerDensities& d = gNodeDensities;
  d.layers = n;
  d.rho.resize(static_cast<size_t>(nodes) * n);
  d.held.assign(static_cast<size_t>(nodes) + 1, 0);
}

// Node `node`'s layers (its last temperatures set).
void vFindNodeDensities(int node) {
  NodeLayerDensities& d = gNodeDensities;
  const int n = d.layers;
  const auto& prev = gLayers.layerTemperaturePrevious;
  const int code = gMaterial.pvt[1].code;
  const double p = dNodePressure(node);
  for (int k = 1; k <= n; ++k) {
    double drho = 0.0, transition = 0.0;
    vDensity(1, p, prev[k][node], code, d.rho[static_cast<size_t>(node - 1) * n + (k - 1)], drho, transition);
  }
  d.held[node] = 1;
}

// What one element hands to the per-node column solve.
struct ElementColumn {
  int element = 0;
  bool triangle = true;
  int count = 3;                     // nodes of the element
  std::array<int, 3> nodes{};
  std::array<double, 3> p{};         // node pressures, dyn/cm²
  double gradient = 0.0;             // |∇p|, dyn/cm³
  double spacing = 0.0;              // Δz or Δr, cm
  double half = 0.0;                 // h/2 or D/2, cm
  double weight = 0.0;               // share weight of each node
  bool closed = false;               // no viscous heating (closed gate)
  double e11 = 0.0, e12 = 0.0, e22 = 0.0, area = 0.0;   // triangle geometry
  double length = 0.0;                                  // runner length
  std::array<LogCrossWlf, kMaterialSlots> log_forms{};   // per material, the log form of the viscosity if any
  // Per material with a log form and layer, the shear term of that form at the layer's stress
  // (the same in every node column of the element).
  std::array<std::array<double, kColumnMaxPoints + 1>, 3> shear_term;   // set before the shares
};

// The shear stress of layer k in the element's columns: z |grad p| across a gap, r |grad p| / 2
// in a round channel.
double dLayerStress(const ElementColumn& ec, int k) {
  const double r = (k - 1) * ec.spacing;
  return ec.triangle ? r * ec.gradient : r * ec.gradient / 2.0;
}

// A node's solved column and its velocities, kept for the gap averages of the second pass.
struct NodeColumn {
  bool taken = false;
  ColumnArray T{};
  ColumnArray u{};
};

// What one node share adds to the node's sums, in the precision of the sums.
struct ShareSums {
  int node = 0;
  float weight = 0.0f;
  std::array<float, kColumnMaxPoints + 1> layer{};   // w T per layer
  float shear_stress = 0.0f, shear_rate = 0.0f, frozen = 0.0f;
  float bulk = 0.0f, velocity = 0.0f, mean_temperature = 0.0f, density = 0.0f;
};

// What one element adds: its node shares in order, or a connector's tiny share. The element
// loop fills these in parallel; they are added to the node sums in element order, so that the
// sums do not depend on the thread count.
struct ElementSums {
  enum Kind { kNone, kShares, kLink } kind = kNone;
  int element = 0;
  int shares = 0;
  std::array<ShareSums, 3> share{};
  int last_material = 0;   // material of the last layer solved (the thermal property slots)
};

}  // namespace

// Whether the specific heat and the conductivity of every material in use are constant-property
// lines: a layer then takes its material's own values without the shared slots (so that layers
// may be solved on many threads); other lines go through the slots as the setters leave them.

bool bConstantThermalProperties() {
  const int materials = bCoinjection() ? 2 : 1;
  for (int m = 1; m <= materials; ++m)
    if (gMaterial.specific_heat[m].code < 1 || gMaterial.conductivity[m].code < 1) return false;
  return true;
}

namespace {

// Steps a to f of a node's share: layer viscosities and shear, the velocity profile, the heat-step
// coefficients, the column solve, the checks of the result and the accumulation into the node.
void vSolveNodeShare(const ElementColumn& ec, int i, bool constant_properties, NodeColumn& out,
                     ShareSums& sums, int& last_material) {
  const int n = nLayers();
  const int node = ec.nodes[i];
  const double p = ec.p[i];
  const bool thermoset = bThermoset();
  const bool full = bCavityFull();
  const auto& fraction = ec.triangle ? gLayers.layerSecondFractionNew : gLayers.layerSecondFraction;
  const auto& prev = gLayers.layerTemperaturePrevious;
  const auto& start = gLayers.layerTemperatureStepStart;
  const double heat_of_reaction = thermoset ? kHeatOfReaction : 0.0;

  ColumnArray eta{}, gamma{}, rate{};
  std::array<int, kColumnMaxPoints + 1> material{};
  double max_tau = 0.0, max_gamma = 0.0;
  for (int k = 1; k <= n; ++k) {
    material[k] = iLayerMaterial(fraction, k, node);
    const double tau = dLayerStress(ec, k);
    const int m = material[k];
    if (thermoset) {
      const double T = start[k][node];
      const double cure = gLayers.layerCure[k][node];
      rate[k] = dCureRate(cure, T);
      vThermosetViscosity(1, T, tau, cure, gMaterial.viscosity[1].code, eta[k]);
    } else if (ec.log_forms[m].table != nullptr) {
      eta[k] = std::exp(dLogCrossWlfOfShearTerm(ec.log_forms[m], prev[k][node], ec.shear_term[m][k]));
    } else {
      vViscosity(m, p, prev[k][node], tau, gMaterial.viscosity[m].code, eta[k]);
    }
    gamma[k] = dLayerShearRate(tau, eta[k]);
    max_tau = std::max(max_tau, tau);
    max_gamma = std::max(max_gamma, gamma[k]);
  }
  if (ec.triangle) vSlabVelocityProfile(n, ec.spacing, ec.gradient, eta, out.u);
  else vRadialVelocityProfile(n, ec.spacing, ec.gradient, eta, out.u);

  ColumnArray r{}, s{}, rhs{};
  const double dt = gStep.dt;
  const bool held = gNodeDensities.bHeld(node);
  for (int k = 1; k <= n; ++k) {
    const int m = material[k];
    const double T = prev[k][node];
    double cp = 0.0, lambda = 0.0;
    if (constant_properties) {   // what the setters would put in the slots
      cp = gMaterial.specific_heat[m].c[1];
      lambda = gMaterial.conductivity[m].c[1];
    } else {
      vSetSpecificHeat(m, p, T, gMaterial.specific_heat[m].code);
      vSetConductivity(m, p, T, gMaterial.conductivity[m].code);
      cp = gMaterial.current_specific_heat;
      lambda = gMaterial.current_conductivity;
    }
    last_material = m;
    double rho = 0.0, drho = 0.0, transition = 0.0;
    if (held) rho = gNodeDensities.dAt(node, k);
    else vDensity(m, p, T, gMaterial.pvt[m].code, rho, drho, transition);
    const double rho_cp = rho * cp;
    const double f = rho_cp > 0.0 ? dt / rho_cp : 0.0;
    r[k] = f * lambda / (ec.spacing * ec.spacing);
    double c = 0.0;
    std::array<double, 3> t{};
    for (int j = 0; j < ec.count; ++j) t[j] = prev[k][ec.nodes[j]];
    if (ec.triangle) c = dTriangleConvection(ec.p, t, ec.e11, ec.e12, ec.e22, ec.area, ec.gradient, dt, out.u[k]);
    else c = dRunnerConvection(t[0], t[1], ec.p[0], ec.p[1], ec.length, ec.gradient, dt, out.u[k]);
    const double t_min = *std::min_element(t.begin(), t.begin() + ec.count);
    const double t_max = *std::max_element(t.begin(), t.begin() + ec.count);
    double t_up = 0.0;
    vUpwindConvection(c, t_min, t_max, s[k], t_up);
    double viscous = ec.closed ? 0.0 : f;
    if (full) {
      viscous = 0.0;
      s[k] = 0.0;
    }
    rhs[k] = start[k][node] + s[k] * t_up + viscous * eta[k] * gamma[k] * gamma[k] + f * rate[k] * heat_of_reaction;
  }
  if (ec.triangle) {
    vSolveLayerTemperaturesPart(ec.element, s, r, r, rhs);
  } else {
    ColumnArray lower{}, upper{}, diag{};
    vRadialCoefficients(n, r, lower, upper, diag);
    vSolveLayerTemperaturesRunner(ec.element, s, lower, upper, diag, rhs);
  }

  const double melt1 = gProcess.melt_temperature, melt2 = gProcess.melt_temperature2;
  const double w = ec.weight;
  int frozen = 0;
  for (int k = 1; k <= n; ++k) {
    double T = gElementLayerColumn[k];
    if (T < kMinLayerTemperature) T = melt1;
    if (bCoinjection() && !thermoset && eta[k] < kCoreViscosity) T = melt2;
    out.T[k] = T;
    sums.layer[k] = static_cast<float>(w * T);
    const int fm = iLayerMaterial(gLayers.layerSecondFractionNew, k, node);
    if (k < n && T < gMaterial.transition[fm].c[1] + kFrozenMargin) ++frozen;
  }
  sums.shear_stress = static_cast<float>(w * max_tau);
  sums.shear_rate = static_cast<float>(w * max_gamma);
  sums.frozen = static_cast<float>(w * std::min(static_cast<double>(frozen) / (n - 1), 1.0));
  out.taken = true;
}

// Second pass: the gap averages of a node's solved column (trapezoid weights over the half gap).
void vGapAverages(const ElementColumn& ec, int i, const NodeColumn& col, ShareSums& sums) {
  const int n = nLayers();
  const int node = ec.nodes[i];
  const auto& fraction = ec.triangle ? gLayers.layerSecondFractionNew : gLayers.layerSecondFraction;
  const double p = std::max(ec.p[i], kMinDensityPressure);
  double s_ut = 0.0, s_u = 0.0, s_t = 0.0, s_rho = 0.0;
  for (int k = 1; k <= n; ++k) {
    const double wk = (k == 1 || k == n ? 0.5 : 1.0) * ec.spacing / ec.half;
    const int m = iLayerMaterial(fraction, k, node);
    double rho = 0.0, drho = 0.0, transition = 0.0;
    vDensity(m, p, col.T[k], gMaterial.pvt[m].code, rho, drho, transition);
    s_ut += wk * col.u[k] * col.T[k];
    s_u += wk * std::abs(col.u[k]);
    s_t += wk * col.T[k];
    s_rho += wk * rho;
  }
  const double w = ec.weight;
  // Without any flow the bulk temperature is the gap mean.
  sums.bulk = static_cast<float>(w * (s_u > 0.0 ? s_ut / s_u : s_t));
  sums.velocity = static_cast<float>(w * s_u);
  sums.mean_temperature = static_cast<float>(w * s_t);
  sums.density = static_cast<float>(w * s_rho);
}

// The shares of every node of an element, then their gap averages.
void vSolveElementShares(ElementColumn& ec, bool constant_properties, ElementSums& out) {
  if (!bThermoset()) ec.log_forms = gLogForms;
  std::array<NodeColumn, 3> columns{};
  out.kind = ElementSums::kShares;
  out.element = ec.element;
  out.shares = 0;
  for (int i = 0; i < ec.count; ++i) {
    const int node = ec.nodes[i];
    if (!bTakesShare(node, ec.element, ec.triangle)) continue;
    if (out.shares == 0) {
      for (int m = 1; m <= 2; ++m) {
        if (ec.log_forms[m].table == nullptr) continue;
        for (int k = 1; k <= nLayers(); ++k)
          ec.shear_term[m][k] = dLogCrossWlfShearTerm(ec.log_forms[m], std::log(dLayerStress(ec, k)));
      }
    }
    ShareSums& sums = out.share[out.shares++];
    sums.node = node;
    sums.weight = static_cast<float>(ec.weight);
    vSolveNodeShare(ec, i, constant_properties, columns[i], sums, out.last_material);
    vGapAverages(ec, i, columns[i], sums);
  }
}

// Adds an element's shares to the node sums, in the order the shares were solved: each share's
// weight, layers and column maxima, then each share's gap averages.
void vAddElementSums(const ElementSums& sums) {
  const int n = nLayers();
  ResultFields& res = gResults;
  for (int i = 0; i < sums.shares; ++i) {
    const ShareSums& s = sums.share[i];
    res.nodeTemperatureWeight[s.node] += s.weight;
    for (int k = 1; k <= n; ++k) gLayers.layerTemperature[k][s.node] += s.layer[k];
    res.nodeShearStress[s.node] += s.shear_stress;
    res.nodeShearRate[s.node] += s.shear_rate;
    res.nodeFrozenFraction[s.node] += s.frozen;
  }
  for (int i = 0; i < sums.shares; ++i) {
    const ShareSums& s = sums.share[i];
    res.nodeBulkTemperature[s.node] += s.bulk;
    res.nodeMeanVelocity[s.node] += s.velocity;
    res.nodeMeanTemperature[s.node] += s.mean_temperature;
    res.nodeMeanDensity[s.node] += s.density;
  }
}

// The eight node results, in one list for clearing, dividing and averaging.
std::array<std::vector<float>*, 8> aNodeResults() {
  ResultFields& r = gResults;
  return {&r.nodeShearStress, &r.nodeShearRate, &r.nodeFrozenFraction, &r.nodeBulkTemperature,
          &r.nodeMeanVelocity, &r.nodeMeanTemperature, &r.nodeMeanDensity, &r.nodeCentreTemperature};
}

// A connector whose end filled first hands that end's column to the other end.
void vEqualizeLink(int e) {
  const int a = gMesh.node1[e], b = gMesh.node2[e];
  const float ta = gFlow.fill_time[a], tb = gFlow.fill_time[b];
  int from = 0, to = 0;
  if (ta <= tb && ta >= kFillTimeFloor) {
    from = a;
    to = b;
  } else if (tb < ta && tb >= kFillTimeFloor) {
    from = b;
    to = a;
  } else {
    return;
  }
  if (!bThermoset()) {
    for (int k = 1; k <= nLayers(); ++k) {
      gLayers.layerTemperaturePrevious[k][to] = gLayers.layerTemperaturePrevious[k][from];
      gLayers.layerTemperature[k][to] = gLayers.layerTemperature[k][from];
    }
  }
  for (std::vector<float>* v : aNodeResults()) {
    const float mean = 0.5f * ((*v)[a] + (*v)[b]);
    (*v)[a] = mean;
    (*v)[b] = mean;
  }
}

// A connector with a filled end gives both ends a tiny share at the melt temperature, so that a
// node fed by connectors alone ends at the melt temperature.
void vAddLinkShare(int e) {
  const float t = static_cast<float>(kLinkShare * gProcess.melt_temperature);
  for (int node : {gMesh.node1[e], gMesh.node2[e]}) {
    gResults.nodeTemperatureWeight[node] += static_cast<float>(kLinkShare);
    for (int k = 1; k <= nLayers(); ++k) gLayers.layerTemperature[k][node] += t;
    gResults.nodeBulkTemperature[node] += t;
    gResults.nodeCentreTemperature[node] += t;
    gResults.nodeMeanTemperature[node] += t;
  }
}

}  // namespace

void vSolveLayerTemperaturesPart(int element, std::span<const double> s, std::span<const double> lower,
                                 std::span<const double> upper, std::span<const double> rhs) {
  const int n = nLayers();
  const double wall = dWallTemperature(element);
  if (!bSolveHalfSlabColumn(n, s, lower, upper, rhs, wall, gElementLayerColumn)) {
    for (int k = 1; k < n; ++k) gElementLayerColumn[k] = rhs[k];
    gElementLayerColumn[n] = wall;
  }
}

void vSolveLayerTemperaturesRunner(int element, std::span<const double> s,
                                   std::span<const double> lower, std::span<const double> upper,
                                   std::span<const double> diag, std::span<const double> rhs) {
  const int n = nLayers();
  const double wall = dWallTemperature(element);
  if (!bSolveRadialColumn(n, s, lower, upper, diag, rhs, wall, gElementLayerColumn)) {
    for (int k = 1; k < n; ++k) gElementLayerColumn[k] = rhs[k];
    gElementLayerColumn[n] = wall;
  }
}

namespace {

void vSolvePartElementSums(int e, bool constant_properties, ElementSums& sums) {
  ElementColumn ec;
  ec.element = e;
  ec.triangle = true;
  ec.count = 3;
  ec.nodes = {gMesh.node1[e], gMesh.node2[e], gMesh.node3[e]};
  for (int i = 0; i < 3; ++i) ec.p[i] = dNodePressure(ec.nodes[i]);
  const double h = gMesh.thickness[e];
  ec.half = h / 2.0;
  ec.spacing = h / (2.0 * (nLayers() - 1));
  ec.area = gMesh.area[e];
  ec.weight = h * ec.area / 3.0;
  Vector3 unit{};
  double mean_edge = 0.0;
  ec.gradient = std::max(dTriangleGradientAndSize(ec.p[0], ec.p[1], ec.p[2], e, ec.e11, ec.e12, ec.e22, unit, mean_edge),
                         kMinPressureGradient);
  if (gSwitches.quick_fill_switch == 1) ec.gradient = std::min(ec.gradient, kMaxPressureGradient);
  ec.closed = bClosedAtGate(e);
  vSolveElementShares(ec, constant_properties, sums);
}

void vSolveRunnerElementSums(int e, bool constant_properties, ElementSums& sums) {
  ElementColumn ec;
  ec.element = e;
  ec.triangle = false;
  ec.count = 2;
  ec.nodes = {gMesh.node1[e], gMesh.node2[e], 0};
  ec.p = {dNodePressure(ec.nodes[0]), dNodePressure(ec.nodes[1]), 0.0};
  const double d = gMesh.thickness[e];
  ec.length = gMesh.area[e];
  ec.half = d / 2.0;
  ec.spacing = d / (2.0 * (nLayers() - 1));
  ec.weight = dNodeVolumeShare(false, d, ec.length);
  constexpr double kMinLength = 1e-5;   // cm
  ec.gradient = ec.length > kMinLength ? std::abs(ec.p[0] - ec.p[1]) / ec.length : 0.0;
  if (ec.gradient <= kMinPressureGradient) ec.gradient = kMinPressureGradient;
  if (bCavityFull()) ec.gradient = std::min(ec.gradient, kMaxPressureGradient);
  ec.closed = bClosedAtGate(e);
  vSolveElementShares(ec, constant_properties, sums);
}

// Solves element e into `sums` when it holds a filled node (see vSolveTemperature, step 3).
void vSolveElementSums(int e, bool constant_properties, ElementSums& sums) {
  sums.kind = ElementSums::kNone;
  sums.element = e;
  sums.shares = 0;
  const int a = gMesh.node1[e], b = gMesh.node2[e], c = gMesh.node3[e];
  const bool filled_ab = gFlow.fill_state[a] == kFilled || gFlow.fill_state[b] == kFilled;
  if (c != 0) {
    if (filled_ab || gFlow.fill_state[c] == kFilled) vSolvePartElementSums(e, constant_properties, sums);
  } else if (gMesh.code[e] < 0) {
    if (filled_ab) sums.kind = ElementSums::kLink;
  } else if (filled_ab) {
    vSolveRunnerElementSums(e, constant_properties, sums);
  }
}

// The thermal property slots as solving the elements one after another leaves them: set from the
// material of the last layer solved.
void vLeaveThermalSlots(int material) {
  if (material <= 0) return;
  vSetSpecificHeat(material, 0.0, 0.0, gMaterial.specific_heat[material].code);
  vSetConductivity(material, 0.0, 0.0, gMaterial.conductivity[material].code);
}

void vAddElement(const ElementSums& sums, bool constant_properties) {
  if (sums.kind == ElementSums::kLink) vAddLinkShare(sums.element);
  if (sums.kind != ElementSums::kShares) return;
  vAddElementSums(sums);
  if (constant_properties) vLeaveThermalSlots(sums.last_material);
}

// Elements solved in one parallel pass before their sums are added: the records stay small.
constexpr int kElementChunk = 8192;
constexpr int kParallelElements = 256;   // fewer active elements: one thread

}  // namespace

void vSolvePartElementTemperature(int e) {
  vFindLogForms();
  const bool constant = bConstantThermalProperties();
  ElementSums sums;
  vSolvePartElementSums(e, constant, sums);
  vAddElement(sums, constant);
}

void vSolveRunnerElementTemperature(int e) {
  vFindLogForms();
  const bool constant = bConstantThermalProperties();
  ElementSums sums;
  vSolveRunnerElementSums(e, constant, sums);
  vAddElement(sums, constant);
}

void vSolveTemperature() {
  const auto started = std::chrono::steady_clock::now();
  struct Clock {
    std::chrono::steady_clock::time_point since;
    ~Clock() {
      gTemperatureStats.solve_ms +=
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
    }
  } clock{started};
  const int nodes = gCounts.working_node_count;
  const int elements = gCounts.working_element_count;
  const int n = nLayers();
  LayerFields& L = gLayers;
  ResultFields& R = gResults;
  if (n < 2 || n > kColumnMaxPoints) return;
  vFindLogForms();

  // 1-2: the old time level and the property temperatures; the sums start from 0. Node by node,
  // on the threads where the model is large (and the node densities of the element loop).
  const int node_threads = elements >= kParallelElements ? std::max(gSwitches.thread_count, 1) : 1;
  const bool densities = !bCoinjection();
  if (densities) vSizeNodeDensities(nodes, n);
  const bool thermoset = bThermoset();
  const std::array<std::vector<float>*, 8> results = aNodeResults();
#pragma omp parallel for num_threads(node_threads) schedule(static) if (node_threads > 1)
  for (int node = 1; node <= nodes; ++node) {
    if (gFlow.fill_state[node] == kNotReached) continue;
    for (int k = 1; k <= n; ++k) {
      if (!thermoset) L.layerTemperatureStepStart[k][node] = L.layerTemperature[k][node];
      L.layerTemperaturePrevious[k][node] = L.layerTemperature[k][node];
      L.layerTemperature[k][node] = 0.0f;
    }
    for (std::vector<float>* v : results) (*v)[node] = 0.0f;
    R.nodeTemperatureWeight[node] = 0.0f;
    if (densities) vFindNodeDensities(node);
  }

  // 3: the elements that hold a filled node, solved in parallel chunk by chunk and added in
  // element order. Without constant thermal properties the layers share the property slots and
  // the elements are solved one after another.
  const bool constant = bConstantThermalProperties();
  const int threads = constant && elements >= kParallelElements ? std::max(gSwitches.thread_count, 1) : 1;
  std::vector<ElementSums> chunk(static_cast<size_t>(std::min(elements, kElementChunk)));
  for (int first = 1; first <= elements; first += kElementChunk) {
    const int last = std::min(elements, first + kElementChunk - 1);
#pragma omp parallel for num_threads(threads) schedule(dynamic, 32) if (threads > 1)
    for (int e = first; e <= last; ++e) vSolveElementSums(e, constant, chunk[e - first]);
    for (int e = first; e <= last; ++e) vAddElement(chunk[e - first], constant);
  }
  gNodeDensities.held.clear();

  // 4: the weighted means; a node without a share ends at the melt temperature, and in packing no
  // thermoplastic layer warms up.
  const bool hold_down = !bThermoset() && bCavityFull();
  const float melt1 = static_cast<float>(gProcess.melt_temperature);
#pragma omp parallel for num_threads(node_threads) schedule(static) if (node_threads > 1)
  for (int node = 1; node <= nodes; ++node) {
    if (gFlow.fill_state[node] == kNotReached) continue;
    const double weight = R.nodeTemperatureWeight[node] + kWeightGuard;
    for (int k = 1; k <= n; ++k) {
      float T = static_cast<float>(L.layerTemperature[k][node] / weight);
      if (T < kMinLayerTemperature) T = melt1;
      if (hold_down) T = std::min(T, L.layerTemperatureStepStart[k][node]);
      L.layerTemperature[k][node] = T;
    }
    for (std::vector<float>* v : results)
      if (v != &R.nodeCentreTemperature) (*v)[node] = static_cast<float>((*v)[node] / weight);
    R.nodeCentreTemperature[node] = L.layerTemperature[1][node];
  }

  // 5-6: while filling, the gates carry the melt temperature, their wall layer the gate region's
  // wall temperature.
  for (int node = 1; node <= nodes; ++node) {
    if (gMesh.gate_flag[node] <= 0) continue;
    if (!bCavityFull()) {
      for (int k = 1; k <= n; ++k) {
        const bool core = bCoinjection() && L.layerSecondFraction[k][node] >= 0.5f;
        const float melt = static_cast<float>(core ? gProcess.melt_temperature2 : gProcess.melt_temperature);
        L.layerTemperatureStepStart[k][node] = melt;
        L.layerTemperature[k][node] = melt;
        L.layerTemperaturePrevious[k][node] = melt;
      }
    }
    L.layerTemperature[n][node] = static_cast<float>(gCounts.gate_wall_temperature);
  }

  // 7: connectors pass the column of the end that filled first to the other end.
  for (int e = 1; e <= elements; ++e)
    if (gMesh.node3[e] == 0 && gMesh.code[e] < 0) vEqualizeLink(e);
}
