// The gapwise temperature solve over the records: closed forms for slab cooling, adiabatic viscous
// heating in a triangle and a runner, the upwind sign of the convection, and the rules of who
// takes a share, gates, packing, closed gates, connectors and degenerate elements.
#include "fenvaro/temperature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fenvaro/arrays.h"
#include "model/material.h"
#include "fenvaro/records.h"

namespace {

constexpr double kRho = 1.0;        // g/cm³
constexpr double kCp = 2.0e7;       // erg/(g·K)
constexpr double kLambda = 2.0e4;   // erg/(s·cm·K): diffusivity 1e-3 cm²/s
constexpr double kMelt = 500.0;     // K
constexpr double kWall = 320.0;     // K

// A small model in the records: nodes with coordinates, triangles and two-node elements, constant
// material properties, every node filled and its unknown number its own number.
class TemperatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vResetRecords();
    gSwitches.material_kind = kThermoplastic;
    gProcess.melt_temperature = kMelt;
    gProcess.melt_temperature2 = kMelt + 20.0;
    gProcess.mould_temperature = kWall;
    gMaterial = MaterialData{};
    for (int m = 1; m <= 2; ++m) Material(m, 1e4, kLambda, 300.0);
  }

  static void Material(int m, double eta, double lambda, double transition) {
    gMaterial.viscosity[m].code = 1;
    gMaterial.viscosity[m].c[1] = eta;
    gMaterial.specific_heat[m].code = 1;
    gMaterial.specific_heat[m].c[1] = kCp;
    gMaterial.conductivity[m].code = 1;
    gMaterial.conductivity[m].c[1] = lambda;
    gMaterial.pvt[m].code = 1;
    gMaterial.pvt[m].c[1] = kRho;
    gMaterial.transition[m].code = 1;
    gMaterial.transition[m].c[1] = transition;
  }

  // nodes: coordinates; triangles and two-node elements: node numbers; layers N.
  void Model(const std::vector<std::array<double, 3>>& nodes, const std::vector<std::array<int, 3>>& elements,
             int layers, double thickness = 0.2) {
    gCounts.node_count = gCounts.working_node_count = static_cast<int>(nodes.size());
    gCounts.element_count = gCounts.working_element_count = static_cast<int>(elements.size());
    gCounts.layer_count = layers;
    gCounts.gate_wall_temperature = kWall + 5.0;
    vAllocateModelArrays();
    gMesh.node_elements.assign(nodes.size() + 1, std::vector<int>{0});
    for (size_t i = 0; i < nodes.size(); ++i) {
      const int n = static_cast<int>(i) + 1;
      gMesh.x[n] = nodes[i][0];
      gMesh.y[n] = nodes[i][1];
      gMesh.z[n] = nodes[i][2];
      gFlow.fill_state[n] = 2;
      gFlow.unknown_number[n] = n;
      gFlow.fill_time[n] = 0.01f * n;
      for (int k = 1; k <= layers; ++k) gLayers.layerTemperature[k][n] = static_cast<float>(kMelt);
    }
    for (size_t i = 0; i < elements.size(); ++i) {
      const int e = static_cast<int>(i) + 1;
      const auto& en = elements[i];
      gMesh.node1[e] = en[0];
      gMesh.node2[e] = en[1];
      gMesh.node3[e] = en[2];
      gMesh.code[e] = en[2] != 0 ? 1 : 2;
      gMesh.thickness[e] = thickness;
      gMesh.wall_temperature1[e] = gMesh.wall_temperature2[e] = static_cast<float>(kWall);
      const auto& a = nodes[en[0] - 1];
      const auto& b = nodes[en[1] - 1];
      if (en[2] != 0) {
        const auto& c = nodes[en[2] - 1];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double cx = u[1] * v[2] - u[2] * v[1], cy = u[2] * v[0] - u[0] * v[2], cz = u[0] * v[1] - u[1] * v[0];
        gMesh.area[e] = 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
      } else {
        gMesh.area[e] = std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
      }
      for (int node : en)
        if (node != 0) {
          auto& list = gMesh.node_elements[node];
          list.push_back(-e);   // upstream of every node: every node takes a share while filling
          ++list[0];
        }
    }
  }

  static void Pressures(const std::vector<double>& p) {
    for (size_t i = 0; i < p.size(); ++i) gFlow.pressure[i + 1] = p[i];
  }
  static float T(int layer, int node) { return gLayers.layerTemperature[layer][node]; }
  static void Filling(double dt, int unfilled = 5, double fraction = 0.5) {
    gStep.dt = dt;
    gStep.unfilled_count = unfilled;
    gStep.filled_fraction = fraction;
  }
};

