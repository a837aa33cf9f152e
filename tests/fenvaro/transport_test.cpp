// The per-layer transports of the cure solve and the co-injection core fraction over the records:
// the node-list sweeps against a reference copy of the plain sweeps over every element for every
// node (bit for bit, with the side effect of the plain sweep on the nodes already done), the cure
// of a packed node against the closed form and an independent integration, the adiabatic heat of
// reaction, the iteration limit and the warnings of iterations that end at it, and the rules of the
// second-material gates.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "fenvaro/arrays.h"
#include "fenvaro/corefraction.h"
#include "fenvaro/cure.h"
#include "fenvaro/fill.h"
#include "fenvaro/records.h"
#include "fenvaro/temperature.h"
#include "model/material.h"
#include "runtime/message.h"
#include "tests/support/harness.h"

namespace {

using Table = std::vector<std::vector<float>>;

// A plate of nx x ny nodes (spacing h, cm) cut into triangles, a runner element from an inlet node
// to node 1 and a link element from the last plate node to a paired node at the same place; the
// inlet is the gate. Nodes: plate 1..nx*ny, inlet nx*ny + 1, pair nx*ny + 2.
class TransportTest : public ::testing::Test {
 protected:
  static constexpr int kLayers = 6;
  int nx_ = 0, ny_ = 0, inlet_ = 0, pair_ = 0;

  void SetUp() override {
    vResetRecords();
    gMaterial = MaterialData{};
    for (int m = 1; m <= 2; ++m) {
      gMaterial.viscosity[m].code = 1;
      gMaterial.viscosity[m].c[1] = 1000.0 * m;
      gMaterial.specific_heat[m].code = 1;
      gMaterial.specific_heat[m].c[1] = 2e6;
      gMaterial.conductivity[m].code = 1;
      gMaterial.conductivity[m].c[1] = 0.0;
      gMaterial.pvt[m].code = 1;
      gMaterial.pvt[m].c[1] = 1.0;
      gMaterial.transition[m].code = 1;
      gMaterial.transition[m].c[1] = 300.0;
    }
    gProcess.melt_temperature = gProcess.melt_temperature2 = 430.0;
    gProcess.mould_temperature = 420.0;
    gCompute.max_iterations = 50;
    gCompute.cure_relaxation_factor = 0.8;
    gCompute.cure_temperature_tolerance = 0.1;
  }

  // Report and log of the job `name` in `dir`, for the warnings of a step.
  static void vUseMessageFiles(const harness::TempDir& dir, const std::string& name) {
    gMessageFiles = MessageFiles{};
    gMessageFiles.report = (dir.path() / (name + ".KD1")).string();
    gMessageFiles.log = (dir.path() / (name + ".LOG")).string();
  }

