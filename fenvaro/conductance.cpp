// Element flow conductance. The pressure equation weights each element's geometric flow matrix
// with kappa, the fluidity integrated across the gap: for a triangle of thickness h,
// kappa = int_0^{h/2} z^2 / eta dz (with the flow weights of the set-up this is Hele-Shaw flow,
// q = -(h^3 / 12 eta) grad p); for a round channel of diameter D, kappa = pi/2 int_0^{D/2} r^3 / eta dr
// (Hagen-Poiseuille). The viscosity follows the layer temperatures and the local shear stress
// (z times the pressure gradient), so kappa is recomputed in every pressure iteration. The
// kernels read shared arrays that nobody writes during the conductance loop and write only their
// own element's kappa, so they run in parallel; the temperature part of the viscosity, which the
// elements around a node share, is found per node and layer before them (each node by one thread).
#include "fenvaro/conductance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "fenvaro/fill.h"
#include "model/material.h"
#include "fenvaro/records.h"
#include "model/trianglegradient.h"

namespace {

constexpr double kMinGradient = 1e-15;             // dyn/cm3
constexpr double kMinViscosityPressure = 1e6;      // dyn/cm2, pressure floor of the viscosity
constexpr double kQuickFillOffset = 1e-30;         // cm, keeps z above 0 in the QuickFill kernel

Vector3 vPoint(int node) {
  const int n = std::abs(node);
  return {gMesh.x[n], gMesh.y[n], gMesh.z[n]};
}

std::array<Vector3, 3> vCorners(int e) {
  return {vPoint(gMesh.node1[e]), vPoint(gMesh.node2[e]), vPoint(gMesh.node3[e])};
}

// The temperature that layer l of node n (position 0..2 in the element) sees.
struct ColumnInputs {
  bool first_step;     // the first step: every layer but the wall at the melt temperature
  bool use_wall_mean;  // the wall layer takes the element's mean wall temperature
  double wall_mean;    // K
  int layers;
};

ColumnInputs vColumnInputs(int e, bool use_wall_mean) {
  const TimeStepState& s = gStep;
  ColumnInputs c;
  c.first_step = s.unfilled_count == gCounts.working_node_count - s.open_gate_count;
  c.use_wall_mean = use_wall_mean;
  c.wall_mean = 0.5 * (static_cast<double>(gMesh.wall_temperature1[e]) + gMesh.wall_temperature2[e]);
  c.layers = gCounts.layer_count;
  return c;
}

double dLayerTemperature(const ColumnInputs& c, int node, int layer) {
  if (layer == c.layers && c.use_wall_mean) return c.wall_mean;
  if (c.first_step) return gProcess.melt_temperature;
  return gLayers.layerTemperaturePrevious[layer][node];
}

// Material of a layer (thermoplastics): the second where the element's nodes hold mostly the
// second material, with co-injection on.
int iLayerMaterial(const int* nodes, int count, int layer) {
  if (gSwitches.coinjection_switch != 1 || gStep.second_material_flag != 1) return 1;
  double sum = 0.0;
  for (int k = 0; k < count; ++k) sum += gLayers.layerSecondFractionNew[layer][nodes[k]];
  return sum / count >= kFillThreshold ? 2 : 1;
}

double dLayerCure(const int* nodes, int count, int layer) {
  double sum = 0.0;
  for (int k = 0; k < count; ++k) sum += gLayers.layerCure[layer][nodes[k]];
  return sum / count;
}

// ln of the layer numbers 0..kMaxLayers (ln 0 = -inf): ln z = ln (l - 1) + ln dz.
const std::array<double, kMaxLayers + 1>& aLogLayerNumbers() {
  static const std::array<double, kMaxLayers + 1> logs = [] {
    std::array<double, kMaxLayers + 1> a{};
    for (int k = 0; k <= kMaxLayers; ++k) a[k] = std::log(static_cast<double>(k));
    return a;
  }();
  return logs;
}

// Full kernel: viscosity at the layer's temperature and the shear stress of the local gradient,
// for the columns of all the element's nodes in one pass over the layers (fluidity[k] of node
// position k, each summed as dColumnFluidity sums it). Across an element a layer has one shear
// stress (z G) and one material, so the shear term of the log form is found once per layer and
// only the temperature part goes per column. A layer whose temperature is the same in every
// column (the wall layer at the element's mean wall temperature; every layer in the first step,
// at the melt temperature) has one viscosity. The mid-plane layer (z = 0) adds nothing where the
// viscosity is finite and positive, as the log form's always is, and is skipped there.
void vFullFluidities(bool triangle, int e, const int* nodes, int count, double mean_pressure,
                     double shear_per_distance, const ConductanceMaterials& forms, double* fluidity) {
  for (int k = 0; k < count; ++k) fluidity[k] = 0.0;
  const ColumnInputs c = vColumnInputs(e, true);
  if (c.layers < 2) return;
  const bool thermoset = gSwitches.material_kind == kThermoset;
  // ln tau of layer l: ln (l - 1) + ln (dz G).
  const double size = gMesh.thickness[e];
  const double step = size / (2.0 * (c.layers - 1));
  const double ln_step_stress = std::log(step * shear_per_distance);
  const bool held_layers = c.layers == forms.layers;   // the loop's per-node values fit this column
  const auto& ln_layer = aLogLayerNumbers();
  double eta[3];
  for (int l = 1; l <= c.layers; ++l) {
    const double z = (l - 1) * step;
    const double weight = (triangle ? z * z : z * z * z) * step;
    const bool one_temperature = c.first_step || (l == c.layers && c.use_wall_mean);
    const int columns = one_temperature ? 1 : count;
    const int m = thermoset ? 1 : iLayerMaterial(nodes, count, l);
    const LogCrossWlf& form = forms.log_forms[m];
    if (!thermoset && form.table != nullptr && l <= kMaxLayers) {
      if (weight == 0.0) continue;
      const double shear_term = dLogCrossWlfShearTerm(form, ln_layer[l - 1] + ln_step_stress);
      const std::vector<double>& held = forms.ln_zero_shear[m];
      for (int k = 0; k < columns; ++k) {
        const int node = nodes[k];
        const double ln_zero_shear = !one_temperature && held_layers && node <= forms.nodes
                                         ? held[static_cast<size_t>(node - 1) * c.layers + (l - 1)]
                                         : dLogCrossWlfZeroShear(form, dLayerTemperature(c, node, l));
        eta[k] = std::exp(dLogCrossWlfOfParts(form, ln_zero_shear, shear_term));
      }
    } else {
      const double tau = z * shear_per_distance;
      for (int k = 0; k < columns; ++k) {
        const double T = dLayerTemperature(c, nodes[k], l);
        if (thermoset) vThermosetViscosity(1, T, tau, dLayerCure(nodes, count, l), gMaterial.viscosity[1].code, eta[k]);
        else vViscosity(m, mean_pressure, T, tau, gMaterial.viscosity[m].code, eta[k]);
      }
    }
    for (int k = 0; k < count; ++k) {
      double term = weight / eta[one_temperature ? 0 : k];
      if (l == 1 || l == c.layers) term *= 0.5;
      fluidity[k] += term;
    }
  }
  if (!triangle)
    for (int k = 0; k < count; ++k) fluidity[k] *= 0.5;
}

// QuickFill kernel: the Newtonian equivalent of the power law at the element's stored wall shear
// rate.
double dQuickFillFluidity(bool triangle, int e, const int* nodes, int count, int position) {
  const ColumnInputs c = vColumnInputs(e, false);
  const int node = nodes[position];
  const double rate = e < static_cast<int>(gResults.quick_fill_shear_rate.size())
                          ? std::fabs(gResults.quick_fill_shear_rate[e]) + 1e-30
                          : 1e-30;
  return dColumnFluidity(triangle, gMesh.thickness[e], c.layers, kQuickFillOffset, [&](int l, double) {
    const int m = iLayerMaterial(nodes, count, l);
    double K = 0.0, n = 1.0;
    vPowerLawCoefficients(m, dLayerTemperature(c, node, l), e, gMaterial.viscosity[m].code, K, n);
    return n == 1.0 ? K : K * std::pow(rate, n - 1.0);
  });
}

}  // namespace

