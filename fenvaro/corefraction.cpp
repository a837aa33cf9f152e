// Co-injection core-material transport (corefraction.h).
#include "fenvaro/corefraction.h"

#include <algorithm>
#include <cmath>

#include "fenvaro/fill.h"

CoreFractionState gCore;

void vResetCoreFractionState() { gCore = CoreFractionState{}; }

namespace {

constexpr double kCoreTolerance = 0.001;      // relative change of a fraction between passes
constexpr double kCoreLateRelaxation = 0.8;
constexpr double kTinyFraction = 1e-30;
constexpr double kCoreWeightStart = 1e-30;    // S_w before the contributions
constexpr double kSkinFloor = 1e-5;           // smallest skin fraction that counts as skin
constexpr double kFillTimeFloor = 1e-10;      // s: a link end filled before this is not averaged

int nLayers() { return std::min(gCounts.layer_count, kTransportLayerSlots - 1); }

// Whether the node injects second material now (kept flag 2 or more, inside its second window).
bool bInjectsCore(int node) { return gMesh.valve_flag[node] >= 2 && bInsideSecondWindow(node); }

void vSetColumns(int node, float value) {
  for (int k = 1; k <= nLayers(); ++k)
    gLayers.layerSecondFraction[k][node] = gLayers.layerSecondFractionNew[k][node] = value;
}

}  // namespace

void vUpdateCoreFraction() {
  const int nodes = gCounts.working_node_count, n = nLayers();
  LayerFields& L = gLayers;
  for (int i = 1; i <= nodes; ++i) {
    if (gFlow.fill_state[i] == kNodeNotReached) continue;
    for (int k = 1; k <= n; ++k) L.layerSecondFractionOld[k][i] = L.layerSecondFractionNew[k][i];
  }
  // The accepted fractions at the start of each pass: a pass's change is measured against them.
  // The sweep itself already sets accepted := latest on the nodes it has done (from the fifth
  // pass), so against the accepted values after the sweep those nodes would show no change at all
  // and the iteration would stop before the step has settled.
  std::vector<float>& start = gCore.pass_start;
  start.resize(static_cast<size_t>(nodes + 1) * n);
  auto at = [n](int i, int k) { return static_cast<size_t>(i) * n + (k - 1); };
  int p = 1;
  bool settled = false;
  float mean = 0.0f;   // mean relative change of the last pass
  for (;; ++p) {
    gCore.pass = p;
    for (int i = 1; i <= nodes; ++i)
      if (gFlow.fill_state[i] != kNodeNotReached)
        for (int k = 1; k <= n; ++k) start[at(i, k)] = L.layerSecondFraction[k][i];
    vCoreFractionPass();
    const double omega = p < kCoreLatePass ? 1.0 : kCoreLateRelaxation;
    bool converged = true;
    double sum = 0.0;
    long count = 0;
    for (int i = 1; i <= nodes; ++i) {
      if (gFlow.fill_state[i] == kNodeNotReached) continue;
      for (int k = 1; k <= n; ++k) {
        const double latest = L.layerSecondFractionNew[k][i], accepted = L.layerSecondFraction[k][i];
        if (!(std::fabs(latest) >= kTinyFraction)) continue;
        const double r = std::fabs((latest - start[at(i, k)]) / latest);
        if (r >= kCoreTolerance) converged = false;
        L.layerSecondFraction[k][i] = static_cast<float>(accepted + omega * (latest - accepted));
        sum += r;
        ++count;
      }
    }
    mean = count > 0 ? static_cast<float>(sum / count) : 0.0f;
    settled = mean < kCoreTolerance || converged;
    if (settled || p >= gCore.pass_limit) break;
  }
  // The run goes on with the last fractions; the step says they have not settled.
  if (!settled)
    vLogAndReport(" ** Warning ** The core-material iteration of step %d has not converged in %d passes: mean "
                  "relative change %.2le, tolerance %.2le\n",
                  gStep.step + 1, p, mean, kCoreTolerance);
  gStep.inner_passes = p;
  vFinishCoreFraction();
}

void vCoreFractionPass() {
  const int nodes = gCounts.working_node_count;
  for (int i = 1; i <= nodes; ++i) {
    gResults.nodePassDone[i] = 0;
    if (!bInsideSecondWindow(i)) continue;
    if (gMesh.valve_flag[i] >= 2) {
      vSetColumns(i, 1.0f);
      gResults.nodePassDone[i] = 1;
    } else {
      vSetColumns(i, 0.0f);
    }
  }
  vTransportCoreFraction();
  for (int i = 1; i <= nodes; ++i)
    if (bInjectsCore(i)) vSetColumns(i, 1.0f);
}