  void Plate(int nx, int ny, double h = 0.5, double thickness = 0.2) {
    nx_ = nx;
    ny_ = ny;
    inlet_ = nx * ny + 1;
    pair_ = nx * ny + 2;
    const int nodes = nx * ny + 2;
    std::vector<std::array<int, 3>> elements;
    auto id = [&](int i, int j) { return j * nx + i + 1; };
    for (int j = 0; j + 1 < ny; ++j)
      for (int i = 0; i + 1 < nx; ++i) {
        elements.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
        elements.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
      }
    elements.push_back({inlet_, 1, 0});        // runner
    elements.push_back({nx * ny, pair_, 0});   // link
    gCounts.node_count = gCounts.working_node_count = nodes;
    gCounts.element_count = gCounts.working_element_count = static_cast<int>(elements.size());
    gCounts.layer_count = kLayers;
    vAllocateModelArrays();
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        gMesh.x[id(i, j)] = i * h;
        gMesh.y[id(i, j)] = j * h;
      }
    gMesh.x[inlet_] = -2.0 * h;
    gMesh.x[pair_] = gMesh.x[nx * ny];
    gMesh.y[pair_] = gMesh.y[nx * ny];
    gMesh.node_elements.assign(static_cast<size_t>(nodes) + 1, std::vector<int>{0});
    for (size_t k = 0; k < elements.size(); ++k) {
      const int e = static_cast<int>(k) + 1;
      const auto& en = elements[k];
      gMesh.node1[e] = en[0];
      gMesh.node2[e] = en[1];
      gMesh.node3[e] = en[2];
      gMesh.code[e] = en[2] != 0 ? 1 : 2;
      gMesh.thickness[e] = en[2] != 0 ? thickness : 0.3;
      gMesh.wall_temperature1[e] = gMesh.wall_temperature2[e] = 420.0f;
      if (en[2] != 0) {
        gMesh.area[e] = 0.5 * h * h;
      } else {
        gMesh.area[e] = std::hypot(gMesh.x[en[1]] - gMesh.x[en[0]], gMesh.y[en[1]] - gMesh.y[en[0]]);
      }
      for (int n : en) {
        if (n == 0) continue;
        gMesh.node_elements[n].push_back(e);
        ++gMesh.node_elements[n][0];
      }
    }
    const int link = gCounts.element_count;
    gMesh.code[link] = -1;
    gMesh.area[link] = 0.1;
    gMesh.thickness[link] = 10.0;
    for (int n = 1; n <= nodes; ++n) {
      gFlow.unknown_number[n] = n;
      gFlow.volume_weight[n] = 0.01;
    }
    gMesh.gate_flag[inlet_] = 2;
    gMesh.valve_flag[inlet_] = 2;
  }

  // The melt has reached the columns up to `filled` (fill state 2) and the next one (front); the
  // pressure falls from the inlet; fill times grow with x.
  void Front(int filled) {
    for (int n = 1; n <= gCounts.node_count; ++n) {
      const double x = gMesh.x[n], y = gMesh.y[n];
      const int column = static_cast<int>(std::lround(x / 0.5));
      int state = -1;
      if (n == inlet_ || column <= filled) state = 2;
      else if (column == filled + 1) state = 1;
      if (n == pair_) state = gFlow.fill_state[nx_ * ny_] == 2 ? 2 : -1;
      gFlow.fill_state[n] = state;
      gFlow.pressure[n] = state > 0 ? 1e7 * (3.0 - 0.6 * x - 0.05 * y * y) : 0.0;
      gFlow.fill_time[n] = state > 0 ? static_cast<float>(0.1 + 0.05 * x) : 0.0f;
      for (int k = 1; k <= kLayers; ++k)
        gLayers.layerTemperaturePrevious[k][n] = gLayers.layerTemperature[k][n] =
            static_cast<float>(430.0 + 0.7 * n + 1.3 * k);
    }
    gFlow.pressure[pair_] = gFlow.pressure[nx_ * ny_];
  }

  static void Fill(int unfilled, double fraction) {
    gStep.dt = 0.05;
    gStep.unfilled_count = unfilled;
    gStep.filled_fraction = fraction;
    gStep.filling_step = 1;   // a filling step has been output
  }

  // Kamal kinetics of the test job's epoxy, and its Castro-Macosko viscosity.
  static void Thermoset(double m = 1.0, double n = 1.5, double a1 = 1e4, double a2 = 1e6, double e1 = 8000.0,
                        double e2 = 7000.0) {
    gSwitches.material_kind = kThermoset;
    vAllocateThermosetTables();
    gMaterial.cure[1].code = 6;
    gMaterial.cure[1].c = {0.0, m, n, a1, a2, e1, e2};
    vSetCureCoefficients(1, 0.0, 0.0, 6);
    gMaterial.viscosity[1].code = 5;
    gMaterial.viscosity[1].c = {0.0, 1e-6, 1e4, 0.3, 1.5, 1.0};
  }

