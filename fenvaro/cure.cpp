// Cure solve of a thermoset (cure.h).
#include "fenvaro/cure.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fenvaro/fill.h"
#include "fenvaro/temperature.h"
#include "model/material.h"

CureSolveState gCure;

void vResetCureState() { gCure = CureSolveState{}; }

namespace {

constexpr double kCureTolerance = 0.001;       // relative change of a layer's cure between passes
constexpr double kCureLateRelaxation = 0.8;    // relaxation from pass 20 on
constexpr int kCureLatePass = 20;
constexpr double kTinyCure = 1e-30;            // below it a cure counts as 0
constexpr double kCureWeightStart = 1e-20;     // S_w before the contributions
constexpr double kLinkGradient = 1e-20;        // dyn/cm3, |grad p| of a link element
constexpr double kFillTimeFloor = 1e-10;       // s: a link end filled before this passes nothing on

int nLayers() { return std::min(gCounts.layer_count, kTransportLayerSlots - 1); }
bool bFilling() { return gStep.unfilled_count > 0; }

void vSetColumn(std::vector<std::vector<float>>& table, int node, float value) {
  for (int k = 1; k <= nLayers(); ++k) table[k][node] = value;
}

void vCopyColumn(std::vector<std::vector<float>>& table, int from, int to) {
  for (int k = 1; k <= nLayers(); ++k) table[k][to] = table[k][from];
}

// Plain mean over the layers of the step-start cure of a node (the cure criterion's measure).
double dPlainMeanStart(int node) {
  const int n = nLayers();
  double sum = 0.0;
  for (int k = 1; k <= n; ++k) sum += gLayers.layerCureStepStart[k][node];
  return n > 0 ? sum / n : 0.0;
}

// Whether 99 % of the part volume reached the target cure (each node standing for its control
// volume, the nodal volume weight of the set-up); and whether no node short of it raised
// its gap-mean cure by more than kCureStallChange in the step.
void vTestCureCompletion() {
  TimeStepState& s = gStep;
  s.cureComplete = 0;
  s.cure_stalled = 0;
  if (gProcess.thermoset_stop_mode != kCureStopByCriterion || bFilling()) return;
  double V = 0.0, Vc = 0.0;
  bool advancing = false;
  for (int i = 1; i <= gCounts.working_node_count; ++i) {
    if (gFlow.fill_state[i] == kNodeNotReached) continue;
    V += gFlow.volume_weight[i];
    if (dPlainMeanStart(i) >= gProcess.cure_criterion) {
      Vc += gFlow.volume_weight[i];
    } else if (dGapMean(gLayers.layerCureNew, i) - dGapMean(gLayers.layerCureStepStart, i) > kCureStallChange) {
      advancing = true;
    }
  }
  s.cureComplete = V > 0.0 && Vc / V >= kCuredVolumeShare ? 1 : 0;
  s.cure_stalled = advancing ? 0 : 1;
}

}  // namespace

void vSolveThermosetStep() {
  const int nodes = gCounts.working_node_count, n = nLayers();
  LayerFields& L = gLayers;
  // The kinetics of the material's cure model, for the heat of reaction and the cure rate.
  vSetCureCoefficients(1, 0.0, 0.0, gMaterial.cure[1].code);
  for (int i = 1; i <= nodes; ++i) {
    if (gFlow.fill_state[i] == kNodeNotReached) continue;
    for (int k = 1; k <= n; ++k) {
      L.layerTemperatureStepStart[k][i] = L.layerTemperature[k][i];
      L.layerCureStepStart[k][i] = L.layerCureNew[k][i];
      L.layerCure[k][i] = L.layerCureNew[k][i];
    }
  }
  const int passes = std::clamp(gCompute.max_iterations, 1, kCureTemperaturePasses);
  const double tolerance = gCompute.cure_temperature_tolerance;
  const double relaxation = gCompute.cure_relaxation_factor;
  gCure.temperature_passes = 0;
  bool converged = false;
  // K, the largest change of the last pass away from the gates: while filling, a gate's wall layer
  // is held at the gate wall temperature and its other layers at the melt, so its change stays
  // the difference of the two however the passes settle.
  double largest = 0.0;
  for (int pass = 1; pass <= passes && !converged; ++pass) {
    ++gCure.temperature_passes;
    vSolveTemperature();
    vSolveCure();
    converged = true;
    largest = 0.0;
    for (int i = 1; i <= nodes; ++i) {
      if (gFlow.fill_state[i] == kNodeNotReached) continue;
      for (int k = 1; k <= n; ++k) {
        const double delta = static_cast<double>(L.layerTemperature[k][i]) - L.layerTemperaturePrevious[k][i];
        if (!(std::fabs(delta) < tolerance)) converged = false;
        if (gMesh.gate_flag[i] <= 0 && !(std::fabs(delta) <= largest)) largest = std::fabs(delta);
        L.layerTemperaturePrevious[k][i] = static_cast<float>(L.layerTemperaturePrevious[k][i] + relaxation * delta);
      }
    }
  }
  // The heat of reaction and the temperatures of the step do not agree yet: the run goes on with
  // the relaxed temperatures, and says so.
  if (!converged && !(largest < tolerance))
    vLogAndReport(" ** Warning ** The temperature passes of the cure solve of step %d have not converged in %d passes: "
                  "largest change %.2le K, tolerance %.2le K\n",
                  gStep.step + 1, passes, largest, tolerance);
  vTestCureCompletion();
}