// Centre of a slab between walls: θ = Σ 4(-1)^n/((2n+1)π) exp(-(2n+1)²π²Fo/4), Fo = αt/b².
double dSlabCentre(double fo) {
  double sum = 0.0;
  for (int n = 0; n < 50; ++n) {
    const double m = 2 * n + 1;
    sum += 4.0 * (n % 2 ? -1.0 : 1.0) / (m * std::numbers::pi) * std::exp(-m * m * std::numbers::pi * std::numbers::pi * fo / 4.0);
  }
  return sum;
}

TEST_F(TemperatureTest, SlabCentreFollowsTheFourierSeries) {
  for (int layers : {11, 16}) {
    SetUp();
    Model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}, layers);
    Pressures({1e6, 1e6, 1e6});   // no flow
    const double dt = 0.002, b = 0.1, alpha = kLambda / (kRho * kCp);
    Filling(dt, 0, 1.0);          // cavity full: no convection, no viscous heating
    double t = 0.0, worst = 0.0;
    for (int step = 1; step <= 2500; ++step) {
      vSolveTemperature();
      t += dt;
      const double fo = alpha * t / (b * b);
      if (fo < 0.05) continue;
      const double expected = dSlabCentre(fo);
      for (int node = 1; node <= 3; ++node) {
        const double theta = (T(1, node) - kWall) / (kMelt - kWall);
        worst = std::max(worst, std::abs(theta - expected) / expected);
      }
    }
    EXPECT_LT(worst, 0.01) << layers << " layers";
    // The node results: centre = layer 1, the mean the trapezoid gap mean, the wall at Tw.
    EXPECT_EQ(gResults.nodeCentreTemperature[2], T(1, 2));
    EXPECT_FLOAT_EQ(T(layers, 2), kWall);
    double mean = 0.5 * (T(1, 2) + T(layers, 2));
    for (int k = 2; k < layers; ++k) mean += T(k, 2);
    EXPECT_NEAR(gResults.nodeMeanTemperature[2], mean / (layers - 1), 1e-3);
  }
}

TEST_F(TemperatureTest, FewestLayersCoolMonotonically) {
  Model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}, 3);   // d = 4: the mid-surface and one layer solved
  Pressures({1e6, 1e6, 1e6});
  Filling(0.01, 0, 1.0);
  float last = kMelt;
  for (int step = 0; step < 200; ++step) {
    vSolveTemperature();
    EXPECT_LE(T(1, 1), last);
    EXPECT_GE(T(1, 1), kWall);
    last = T(1, 1);
  }
  EXPECT_LT(last, kMelt - 30.0);   // Fo = 0.2: the series gives 460 K
}

// No conduction, uniform temperature: each layer rises by η γ² dt/(ρ c_p), γ = z G/η.
TEST_F(TemperatureTest, AdiabaticViscousHeatingOfATriangle) {
  const int layers = 11;
  const double eta = 2.0e3, g = 2.0e7, dt = 0.05, h = 0.2;
  Material(1, eta, 0.0, 300.0);
  Model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}, layers, h);
  Pressures({g, 0.0, g});   // p = G (1 - x): |∇p| = G along +x
  Filling(dt);
  vSolveTemperature();
  const double dz = h / (2 * (layers - 1));
  for (int node = 1; node <= 3; ++node) {
    for (int k = 1; k < layers; ++k) {
      const double z = (k - 1) * dz, gamma = z * g / eta;
      EXPECT_NEAR(T(k, node), kMelt + eta * gamma * gamma * dt / (kRho * kCp), 1e-3) << node << " " << k;
    }
    EXPECT_FLOAT_EQ(T(layers, node), kWall);
    EXPECT_NEAR(gResults.nodeShearStress[node], h / 2 * g, 1e-6 * h / 2 * g);
    EXPECT_NEAR(gResults.nodeShearRate[node], h / 2 * g / eta, 1e-6 * h / 2 * g / eta);
    // Newtonian profile u = G (b² - z²)/(2η), its trapezoid gap mean.
    const double b = h / 2;
    double mean = 0.0;
    for (int k = 1; k <= layers; ++k) {
      const double z = (k - 1) * dz;
      mean += (k == 1 || k == layers ? 0.5 : 1.0) * g * (b * b - z * z) / (2 * eta) * dz / b;
    }
    EXPECT_NEAR(gResults.nodeMeanVelocity[node], mean, 1e-5 * mean);
    EXPECT_NEAR(gResults.nodeFrozenFraction[node], 0.0, 1e-7);
  }
}

