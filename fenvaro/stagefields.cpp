#include "fenvaro/stagefields.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "fenvaro/fill.h"
#include "fenvaro/outputfile.h"
#include "fenvaro/records.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kGateFillTimeFloor = 1e-10;   // s: a gate node below it gets the current time

// Node i of element e, or 0 past the arrays.
int iElementNode(std::span<const int> nodes, int e) {
  return e >= 0 && static_cast<size_t>(e) < nodes.size() ? nodes[e] : 0;
}

bool bReached(const AveragingMesh& m, int n) {
  return n > 0 && static_cast<size_t>(n) < m.fill_state.size() && m.fill_state[n] > 0;
}

}  // namespace

double dNodeSurfaceShare(bool triangle, double thickness, double area) {
  return triangle ? area / 3.0 : kPi * thickness * area / 2.0;
}

double dNodeVolumeShare(bool triangle, double thickness, double area) {
  return triangle ? thickness * area / 3.0 : kPi * thickness * thickness * area / 8.0;
}

double dSurfaceWeight(int code, bool triangle, double thickness, double area) {
  return code < 0 ? 0.0 : dNodeSurfaceShare(triangle, thickness, area);
}

double dVolumeWeight(int code, bool triangle, double thickness, double area) {
  return code < 0 ? 0.0 : dNodeVolumeShare(triangle, thickness, area);
}

template <typename T>
void vAveragingPass(std::span<T> f, const AveragingMesh& mesh, std::span<const double> element_weight,
                    std::span<const double> node_weight) {
  const int nn = std::min<int>(mesh.node_count, static_cast<int>(f.size()) - 1);
  std::vector<T> before(f.begin(), f.begin() + (nn + 1));
  std::vector<char> weighted(static_cast<size_t>(nn) + 1, 0);
  for (int n = 1; n <= nn; ++n) f[n] = T{};
  for (int e = 1; e <= mesh.element_count; ++e) {
    const int nodes[3] = {iElementNode(mesh.node1, e), iElementNode(mesh.node2, e),
                          iElementNode(mesh.node3, e)};
    double sum = 0.0;
    int reached = 0;
    for (int n : nodes) {
      if (n < 1 || n > nn || !bReached(mesh, n)) continue;
      sum += before[n];
      ++reached;
    }
    if (reached == 0) continue;
    const double mean = sum / reached;
    const double w = static_cast<size_t>(e) < element_weight.size() ? element_weight[e] : 0.0;
    if (!(w > 0.0)) continue;
    for (int n : nodes) {
      if (n < 1 || n > nn || !bReached(mesh, n)) continue;
      const double W = static_cast<size_t>(n) < node_weight.size() ? node_weight[n] : 0.0;
      if (!(W > 0.0)) continue;
      f[n] += static_cast<T>(mean * w / W);
      weighted[n] = 1;
    }
  }
  // A reached node that no weighted element feeds (only connectors around it, whose weight is 0)
  // keeps its value instead of a division by zero or a zero.
  for (int n = 1; n <= nn; ++n)
    if (bReached(mesh, n) && !weighted[n]) f[n] = before[n];
}

template <typename T>
void vAveragingPasses(int passes, std::span<T> f, const AveragingMesh& mesh,
                      std::span<const double> element_weight, std::span<const double> node_weight) {
  for (int k = 0; k < passes; ++k) vAveragingPass(f, mesh, element_weight, node_weight);
}

template void vAveragingPass<float>(std::span<float>, const AveragingMesh&, std::span<const double>,
                                    std::span<const double>);
template void vAveragingPass<double>(std::span<double>, const AveragingMesh&, std::span<const double>,
                                     std::span<const double>);
template void vAveragingPasses<float>(int, std::span<float>, const AveragingMesh&,
                                      std::span<const double>, std::span<const double>);
template void vAveragingPasses<double>(int, std::span<double>, const AveragingMesh&,
                                       std::span<const double>, std::span<const double>);

void vCountWeights(const AveragingMesh& mesh, std::vector<double>& element_weight,
                   std::vector<double>& node_count_weight) {
  element_weight.assign(static_cast<size_t>(std::max(mesh.element_count, 0)) + 1, 1.0);
  element_weight[0] = 0.0;
  node_count_weight.assign(static_cast<size_t>(std::max(mesh.node_count, 0)) + 1, 0.0);
  for (int e = 1; e <= mesh.element_count; ++e)
    for (int n : {iElementNode(mesh.node1, e), iElementNode(mesh.node2, e), iElementNode(mesh.node3, e)})
      if (n >= 1 && n <= mesh.node_count) node_count_weight[n] += 1.0;
}