std::array<LogCrossWlf, kMaterialSlots> LogCrossWlfFormsOfJob() {
  std::array<LogCrossWlf, kMaterialSlots> forms{};
  if (gSwitches.material_kind == kThermoset) return forms;
  forms[1] = LogCrossWlfOf(1);
  if (gSwitches.coinjection_switch == 1) forms[2] = LogCrossWlfOf(2);
  return forms;
}

ConductanceMaterials ConductanceMaterialsOfJob() {
  ConductanceMaterials f;
  f.log_forms = LogCrossWlfFormsOfJob();
  return f;
}

void vSizeNodeZeroShear(ConductanceMaterials& f, int nodes) {
  const int layers = gCounts.layer_count;
  f.nodes = 0;
  f.layers = layers;
  const auto& T = gLayers.layerTemperaturePrevious;
  if (layers < 1 || static_cast<int>(T.size()) <= layers) return;
  for (int l = 1; l <= layers; ++l) nodes = std::min(nodes, static_cast<int>(T[l].size()) - 1);
  if (nodes < 1) return;
  for (int m = 1; m < kMaterialSlots; ++m)
    if (f.log_forms[m].table != nullptr) f.ln_zero_shear[m].resize(static_cast<size_t>(nodes) * layers);
  f.nodes = nodes;
}