  static void SetCure(const std::function<double(int, int)>& a) {
    for (int n = 1; n <= gCounts.node_count; ++n)
      for (int k = 1; k <= kLayers; ++k)
        gLayers.layerCure[k][n] = gLayers.layerCureNew[k][n] = gLayers.layerCureStepStart[k][n] =
            static_cast<float>(a(n, k));
  }
};

// ---- Reference copies of the plain sweeps ---------------------------------------------------------

bool bHolds(int e, int i) { return gMesh.node1[e] == i || gMesh.node2[e] == i || gMesh.node3[e] == i; }

void vSyncElement(int e, Table& accepted, const Table& latest) {
  int nodes[3];
  const int count = nElementNodes(e, nodes);
  for (int j = 0; j < count; ++j)
    if (gResults.nodePassDone[nodes[j]] == 1)
      for (int k = 1; k <= gCounts.layer_count; ++k) accepted[k][nodes[j]] = latest[k][nodes[j]];
}

void vPlainTransportCure(int pass) {
  const int N = gCounts.working_node_count, E = gCounts.working_element_count;
  // The source flags on every pass, as the plain sweep forms them.
  for (int i = 1; i <= N; ++i) {
    int flag = gFlow.fill_state[i] <= 0 ? -1 : 1;
    for (int e = 1; e <= E && flag == 1; ++e)
      if (bHolds(e, i) && vTestDownstream(e, i).downstream) flag = 0;
    gResults.nodeSourceFlag[i] = flag;
  }
  if (pass == 1) {
    for (int e = 1; e <= E; ++e) {
      if (!bHoldsFilledNode(e)) continue;
      if (gMesh.node3[e] != 0) vPartLayerVelocities(e);
      else vRunnerLayerVelocities(e);
    }
  }
  LayerSums sums;
  for (int i = 1; i <= N; ++i) {
    if (gFlow.fill_state[i] <= 0) continue;
    sums.vStart(gCounts.layer_count, 1e-20);
    for (int e = 1; e <= E; ++e) {
      if (!bHoldsFilledNode(e)) continue;
      if (gStep.filling_step > 0) vSyncElement(e, gLayers.layerCure, gLayers.layerCureNew);
      if (!bHolds(e, i)) continue;
      const DownstreamTest t = vTestDownstream(e, i);
      if (gMesh.node3[e] == 0) vAddRunnerCureContribution(e, i, t.d, sums);
      else vAddPartCureContribution(e, i, t, sums);
    }
    vUpdateNodeCure(i, sums);
    gResults.nodePassDone[i] = 1;
  }
}

void vPlainCurePass(int pass) {
  const bool filling = gStep.unfilled_count > 0;
  auto zero = [](Table& t, int i) {
    for (int k = 1; k <= gCounts.layer_count; ++k) t[k][i] = 0.0f;
  };
  for (int i = 1; i <= gCounts.working_node_count; ++i) {
    gResults.nodePassDone[i] = 0;
    zero(gLayers.layerCureNew, i);
    if (gMesh.gate_flag[i] <= 0) continue;
    gResults.nodePassDone[i] = 1;
    if (filling) zero(gLayers.layerCure, i);
  }
  vPlainTransportCure(pass);
  if (!filling) return;
  for (int i = 1; i <= gCounts.working_node_count; ++i)
    if (gMesh.gate_flag[i] > 0) {
      zero(gLayers.layerCure, i);
      zero(gLayers.layerCureNew, i);
    }
}

