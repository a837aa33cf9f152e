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
constexpr int kParallelAveragingElements = 2000;   // fewer elements: the passes run on one thread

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

AveragingPlan AveragingPlanOf(const AveragingMesh& mesh, std::span<const double> element_weight,
                              std::span<const double> node_weight, int node_limit) {
  AveragingPlan plan;
  const int nn = std::max(std::min(mesh.node_count, node_limit), 0);
  const int ne = std::max(mesh.element_count, 0);
  plan.node_count = nn;
  plan.element_count = ne;
  plan.elements.assign(static_cast<size_t>(ne) + 1, AveragingPlan::Element{});
  plan.feed_start.assign(static_cast<size_t>(nn) + 2, 0);
  plan.reached.assign(static_cast<size_t>(nn) + 1, 0);
  for (int n = 1; n <= nn; ++n) plan.reached[n] = bReached(mesh, n) ? 1 : 0;
  for (int e = 1; e <= ne; ++e) {
    AveragingPlan::Element& el = plan.elements[e];
    const int nodes[3] = {iElementNode(mesh.node1, e), iElementNode(mesh.node2, e), iElementNode(mesh.node3, e)};
    for (int n : nodes)
      if (n >= 1 && n <= nn && plan.reached[n]) el.source[el.sources++] = n;
    el.weight = static_cast<size_t>(e) < element_weight.size() ? element_weight[e] : 0.0;
    if (el.sources == 0 || !(el.weight > 0.0)) {
      el.sources = 0;   // takes no part
      continue;
    }
    for (int j = 0; j < el.sources; ++j) {
      const int n = el.source[j];
      const double W = static_cast<size_t>(n) < node_weight.size() ? node_weight[n] : 0.0;
      el.node_weight[j] = W;
      if (W > 0.0) ++plan.feed_start[n + 1];
    }
  }
  for (int n = 1; n <= nn; ++n) plan.feed_start[n + 1] += plan.feed_start[n];
  plan.feeds.assign(static_cast<size_t>(plan.feed_start[nn + 1]), 0);
  std::vector<int> next(plan.feed_start.begin(), plan.feed_start.end());
  // Element by element, as one thread would add them.
  for (int e = 1; e <= ne; ++e) {
    const AveragingPlan::Element& el = plan.elements[e];
    for (int j = 0; j < el.sources; ++j)
      if (el.node_weight[j] > 0.0) plan.feeds[next[el.source[j]]++] = 3 * e + j;
  }
  return plan;
}

template <typename T>
void vAveragingPasses(int passes, std::span<T> f, const AveragingPlan& plan) {
  const int nn = std::min<int>(plan.node_count, static_cast<int>(f.size()) - 1);
  if (passes < 1 || nn < 1) return;
  const int ne = plan.element_count;
  const int threads = ne >= kParallelAveragingElements ? std::max(gSwitches.thread_count, 1) : 1;
  // Room for every node the plan's elements name, should the field be shorter than the plan
  // (nodes past its end then count as 0).
  std::vector<T> before(static_cast<size_t>(std::max(nn, plan.node_count)) + 1, T{});
  std::vector<T> share(3 * (static_cast<size_t>(ne) + 1));
  // One team for all the passes; each loop ends with the team's barrier.
#pragma omp parallel num_threads(threads) if (threads > 1)
  for (int pass = 0; pass < passes; ++pass) {
#pragma omp for schedule(static)
    for (int n = 0; n <= nn; ++n) before[n] = f[n];
    // Each element's mean over its reached nodes and its share at each of them.
#pragma omp for schedule(static)
    for (int e = 1; e <= ne; ++e) {
      const AveragingPlan::Element& el = plan.elements[e];
      if (el.sources == 0) continue;
      double sum = 0.0;
      for (int j = 0; j < el.sources; ++j) sum += before[el.source[j]];
      const double mean = sum / el.sources;
      for (int j = 0; j < el.sources; ++j)
        if (el.node_weight[j] > 0.0) share[3 * static_cast<size_t>(e) + j] = static_cast<T>(mean * el.weight / el.node_weight[j]);
    }
    // Each node's shares in element order; a reached node that no weighted element feeds keeps
    // its value instead of a division by zero or a zero.
#pragma omp for schedule(static)
    for (int n = 1; n <= nn; ++n) {
      const int first = plan.feed_start[n], last = plan.feed_start[n + 1];
      if (first == last && plan.reached[n]) {
        f[n] = before[n];
        continue;
      }
      T sum{};
      for (int k = first; k < last; ++k) sum += share[plan.feeds[k]];
      f[n] = sum;
    }
  }
}