void vTransportCoreFraction() {
  const int nodes = gCounts.working_node_count;
  SweepSync& sync = gCore.sync;
  if (gCore.pass == 1) {
    for (int e = 1; e <= gCounts.working_element_count; ++e) {
      if (!bHoldsFilledNode(e)) continue;
      if (gMesh.node3[e] != 0) vPartLayerVelocities(e);
      else if (!bLinkElement(e)) vRunnerLayerVelocities(e);
    }
    vMarkFilledElementNodes(sync, false);
  }
  vStartSweep(sync);
  const bool syncing = gCore.pass >= kCoreSyncPass && gStep.filling_step > 0;
  LayerSums sums;
  for (int i = 1; i <= nodes; ++i) {
    if (gFlow.fill_state[i] <= 0 || gMesh.valve_flag[i] >= 2) continue;
    sums.vStart(nLayers(), kCoreWeightStart);
    if (syncing) vSyncDoneNodes(sync, gLayers.layerSecondFraction, gLayers.layerSecondFractionNew);
    for (int c = sync.first[i]; c < sync.first[i + 1]; ++c) {
      const NodeContribution& n = sync.contributions[c];
      if (!n.test.downstream) continue;
      if (gMesh.node3[n.element] == 0) vAddRunnerUpwindContribution(n.element, i, n.test.d, sums);
      else vAddPartUpwindContribution(n.element, i, n.test, sums);
    }
    vUpdateNodeCoreFraction(i, sums);
    gResults.nodePassDone[i] = 1;
    if (syncing) sync.pending.push_back(i);
  }
}

void vUpdateNodeCoreFraction(int i, const LayerSums& sums) {
  const int n = nLayers();
  LayerFields& L = gLayers;
  for (int k = 1; k <= n; ++k) {
    double f = (L.layerSecondFractionOld[k][i] + sums.cf[k] / sums.w[k]) / (sums.c[k] / sums.w[k] + 1.0);
    if (f <= kTinyFraction) f = 0.0;
    if (f >= 1.0) f = 1.0;
    L.layerSecondFractionNew[k][i] = static_cast<float>(f);
  }
}

void vAddPartUpwindContribution(int e, int i, const DownstreamTest& t, LayerSums& sums) {
  vAddPartUpwindTerms(e, i, t, gLayers.layerSecondFraction, true, sums);
}

void vAddRunnerUpwindContribution(int e, int i, double d, LayerSums& sums) {
  const double L = gMesh.area[e];
  const double G = L > 0.0 ? std::fabs(dNodePressure(gMesh.node1[e]) - dNodePressure(gMesh.node2[e])) / L : 0.0;
  vAddRunnerUpwindTerms(e, i, d, std::max(G, kTransportMinGradient), gLayers.layerSecondFraction, true, sums);
}

void vFinishCoreFraction() {
  const int nodes = gCounts.working_node_count, n = nLayers();
  LayerFields& L = gLayers;
  ResultFields& r = gResults;
  double floor = 1.0;
  bool found = false;
  for (int i = 1; i <= nodes; ++i) {
    if (gFlow.fill_state[i] == kNodeNotReached) continue;
    const double s = 1.0 - dGapMean(L.layerSecondFractionNew, i);
    r.nodeSkinFraction[i] = static_cast<float>(s);
    if (s >= kSkinFloor && (!found || s < floor)) {
      floor = s;
      found = true;
    }
  }
  for (int i = 1; i <= nodes; ++i)
    if (gFlow.fill_state[i] != kNodeNotReached && r.nodeSkinFraction[i] <= floor)
      r.nodeSkinFraction[i] = static_cast<float>(floor);
  for (int e = 1; e <= gCounts.working_element_count; ++e) {
    if (!bLinkElement(e)) continue;
    const int a = gMesh.node1[e], b = gMesh.node2[e];
    const float ta = gFlow.fill_time[a], tb = gFlow.fill_time[b];
    if (!((ta <= tb && ta >= kFillTimeFloor) || (tb < ta && tb >= kFillTimeFloor))) continue;
    for (int k = 1; k <= n; ++k) {
      for (auto* table : {&L.layerSecondFraction, &L.layerSecondFractionNew}) {
        const float mean = 0.5f * ((*table)[k][a] + (*table)[k][b]);
        (*table)[k][a] = (*table)[k][b] = mean;
      }
    }
  }
}
