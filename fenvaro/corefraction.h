// Co-injection: the share f of second (core) material in every gapwise layer of every node, carried
// with the flow once per time step after the temperature solve by the implicit upwind transport of
// layertransport.h,
//     f_new = (f_old + S_cf / S_w) / (S_c / S_w + 1),
// iterated up to 500 passes (relaxation 0.8 from pass 40) until the mean relative change of the
// fractions over a pass (the latest value against the accepted one at the start of the pass) is
// below 0.001. An injection gate (kept [Gate_Info] flag 2 or more) inside its second window
// injects second material: it holds f = 1 in every layer. Afterwards each node's skin
// fraction s = 1 - (gap mean of f) is formed for the results (the smallest positive s at least
// 1e-5 is the floor of all), and the two ends of every link element take their mean fractions.
//
// Tables (records.h): gLayers.layerSecondFraction (accepted), layerSecondFractionNew (latest pass),
// layerSecondFractionOld (start of the step); gResults.nodeSkinFraction and nodePassDone.
// Main thread only.
#pragma once

#include "fenvaro/layertransport.h"

constexpr int kCorePassLimit = 500;
constexpr int kCoreLatePass = 40;           // relaxation 0.8 from this pass
constexpr int kCoreSyncPass = 5;            // the sweep's side effect acts from this pass

struct CoreFractionState {
  int pass = 0;
  int pass_limit = kCorePassLimit;   // passes of a step at most (a test may lower it)
  SweepSync sync;
  std::vector<float> pass_start;   // accepted fractions at the start of the pass, per node and layer
};
extern CoreFractionState gCore;
void vResetCoreFractionState();

void vUpdateCoreFraction();
void vCoreFractionPass();
void vTransportCoreFraction();
void vFinishCoreFraction();

// Contributions of element e to the downstream node i.
void vAddPartUpwindContribution(int e, int i, const DownstreamTest& t, LayerSums& sums);
void vAddRunnerUpwindContribution(int e, int i, double d, LayerSums& sums);

// The per-node update of a sweep from the node's sums.
void vUpdateNodeCoreFraction(int i, const LayerSums& sums);
