// Fibre orientation while the cavity fills. Every part triangle carries, per gapwise layer, the
// in-plane components (a11, a22, a12) of a second-order orientation tensor (a11 + a22 = 1; axis 1
// the flow direction, axis 2 across it). Triangles at the inlets hold (0, 1, 0); a triangle newly
// reached by the melt takes the mean of its oriented neighbours; then, once per step, every
// triangle that carries melt is updated in waves marching outwards from the inlets.
//
// The update of one layer is an implicit upwind balance over the triangle of area A:
//     A (a - a_old) = A g dt (0.015 - 0.045 a) + sum over inflow edges F (a_up - a),
//     F = u |chi| l dt,
// g the layer shear rate (tau / eta, at most 50000 1/s), u the layer speed of the upstream
// neighbour's pressure-driven flow through the edge of length l, chi the cosine between that flow
// and the edge normal. Taken into the implicit side, the relaxation has the fixed point 1/3 at any
// shear rate, relaxes at the rate 0.045 g, and cannot overshoot for any step length:
//     a = (A (a_old + 0.015 g dt) + sum F a_up) / (A (1 + 0.045 g dt) + sum F).
// a12 follows the same balance without the source; it starts at 0 and stays 0.
//
// Tables (records.h): gLayers.fibre_orientation[slot][layer][element] with slots 0-2 the accepted
// set (a11, a22, a12), 3-5 the new set and 6-8 the old set; gResults.fibre_element_marks[0] the
// element flag (0 inactive, 1 to update, 2 inlet), [1] the processing order of the step (0 not
// processed), [2] and [3] the current and next wave lists (slot 0 the count);
// gResults.fibre_node_mark the inlet mark of a node. Main thread only.
#pragma once

#include <vector>

// Slots of the orientation tables.
constexpr int kFibreAcceptedA11 = 0;
constexpr int kFibreAcceptedA22 = 1;
constexpr int kFibreAcceptedA12 = 2;
constexpr int kFibreNewA11 = 3;
constexpr int kFibreNewA22 = 4;
constexpr int kFibreNewA12 = 5;
constexpr int kFibreOldA11 = 6;
constexpr int kFibreOldA22 = 7;
constexpr int kFibreOldA12 = 8;

// Slots of the element marks and the element flags.
constexpr int kFibreFlagMarks = 0;
constexpr int kFibreOrderMarks = 1;
constexpr int kFibreWaveMarks = 2;
constexpr int kFibreNextWaveMarks = 3;
constexpr int kFibreInactive = 0;
constexpr int kFibreToUpdate = 1;
constexpr int kFibreInlet = 2;

constexpr double kFibreSource = 0.015;        // source coefficient of the relaxation
constexpr double kFibreRelaxation = 0.045;    // relaxation coefficient
constexpr double kFibreMaxShearRate = 50000.0;   // 1/s

// Material of gapwise layer `layer` of an element with nodes[0..count-1]: 2 where co-injection
// put a mean core share (second_share, per layer and node) of at least one half, else 1.
constexpr double kSecondMaterialShare = 0.5;
int nLayerMaterial(const std::vector<std::vector<float>>& second_share, const int* nodes, int count, int layer);

// The layer whose tensor gives an element's fibre direction, one inside the wall (L - 1): the
// fibre results draw it, the residual stress file writes its principal direction as e1, and the
// packing stresses take their axis 1 along it, so that the stresses the warpage program reads
// along e1 are the ones built along e1.
int nFibreDirectionLayer();

// Counters of the step's march.
struct FibreMarchState {
  int to_update = 0;    // elements with a flag above 0
  int processed = 0;    // elements with a processing order (the inlets first)
  int waves = 0;        // waves of the last march
  int wave_limit = 0;   // processing orders up to this belong to earlier waves: the upstream
                        // neighbours vFiberElementUpdate takes inflow from
};
extern FibreMarchState gFibreMarch;

// One step: inlet marks and flags, inlet and newly reached tensors, old := new, the march.
void vComputeFiberOrientation();

// The first part of the step, everything but the march: inlet marks, flags, the inlet tensors,
// the newly reached triangles, old := accepted := new, the processing orders and the first wave
// (the inlet elements). Called by vComputeFiberOrientation.
void vPrepareFiberStep();

// The waves: each element of the current wave updates its active, unprocessed edge neighbours,
// which form the next wave. An element that updated nothing is dropped (all its active
// neighbours are processed, it can never update one), and the march ends at the first wave that
// updates nothing.
void vMarchFiberOrientation();

// The implicit update of every layer of triangle e into the new set (inflow from its neighbours
// with a processing order from 1 to gFibreMarch.wave_limit).
void vFiberElementUpdate(int e);

// The layer shear rate of the update: tau / eta, at most 50000 1/s (eta then becomes tau / 50000);
// 0 without stress.
double dFibreShearRate(double tau, double& eta);

// One layer's balance, free of the records: start it with the element's own terms, add the
// inflow of each upstream neighbour, then take the clamped result.
struct FibreBalance {
  double d22 = 0.0, r22 = 0.0;   // diagonal and right-hand side of a22
  double d12 = 0.0, r12 = 0.0;   // of a12
  double a22_old = 0.0, a12_old = 0.0;   // kept by a balance without weight (a triangle without area)
};
FibreBalance FibreLayerBalance(double area, double shear_rate, double dt, double a22_old, double a12_old);
void vAddFibreInflow(FibreBalance& b, double F, double a22_up, double a12_up);
void vFibreLayerResult(const FibreBalance& b, double& a11, double& a22, double& a12);
