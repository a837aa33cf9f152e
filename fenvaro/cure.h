// Cure solve of a thermoset: once per time step, in place of the plain temperature solve, the
// gapwise temperature solve (temperature.h, with the heat of reaction) and the degree of cure a of
// every layer of every node are iterated together. The cure grows by the Kamal-Sourour rate
//     R = (k1 + k2 a^m) (1 - a)^n,  k1 = A1 e^(-E1/T),  k2 = A2 e^(-E2/T)   (dCureRate, model/material.h)
// and moves with the flow by the implicit upwind transport of layertransport.h:
//     a_new = (a_start + dt R(a_start, T) + S_cf / S_w) / (S_c / S_w + 1),
// first order in dt. Fresh material enters at the gates with a = 0. Once the cavity is full the
// transport terms vanish and each step makes one pass: a_new = a_start + dt R, clipped to 1.
//
// At the end of a step with the cavity full and stop mode 1 (cure criterion, process value 31016)
// the step reports whether 99 % of the part volume has reached the target cure (31017), and
// whether the cure still advances anywhere short of it, for the thermoset step output.
//
// Tables (records.h): gLayers.layerCure (accepted), layerCureNew (latest pass), layerCureStepStart
// (old time level); gResults.nodeSkinFraction holds each node's gap-mean cure; nodePassDone and
// nodeSourceFlag (-1 not reached, 0 downstream of some element, 1 of none). Main thread only.
#pragma once

#include "fenvaro/layertransport.h"

constexpr int kCureStopByCriterion = 1;    // thermoset stop modes (31016)
constexpr int kCureStopByTime = 2;
constexpr double kCuredVolumeShare = 0.99; // of the part volume at the target: the cure is complete
constexpr double kCureStallChange = 1e-6;  // gap-mean cure rise below which a node no longer cures
constexpr int kCureTemperaturePasses = 5;  // temperature and cure passes per step at most

// The pass counter of the running cure iteration and the sweep's bookkeeping.
struct CureSolveState {
  int pass = 0;
  int temperature_passes = 0;   // temperature solves of the last step
  long passes_run = 0;          // cure passes of the run (benchmarks)
  SweepSync sync;
};
extern CureSolveState gCure;
void vResetCureState();

void vSolveThermosetStep();
void vSolveCure();
void vFinishCure();
void vCurePass();
void vTransportCure();
void vMarkSourceNodes();

// Contributions of element e to node i (the cosine and edge terms of vTestDownstream).
void vAddPartCureContribution(int e, int i, const DownstreamTest& t, LayerSums& sums);
void vAddRunnerCureContribution(int e, int i, double d, LayerSums& sums);

// The per-node update of a sweep from the node's sums (layers 1..N): the implicit step above.
void vUpdateNodeCure(int i, const LayerSums& sums);
