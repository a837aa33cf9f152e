// Fibre orientation march (fibre.h): the step's preparation, the waves and the element update.
#include "fenvaro/fibre.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "fenvaro/conductance.h"
#include "fenvaro/fill.h"
#include "model/elementshape.h"
#include "model/material.h"
#include "fenvaro/records.h"
#include "fenvaro/setup.h"
#include "fenvaro/temperature_columns.h"
#include "runtime/teambarrier.h"

FibreMarchState gFibreMarch;

namespace {

constexpr int kLayerSlots = kMaxFullLayers / 2 + 2;   // layers 1..L, L at most 16
using LayerArray = std::array<double, kLayerSlots>;


constexpr int kParallelWave = 64;          // fewer elements in a wave: one thread
constexpr int kWaveChunk = 16;             // elements a thread takes at a time
constexpr int kParallelElements = 1024;    // fewer elements: the step's preparation on one thread

// Inlet orientation: everything across the flow.
constexpr float kInletA11 = 0.0f;
constexpr float kInletA22 = 1.0f;
constexpr float kInletA12 = 0.0f;

std::vector<int>& Marks(int slot) { return gResults.fibre_element_marks[slot]; }

float& fSlot(int slot, int layer, int e) { return gLayers.fibre_orientation[slot][layer][e]; }

bool bTriangleElement(int e) { return gMesh.node3[e] != 0; }

int nLayers() { return std::min(gCounts.layer_count, kLayerSlots - 1); }

// The elements the march works on: the elements of the part geometry file (the connectors the
// set-up adds are no triangles), within the tables.
int nFibreElements() {
  return std::min(gCounts.element_count, static_cast<int>(Marks(kFibreFlagMarks).size()) - 2);
}

Vector3 vCentroid(int e) {
  int nodes[3];
  nElementNodes(e, nodes);
  Vector3 c{};
  for (int n : nodes)
    for (int k = 0; k < 3; ++k) c[k] += NodePoint(n)[k] / 3.0;
  return c;
}

// Pressure gradient of a triangle from its nodal pressures: magnitude and unit direction.
double dElementGradient(int e, Vector3& unit) {
  int nodes[3];
  nElementNodes(e, nodes);
  double cx, cy, cz, E11, E12, E22;
  Vector3 isoline;
  return dTriangleGradient(dNodePressure(nodes[0]), dNodePressure(nodes[1]), dNodePressure(nodes[2]), e, cx, cy,
                           cz, E11, E12, E22, unit, isoline);
}

void vSetInletTensor(int e, int layers) {
  for (int l = 1; l <= layers; ++l) {
    for (int base : {kFibreAcceptedA11, kFibreNewA11, kFibreOldA11}) {
      fSlot(base, l, e) = kInletA11;
      fSlot(base + 1, l, e) = kInletA22;
      fSlot(base + 2, l, e) = kInletA12;
    }
  }
}

}  // namespace

int nLayerMaterial(const std::vector<std::vector<float>>& second_share, const int* nodes, int count, int layer) {
  if (gSwitches.coinjection_switch != 1 || static_cast<size_t>(layer) >= second_share.size()) return 1;
  double sum = 0.0;
  for (int k = 0; k < count; ++k) sum += second_share[layer][nodes[k]];
  return sum / count >= kSecondMaterialShare ? 2 : 1;
}

int nFibreDirectionLayer() { return std::max(gCounts.layer_count - 1, 1); }

// ---- Layer balance ---------------------------------------------------------------------------------

double dFibreShearRate(double tau, double& eta) {
  if (!(tau > 0.0)) return 0.0;
  const double rate = eta > 0.0 ? tau / eta : kFibreMaxShearRate;
  if (rate > kFibreMaxShearRate) {
    eta = tau / kFibreMaxShearRate;
    return kFibreMaxShearRate;
  }
  return rate;
}