void vPlainTransportCoreFraction(int pass) {
  const int N = gCounts.working_node_count, E = gCounts.working_element_count;
  if (pass == 1)
    for (int e = 1; e <= E; ++e) {
      if (!bHoldsFilledNode(e)) continue;
      if (gMesh.node3[e] != 0) vPartLayerVelocities(e);
      else if (!bLinkElement(e)) vRunnerLayerVelocities(e);
    }
  LayerSums sums;
  for (int i = 1; i <= N; ++i) {
    if (gFlow.fill_state[i] <= 0 || gMesh.valve_flag[i] >= 2) continue;
    sums.vStart(gCounts.layer_count, 1e-30);
    for (int e = 1; e <= E; ++e) {
      if (bLinkElement(e) || !bHoldsFilledNode(e)) continue;
      if (pass >= 5 && gStep.filling_step > 0)
        vSyncElement(e, gLayers.layerSecondFraction, gLayers.layerSecondFractionNew);
      if (!bHolds(e, i)) continue;
      const DownstreamTest t = vTestDownstream(e, i);
      if (!t.downstream) continue;
      if (gMesh.node3[e] == 0) vAddRunnerUpwindContribution(e, i, t.d, sums);
      else vAddPartUpwindContribution(e, i, t, sums);
    }
    vUpdateNodeCoreFraction(i, sums);
    gResults.nodePassDone[i] = 1;
  }
}

void vPlainCoreFractionPass(int pass) {
  auto set = [](int i, float v) {
    for (int k = 1; k <= gCounts.layer_count; ++k)
      gLayers.layerSecondFraction[k][i] = gLayers.layerSecondFractionNew[k][i] = v;
  };
  for (int i = 1; i <= gCounts.working_node_count; ++i) {
    gResults.nodePassDone[i] = 0;
    if (!bInsideSecondWindow(i)) continue;
    set(i, gMesh.valve_flag[i] >= 2 ? 1.0f : 0.0f);
    if (gMesh.valve_flag[i] >= 2) gResults.nodePassDone[i] = 1;
  }
  vPlainTransportCoreFraction(pass);
  for (int i = 1; i <= gCounts.working_node_count; ++i)
    if (gMesh.valve_flag[i] >= 2 && bInsideSecondWindow(i)) set(i, 1.0f);
}

// The relaxation that follows every pass: accepted := accepted + omega (latest - accepted).
void vRelax(Table& accepted, const Table& latest, double omega) {
  for (int i = 1; i <= gCounts.working_node_count; ++i) {
    if (gFlow.fill_state[i] == -1) continue;
    for (int k = 1; k <= gCounts.layer_count; ++k) {
      const double l = latest[k][i], a = accepted[k][i];
      if (std::fabs(l) >= 1e-30) accepted[k][i] = static_cast<float>(a + omega * (l - a));
    }
  }
}

struct Snapshot {
  Table accepted, latest;
  std::vector<int> done;
};

// Six passes of `pass` with the relaxation after each, from the state `start` restores.
std::vector<Snapshot> Passes(const std::function<void()>& start, const std::function<void(int)>& pass, Table& accepted,
                             Table& latest, double omega) {
  start();
  std::vector<Snapshot> out;
  for (int p = 1; p <= 6; ++p) {
    pass(p);
    vRelax(accepted, latest, omega);
    out.push_back({accepted, latest, gResults.nodePassDone});
  }
  return out;
}

void vExpectSame(const std::vector<Snapshot>& a, const std::vector<Snapshot>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t p = 0; p < a.size(); ++p) {
    SCOPED_TRACE("pass " + std::to_string(p + 1));
    EXPECT_EQ(a[p].done, b[p].done);
    for (int k = 1; k < static_cast<int>(a[p].accepted.size()); ++k)
      for (size_t n = 1; n < a[p].accepted[k].size(); ++n) {
        // Bit for bit: the same sums in the same order.
        ASSERT_EQ(a[p].accepted[k][n], b[p].accepted[k][n]) << "layer " << k << " node " << n;
        ASSERT_EQ(a[p].latest[k][n], b[p].latest[k][n]) << "layer " << k << " node " << n;
      }
  }
}

bool bDiffer(const std::vector<Snapshot>& a, const std::vector<Snapshot>& b) {
  for (size_t p = 0; p < a.size(); ++p)
    if (a[p].accepted != b[p].accepted || a[p].latest != b[p].latest) return true;
  return false;
}