void vReachedNeighbours(int node, const std::vector<std::vector<int>>& node_elements,
                        const AveragingMesh& mesh, std::vector<int>& occurrences) {
  occurrences.clear();
  if (node < 0 || static_cast<size_t>(node) >= node_elements.size()) return;
  const std::vector<int>& list = node_elements[node];
  const int count = list.empty() ? 0 : std::min<int>(list[0], static_cast<int>(list.size()) - 1);
  for (int k = 1; k <= count; ++k) {
    const int e = std::abs(list[k]);   // the temperature solve marks upstream entries negative
    const int nodes[3] = {iElementNode(mesh.node1, e), iElementNode(mesh.node2, e),
                          iElementNode(mesh.node3, e)};
    for (int j = 0; j < 3; ++j) {
      const int n = nodes[j];
      if (!bReached(mesh, n)) continue;
      bool seen = false;   // once per element, even where a node stands twice in it
      for (int i = 0; i < j; ++i) seen = seen || nodes[i] == n;
      if (!seen) occurrences.push_back(n);
    }
  }
}

int iNearestFilledNode(int node, const AveragingMesh& mesh, std::span<const double> x,
                       std::span<const double> y, std::span<const double> z) {
  int best = 0;
  double best_d2 = std::numeric_limits<double>::infinity();
  const int nn = std::min<int>({mesh.node_count, static_cast<int>(mesh.fill_state.size()) - 1,
                                static_cast<int>(x.size()) - 1, static_cast<int>(y.size()) - 1,
                                static_cast<int>(z.size()) - 1});
  if (node < 1 || node > nn) return 0;
  for (int n = 1; n <= nn; ++n) {
    if (mesh.fill_state[n] != 2) continue;
    const double dx = x[n] - x[node], dy = y[n] - y[node], dz = z[n] - z[node];
    const double d2 = dx * dx + dy * dy + dz * dz;
    if (d2 < best_d2) {
      best_d2 = d2;
      best = n;
    }
  }
  return best;
}

// ---- Record-based routines ----------------------------------------------------------------------

AveragingMesh ModelMesh() {
  AveragingMesh m;
  m.element_count = gCounts.element_count;
  m.node_count = gCounts.node_count;
  m.node1 = gMesh.node1;
  m.node2 = gMesh.node2;
  m.node3 = gMesh.node3;
  m.fill_state = gFlow.fill_state;
  return m;
}

// Element weights of the model's elements (1..E).
std::vector<double> ElementWeights(bool volume) {
  const int ne = gCounts.element_count;
  std::vector<double> w(static_cast<size_t>(std::max(ne, 0)) + 1, 0.0);
  for (int e = 1; e <= ne; ++e) {
    const bool triangle = gMesh.node3[e] != 0;
    w[e] = volume ? dVolumeWeight(gMesh.code[e], triangle, gMesh.thickness[e], gMesh.area[e])
                  : dSurfaceWeight(gMesh.code[e], triangle, gMesh.thickness[e], gMesh.area[e]);
  }
  return w;
}

