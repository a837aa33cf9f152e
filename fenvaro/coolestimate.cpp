// Cooling-time estimate (coolestimate.h).
#include "fenvaro/coolestimate.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "fenvaro/fill.h"
#include "model/material.h"
#include "fenvaro/records.h"
#include "fenvaro/stagefields.h"
#include "fenvaro/temperature.h"
#include "model/column.h"
#include "runtime/message.h"
#include "runtime/platform.h"

namespace {

constexpr double kLayerFourier = 0.25;       // Fourier number of every layer's step
constexpr double kCoolingTimeFloor = 1e-5;   // s: a node time above it gets the end-of-filling time
constexpr double kCapFloor = 1e-6;           // s: a smaller cap is not applied
constexpr double kSecondMaterialShare = 0.5; // co-injection: a layer of this second share or more
constexpr double kDensityPressure = 0.0;     // dyn/cm2: the density of the march
constexpr int kCoolingParallelElements = 64; // fewer elements: the marches on one thread

double dMeanBulkTemperature(const int nodes[3], int count) {
  double sum = 0.0;
  for (int k = 0; k < count; ++k) sum += gResults.nodeBulkTemperature[nodes[k]];
  return sum / count;
}

double dMeanWallTemperature(int e) {
  return 0.5 * (static_cast<double>(gMesh.wall_temperature1[e]) + gMesh.wall_temperature2[e]);
}

// Material of layer k of the element: with co-injection the second one where the plain mean of its
// nodes' second-material fractions in that layer is 0.5 or more.
int iColumnMaterial(int k, const int nodes[3], int count) {
  if (gSwitches.coinjection_switch != 1) return 1;
  const auto& fraction = gLayers.layerSecondFraction;
  if (static_cast<size_t>(k) >= fraction.size()) return 1;
  double sum = 0.0;
  for (int i = 0; i < count; ++i) {
    const std::vector<float>& layer = fraction[k];
    if (static_cast<size_t>(nodes[i]) < layer.size()) sum += layer[nodes[i]];
  }
  return sum / count >= kSecondMaterialShare ? 2 : 1;
}

// The time step of every layer of the column at its temperatures; false when one is not a
// positive finite number. `wall_dt` gets the wall layer's. With constant thermal properties the
// layers take their material's values as the setters would, without the shared slots.
bool bLayerTimeSteps(int n, double dz, const ColumnArray& T, const std::array<int, kColumnMaxPoints + 1>& material,
                     bool constant, double& wall_dt) {
  MaterialData& mat = gMaterial;
  for (int i = 1; i <= n; ++i) {
    const int m = material[i];
    double cp = 0.0, k = 0.0;
    if (constant) {
      cp = mat.specific_heat[m].c[1];
      k = mat.conductivity[m].c[1];
    } else {
      vSetSpecificHeat(m, kDensityPressure, T[i], mat.specific_heat[m].code);
      vSetConductivity(m, kDensityPressure, T[i], mat.conductivity[m].code);
      cp = mat.current_specific_heat;
      k = mat.current_conductivity;
    }
    double rho = 0.0, drho = 0.0, transition = 0.0;
    vDensity(m, kDensityPressure, T[i], mat.pvt[m].code, rho, drho, transition);
    if (!(rho > 0.0 && cp > 0.0 && k > 0.0)) return false;
    const double dt = dz * dz * rho * cp / (4.0 * k);
    if (!std::isfinite(dt)) return false;
    if (i == n) wall_dt = dt;
  }
  return true;
}

}  // namespace

double dCoolingTimeCap(std::span<const float> times, std::span<const double> weights, int count, double share) {
  const int n = std::min<int>({count, static_cast<int>(times.size()) - 1, static_cast<int>(weights.size()) - 1});
  if (n < 1) return 0.0;
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 1);
  std::sort(order.begin(), order.end(), [&](int a, int b) { return times[a] < times[b]; });
  double total = 0.0;
  for (int i = 1; i <= n; ++i) total += weights[i];
  if (!(total > 0.0)) return 0.0;
  double held = 0.0;
  for (size_t k = 0; k < order.size();) {
    // All nodes of the same time count together: "at or below S".
    const float t = times[order[k]];
    while (k < order.size() && times[order[k]] == t) held += weights[order[k++]];
    if (held >= share * total) return t;
  }
  return times[order.back()];
}

ColumnCooling CoolElementColumn(int e, double target, double until) {
  ColumnCooling result;
  int nodes[3];
  const int count = nElementNodes(e, nodes);
  const bool triangle = count == 3;
  const int n = gCounts.layer_count;
  const double T0 = dMeanBulkTemperature(nodes, count);
  result.mean = T0;
  if (n < 2 || n > kColumnMaxPoints) {
    result.finite = false;
    return result;
  }
  const double dz = gMesh.thickness[e] / (n - 1) * 0.5;
  std::array<int, kColumnMaxPoints + 1> material{};
  for (int k = 1; k <= n; ++k) material[k] = iColumnMaterial(k, nodes, count);

  ColumnArray T{}, s{}, lower{}, upper{}, diag{}, fourier{};
  for (int k = 1; k <= n; ++k) T[k] = T0;
  if (triangle) {
    lower.fill(kLayerFourier);
    upper.fill(kLayerFourier);
  } else {
    fourier.fill(kLayerFourier);
    vRadialCoefficients(n, fourier, lower, upper, diag);
  }
  const bool timed = until >= 0.0;
  const bool constant = bConstantThermalProperties();
  double elapsed = 0.0, dt = 0.0, mean = T0;
  for (int step = 1; step <= kCoolingMaxSteps; ++step) {
    if (timed && elapsed > until) break;
    if (!bLayerTimeSteps(n, dz, T, material, constant, dt)) {
      result.finite = false;
      return result;
    }
    if (triangle) vSolveLayerTemperaturesPart(e, s, lower, upper, T);
    else vSolveLayerTemperaturesRunner(e, s, lower, upper, diag, T);
    for (int k = 1; k <= n; ++k) T[k] = gElementLayerColumn[k];
    elapsed += dt;
    result.steps = step;
    mean = triangle ? dSlabColumnMean(n, T) : dRadialColumnMean(n, T);
    if (!timed && mean <= target) {
      result.time = elapsed;
      result.mean = mean;
      return result;
    }
  }
  result.mean = mean;
  // Not cooled within the steps: one step more counts as its time.
  result.time = timed ? elapsed : elapsed + dt;
  result.cooled = timed;
  return result;
}