TEST_F(TransportTest, CureSweepOverNodeListsIsThePlainSweepBitForBit) {
  Plate(6, 5);
  Thermoset();
  Front(3);
  Fill(8, 0.6);
  auto start = [&] {
    SetCure([](int n, int k) { return 0.02 * (n % 7) + 0.01 * k; });
    gMesh.gate_flag[inlet_] = 2;
  };
  auto& L = gLayers;
  const auto lists = Passes(start, [](int p) { gCure.pass = p; vCurePass(); }, L.layerCure, L.layerCureNew, 1.0);
  const auto plain = Passes(start, vPlainCurePass, L.layerCure, L.layerCureNew, 1.0);
  vExpectSame(lists, plain);
  // The side effect on the nodes already done is part of what is compared: without a filling step
  // output the sweep gives other values.
  gStep.filling_step = 0;
  const auto unsynced = Passes(start, [](int p) { gCure.pass = p; vCurePass(); }, L.layerCure, L.layerCureNew, 1.0);
  EXPECT_TRUE(bDiffer(lists, unsynced));
}

TEST_F(TransportTest, CoreFractionSweepOverNodeListsIsThePlainSweepBitForBit) {
  Plate(6, 5);
  gSwitches.material_kind = kThermoplastic;
  gSwitches.coinjection_switch = 1;
  gMesh.window_open2[inlet_] = 20;
  gMesh.window_close2[inlet_] = 90;
  Front(3);
  Fill(8, 0.6);
  auto start = [&] {
    for (int n = 1; n <= gCounts.node_count; ++n)
      for (int k = 1; k <= kLayers; ++k) {
        const float f = gFlow.fill_state[n] > 0 && k <= 3 ? static_cast<float>(0.9 - 0.15 * gMesh.x[n]) : 0.0f;
        gLayers.layerSecondFraction[k][n] = gLayers.layerSecondFractionNew[k][n] =
            gLayers.layerSecondFractionOld[k][n] = std::max(f, 0.0f);
      }
  };
  auto& L = gLayers;
  const auto lists =
      Passes(start, [](int p) { gCore.pass = p; vCoreFractionPass(); }, L.layerSecondFraction, L.layerSecondFractionNew, 1.0);
  const auto plain = Passes(start, vPlainCoreFractionPass, L.layerSecondFraction, L.layerSecondFractionNew, 1.0);
  vExpectSame(lists, plain);
  gStep.filling_step = 0;
  const auto unsynced =
      Passes(start, [](int p) { gCore.pass = p; vCoreFractionPass(); }, L.layerSecondFraction, L.layerSecondFractionNew, 1.0);
  EXPECT_TRUE(bDiffer(lists, unsynced));
}

// ---- Cure of a packed node ------------------------------------------------------------------------

// da/dt = (k1 + k2 a^m)(1 - a)^n: one RK4 step of length h from a.
double dRk4Step(double k1, double k2, double m, double n, double a, double h) {
  auto rate = [&](double x) {
    const double b = std::max(x, 1e-20), c = std::max(1.0 - x, 1e-20);
    return (k1 + k2 * std::pow(b, m)) * std::pow(c, n);
  };
  const double r1 = rate(a), r2 = rate(a + h * r1 / 2), r3 = rate(a + h * r2 / 2), r4 = rate(a + h * r3);
  return std::min(a + h * (r1 + 2 * r2 + 2 * r3 + r4) / 6.0, 1.0);
}