FibreBalance FibreLayerBalance(double area, double shear_rate, double dt, double a22_old, double a12_old) {
  const double gdt = shear_rate * dt;
  FibreBalance b;
  b.d22 = area * (1.0 + kFibreRelaxation * gdt);
  b.r22 = area * (a22_old + kFibreSource * gdt);
  b.d12 = area * (1.0 + kFibreRelaxation * gdt);
  b.r12 = area * a12_old;
  b.a22_old = a22_old;
  b.a12_old = a12_old;
  return b;
}

void vAddFibreInflow(FibreBalance& b, double F, double a22_up, double a12_up) {
  b.d22 += F;
  b.r22 += F * a22_up;
  b.d12 += F;
  b.r12 += F * a12_up;
}

void vFibreLayerResult(const FibreBalance& b, double& a11, double& a22, double& a12) {
  a22 = std::clamp(b.d22 > 0.0 ? b.r22 / b.d22 : b.a22_old, 0.0, 1.0);
  a11 = 1.0 - a22;
  a12 = std::clamp(b.d12 > 0.0 ? b.r12 / b.d12 : b.a12_old, -0.5, 0.5);
}

// ---- Element update --------------------------------------------------------------------------------

namespace {

// What an element's update takes from the element itself: its pressure gradient (magnitude and
// unit direction, the flow it hands on downstream as a neighbour) and, per layer, the viscosity
// and the shear rate of its own flow. None of it depends on the tensors, so within a step it is
// the same in every wave.
struct FibreOwnTerms {
  double G = 0.0;
  Vector3 unit{};
  LayerArray eta{}, rate{};
};

void vFibreGradientTerms(int e, FibreOwnTerms& own) { own.G = dElementGradient(e, own.unit); }

void vFibreLayerTerms(int e, FibreOwnTerms& own) {
  const int L = nLayers();
  int nodes[3];
  nElementNodes(e, nodes);
  const double H = gMesh.thickness[e];
  const double p_mean = (dNodePressure(nodes[0]) + dNodePressure(nodes[1]) + dNodePressure(nodes[2])) / 3.0;
  const double dz = H / (2.0 * (L - 1));
  for (int l = 1; l <= L; ++l) {
    const int m = nLayerMaterial(gLayers.layerSecondFraction, nodes, 3, l);
    const auto& T_layer = gLayers.layerTemperaturePrevious[l];
    const double T = (T_layer[nodes[0]] + T_layer[nodes[1]] + T_layer[nodes[2]]) / 3.0;
    const double tau = (l - 1) * dz * own.G;
    const int code = gMaterial.viscosity[m].code;
    if (gSwitches.quick_fill_mode == 1) {
      double K = 0.0, n = 1.0;
      vPowerLawCoefficients(m, T, e, code, K, n);
      own.eta[l] = dPowerLawViscosity(K, n, tau);
    } else {
      vViscosity(m, p_mean, T, tau, code, own.eta[l]);
    }
    own.rate[l] = dFibreShearRate(tau, own.eta[l]);
  }
}

// The update of triangle e from its own terms, `gradient_of(N, unit)` giving the pressure gradient
// of a neighbour N.
template <typename GradientOf>
void vUpdateElementFromTerms(int e, const FibreOwnTerms& own, GradientOf gradient_of) {
  const int L = nLayers();
  int nodes[3];
  nElementNodes(e, nodes);
  const double A = gMesh.area[e], H = gMesh.thickness[e], dt = gStep.dt;
  const double dz = H / (2.0 * (L - 1));

  std::array<FibreBalance, kLayerSlots> balance{};
  for (int l = 1; l <= L; ++l)
    balance[l] = FibreLayerBalance(A, own.rate[l], dt, fSlot(kFibreOldA22, l, e), fSlot(kFibreOldA12, l, e));

  // Inflow from the neighbours processed in earlier waves, edge by edge (the neighbour list holds
  // the neighbours of edge 1 (nodes 1-2), then of edge 2 (2-3), then of edge 3 (3-1)).
  const std::vector<int>& order = Marks(kFibreOrderMarks);
  const std::vector<int>& list = gMesh.element_neighbours[e];
  const Vector3 normal{gMesh.normal_x[e], gMesh.normal_y[e], gMesh.normal_z[e]};
  int slot = 1;
  for (int edge = 1; edge <= 3; ++edge) {
    const int count = gMesh.edge_neighbour_count[edge][e];
    const Vector3 a = NodePoint(nodes[edge - 1]), b = NodePoint(nodes[edge % 3]);
    const Vector3 s{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double length = std::sqrt(dDot(s, s));
    for (int k = 0; k < count && slot <= list[0]; ++k, ++slot) {
      const int N = list[slot];
      if (N < 1 || order[N] <= 0 || order[N] > gFibreMarch.wave_limit) continue;
      Vector3 gradient;
      const double G_N = gradient_of(N, gradient);
      // A neighbour without a pressure gradient has no flow to carry anything in.
      if (!(G_N > 0.0) || !std::isfinite(G_N)) continue;
      const Vector3 flow{-gradient[0], -gradient[1], -gradient[2]};
      // The edge normal in the element's plane, pointing towards the neighbour's centroid.
      Vector3 n = Cross(normal, s);
      const double n_length = std::sqrt(dDot(n, n));
      if (!(n_length > 0.0)) continue;
      const Vector3 c = vCentroid(N);
      const Vector3 towards{c[0] - (a[0] + b[0]) / 2.0, c[1] - (a[1] + b[1]) / 2.0, c[2] - (a[2] + b[2]) / 2.0};
      const double sign = dDot(n, towards) < 0.0 ? -1.0 : 1.0;
      const double chi = sign * dDot(n, flow) / n_length;
      if (chi >= 0.0) continue;   // the neighbour's melt flows away from the element
      LayerArray u{};
      vSlabVelocityProfile(L, dz, G_N, own.eta, u);
      for (int l = 1; l < L; ++l) {
        const double F = std::fabs(u[l]) * std::fabs(chi) * length * dt;
        vAddFibreInflow(balance[l], F, fSlot(kFibreAcceptedA22, l, N), fSlot(kFibreAcceptedA12, l, N));
      }
    }
  }

  for (int l = 1; l <= L; ++l) {
    double a11, a22, a12;
    vFibreLayerResult(balance[l], a11, a22, a12);
    fSlot(kFibreNewA11, l, e) = static_cast<float>(a11);
    fSlot(kFibreNewA22, l, e) = static_cast<float>(a22);
    fSlot(kFibreNewA12, l, e) = static_cast<float>(a12);
  }
}

// The march's own terms of every active element, computed once per step (index: element).
std::vector<FibreOwnTerms> gOwnTerms;

}  // namespace

void vFiberElementUpdate(int e) {
  if (!bTriangleElement(e) || nLayers() < 2) return;
  FibreOwnTerms own;
  vFibreGradientTerms(e, own);
  vFibreLayerTerms(e, own);
  vUpdateElementFromTerms(e, own, [](int N, Vector3& unit) { return dElementGradient(N, unit); });
}

// ---- Step ------------------------------------------------------------------------------------------

void vPrepareFiberStep() {
  FibreMarchState& s = gFibreMarch;
  const int ne = nFibreElements(), L = nLayers();
  std::vector<int>& mark = gResults.fibre_node_mark;
  std::vector<int>& flag = Marks(kFibreFlagMarks);
  std::vector<int>& order = Marks(kFibreOrderMarks);

  // 1. Inlet nodes: injection gates (and gates switched off or joined to the common inlet) and the
  //    junctions of part triangles with two-node elements.
  const int nodes_end = std::min(gCounts.working_node_count, static_cast<int>(mark.size()) - 1);
  for (int n = 1; n <= nodes_end; ++n)
    mark[n] = std::abs(gMesh.gate_flag[n]) > 1 || gMesh.junction_mark[n] == 1 ? 1 : 0;

  // 2, 3, 4. Element flags; the inlet triangles hold the inlet orientation in every set. Elements
  //    to update: the inlet triangles and those with at least two filled nodes. Each element by
  //    itself, on the run's threads.
  const int threads = ne >= kParallelElements ? std::max(gSwitches.thread_count, 1) : 1;
  int to_update = 0;
#pragma omp parallel for num_threads(threads) schedule(static) reduction(+ : to_update) if (threads > 1)
  for (int e = 1; e <= ne; ++e) {
    flag[e] = kFibreInactive;
    if (!bTriangleElement(e)) continue;
    int nodes[3];
    nElementNodes(e, nodes);
    if (mark[nodes[0]] == 1 || mark[nodes[1]] == 1 || mark[nodes[2]] == 1) {
      flag[e] = kFibreInlet;
      vSetInletTensor(e, L);
      ++to_update;
      continue;
    }
    int filled = 0;
    for (int n : nodes)
      if (gFlow.fill_state[n] == kNodeFilled) ++filled;
    if (filled >= 2) {
      flag[e] = kFibreToUpdate;
      ++to_update;
    }
  }
  s.to_update = to_update;
  int nodes[3];

  // 5. Newly reached triangles (not processed in the previous step) take the mean of the
  //    triangles around their nodes that were processed then or are inlets.
  for (int e = 1; e <= ne; ++e) {
    if (flag[e] != kFibreToUpdate || order[e] != 0) continue;
    nElementNodes(e, nodes);
    LayerArray a11{}, a22{}, a12{};
    int contributions = 0;
    for (int n : nodes) {
      vForNodeElements(n, [&](int t) {
        if (t > ne || !bTriangleElement(t) || !(order[t] > 0 || flag[t] == kFibreInlet)) return;
        ++contributions;
        for (int l = 1; l <= L; ++l) {
          a11[l] += fSlot(kFibreAcceptedA11, l, t);
          a22[l] += fSlot(kFibreAcceptedA22, l, t);
          a12[l] += fSlot(kFibreAcceptedA12, l, t);
        }
      });
    }
    if (contributions == 0) continue;
    for (int l = 1; l <= L; ++l) {
      const float m11 = static_cast<float>(a11[l] / contributions), m22 = static_cast<float>(a22[l] / contributions),
                  m12 = static_cast<float>(a12[l] / contributions);
      fSlot(kFibreNewA11, l, e) = fSlot(kFibreAcceptedA11, l, e) = m11;
      fSlot(kFibreNewA22, l, e) = fSlot(kFibreAcceptedA22, l, e) = m22;
      fSlot(kFibreNewA12, l, e) = fSlot(kFibreAcceptedA12, l, e) = m12;
    }
  }

  // 6. The step starts from the last results.
#pragma omp parallel for num_threads(threads) schedule(static) if (threads > 1)
  for (int e = 1; e <= ne; ++e) {
    for (int l = 1; l <= L; ++l) {
      for (int k = 0; k < 3; ++k) {
        const float v = fSlot(kFibreNewA11 + k, l, e);
        fSlot(kFibreOldA11 + k, l, e) = v;
        fSlot(kFibreAcceptedA11 + k, l, e) = v;
      }
    }
  }

  // 7. The first wave: the inlet elements in ascending order.
  std::vector<int>& wave = Marks(kFibreWaveMarks);
  std::fill(order.begin(), order.end(), 0);
  s.processed = 0;
  s.waves = 0;
  wave[0] = 0;
  for (int e = 1; e <= ne; ++e) {
    if (flag[e] != kFibreInlet) continue;
    order[e] = ++s.processed;
    wave[++wave[0]] = e;
  }
}

void vMarchFiberOrientation() {
  FibreMarchState& s = gFibreMarch;
  const int ne = nFibreElements(), L = nLayers();
  const std::vector<int>& flag = Marks(kFibreFlagMarks);
  std::vector<int>& order = Marks(kFibreOrderMarks);
  if (gOwnTerms.size() < static_cast<size_t>(ne) + 1) gOwnTerms.resize(static_cast<size_t>(ne) + 1);
  const auto known_gradient = [](int N, Vector3& unit) {
    unit = gOwnTerms[N].unit;
    return gOwnTerms[N].G;
  };
  // The waves pass two barriers each: on a machine without processors to spare the team shrinks.
  static TeamBarrier barrier;
  static TeamSizer team_size;
  const int threads = ne >= kParallelElements ? team_size.nTeam(std::max(gSwitches.thread_count, 1)) : 1;
  std::atomic<int> next_chunk{0};
  bool more = false;
  int used = 1;

  // The march is one parallel region. The terms of the elements themselves come first, for the
  // whole step at once: the waves then only gather the inflow (the inlets hand on their flow, the
  // others also take in). Then, wave by wave, the first thread lists the next wave (and the
  // processing orders) alone, and the team updates its elements: an element of the new wave takes
  // in only what the elements of the earlier waves (order up to the wave limit) carry, and writes
  // only its own slots, so each is the same on any thread count.
#pragma omp parallel num_threads(threads) if (threads > 1)
  {
    const int team = omp_get_num_threads(), me = omp_get_thread_num();
#pragma omp single
    {
      barrier.vReset(team);
      used = team;
    }
#pragma omp for schedule(dynamic, 256)
    for (int e = 1; e <= ne; ++e) {
      if (L < 2 || flag[e] <= kFibreInactive) continue;   // with fewer layers no element is updated
      FibreOwnTerms& own = gOwnTerms[e];
      vFibreGradientTerms(e, own);
      if (flag[e] != kFibreInlet) vFibreLayerTerms(e, own);
    }
    for (;;) {
      if (me == 0) {
        // A wave list that comes out empty (no inlets, or a wave that updated nothing) ends the march.
        more = s.waves < ne && s.processed != s.to_update && Marks(kFibreWaveMarks)[0] > 0;
        if (more) {
          const std::vector<int>& wave = Marks(kFibreWaveMarks);
          std::vector<int>& next = Marks(kFibreNextWaveMarks);
          s.wave_limit = s.processed;
          next[0] = 0;
          for (int i = 1; i <= wave[0]; ++i) {
            const std::vector<int>& list = gMesh.element_neighbours[wave[i]];
            for (int k = 1; k <= list[0]; ++k) {
              const int N = list[k];
              if (N < 1 || N > ne || flag[N] <= kFibreInactive || order[N] != 0) continue;
              order[N] = ++s.processed;
              next[++next[0]] = N;
            }
          }
          next_chunk.store(0, std::memory_order_relaxed);
        }
      }
      barrier.vWait();
      if (!more) break;
      const std::vector<int>& next = Marks(kFibreNextWaveMarks);
      const int count = next[0];
      // A small wave is left to the first thread: sharing it out would cost more than it saves.
      if (me == 0 || count >= kParallelWave) {
        const int chunks = (count + kWaveChunk - 1) / kWaveChunk;
        for (int c = next_chunk.fetch_add(1, std::memory_order_relaxed); c < chunks;
             c = next_chunk.fetch_add(1, std::memory_order_relaxed)) {
          for (int j = c * kWaveChunk + 1; j <= std::min(count, (c + 1) * kWaveChunk); ++j) {
            const int N = next[j];
            if (L >= 2) vUpdateElementFromTerms(N, gOwnTerms[N], known_gradient);
            for (int l = 1; l <= L; ++l) {
              fSlot(kFibreAcceptedA11, l, N) = fSlot(kFibreNewA11, l, N);
              fSlot(kFibreAcceptedA22, l, N) = fSlot(kFibreNewA22, l, N);
              fSlot(kFibreAcceptedA12, l, N) = 0.0f;
            }
          }
        }
      }
      barrier.vWait();
      if (me == 0) {
        if (count > 0) gStep.inner_passes = 1;
        ++s.waves;
        std::swap(Marks(kFibreWaveMarks), Marks(kFibreNextWaveMarks));
      }
    }
  }
  if (ne >= kParallelElements && gSwitches.thread_count > 1) team_size.vJudge(used, barrier);
}

void vComputeFiberOrientation() {
  if (gLayers.fibre_orientation[kFibreAcceptedA11].empty() || Marks(kFibreFlagMarks).empty()) return;
  vPrepareFiberStep();
  // The first wave is the list of the inlet elements.
  const int inlets = Marks(kFibreWaveMarks)[0];
  if (inlets < gFibreMarch.to_update) vMarchFiberOrientation();
}
