// Packing thermal stresses (packingstress.h).
#include "fenvaro/packingstress.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "fenvaro/fibre.h"
#include "fenvaro/fill.h"
#include "fenvaro/records.h"

namespace {

constexpr double kHoldMargin = 0.01;           // s after the holding time (and one step) before stresses build
constexpr int kLayerSlots = kMaxFullLayers / 2 + 2;

bool bTriangleElement(int e) { return gMesh.node3[e] != 0; }

double dNodeMean(const std::vector<float>& v, const int* nodes, int count) {
  double sum = 0.0;
  for (int i = 0; i < count; ++i) sum += v[nodes[i]];
  return sum / count;
}

}  // namespace

ThermalStiffness OrientedThermalStiffness(const Matrix6& C, double alpha_l, double alpha_t, double p1, double p2) {
  const double C11 = C[1][1], C12 = C[1][2], C22 = C[2][2], C23 = C[2][3];
  const double G12 = C[4][4] / 2.0;   // tensor shear strain: C44 = 2 G12
  const double B1 = C11 + C22 - 2.0 * C12 - 4.0 * G12;
  const double B2 = C12 - C23;
  const double B3 = G12 - (C22 - C23) / 2.0;
  const double B4 = C23;
  const double B5 = (C22 - C23) / 2.0;
  ThermalStiffness s;
  s.S11 = B1 * p1 * p1 + 2.0 * B2 * p1 + 4.0 * B3 * p1 + B4 + 2.0 * B5;
  s.S12 = B1 * p1 * p2 + B2 * (p1 + p2) + B4;
  s.S21 = s.S12;
  s.S13 = B2 * p1 + B4;
  s.S22 = B1 * p2 * p2 + 2.0 * B2 * p2 + 4.0 * B3 * p2 + B4 + 2.0 * B5;
  s.S23 = B2 * p2 + B4;
  s.alpha1 = alpha_t + (alpha_l - alpha_t) * p1;
  s.alpha2 = alpha_t + (alpha_l - alpha_t) * p2;
  s.alpha3 = alpha_t;
  return s;
}

void vElementSecondMoments(int e, double& p1, double& p2) {
  p1 = 1.0;
  p2 = 0.0;
  const auto& tensor = gLayers.fibre_orientation;
  const int layer = nFibreDirectionLayer();
  if (gSwitches.fibre_switch != 1 || !bTriangleElement(e) || tensor[kFibreAcceptedA11].size() <= static_cast<size_t>(layer))
    return;
  const double a11 = tensor[kFibreAcceptedA11][layer][e], a22 = tensor[kFibreAcceptedA22][layer][e],
               a12 = tensor[kFibreAcceptedA12][layer][e];
  const double f = std::sqrt((a11 - a22) * (a11 - a22) / 4.0 + a12 * a12);
  p1 = 0.5 + f;
  p2 = 0.5 - f;
}

void vElementThermalStiffness(int e, int material, ThermalStiffness& s) {
  double p1, p2;
  vElementSecondMoments(e, p1, p2);
  const MaterialStiffness& m = gStiffness;
  s = OrientedThermalStiffness(m.stiffness[material], m.alpha_l[material], m.alpha_t[material], p1, p2);
}

void vLayerStressIncrement(const ThermalStiffness& s, double T_start, double T_now, double& d1, double& d2) {
  const double dT = std::min(T_now, T_start) - T_start;
  d1 = -dT * (s.S11 * s.alpha1 + s.S12 * s.alpha2 + s.S13 * s.alpha3);
  d2 = -dT * (s.S21 * s.alpha1 + s.S22 * s.alpha2 + s.S23 * s.alpha3);
}

double dLayerMean(std::span<const double> v, int layers) {
  const int last = layers - 1;
  if (last < 1 || v.size() <= static_cast<size_t>(last)) return 0.0;
  if (last == 1) return v[1];
  double sum = 0.0;
  for (int k = 1; k <= last; ++k) sum += (k == 1 || k == last ? 0.5 : 1.0) * v[k];
  return sum / (layers - 2);
}

void vUpdatePackingState() {
  LayerFields& f = gLayers;
  const int ne = gCounts.element_count, N = std::min(gCounts.layer_count, kLayerSlots - 1);
  if (N < 2 || f.layerStress1.size() < static_cast<size_t>(N) || f.layerStress2.size() < static_cast<size_t>(N)) return;
  const TimeStepState& s = gStep;
  const bool holding = s.packing_time < gProcess.pack_holding_time + s.dt + kHoldMargin;
  std::array<double, kLayerSlots> sigma1{}, sigma2{};
  for (int e = 1; e <= ne; ++e) {
    int nodes[3];
    const int count = nElementNodes(e, nodes);
    for (int k = 1; k <= N - 1; ++k) {
      if (!holding) {
        const int m = nLayerMaterial(f.layerSecondFractionNew, nodes, count, k);
        const double T_start = dNodeMean(f.layerTemperatureStepStart[k], nodes, count);
        const double T_now = dNodeMean(f.layerTemperature[k], nodes, count);
        ThermalStiffness stiffness;
        vElementThermalStiffness(e, m, stiffness);
        double d1, d2;
        vLayerStressIncrement(stiffness, T_start, T_now, d1, d2);
        f.layerStress1[k][e] += static_cast<float>(d1);
        f.layerStress2[k][e] += static_cast<float>(d2);
      }
      sigma1[k] = f.layerStress1[k][e];
      sigma2[k] = f.layerStress2[k][e];
    }
    gResults.elementStress1[e] = static_cast<float>(dLayerMean(sigma1, N));
    gResults.elementStress2[e] = static_cast<float>(dLayerMean(sigma2, N));
  }
}