void vSolveCure() {
  const int nodes = gCounts.working_node_count, n = nLayers();
  const int limit = std::max(gCompute.max_iterations, 1);
  LayerFields& L = gLayers;
  double omega = 1.0;
  int p = 1;
  bool converged = false;
  for (;;) {
    gCure.pass = p;
    ++gCure.passes_run;
    vCurePass();
    if (p >= kCureLatePass) omega = kCureLateRelaxation;
    converged = true;
    for (int i = 1; i <= nodes; ++i) {
      if (gFlow.fill_state[i] == kNodeNotReached) continue;
      for (int k = 1; k <= n; ++k) {
        const double latest = L.layerCureNew[k][i], accepted = L.layerCure[k][i];
        if (!(std::fabs(latest) >= kTinyCure)) continue;
        if (std::fabs((latest - accepted) / latest) >= kCureTolerance) converged = false;
        L.layerCure[k][i] = static_cast<float>(accepted + omega * (latest - accepted));
      }
    }
    // Packing makes one pass per step.
    if (converged || p + 1 > limit || !bFilling()) break;
    ++p;
  }
  // Packing makes its single pass by design; a filling step that ran out of passes says so.
  if (!converged && bFilling())
    vLogAndReport(" ** Warning ** The cure iteration of step %d has not converged in %d passes (tolerance %.2le)\n",
                  gStep.step + 1, p, kCureTolerance);
  gStep.inner_passes = p;
  vFinishCure();
}

void vFinishCure() {
  const int nodes = gCounts.working_node_count;
  LayerFields& L = gLayers;
  ResultFields& r = gResults;
  for (int i = 1; i <= nodes; ++i)
    r.nodeSkinFraction[i] = gFlow.fill_state[i] == kNodeNotReached ? 0.0f : static_cast<float>(dGapMean(L.layerCureNew, i));
  for (int e = 1; e <= gCounts.working_element_count; ++e) {
    if (!bLinkElement(e)) continue;
    const int a = gMesh.node1[e], b = gMesh.node2[e];
    const float ta = gFlow.fill_time[a], tb = gFlow.fill_time[b];
    int from = 0, to = 0;
    if (ta <= tb && ta >= kFillTimeFloor) from = a, to = b;
    else if (tb < ta && tb >= kFillTimeFloor) from = b, to = a;
    if (from == 0) continue;
    r.nodeSkinFraction[to] = r.nodeSkinFraction[from];
    vCopyColumn(L.layerCure, from, to);
    vCopyColumn(L.layerCureNew, from, to);
  }
}

void vCurePass() {
  const int nodes = gCounts.working_node_count;
  LayerFields& L = gLayers;
  const bool filling = bFilling();
  for (int i = 1; i <= nodes; ++i) {
    gResults.nodePassDone[i] = 0;
    vSetColumn(L.layerCureNew, i, 0.0f);
    if (gMesh.gate_flag[i] <= 0) continue;
    gResults.nodePassDone[i] = 1;
    if (filling) vSetColumn(L.layerCure, i, 0.0f);   // fresh material at the gates
  }
  vTransportCure();
  if (!filling) return;
  for (int i = 1; i <= nodes; ++i) {
    if (gMesh.gate_flag[i] <= 0) continue;
    vSetColumn(L.layerCure, i, 0.0f);
    vSetColumn(L.layerCureNew, i, 0.0f);
  }
}