namespace {

// Per-node float fields the completion steps carry over, by the steps' lists.
std::vector<std::vector<float>*> NodeFields(std::initializer_list<std::vector<float>*> always,
                                            std::vector<float>* with_coinjection) {
  std::vector<std::vector<float>*> fields(always);
  if (gSwitches.coinjection_switch == 1) fields.push_back(with_coinjection);
  return fields;
}

// Every allocated per-node layer table of the solver state: (table, layer) pairs.
std::vector<std::vector<float>*> LayerColumns() {
  std::vector<std::vector<float>*> columns;
  LayerFields& l = gLayers;
  for (auto* t : {&l.layerTemperature, &l.layerTemperaturePrevious, &l.layerTemperatureStepStart,
                  &l.layerSecondFraction, &l.layerSecondFractionNew, &l.layerSecondFractionOld,
                  &l.layerFrozen, &l.layerHeatFlux, &l.layerCure, &l.layerCureNew, &l.layerCureStepStart})
    for (auto& layer : *t)
      if (!layer.empty()) columns.push_back(&layer);
  return columns;
}

bool bHas(const std::vector<float>& v, int n) { return n >= 0 && static_cast<size_t>(n) < v.size(); }

// Sets `fields` and `columns` of `node` to their means over `from` (node numbers, repeats count).
void vTakeMeans(int node, const std::vector<int>& from, const std::vector<std::vector<float>*>& fields,
                const std::vector<std::vector<float>*>& columns) {
  for (auto* list : {&fields, &columns}) {
    for (std::vector<float>* v : *list) {
      if (!bHas(*v, node)) continue;
      double sum = 0.0;
      for (int n : from) sum += bHas(*v, n) ? (*v)[n] : 0.0;
      (*v)[node] = static_cast<float>(sum / static_cast<double>(from.size()));
    }
  }
}

// Gives `node` the next fill-order number as its own pressure unknown and sets that entry of the
// pressure, solver and previous-step vectors to p.
void vOwnUnknown(int node, double p) {
  const int u = ++gStep.fill_order_counter;
  gFlow.unknown_number[node] = u;
  for (auto* v : {&gFlow.pressure, &gFlow.solution, &gFlow.previous_pressure})
    if (static_cast<size_t>(u) < v->size()) (*v)[u] = p;
}

bool bAllReached(const AveragingMesh& m) {
  for (int n = 1; n <= m.node_count; ++n)
    if (m.fill_state[n] <= 0) return false;
  return true;
}

// Extension passes over the nodes in fill state -1 (at most N/10 + 1, none once every node is
// reached): each node with reached neighbours takes their means; `take` then finishes it. Later
// nodes of a pass already see the values taken before them.
template <typename Take>
void vExtendFromReachedNeighbours(const std::vector<std::vector<float>*>& fields,
                                  const std::vector<std::vector<float>*>& columns, Take take) {
  const AveragingMesh m = ModelMesh();
  const int max_passes = m.node_count / 10 + 1;
  std::vector<int> from;
  for (int pass = 0; pass < max_passes && !bAllReached(m); ++pass) {
    for (int n = 1; n <= m.node_count; ++n) {
      if (gFlow.fill_state[n] != kNodeNotReached) continue;
      vReachedNeighbours(n, gMesh.node_elements, m, from);
      if (from.empty()) continue;
      vTakeMeans(n, from, fields, columns);
      take(n, from);
    }
  }
}

void vGateFillTimes() {
  for (int n = 1; n <= gCounts.node_count; ++n)
    if (gMesh.gate_flag[n] < 0 && gFlow.fill_time[n] < kGateFillTimeFloor)
      gFlow.fill_time[n] = static_cast<float>(gStep.time);
}

}  // namespace

void vComputeStageEndFields(int stage) {
  const int nn = gCounts.node_count;
  ResultFields& r = gResults;
  vGateFillTimes();
  for (int n = 1; n <= nn; ++n)
    if (gFlow.fill_state[n] == kNodeFront || gFlow.fill_state[n] == kNodeReached)
      gFlow.fill_state[n] = kNodeNotReached;

  // Extension from reached neighbours.
  const auto columns = LayerColumns();
  const auto extended = NodeFields({&r.nodeBulkTemperature, &r.nodeMeanTemperature, &r.nodeCentreTemperature,
                                    &r.nodeFrontTemperature, &r.nodeShearStress, &r.nodeShearRate,
                                    &r.nodeFrozenFraction, &r.nodeMeanDensity},
                                   &r.nodeSkinFraction);
  vExtendFromReachedNeighbours(extended, columns, [](int n, const std::vector<int>& from) {
    double p = 0.0;
    for (int k : from) p += dNodePressure(k);
    p /= static_cast<double>(from.size());
    gStep.unfilled_count = std::max(gStep.unfilled_count - 1, 0);
    gFlow.fill_state[n] = kNodeFilled;
    gFlow.fill_time[n] = static_cast<float>(gStep.time);
    vOwnUnknown(n, p);
  });

  // Nodes no reached element touched copy the nearest filled node. Each gets a pressure unknown
  // of its own, so that no two of them share (and overwrite) one slot.
  const auto copied = NodeFields({&r.nodeBulkTemperature, &r.nodeMeanTemperature, &r.nodeCentreTemperature,
                                  &r.nodeFrozenFraction, &r.nodeMeanDensity, &r.nodeFrontTemperature},
                                 &r.nodeSkinFraction);
  const AveragingMesh mesh = ModelMesh();
  for (int n = 1; n <= nn; ++n) {
    if (gFlow.fill_state[n] == kNodeFilled) continue;
    const int nearest = iNearestFilledNode(n, mesh, gMesh.x, gMesh.y, gMesh.z);
    if (nearest == 0) continue;   // nothing filled at all: nothing to copy
    vTakeMeans(n, {nearest}, copied, columns);
    vOwnUnknown(n, dNodePressure(nearest));
    gStep.unfilled_count = std::max(gStep.unfilled_count - 1, 0);
    gFlow.fill_state[n] = kNodeFilled;
  }

  const std::vector<double> surface = ElementWeights(false);
  const std::vector<double> volume = ElementWeights(true);
  if (stage == 1) {
    std::vector<double> p(static_cast<size_t>(nn) + 1, 0.0);
    for (int n = 1; n <= nn; ++n) p[n] = dNodePressure(n);
    vAveragingPasses<double>(5, p, mesh, surface, gFlow.surface_weight);
    for (int n = 1; n <= nn; ++n) {
      const int u = gFlow.unknown_number[n];
      if (u > 0 && static_cast<size_t>(u) < gFlow.pressure.size()) gFlow.pressure[u] = p[n];
    }
  }
  for (auto* field : {&r.nodeBulkTemperature, &r.nodeMeanTemperature, &r.nodeCentreTemperature})
    vAveragingPasses<float>(4, *field, mesh, surface, gFlow.surface_weight);
  vAveragingPasses<float>(2, r.nodeShearStress, mesh, volume, gFlow.volume_weight);
  vAveragingPasses<float>(4, r.nodeShearRate, mesh, volume, gFlow.volume_weight);
  vAveragingPasses<float>(2, r.nodeMeanDensity, mesh, volume, gFlow.volume_weight);
  vAveragingPasses<float>(2, r.nodeFrozenFraction, mesh, volume, gFlow.volume_weight);
  if (gSwitches.coinjection_switch == 1)
    vAveragingPasses<float>(2, r.nodeSkinFraction, mesh, volume, gFlow.volume_weight);
}