void vFindNodeZeroShear(ConductanceMaterials& f) {
  const int layers = f.layers, nodes = f.nodes;
  const auto& T = gLayers.layerTemperaturePrevious;
  for (int m = 1; m < kMaterialSlots; ++m) {
    const LogCrossWlf& form = f.log_forms[m];
    if (form.table == nullptr || nodes < 1) continue;
    std::vector<double>& held = f.ln_zero_shear[m];
#pragma omp for schedule(static)
    for (int node = 1; node <= nodes; ++node)
      for (int l = 1; l <= layers; ++l)
        held[static_cast<size_t>(node - 1) * layers + (l - 1)] = dLogCrossWlfZeroShear(form, T[l][node]);
  }
}

double dTriangleGradient(double a1, double a2, double a3, int element, double& cx, double& cy, double& cz,
                         double& E11, double& E12, double& E22, Vector3& unit_gradient, Vector3& isoline) {
  const auto [P1, P2, P3] = vCorners(element);
  cx = (P1[0] + P2[0] + P3[0]) / 3.0;
  cy = (P1[1] + P2[1] + P3[1]) / 3.0;
  cz = (P1[2] + P2[2] + P3[2]) / 3.0;
  return dGradientOfPoints(P1, P2, P3, a1, a2, a3, E11, E12, E22, unit_gradient, isoline);
}

double dTriangleGradientAndSize(double a1, double a2, double a3, int element, double& E11, double& E12,
                                double& E22, Vector3& unit_gradient, double& mean_edge) {
  const auto [P1, P2, P3] = vCorners(element);
  return dGradientAndSizeOfPoints(P1, P2, P3, a1, a2, a3, E11, E12, E22, unit_gradient, mean_edge);
}

double dElementPressureGradient(int e) {
  const MeshArrays& m = gMesh;
  if (m.node3[e] != 0) {
    const double p1 = dNodePressure(std::abs(m.node1[e])), p2 = dNodePressure(std::abs(m.node2[e]));
    const double p3 = dNodePressure(std::abs(m.node3[e]));
    const auto [P1, P2, P3] = vCorners(e);
    return std::max(dGradientLengthOfPoints(P1, P2, P3, p1, p2, p3), kMinGradient);
  }
  const double p1 = dNodePressure(std::abs(m.node1[e])), p2 = dNodePressure(std::abs(m.node2[e]));
  const double length = m.area[e];
  return std::max(length > 0.0 ? std::fabs(p1 - p2) / length : 0.0, kMinGradient);
}

void vElementConductance(int e, double gradient_floor) { vElementConductance(e, gradient_floor, ConductanceMaterialsOfJob()); }

void vElementConductance(int e, double gradient_floor, const ConductanceMaterials& materials) {
  MeshArrays& m = gMesh;
  if (m.node3[e] != 0) {
    const int nodes[3] = {std::abs(m.node1[e]), std::abs(m.node2[e]), std::abs(m.node3[e])};
    const double p1 = dNodePressure(nodes[0]), p2 = dNodePressure(nodes[1]), p3 = dNodePressure(nodes[2]);
    const double G = std::max(dElementPressureGradient(e), gradient_floor);
    const double mean = std::max((p1 + p2 + p3) / 3.0, kMinViscosityPressure);
    double s[3];
    vFullFluidities(true, e, nodes, 3, mean, G, materials, s);
    m.conductance[e] = dTriangleConductance(s[0], s[1], s[2]);
    return;
  }
  if (m.working_code[e] < 0) return;
  const int nodes[2] = {std::abs(m.node1[e]), std::abs(m.node2[e])};
  const double p1 = dNodePressure(nodes[0]), p2 = dNodePressure(nodes[1]);
  const double G = std::max(dElementPressureGradient(e), gradient_floor);
  const double mean = std::max((p1 + p2) / 2.0, kMinViscosityPressure);
  // In a round channel the shear stress at radius r is r G / 2.
  double s[2];
  vFullFluidities(false, e, nodes, 2, mean, G / 2.0, materials, s);
  m.conductance[e] = dChannelConductance(s[0], s[1]);
}

void vElementConductanceQuickFill(int e) {
  MeshArrays& m = gMesh;
  if (m.working_code[e] < 0) return;
  if (m.node3[e] != 0) {
    const int nodes[3] = {std::abs(m.node1[e]), std::abs(m.node2[e]), std::abs(m.node3[e])};
    double s[3];
    for (int k = 0; k < 3; ++k) s[k] = dQuickFillFluidity(true, e, nodes, 3, k);
    m.conductance[e] = dTriangleConductance(s[0], s[1], s[2]);
    return;
  }
  const int nodes[2] = {std::abs(m.node1[e]), std::abs(m.node2[e])};
  m.conductance[e] = dChannelConductance(dQuickFillFluidity(false, e, nodes, 2, 0),
                                         dQuickFillFluidity(false, e, nodes, 2, 1));
}