TEST_F(TransportTest, PackedCureFollowsTheKineticsToFirstOrder) {
  struct Case {
    double m, n;
  };
  const double T = 420.0, A1 = 2.0, A2 = 40.0, E1 = 1000.0, E2 = 1500.0;
  const double k1 = A1 * std::exp(-E1 / T), k2 = A2 * std::exp(-E2 / T), k = k1 + k2;
  for (const Case c : {Case{1.0, 1.0}, Case{0.5, 1.5}, Case{2.0, 2.0}}) {
    SCOPED_TRACE("m = " + std::to_string(c.m) + ", n = " + std::to_string(c.n));
    double worst[2] = {0.0, 0.0};
    for (int refine = 0; refine < 2; ++refine) {
      SetUp();
      Plate(2, 2);
      Thermoset(c.m, c.n, A1, A2, E1, E2);
      Front(10);
      Fill(0, 1.0);
      gStep.dt = 0.005 / k / (1 << refine);
      SetCure([](int, int) { return 0.0; });
      for (int n = 1; n <= gCounts.node_count; ++n)
        for (int l = 1; l <= kLayers; ++l) gLayers.layerTemperaturePrevious[l][n] = static_cast<float>(T);
      const double end = 12.0 / k;
      double t = 0.0, highest = 0.0, reference = 0.0;
      constexpr int kSubSteps = 20;   // RK4 steps of the reference per step of the solve
      while (t < end) {
        for (int l = 1; l <= kLayers; ++l)
          gLayers.layerCure[l][1] = gLayers.layerCureStepStart[l][1] = gLayers.layerCureNew[l][1];
        vSolveCure();
        ASSERT_EQ(gStep.inner_passes, 1);   // packing: one pass per step
        t += gStep.dt;
        const double a = gLayers.layerCureNew[3][1];
        for (int sub = 0; sub < kSubSteps; ++sub)
          reference = dRk4Step(k1, k2, c.m, c.n, reference, gStep.dt / kSubSteps);
        const double exact = c.m == 1.0 && c.n == 1.0 ? k1 * (std::exp(k * t) - 1.0) / (k2 + k1 * std::exp(k * t))
                                                      : reference;
        worst[refine] = std::max(worst[refine], std::fabs(a - exact));
        highest = std::max(highest, a);
      }
      EXPECT_LE(highest, 1.0);
    }
    EXPECT_LT(worst[0], 0.003);
    EXPECT_NEAR(worst[1] / worst[0], 0.5, 0.1);   // first order in dt
  }
}

TEST_F(TransportTest, CureNeverExceedsOne) {
  Plate(2, 2);
  Thermoset(1.0, 1.0, 50.0, 500.0, 0.0, 0.0);
  Front(10);
  Fill(0, 1.0);
  gStep.dt = 0.1;   // k dt = 55: a single step would overshoot
  SetCure([](int, int) { return 0.5; });
  vSolveCure();
  for (int n = 1; n <= gCounts.node_count; ++n)
    for (int k = 1; k <= kLayers; ++k) EXPECT_EQ(gLayers.layerCureNew[k][n], 1.0f);
}

// Without conduction the heat of reaction stays in the layer: T - T0 = H_r (a - a0) / (rho c_p).
TEST_F(TransportTest, AdiabaticLayersRiseByTheHeatOfReaction) {
  Plate(2, 2);
  const double A1 = 0.2, A2 = 2.0, k = A1 + A2, T0 = 420.0;
  Thermoset(1.0, 1.0, A1, A2, 0.0, 0.0);
  gMaterial.viscosity[1].code = 1;
  gMaterial.viscosity[1].c[1] = 1000.0;
  Front(10);
  Fill(0, 1.0);
  gStep.dt = 0.005 / k;
  gCounts.gate_wall_temperature = T0;
  for (int e = 1; e <= gCounts.element_count; ++e) gMesh.wall_temperature1[e] = gMesh.wall_temperature2[e] = static_cast<float>(T0);
  for (int n = 1; n <= gCounts.node_count; ++n)
    for (int l = 1; l <= kLayers; ++l)
      gLayers.layerTemperature[l][n] = gLayers.layerTemperaturePrevious[l][n] = static_cast<float>(T0);
  SetCure([](int, int) { return 0.0; });
  const double rho_cp = 1.0 * 2e6;
  for (int step = 0; step < 1000; ++step) vSolveThermosetStep();
  const double a = gLayers.layerCureNew[2][1];
  ASSERT_GT(a, 0.9);
  for (int l = 1; l < kLayers; ++l) {
    const double rise = gLayers.layerTemperature[l][1] - T0;
    EXPECT_NEAR(rise, kHeatOfReaction * gLayers.layerCureNew[l][1] / rho_cp, 0.01 * rise) << "layer " << l;
  }
}