template <typename T>
void vAveragingPass(std::span<T> f, const AveragingMesh& mesh, std::span<const double> element_weight,
                    std::span<const double> node_weight) {
  vAveragingPasses(1, f, AveragingPlanOf(mesh, element_weight, node_weight, static_cast<int>(f.size()) - 1));
}

template <typename T>
void vAveragingPasses(int passes, std::span<T> f, const AveragingMesh& mesh,
                      std::span<const double> element_weight, std::span<const double> node_weight) {
  vAveragingPasses(passes, f, AveragingPlanOf(mesh, element_weight, node_weight, static_cast<int>(f.size()) - 1));
}

template void vAveragingPass<float>(std::span<float>, const AveragingMesh&, std::span<const double>,
                                    std::span<const double>);
template void vAveragingPass<double>(std::span<double>, const AveragingMesh&, std::span<const double>,
                                     std::span<const double>);
template void vAveragingPasses<float>(int, std::span<float>, const AveragingMesh&,
                                      std::span<const double>, std::span<const double>);
template void vAveragingPasses<double>(int, std::span<double>, const AveragingMesh&,
                                       std::span<const double>, std::span<const double>);
template void vAveragingPasses<float>(int, std::span<float>, const AveragingPlan&);
template void vAveragingPasses<double>(int, std::span<double>, const AveragingPlan&);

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

  // Every field below is smoothed over the same nodes with one of two weightings.
  const AveragingPlan surface = AveragingPlanOf(mesh, ElementWeights(false), gFlow.surface_weight, nn);
  const AveragingPlan volume = AveragingPlanOf(mesh, ElementWeights(true), gFlow.volume_weight, nn);
  if (stage == 1) {
    std::vector<double> p(static_cast<size_t>(nn) + 1, 0.0);
    for (int n = 1; n <= nn; ++n) p[n] = dNodePressure(n);
    vAveragingPasses<double>(5, p, surface);
    for (int n = 1; n <= nn; ++n) {
      const int u = gFlow.unknown_number[n];
      if (u > 0 && static_cast<size_t>(u) < gFlow.pressure.size()) gFlow.pressure[u] = p[n];
    }
  }
  for (auto* field : {&r.nodeBulkTemperature, &r.nodeMeanTemperature, &r.nodeCentreTemperature})
    vAveragingPasses<float>(4, *field, surface);
  vAveragingPasses<float>(2, r.nodeShearStress, volume);
  vAveragingPasses<float>(4, r.nodeShearRate, volume);
  vAveragingPasses<float>(2, r.nodeMeanDensity, volume);
  vAveragingPasses<float>(2, r.nodeFrozenFraction, volume);
  if (gSwitches.coinjection_switch == 1) vAveragingPasses<float>(2, r.nodeSkinFraction, volume);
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
  const AveragingPlan plan = AveragingPlanOf(mesh, surface, gFlow.surface_weight, mesh.node_count);
  for (auto* field : {&r.nodeBulkTemperature, &r.nodeMeanTemperature, &r.nodeCentreTemperature}) {
    for (int pass = 0; pass < 4; ++pass) {
      for (int n = 1; n <= mesh.node_count; ++n)
        if ((*field)[n] <= kColdNodeTemperature) (*field)[n] = mould;
      vAveragingPasses<float>(1, *field, plan);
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
