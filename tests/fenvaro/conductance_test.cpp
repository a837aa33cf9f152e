// Element conductance: the gap integrals against their closed forms and the trapezoid rule's known
// excess, the gradient of a linear field over a triangle, and the kernel on a uniform pressure.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fenvaro/conductance.h"
#include "fenvaro/fill.h"
#include "tests/fenvaro/fillsolve_support.h"
#include "fenvaro/records.h"
#include "model/elementshape.h"

namespace {

constexpr double kPi = std::numbers::pi;

}  // namespace

// Constant viscosity: the triangle column is int_0^{h/2} z^2 / eta dz = h^3 / (24 eta) and the
// channel column half of int_0^{D/2} r^3 / eta dr = D^4 / (128 eta); the trapezoid rule over
// N = L - 1 intervals adds 1 / (2 N^2) and 1 / N^2.
TEST(ColumnFluidity, ConstantViscosityMatchesTheGapIntegrals) {
  const double eta = 1500.0;
  for (int layers : {2, 3, 6, 11, 16}) {
    const int N = layers - 1;
    const double h = 0.25, D = 0.6;
    const double triangle = dColumnFluidity(true, h, layers, 0.0, [&](int, double) { return eta; });
    const double channel = dColumnFluidity(false, D, layers, 0.0, [&](int, double) { return eta; });
    EXPECT_NEAR(triangle, h * h * h / (24.0 * eta) * (1.0 + 1.0 / (2.0 * N * N)), 1e-14 * triangle) << layers;
    EXPECT_NEAR(channel, std::pow(D, 4) / (128.0 * eta) * (1.0 + 1.0 / (N * N)), 1e-14 * channel) << layers;
  }
  // One layer has no interval.
  EXPECT_EQ(dColumnFluidity(true, 0.2, 1, 0.0, [](int, double) { return 1.0; }), 0.0);
}

// A round channel's conductance carries pi: with the flow weights of a two-node element
// (-1/L, 1/L), kappa (p1 - p2) / L is the Hagen-Poiseuille flow pi D^4 dp / (128 eta L).
TEST(ColumnFluidity, ChannelConductanceGivesHagenPoiseuille) {
  const double eta = 800.0, D = 0.5;
  const int layers = 31;
  const double s = dColumnFluidity(false, D, layers, 0.0, [&](int, double) { return eta; });
  const double kappa = dChannelConductance(s, s);
  const double N = layers - 1;
  EXPECT_NEAR(kappa / (1.0 + 1.0 / (N * N)), kPi * std::pow(D, 4) / (128.0 * eta), 1e-15);
  EXPECT_DOUBLE_EQ(dTriangleConductance(1.0, 2.0, 6.0), 3.0);
}

// The layer's distance from the middle reaches the viscosity: a shear-thinning law sees the
// wall's stress at the last layer.
TEST(ColumnFluidity, LayersSeeTheirDistanceFromTheMiddle) {
  const double h = 0.2;
  std::vector<double> seen;
  dColumnFluidity(true, h, 5, 0.0, [&](int l, double z) {
    seen.push_back(z);
    EXPECT_NEAR(z, (l - 1) * h / 8.0, 1e-15);
    return 1.0;
  });
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_NEAR(seen.back(), h / 2.0, 1e-15);
}

TEST(TriangleGradient, LinearFieldGivesItsGradientAndAnIsoline) {
  // A tilted triangle and a linear field a = g . x restricted to its plane.
  const Vector3 P1{0.3, 0.1, 0.2}, P2{1.4, 0.2, 0.5}, P3{0.5, 1.1, -0.3};
  const Vector3 e1{P2[0] - P1[0], P2[1] - P1[1], P2[2] - P1[2]}, e2{P3[0] - P1[0], P3[1] - P1[1], P3[2] - P1[2]};
  Vector3 n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const double nn = std::sqrt(dDot(n, n));
  for (double& c : n) c /= nn;
  const Vector3 g_any{3.0, -2.0, 5.0};
  const double gn = dDot(g_any, n);
  const Vector3 g{g_any[0] - gn * n[0], g_any[1] - gn * n[1], g_any[2] - gn * n[2]};   // in the plane
  const double a1 = dDot(g, P1), a2 = dDot(g, P2), a3 = dDot(g, P3);

  double E11, E12, E22;
  Vector3 unit, iso;
  const double G = dGradientOfPoints(P1, P2, P3, a1, a2, a3, E11, E12, E22, unit, iso);
  const double norm = std::sqrt(dDot(g, g));
  EXPECT_NEAR(G, norm, 1e-12 * norm);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(unit[k], g[k] / norm, 1e-12);
  EXPECT_NEAR(dDot(iso, g), 0.0, 1e-12 * std::sqrt(dDot(iso, iso)) * norm);   // along an isoline
  EXPECT_NEAR(dDot(iso, n), 0.0, 1e-12 * std::sqrt(dDot(iso, iso)));          // in the plane
  EXPECT_GT(dDot(iso, iso), 0.0);
  const Vector3 f1{P1[0] - P3[0], P1[1] - P3[1], P1[2] - P3[2]}, f2{P2[0] - P3[0], P2[1] - P3[1], P2[2] - P3[2]};
  EXPECT_NEAR(E11, dDot(f1, f1), 1e-14);
  EXPECT_NEAR(E12, dDot(f1, f2), 1e-14);
  EXPECT_NEAR(E22, dDot(f2, f2), 1e-14);

  double mean_edge = 0.0;
  const double G2 = dGradientAndSizeOfPoints(P1, P2, P3, a1, a2, a3, E11, E12, E22, unit, mean_edge);
  EXPECT_NEAR(G2, norm, 1e-12 * norm);
  const auto d = [](const Vector3& a, const Vector3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
  };
  EXPECT_NEAR(mean_edge, (d(P1, P2) + d(P2, P3) + d(P3, P1)) / 3.0, 1e-14);
}