TEST_F(TemperatureTest, AdiabaticViscousHeatingOfARunner) {
  const int layers = 8;
  const double eta = 1.5e3, dt = 0.04, d = 0.5, length = 2.0, dp = 4e7;
  Material(1, eta, 0.0, 300.0);
  Model({{0, 0, 0}, {length, 0, 0}}, {{1, 2, 0}}, layers, d);
  Pressures({dp, 0.0});
  Filling(dt);
  vSolveTemperature();
  const double g = dp / length, dr = d / (2 * (layers - 1));
  for (int node = 1; node <= 2; ++node)
    for (int k = 1; k < layers; ++k) {
      const double tau = (k - 1) * dr * g / 2, gamma = tau / eta;
      EXPECT_NEAR(T(k, node), kMelt + eta * gamma * gamma * dt / (kRho * kCp), 1e-3) << node << " " << k;
    }
  EXPECT_NEAR(gResults.nodeShearStress[1], d / 2 * g / 2, 1e-6);
}

TEST_F(TemperatureTest, FlowCarriesTheUpstreamTemperatureDownstream) {
  Material(1, 1e4, 0.0, 300.0);
  Model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}, 11);
  const double g = 1e6;
  Pressures({g, 0.0, g});   // flow along +x, toward node 2
  for (int k = 1; k <= 11; ++k) gLayers.layerTemperature[k][2] = 480.0f;   // colder downstream
  Filling(0.1);
  vSolveTemperature();
  EXPECT_GT(T(1, 2), 480.5f);           // the hotter upstream melt arrives
  EXPECT_LT(T(1, 2), kMelt);
  EXPECT_NEAR(T(1, 1), kMelt, 0.01);    // upstream nodes only see the tiny viscous heating
  EXPECT_NEAR(T(1, 3), kMelt, 0.01);
}

TEST_F(TemperatureTest, WhoTakesAShare) {
  Model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{1, 2, 3}, {2, 4, 3}}, 5);
  Pressures({1e6, 1e6, 1e6, 1e6});
  for (int n = 1; n <= 4; ++n)
    for (int k = 1; k <= 5; ++k) gLayers.layerTemperature[k][n] = 400.0f;
  // Element 1 all fronts: not solved; node 1 has no other element and ends at the melt
  // temperature. Element 2 holds the filled node 4 and feeds 2, 3, 4 (state > 0).
  gFlow.fill_state[1] = gFlow.fill_state[2] = gFlow.fill_state[3] = 1;
  Filling(0.01);
  vSolveTemperature();
  EXPECT_FLOAT_EQ(T(1, 1), kMelt);
  EXPECT_LT(T(1, 4), 400.5f);
  EXPECT_LT(T(1, 2), 400.5f);
  // An element not marked upstream of a node does not feed it while filling.
  SetUp();
  Model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}, 5);
  Pressures({1e6, 1e6, 1e6});
  gMesh.node_elements[3] = {1, 1};   // positive entry: not upstream
  for (int k = 1; k <= 5; ++k) gLayers.layerTemperature[k][3] = 400.0f;
  Filling(0.01);
  vSolveTemperature();
  EXPECT_FLOAT_EQ(T(1, 3), kMelt);
  // An unreached node is left alone.
  gFlow.fill_state[3] = -1;
  for (int k = 1; k <= 5; ++k) gLayers.layerTemperature[k][3] = 123.0f;
  vSolveTemperature();
  EXPECT_FLOAT_EQ(T(1, 3), 123.0f);
}

TEST_F(TemperatureTest, GatesHoldTheMeltWhileFillingAndInPackingNothingWarms) {
  Model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}, 6);
  Pressures({1e6, 1e6, 1e6});
  gMesh.gate_flag[1] = 2;
  for (int k = 1; k <= 6; ++k) gLayers.layerTemperature[k][1] = 350.0f;
  Filling(0.05);
  vSolveTemperature();
  for (int k = 1; k < 6; ++k) EXPECT_FLOAT_EQ(T(k, 1), kMelt);
  EXPECT_FLOAT_EQ(T(6, 1), kWall + 5.0);   // the gate region's wall temperature

  // Packing with walls hotter than the melt: no layer may end warmer than it started.
  SetUp();
  Model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}, 6);
  Pressures({1e6, 1e6, 1e6});
  gMesh.wall_temperature1[1] = gMesh.wall_temperature2[1] = 600.0f;
  Filling(0.5, 0, 1.0);
  vSolveTemperature();
  for (int n = 1; n <= 3; ++n)
    for (int k = 1; k <= 6; ++k) EXPECT_LE(T(k, n), kMelt) << n << " " << k;
}

