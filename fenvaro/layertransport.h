// Transport of a per-layer field along the flow: the kernels that the co-injection core fraction
// (corefraction.h) and the thermoset cure (cure.h) share. Both carry a field f (0..1, one float per
// node and gapwise layer) with the melt by an implicit upwind step per node:
//     f_new = (S_w f_old + sum W kappa f*) / (S_w + sum W kappa)          (+ dt R for the cure),
// every element e downstream of the node adding its weight W = (d + 1)^4 w_e (d the cosine between
// the flow and the direction from e's centre to the node, w_e the node's share of e's volume), its
// Courant number kappa (layer speed x dt over a quarter of the mean edge, or half the length of a
// two-node element) and the upwind value f* = f(i) - dt v.grad f / kappa (the value that distance
// upstream), clipped to the range of f over e. The flow follows -grad p; the layer speeds come from
// the velocity profile of the gapwise temperature solve (temperature_columns.h).
//
// The sweeps visit the nodes in numbering order and, for each, the elements of its node -> element
// list in ascending order, the same sums in the same order as a scan of the whole element list.
// They keep the scan's side effect: before a node's contributions, every node already updated in
// the pass (or marked done at its start) that belongs to an element holding a filled node takes
// its accepted value f := f_new; the last node a sweep updates is synced by no later node
// (vSyncDoneNodes below). Main thread only.
#pragma once

#include <array>
#include <vector>

#include "fenvaro/records.h"

constexpr int kTransportLayerSlots = kMaxFullLayers / 2 + 2;   // layers 1..N, N at most 16
using TransportLayers = std::array<double, kTransportLayerSlots>;

constexpr double kDownstreamCosine = 1e-30;    // d from here: the node lies downstream of the element
constexpr double kTransportMinGradient = 1e-15;   // dyn/cm3, floor of |grad p| of the kernels
constexpr double kTransportMinPressure = 1e6;     // dyn/cm2, floor of the mean pressure of the viscosity
constexpr double kTransportMaxShearRate = 50000.0;   // 1/s, cap of tau / eta of material 1
constexpr double kTransportCourantGuard = 1e-30;

// The three accumulators of the node being updated, per layer.
struct LayerSums {
  TransportLayers w{}, c{}, cf{};
  void vStart(int layers, double w0);
};

// Whether a two-node element is a link (connector) element.
bool bLinkElement(int e);
// Whether element e holds a node in fill state 2.
bool bHoldsFilledNode(int e);
// Whether the fill percentage lies in the node's second injection window (open <= F < close), the
// test of the fill steps.
bool bInsideSecondWindow(int node);

// Flow-direction test of node i of element e: the cosine d and whether i lies downstream
// (d >= 1e-30); for a triangle also its squared edge lengths and their dot product (e1 = x1 - x3,
// e2 = x2 - x3). A link element gives d = 0.
struct DownstreamTest {
  double d = 0.0;
  bool downstream = false;
  double e11 = 0.0, e12 = 0.0, e22 = 0.0;
};
DownstreamTest vTestDownstream(int e, int i);

// The layer speeds |u_k| of element e into gLayers.elementLayerVelocity (and, for a triangle, the
// pressure gradient and mean edge length into gResults): the velocity profile of the layer
// viscosities at the mean layer temperatures (and cures) of e's reached nodes. A node in its second
// window that injects second material first takes f_old := 1 in the layer.
void vPartLayerVelocities(int e);
void vRunnerLayerVelocities(int e);

// The upwind contributions of element e to node i on `table` (per layer, per node): a triangle
// with the cosine and edge terms of vTestDownstream, a two-node element with the gradient floor
// `gradient` of |p1 - p2| / L. With `transport` false only S_w takes the weight.
void vAddPartUpwindTerms(int e, int i, const DownstreamTest& t, const std::vector<std::vector<float>>& table,
                         bool transport, LayerSums& sums);
void vAddRunnerUpwindTerms(int e, int i, double d, double gradient, const std::vector<std::vector<float>>& table,
                           bool transport, LayerSums& sums);

// The sweep's bookkeeping for the side effect of the literal scan, and the elements each node
// takes contributions from with their flow-direction tests: both depend only on the step's fill
// states and pressures, so they are formed once per iteration and read by every pass.
struct NodeContribution {
  int element = 0;
  DownstreamTest test;
};
struct SweepSync {
  std::vector<char> in_filled_element;   // per node: in an element holding a filled node
  std::vector<int> pending;              // done nodes not yet synced
  std::vector<int> first;                // per node: its first entry in `contributions` (N + 2 slots)
  std::vector<NodeContribution> contributions;   // per reached node, its elements in ascending order
};
// Marks the nodes of the elements (1..working count) that hold a filled node and lists, for every
// reached node, those of its elements with their tests; link elements count only with `links`.
void vMarkFilledElementNodes(SweepSync& sync, bool links);
// The nodes already marked done (nodePassDone 1) become pending.
void vStartSweep(SweepSync& sync);
// Every pending node in a filled element takes accepted := new in every layer.
void vSyncDoneNodes(SweepSync& sync, std::vector<std::vector<float>>& accepted,
                    const std::vector<std::vector<float>>& latest);

// The gap mean of a node's column: sum of w_k f_k / (N - 1), w_k = 1/2 at k = 1 and N, else 1.
double dGapMean(const std::vector<std::vector<float>>& table, int node);