// The iteration limit of the compute data bounds both the temperature and the cure passes; a
// filling step whose passes end at it says so in the log and the report.
TEST_F(TransportTest, IterationLimitOneGivesOnePassOfEach) {
  harness::TempDir dir;
  for (int limit : {1, 50}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    SetUp();
    vUseMessageFiles(dir, "job" + std::to_string(limit));
    Plate(3, 3);
    Thermoset(1.0, 1.0, 20.0, 200.0, 0.0, 0.0);   // a rise of several kelvin per step
    gMaterial.viscosity[1].code = 1;
    gMaterial.viscosity[1].c[1] = 1000.0;
    Front(10);
    Fill(1, 0.99);
    gCompute.max_iterations = limit;
    SetCure([](int n, int) { return 0.01 * n; });
    vSolveThermosetStep();
    if (limit == 1) EXPECT_EQ(gCure.temperature_passes, 1);
    else EXPECT_GT(gCure.temperature_passes, 1);
    // The first cure iteration of a step does not settle in one pass while filling.
    SetCure([](int n, int) { return 0.01 * n; });
    gStep.dt = 0.001;
    vSolveCure();
    if (limit == 1) EXPECT_EQ(gStep.inner_passes, 1);
    else EXPECT_GT(gStep.inner_passes, 1);
    const std::string report = harness::readFile(gMessageFiles.report);
    const std::string log = harness::readFile(gMessageFiles.log);
    const std::string cure = " ** Warning ** The cure iteration of step 1 has not converged in 1 passes";
    const std::string heat = " ** Warning ** The temperature passes of the cure solve of step 1 have not converged in 1 passes";
    if (limit == 1) {
      EXPECT_NE(report.find("<br>" + cure), std::string::npos) << report;
      EXPECT_NE(log.find(cure), std::string::npos) << log;
      EXPECT_NE(report.find("<br>" + heat), std::string::npos) << report;
    } else {
      // The gate's wall layer, held below its melt layers, is no change of the passes.
      EXPECT_EQ(report.find("Warning"), std::string::npos) << report;
    }
  }
  gMessageFiles = MessageFiles{};
}

// ---- Second-material gates --------------------------------------------------------------------------

class CoreFractionTest : public TransportTest {
 protected:
  void Coinjection(int open2, int close2, int flag = 2) {
    Plate(5, 3);
    gSwitches.material_kind = kThermoplastic;
    gSwitches.coinjection_switch = 1;
    gMesh.valve_flag[inlet_] = flag;
    gMesh.window_open2[inlet_] = open2;
    gMesh.window_close2[inlet_] = close2;
    Front(2);
    Fill(6, 0.5);
  }
  static double dLargest(const Table& t) {
    double m = 0.0;
    for (int k = 1; k <= kLayers; ++k)
      for (int n = 1; n <= gCounts.node_count; ++n) m = std::max(m, static_cast<double>(t[k][n]));
    return m;
  }
};

TEST_F(CoreFractionTest, OutsideEverySecondWindowNothingEnters) {
  Coinjection(60, 80);   // 50 % filled: before the window
  for (int step = 0; step < 3; ++step) vUpdateCoreFraction();
  EXPECT_EQ(dLargest(gLayers.layerSecondFraction), 0.0);
  EXPECT_EQ(dLargest(gLayers.layerSecondFractionNew), 0.0);
  EXPECT_EQ(gStep.inner_passes, 1);   // no fraction anywhere: one pass
  for (int n = 1; n <= gCounts.node_count; ++n)
    if (gFlow.fill_state[n] != -1) {
      EXPECT_EQ(gResults.nodeSkinFraction[n], 1.0f) << n;
    }
}