TEST_F(TemperatureTest, ElementAtAClosedGateGetsNoViscousHeating) {
  Material(1, 2e3, 0.0, 300.0);
  Model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}, 6);
  Pressures({2e6, 0.0, 2e6});
  Filling(0.05, 5, 0.50);
  for (int flag : {-10, -20}) {
    gMesh.gate_flag[1] = flag;
    gMesh.window_open1[1] = 60;   // 50 % filled: outside [60, 80] and [90, 95]
    gMesh.window_close1[1] = 80;
    gMesh.window_open2[1] = 90;
    gMesh.window_close2[1] = 95;
    for (int n = 1; n <= 3; ++n)
      for (int k = 1; k <= 6; ++k) gLayers.layerTemperature[k][n] = static_cast<float>(kMelt);
    vSolveTemperature();
    EXPECT_FLOAT_EQ(T(5, 2), kMelt) << flag;
    gMesh.window_open1[1] = 40;   // inside the first window: heated
    for (int n = 1; n <= 3; ++n)
      for (int k = 1; k <= 6; ++k) gLayers.layerTemperature[k][n] = static_cast<float>(kMelt);
    vSolveTemperature();
    EXPECT_GT(T(5, 2), kMelt + 1e-3) << flag;
  }
}

TEST_F(TemperatureTest, ConnectorsGiveTheMeltAndPassTheFirstFilledColumnOn) {
  // Triangle 1-2-3, connector 3-4: node 4 is fed by the connector alone.
  Model({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 2, 0}}, {{1, 2, 3}, {3, 4, 0}}, 6);
  gMesh.code[2] = -1;
  Pressures({1e6, 1e6, 1e6, 1e6});
  for (int n = 1; n <= 4; ++n)
    for (int k = 1; k <= 6; ++k) gLayers.layerTemperature[k][n] = 450.0f;
  gFlow.fill_time[3] = 0.0f;   // both ends below 1e-10: nothing is equalised
  gFlow.fill_time[4] = 0.0f;
  Filling(0.01);
  vSolveTemperature();
  EXPECT_FLOAT_EQ(T(1, 4), kMelt);
  EXPECT_NEAR(gResults.nodeBulkTemperature[4], kMelt, 1e-3);
  EXPECT_LT(T(1, 3), 451.0f);
  // Node 3 filled first: node 4 takes its column, the node results of both are their mean.
  gFlow.fill_time[3] = 0.1f;
  gFlow.fill_time[4] = 0.2f;
  vSolveTemperature();
  for (int k = 1; k <= 6; ++k) EXPECT_FLOAT_EQ(T(k, 4), T(k, 3));
  EXPECT_FLOAT_EQ(gResults.nodeMeanTemperature[4], gResults.nodeMeanTemperature[3]);
}

TEST_F(TemperatureTest, DegenerateElementsStayFinite) {
  // A triangle with collinear nodes (zero area) next to a proper one, and a runner of zero length.
  Model({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {3, 0, 0}}, {{1, 2, 3}, {1, 2, 4}, {3, 5, 0}}, 6);
  gMesh.x[5] = gMesh.x[3];
  gMesh.area[3] = 0.0;
  Pressures({3e6, 2e6, 1e6, 2e6, 1e6});
  Filling(0.05);
  vSolveTemperature();
  for (int n = 1; n <= 5; ++n) {
    for (int k = 1; k <= 6; ++k) EXPECT_TRUE(std::isfinite(T(k, n))) << n << " " << k;
    EXPECT_TRUE(std::isfinite(gResults.nodeBulkTemperature[n])) << n;
    EXPECT_TRUE(std::isfinite(gResults.nodeShearRate[n])) << n;
  }
  // Node 5 lies only on the zero-length runner (no weight): it ends at the melt temperature.
  EXPECT_FLOAT_EQ(T(1, 5), kMelt);
}

}  // namespace