void vTransportCure() {
  const int nodes = gCounts.working_node_count;
  SweepSync& sync = gCure.sync;
  if (gCure.pass == 1) {
    vMarkSourceNodes();
    for (int e = 1; e <= gCounts.working_element_count; ++e) {
      if (!bHoldsFilledNode(e)) continue;
      if (gMesh.node3[e] != 0) vPartLayerVelocities(e);
      else vRunnerLayerVelocities(e);
    }
    vMarkFilledElementNodes(sync, true);
  }
  vStartSweep(sync);
  const bool syncing = gStep.filling_step > 0;
  LayerSums sums;
  for (int i = 1; i <= nodes; ++i) {
    if (gFlow.fill_state[i] <= 0) continue;
    sums.vStart(nLayers(), kCureWeightStart);
    if (syncing) vSyncDoneNodes(sync, gLayers.layerCure, gLayers.layerCureNew);
    for (int c = sync.first[i]; c < sync.first[i + 1]; ++c) {
      const NodeContribution& n = sync.contributions[c];
      if (gMesh.node3[n.element] == 0) vAddRunnerCureContribution(n.element, i, n.test.d, sums);
      else vAddPartCureContribution(n.element, i, n.test, sums);
    }
    vUpdateNodeCure(i, sums);
    gResults.nodePassDone[i] = 1;
    if (syncing) sync.pending.push_back(i);
  }
}

void vUpdateNodeCure(int i, const LayerSums& sums) {
  const int n = nLayers();
  LayerFields& L = gLayers;
  const double dt = gStep.dt;
  for (int k = 1; k <= n; ++k) {
    const double start = L.layerCureStepStart[k][i];
    const double rate = dCureRate(start, L.layerTemperaturePrevious[k][i]);
    double a = (start + dt * rate + sums.cf[k] / sums.w[k]) / (sums.c[k] / sums.w[k] + 1.0);
    if (a <= kTinyCure) a = 0.0;
    if (a > 1.0) a = 1.0;
    L.layerCureNew[k][i] = static_cast<float>(a);
  }
}

void vMarkSourceNodes() {
  for (int i = 1; i <= gCounts.working_node_count; ++i) {
    int& flag = gResults.nodeSourceFlag[i];
    if (gFlow.fill_state[i] <= 0) {
      flag = -1;
      continue;
    }
    flag = 1;
    vForNodeElements(i, [&](int e) {
      if (flag == 1 && vTestDownstream(e, i).downstream) flag = 0;
    });
  }
}

void vAddPartCureContribution(int e, int i, const DownstreamTest& t, LayerSums& sums) {
  vAddPartUpwindTerms(e, i, t, gLayers.layerCure, bFilling(), sums);
}

void vAddRunnerCureContribution(int e, int i, double d, LayerSums& sums) {
  const int n1 = gMesh.node1[e], n2 = gMesh.node2[e];
  const double L = gMesh.area[e];
  const double p1 = dNodePressure(n1), p2 = dNodePressure(n2);
  double G = L > 0.0 ? std::fabs(p1 - p2) / L : 0.0;
  if (G < kTransportMinGradient) G = kTransportMinGradient;
  if (bLinkElement(e)) G = kLinkGradient;
  const bool transport = bFilling();
  if (gResults.nodeSourceFlag[i] == 1) {
    vAddRunnerUpwindTerms(e, i, d, G, gLayers.layerCure, transport, sums);
    return;
  }
  // Plain first-order upwind from the other node, Courant number u dt / L.
  const double D = gMesh.thickness[e];
  const double w = std::numbers::pi * D * D * L / 8.0;
  const double W = d > kDownstreamCosine ? L / 2.0 * d * w : 0.0;
  const double dt = gStep.dt;
  const int n = nLayers();
  for (int k = 1; k <= n; ++k) {
    sums.w[k] += W;
    if (!transport || !(L > 0.0)) continue;
    const double F = -gLayers.elementLayerVelocity[k][e] * dt / (L * L * G);
    if (i == n1) {
      sums.c[k] += W * (p1 - p2) * F;
      sums.cf[k] += -W * gLayers.layerCure[k][n2] * (p2 - p1) * F;
    } else {
      sums.c[k] += W * (p2 - p1) * F;
      sums.cf[k] += -W * gLayers.layerCure[k][n1] * (p1 - p2) * F;
    }
  }
}