TEST_F(CoreFractionTest, InjectingGateHoldsOneAndTheCoreMovesDownstream) {
  Coinjection(20, 90);
  for (int step = 0; step < 5; ++step) vUpdateCoreFraction();
  for (int k = 1; k <= kLayers; ++k) {
    EXPECT_EQ(gLayers.layerSecondFraction[k][inlet_], 1.0f);
    EXPECT_EQ(gLayers.layerSecondFractionNew[k][inlet_], 1.0f);
  }
  // Node 1 lies downstream of the runner from the inlet: it takes core material, most in the
  // middle layers (the fastest), none at the wall (at rest).
  EXPECT_GT(gLayers.layerSecondFractionNew[1][1], 0.0f);
  EXPECT_GE(gLayers.layerSecondFractionNew[1][1], gLayers.layerSecondFractionNew[kLayers - 1][1]);
  EXPECT_EQ(gLayers.layerSecondFractionNew[kLayers][1], 0.0f);
  EXPECT_LT(gResults.nodeSkinFraction[1], 1.0f);
}

TEST_F(CoreFractionTest, InjectingGateKeepsItsFractionsAfterItsWindow) {
  Coinjection(20, 40);   // 50 % filled: the window has closed
  for (int k = 1; k <= kLayers; ++k)
    gLayers.layerSecondFraction[k][inlet_] = gLayers.layerSecondFractionNew[k][inlet_] = 0.25f * (k % 3);
  vUpdateCoreFraction();
  for (int k = 1; k <= kLayers; ++k) {
    EXPECT_EQ(gLayers.layerSecondFraction[k][inlet_], 0.25f * (k % 3));
    EXPECT_EQ(gLayers.layerSecondFractionNew[k][inlet_], 0.25f * (k % 3));
  }
}

TEST_F(CoreFractionTest, PlainGateIsTransportedLikeAnyNode) {
  Coinjection(20, 90, 1);   // kept flag 1: no second material of its own
  for (int n = 1; n <= gCounts.node_count; ++n)
    for (int k = 1; k <= kLayers; ++k) gLayers.layerSecondFractionNew[k][n] = n == inlet_ ? 0.5f : 0.0f;
  vUpdateCoreFraction();
  // Nothing flows into it: it keeps its start-of-step value, where an injecting gate would hold 1.
  for (int k = 1; k <= kLayers; ++k) EXPECT_EQ(gLayers.layerSecondFractionNew[k][inlet_], 0.5f);
}

// A step whose core fractions have not settled when the passes run out says so; the default
// limit lets the same step settle.
TEST_F(CoreFractionTest, PassLimitReachedUnsettledWarns) {
  harness::TempDir dir;
  for (int limit : {1, kCorePassLimit}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    SetUp();
    vUseMessageFiles(dir, "job" + std::to_string(limit));
    Coinjection(20, 90);
    gCore.pass_limit = limit;
    vUpdateCoreFraction();
    const std::string report = harness::readFile(gMessageFiles.report);
    const std::string warning = " ** Warning ** The core-material iteration of step 1 has not converged in 1 passes";
    if (limit == 1) {
      EXPECT_EQ(gStep.inner_passes, 1);
      EXPECT_NE(report.find("<br>" + warning), std::string::npos) << report;
      EXPECT_NE(harness::readFile(gMessageFiles.log).find(warning), std::string::npos);
    } else {
      EXPECT_GT(gStep.inner_passes, 1);
      EXPECT_LT(gStep.inner_passes, kCorePassLimit);
      EXPECT_EQ(report.find("Warning"), std::string::npos) << report;
    }
  }
  gMessageFiles = MessageFiles{};
}

}  // namespace