void vEqualizeLinkedNodes() {
  const int nn = gCounts.node_count;
  const int layers = gCounts.layer_count;
  auto& temperature = gLayers.layerTemperature;
  for (int n = 1; n <= nn; ++n) {
    if (gMesh.gate_flag[n] <= 0) continue;
    for (int k = 1; k <= layers && static_cast<size_t>(k) < temperature.size(); ++k)
      if (bHas(temperature[k], n)) temperature[k][n] = static_cast<float>(gProcess.melt_temperature);
    if (static_cast<size_t>(layers) < temperature.size() && layers >= 1 && bHas(temperature[layers], n))
      temperature[layers][n] = static_cast<float>(gCounts.gate_wall_temperature);
  }

  ResultFields& r = gResults;
  auto columns = LayerColumns();
  const std::vector<std::vector<float>*> fields = {
      &r.nodeBulkTemperature, &r.nodeMeanTemperature, &r.nodeCentreTemperature, &r.nodeFrontTemperature,
      &r.nodeShearStress, &r.nodeShearRate, &r.nodeFrozenFraction, &r.nodeMeanDensity, &r.nodeSkinFraction};
  columns.insert(columns.end(), fields.begin(), fields.end());
  for (int e = 1; e <= gCounts.element_count; ++e) {
    if (gMesh.code[e] >= 0) continue;
    const int a = gMesh.node1[e], b = gMesh.node2[e];
    for (std::vector<float>* v : columns) {
      if (!bHas(*v, a) || !bHas(*v, b) || a < 1 || b < 1) continue;
      const float mean = 0.5f * ((*v)[a] + (*v)[b]);
      (*v)[a] = mean;
      (*v)[b] = mean;
    }
  }
}

void vSmoothNodalTemperatures() {
  const AveragingMesh mesh = ModelMesh();
  const std::vector<double> surface = ElementWeights(false);
  const float mould = static_cast<float>(gProcess.mould_temperature);
  ResultFields& r = gResults;
  for (auto* field : {&r.nodeBulkTemperature, &r.nodeMeanTemperature, &r.nodeCentreTemperature}) {
    for (int pass = 0; pass < 4; ++pass) {
      for (int n = 1; n <= mesh.node_count; ++n)
        if ((*field)[n] <= kColdNodeTemperature) (*field)[n] = mould;
      vAveragingPass<float>(*field, mesh, surface, gFlow.surface_weight);
    }
  }
}

void vFillUnreachedNodeValues() {
  ResultFields& r = gResults;
  vGateFillTimes();
  const auto fields = std::vector<std::vector<float>*>{
      &r.nodeBulkTemperature, &r.nodeShearStress, &r.nodeShearRate, &r.nodeCentreTemperature,
      &r.nodeMeanTemperature, &r.nodeFrontTemperature, &r.nodeSkinFraction};
  vExtendFromReachedNeighbours(fields, LayerColumns(),
                               [](int n, const std::vector<int>&) { gFlow.fill_state[n] = kNodeReached; });
}

void vAverageNodalConversion() {
  const AveragingMesh mesh = ModelMesh();
  std::vector<double> unit, count;
  vCountWeights(mesh, unit, count);
  vAveragingPass<float>(gResults.nodeSkinFraction, mesh, unit, count);
}