TEST(TriangleGradient, FlatFieldsAndFlatTrianglesStayFinite) {
  const Vector3 P1{0, 0, 0}, P2{1, 0, 0}, P3{0, 1, 0};
  double E11, E12, E22, mean_edge;
  Vector3 unit, iso;
  EXPECT_LT(dGradientOfPoints(P1, P2, P3, 5.0, 5.0, 5.0, E11, E12, E22, unit, iso), 1e-18);
  for (double c : unit) EXPECT_TRUE(std::isfinite(c));
  for (double c : iso) EXPECT_TRUE(std::isfinite(c));
  // Three points on a line: no area, no gradient.
  const Vector3 Q3{2, 0, 0};
  EXPECT_EQ(dGradientAndSizeOfPoints(P1, P2, Q3, 1.0, 2.0, 3.0, E11, E12, E22, unit, mean_edge), 0.0);
  EXPECT_TRUE(std::isfinite(dGradientOfPoints(P1, P2, Q3, 1.0, 2.0, 3.0, E11, E12, E22, unit, iso)));
}

// On a uniform pressure the gradient is floored and the kernel still gives the Newtonian value.
using filltest::FillSolveTest;

TEST_F(FillSolveTest, UniformPressureGivesAFiniteConductance) {
  Prepare(inputtest::PlateGeometry(2, 1), inputtest::BoundaryFile(filltest::kGateAtNode1), {}, {{8, 10}});
  for (int k = 0; k <= gCounts.working_node_count; ++k) gFlow.pressure[k] = 4e7;
  gStep.unfilled_count = gCounts.working_node_count - gStep.open_gate_count;   // the first step
  vElementConductance(1);
  const double h = gMesh.thickness[1], N = gCounts.layer_count - 1;
  // Every layer at the melt temperature but the wall, whose viscosity is the same constant.
  EXPECT_NEAR(gMesh.conductance[1], h * h * h / (24.0 * 1000.0) * (1.0 + 1.0 / (2.0 * N * N)), 1e-15);
}

// A shear-thinning Cross-WLF melt, layer temperatures that differ from node to node and a wall
// of its own, a pressure field with a gradient: the element kernel (alone, and in a loop that
// finds the nodes' zero-shear viscosities first) gives the bits of each node column summed by
// dColumnFluidity with the viscosity of its own layer temperature and the layer's stress.
TEST_F(FillSolveTest, KernelSumsEachNodeColumnAtItsOwnTemperatures) {
  Prepare(inputtest::PlateGeometry(3, 2), inputtest::BoundaryFile(filltest::kGateAtNode1), {}, {{8, 12}});
  auto& v = gMaterial.viscosity[1];
  v.code = 7;
  v.c[1] = 1.7e14, v.c[2] = 263.15, v.c[3] = 0.0, v.c[4] = 27.85, v.c[5] = 51.6, v.c[6] = 2.6e5, v.c[7] = 0.285;
  const int nodes = gCounts.working_node_count, L = gCounts.layer_count;
  ASSERT_GE(L, 3);
  for (int k = 1; k <= nodes; ++k) gFlow.pressure[gFlow.unknown_number[k]] = 1e6 * (1.0 + 0.37 * k);
  for (int l = 1; l <= L; ++l)
    for (int k = 1; k <= nodes; ++k) gLayers.layerTemperaturePrevious[l][k] = 520.0f - 9.0f * l - 1.5f * k;
  gStep.unfilled_count = 0;   // not the first step: every layer at its own temperature
  const int e = 1;
  ASSERT_NE(gMesh.node3[e], 0);
  gMesh.wall_temperature1[e] = 330.0f;
  gMesh.wall_temperature2[e] = 334.0f;

  const LogCrossWlf form = LogCrossWlfOf(1);
  ASSERT_NE(form.table, nullptr);
  const double h = gMesh.thickness[e], G = dElementPressureGradient(e);
  const double wall = 0.5 * (330.0 + 334.0);
  double s[3];
  const int en[3] = {std::abs(gMesh.node1[e]), std::abs(gMesh.node2[e]), std::abs(gMesh.node3[e])};
  for (int k = 0; k < 3; ++k) {
    s[k] = dColumnFluidity(true, h, L, 0.0, [&](int l, double) {
      const double T = l == L ? wall : gLayers.layerTemperaturePrevious[l][en[k]];
      const double ln_tau = std::log(static_cast<double>(l - 1)) + std::log(h / (2.0 * (L - 1)) * G);
      return std::exp(dLogCrossWlfViscosity(form, T, ln_tau));
    });
  }
  const double expected = dTriangleConductance(s[0], s[1], s[2]);
  EXPECT_NE(s[0], s[1]);   // the columns differ

  vElementConductance(e);
  EXPECT_EQ(gMesh.conductance[e], expected);
  ConductanceMaterials materials = ConductanceMaterialsOfJob();
  vSizeNodeZeroShear(materials, nodes);
  vFindNodeZeroShear(materials);
  gMesh.conductance[e] = 0.0;
  vElementConductance(e, 0.0, materials);
  EXPECT_EQ(gMesh.conductance[e], expected);
}