CoolingEstimateStats gCoolingEstimateStats;

void vResetCoolingEstimateState() { gCoolingEstimateStats = CoolingEstimateStats{}; }

void vEstimateCoolingTimes() {
  const double start = dClockMs();
  const int nn = gCounts.node_count, ne = gCounts.element_count;
  ResultFields& r = gResults;
  const double ejection = gMaterial.ejection_temperature[1];
  std::vector<double> sum(static_cast<size_t>(nn) + 1, 0.0);
  std::vector<int> count(static_cast<size_t>(nn) + 1, 0);
  int unusable = 0, first_unusable = 0, uncooled = 0, first_uncooled = 0;

  // A connector links two nodes and holds no melt: it has no column to cool.
  auto bColumn = [](int e) { return gMesh.code[e] >= 0; };
  // Each element's march is its own (a column per thread, the shared property slots only on one
  // thread); the nodes take the results afterwards in element order, alike on any thread count.
  const int threads = bConstantThermalProperties() && ne >= kCoolingParallelElements
                          ? std::max(gSwitches.thread_count, 1)
                          : 1;
  std::vector<ColumnCooling> column(static_cast<size_t>(ne) + 1);
#pragma omp parallel for num_threads(threads) schedule(dynamic, 16) if (threads > 1)
  for (int e = 1; e <= ne; ++e) {
    if (!bColumn(e)) continue;
    int nodes[3];
    const double T0 = dMeanBulkTemperature(nodes, nElementNodes(e, nodes));
    // An element already at the ejection temperature, or not above its wall, needs no time.
    if (!(ejection >= T0 || T0 <= dMeanWallTemperature(e))) column[e] = CoolElementColumn(e, ejection, -1.0);
  }
  for (int e = 1; e <= ne; ++e) {
    if (!bColumn(e)) continue;
    const ColumnCooling& c = column[e];
    gCoolingEstimateStats.steps += c.steps;
    double time = 0.0;
    if (c.finite) time = c.time;
    else if (unusable++ == 0) first_unusable = e;
    if (c.finite && !c.cooled && uncooled++ == 0) first_uncooled = e;
    int nodes[3];
    const int k = nElementNodes(e, nodes);
    for (int i = 0; i < k; ++i) {
      sum[nodes[i]] += time;
      ++count[nodes[i]];
    }
  }
  if (unusable > 0)
    vMessage(kConsoleReport,
             "\n ** Warning **  Cooling time: %d element(s) without a positive conductivity, density or specific heat "
             "in a layer (the first: element # %d) are given none\n",
             unusable, first_unusable);
  // A column still above the ejection temperature after all its steps (a wall temperature just
  // below it): its time is that of the steps, short of the true one.
  if (uncooled > 0)
    vMessage(kConsoleReport,
             "\n ** Warning **  Cooling time: %d element(s) did not cool to the ejection temperature within %d time "
             "steps (the first: element # %d); their cooling time is a lower bound\n",
             uncooled, kCoolingMaxSteps, first_uncooled);

  for (int i = 1; i <= nn; ++i) {
    double t = count[i] > 0 ? sum[i] / count[i] : 0.0;
    if (t > kCoolingTimeFloor) t += gStep.time;
    r.nodeCoolingTime[i] = static_cast<float>(t);
  }
  const double cap = dCoolingTimeCap(r.nodeCoolingTime, gFlow.volume_weight, nn, kCoolingCapShare);
  if (cap > kCapFloor)
    for (int i = 1; i <= nn; ++i) r.nodeCoolingTime[i] = std::min(r.nodeCoolingTime[i], static_cast<float>(cap));
  double mean_time = 0.0;
  for (int i = 1; i <= nn; ++i) mean_time += r.nodeCoolingTime[i];
  if (nn > 0) mean_time /= nn;
  vAveragingPasses<float>(kCoolingSmoothingPasses, r.nodeCoolingTime, ModelMesh(), ElementWeights(false),
                          gFlow.surface_weight);

  // The temperature after the mean cooling time.
  std::fill(sum.begin(), sum.end(), 0.0);
#pragma omp parallel for num_threads(threads) schedule(dynamic, 16) if (threads > 1)
  for (int e = 1; e <= ne; ++e)
    if (bColumn(e)) column[e] = CoolElementColumn(e, 0.0, mean_time);
  for (int e = 1; e <= ne; ++e) {
    if (!bColumn(e)) continue;
    gCoolingEstimateStats.steps += column[e].steps;
    int nodes[3];
    const int k = nElementNodes(e, nodes);
    for (int i = 0; i < k; ++i) sum[nodes[i]] += column[e].mean;
  }
  for (int i = 1; i <= nn; ++i)
    r.nodeCoolingEndTemperature[i] = count[i] > 0 ? static_cast<float>(sum[i] / count[i]) : r.nodeBulkTemperature[i];
  gCoolingEstimateStats.ms += dClockMs() - start;
}
