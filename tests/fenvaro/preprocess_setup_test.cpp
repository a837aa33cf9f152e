// Model set-up: element geometry and flow weights, common inlet, volumes, marks, lists, material
// stiffness, fibre fractions, starting values, statistics and gate numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fenvaro/checks.h"
#include "fenvaro/run.h"
#include "model/material.h"
#include "tests/fenvaro/preprocess_support.h"
#include "fenvaro/records.h"
#include "model/composite.h"
#include "fenvaro/setup.h"
#include "tools/meshgen/partmesh.h"

namespace {

using pretest::ElementLine;
using pretest::Geometry;
using pretest::NodeLine;
using pretest::PreprocessTest;

constexpr double kPi = std::numbers::pi;
const char* const kGateAt1 = "1 2 0.0 0.0 100.0 0.0 0.0 0.0\n";

class Setup : public PreprocessTest {};

TEST_F(Setup, EquilateralAndSliverFlowWeights) {
  const double r3 = std::sqrt(3.0);
  Load(Geometry({{1, 2, 3, 0.2, 1}, {2, 4, 5, 0.3, 1}}, {{0, 0, 0}, {2, 0, 0}, {1, r3, 0}, {12, 0, 0}, {7, 0.05, 0}}),
       inputtest::BoundaryFile(kGateAt1));
  vSetupModel();
  const MeshArrays& m = gMesh;
  const double a = r3, sliver = 0.25, mean = (a + sliver) / 2;
  EXPECT_NEAR(gCounts.mean_triangle_area, mean, 1e-12);
  EXPECT_NEAR(m.area[1], a, 1e-12);
  EXPECT_NEAR(m.w11[1], -4 / (2 * a), 1e-12);
  EXPECT_NEAR(m.w22[1], -4 / (2 * a), 1e-12);
  EXPECT_NEAR(m.w12[1], 4 / (4 * a), 1e-12);
  EXPECT_NEAR(m.w23[1], 4 / (4 * a), 1e-12);
  EXPECT_NEAR(m.w13[1], 4 / (4 * a), 1e-12);
  EXPECT_NEAR(m.normal_z[1], 1.0, 1e-15);
  // The sliver keeps its own area for volumes and surfaces and takes the mean area for its weights.
  EXPECT_NEAR(m.area[2], sliver, 1e-12);
  EXPECT_NEAR(m.w33[2], -100 / (2 * mean), 1e-10);
  EXPECT_NEAR(m.w11[2], -(25 + 0.0025) / (2 * mean), 1e-10);
  EXPECT_NEAR(m.w11[2] + m.w12[2] + m.w13[2], 0.0, 1e-10);
  EXPECT_NEAR(gFlow.volume_weight[4], sliver * 0.3 / 3, 1e-14);
  EXPECT_NEAR(gFlow.surface_weight[4], sliver / 3, 1e-14);
  EXPECT_NEAR(gFlow.volume_weight[2], (a * 0.2 + sliver * 0.3) / 3, 1e-14);
}

TEST_F(Setup, FlowWeightsNormalAndVolumesOfAScaleneTriangleInSpace) {
  // P1 (0, 0, 0), P2 (3, 0, 0), P3 (0.5, 2, 1): P3 - P2 = (-2.5, 2, 1), P1 - P3 = (-0.5, -2, -1),
  // P2 - P1 = (3, 0, 0); squared lengths 11.25, 5.25, 9; products (P3-P2).(P1-P3) = -3.75,
  // (P1-P3).(P2-P1) = -1.5, (P3-P2).(P2-P1) = -7.5; (P2-P1) x (P1-P3) = (0, 3, -6), so 2A = sqrt 45.
  // Every off-diagonal weight differs, so that no two of them can be taken for one another.
  Load(Geometry({{1, 2, 3, 0.3, 1}}, {{0, 0, 0}, {3, 0, 0}, {0.5, 2, 1}}), inputtest::BoundaryFile(kGateAt1));
  vSetupModel();
  const MeshArrays& m = gMesh;
  const double two_a = std::sqrt(45.0);
  EXPECT_NEAR(m.area[1], two_a / 2, 1e-14);
  EXPECT_NEAR(m.w11[1], -11.25 / two_a, 1e-13);
  EXPECT_NEAR(m.w22[1], -5.25 / two_a, 1e-13);
  EXPECT_NEAR(m.w33[1], -9.0 / two_a, 1e-13);
  EXPECT_NEAR(m.w12[1], 3.75 / two_a, 1e-13);
  EXPECT_NEAR(m.w23[1], 1.5 / two_a, 1e-13);
  EXPECT_NEAR(m.w13[1], 7.5 / two_a, 1e-13);
  // (P2 - P1) x (P3 - P2) = (0, -3, 6).
  EXPECT_NEAR(m.normal_x[1], 0.0, 1e-15);
  EXPECT_NEAR(m.normal_y[1], -1 / std::sqrt(5.0), 1e-15);
  EXPECT_NEAR(m.normal_z[1], 2 / std::sqrt(5.0), 1e-15);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_NEAR(gFlow.volume_weight[n], two_a / 2 * 0.3 / 3, 1e-14) << n;
    EXPECT_NEAR(gFlow.surface_weight[n], two_a / 2 / 3, 1e-14) << n;
  }
  EXPECT_NEAR(gStep.total_volume, two_a / 2 * 0.3, 1e-14);
}

TEST_F(Setup, DegenerateGeometryGivesNoNaN) {
  // A triangle on one line, a triangle on one point, a runner of length 0. The reader refuses
  // triangles without area, so the model gets them after the reading: the set-up still carries
  // them without a NaN.
  Load(Geometry({{1, 2, 3, 0.2, 1}, {4, 2, 1, 0.2, 1}, {3, 4, 0, 0.2, 2}},
                {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 0, 1}}),
       inputtest::BoundaryFile(kGateAt1));
  gMesh.y[3] = 0.0;
  gMesh.z[4] = 0.0;
  gMesh.node1[2] = gMesh.node2[2] = gMesh.node3[2] = 4;
  vSetupModel();
  const MeshArrays& m = gMesh;
  for (int e = 1; e <= 3; ++e)
    for (const auto* v : {&m.area, &m.normal_x, &m.normal_y, &m.normal_z, &m.w11, &m.w22, &m.w33, &m.w12, &m.w23, &m.w13})
      EXPECT_TRUE(std::isfinite((*v)[e])) << e;
  EXPECT_EQ(m.normal_z[1], 1.0);
  EXPECT_GT(m.area[3], 0.0);
  EXPECT_TRUE(std::isfinite(gStep.total_volume));
}

TEST_F(Setup, TwoValveGatesJoinACommonInletAtTheirMidpoint) {
  // 2 x 1 plate, nodes 1..6; injection gates of flag 2 at nodes 1 and 3.
  Load(inputtest::PlateGeometry(2, 1),
       inputtest::BoundaryFile("1 2 0.0 0.0 100.0 0.0 0.0 0.0\n3 2 0.0 0.0 100.0 0.0 0.0 0.0\n"));
  vSetupModel();
  const ModelCounts& c = gCounts;
  const MeshArrays& m = gMesh;
  EXPECT_EQ(c.element_count, 4);
  EXPECT_EQ(c.working_element_count, 6);
  EXPECT_EQ(c.working_node_count, 7);
  EXPECT_EQ(c.output_element_count, 4);
  EXPECT_EQ(c.output_node_count, 6);
  EXPECT_EQ(gStep.unfilled_count, 6);
  EXPECT_EQ(gStep.gate_count, 2);
  for (int e : {5, 6}) {
    EXPECT_EQ(m.node2[e], 7);
    EXPECT_EQ(m.node3[e], 0);
    EXPECT_EQ(m.code[e], -1);
    EXPECT_EQ(m.working_code[e], 0);
    EXPECT_DOUBLE_EQ(m.area[e], 0.1);
    EXPECT_DOUBLE_EQ(m.thickness[e], 10.0);
  }
  EXPECT_EQ(m.node1[5], 1);
  EXPECT_EQ(m.node1[6], 3);
  EXPECT_DOUBLE_EQ(m.x[7], 1.0);
  EXPECT_DOUBLE_EQ(m.y[7], 0.0);
  // Connectors add no volume; the gate nodes count their triangles only.
  EXPECT_NEAR(gStep.total_volume, 2 * 0.2, 1e-14);
  EXPECT_LT(gFlow.volume_weight[7], 1e-30);
  EXPECT_EQ(m.gate_element_count[1], 2);
  EXPECT_EQ(m.gate_element_count[3], 1);
  EXPECT_EQ(m.junction_mark[1], 1);   // an open gate on triangles only
  EXPECT_EQ(m.junction_mark[2], 0);
}

TEST_F(Setup, OtherGatesGetNoCommonInlet) {
  Load(inputtest::PlateGeometry(2, 1), inputtest::BoundaryFile("1 3 0.0 0.0 100.0 0.0 0.0 0.0\n"));
  vSetupModel();
  EXPECT_EQ(gCounts.working_element_count, 4);
  EXPECT_EQ(gCounts.working_node_count, 6);
}

TEST_F(Setup, ConnectorOfTheFileAndRunnerEnds) {
  // Plate 2 x 1 (nodes 1..6), a runner from node 3 to node 7 (D 0.4, L 2) and a connector from
  // node 6 to node 8 whose node code -1 marks an end.
  Load(Geometry({{1, 2, 5, 0.2, 1}, {1, 5, 4, 0.2, 1}, {2, 3, 6, 0.2, 1}, {2, 6, 5, 0.2, 1}, {3, 7, 0, 0.4, 2},
                 {6, 8, 0, 0.2, -1}},
                {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {4, 0, 0}, {2, 5, 0, -1}}),
       inputtest::BoundaryFile("7 3 0.0 0.0 100.0 0.0 0.0 0.0\n8 3 0.0 0.0 100.0 0.0 0.0 0.0\n"));
  vSetupModel();
  const MeshArrays& m = gMesh;
  EXPECT_DOUBLE_EQ(m.area[5], 2.0);
  EXPECT_DOUBLE_EQ(m.w11[5], -0.5);
  EXPECT_DOUBLE_EQ(m.w22[5], 0.5);
  EXPECT_DOUBLE_EQ(m.area[6], 0.1);
  EXPECT_DOUBLE_EQ(m.thickness[6], 10.0);
  EXPECT_NEAR(gStep.total_volume, 2 * 0.2 + kPi * 0.16 * 2 / 4, 1e-14);
  EXPECT_NEAR(gCounts.runner_volume, kPi * 0.16 * 2 / 4, 1e-14);
  EXPECT_NEAR(gFlow.surface_weight[7], kPi * 0.4 * 2 / 2, 1e-14);
  EXPECT_EQ(gFlow.surface_weight[8], 0.0);
  EXPECT_EQ(m.gate_element_count[7], 1);
  EXPECT_EQ(m.gate_element_count[8], 0);   // the connector does not count
  EXPECT_EQ(m.junction_mark[3], 1);        // runner meets triangles
  EXPECT_EQ(m.junction_mark[6], 1);        // connector meets triangles
  EXPECT_EQ(m.end_mark[8], 0);             // gate flag 3 from [Gate_Info]
  EXPECT_EQ(m.end_mark[7], 0);
  // The statistics count runners and part elements.
  ClearReport();
  vPrintModelStatistics();
  EXPECT_EQ(Report(),
            "<br>\n"
            "<br>   No. of Nodes...................= 8\n"
            "<br>   Input Gate No. ................= 7\n"
            "<br>   Input Gate No. ................= 8\n"
            "<br>   No. of Elements................= 6\n"
            "<br>       No. of Part Elements.......= 4\n"
            "<br>       No. of Sprue/Runer Elements= 2\n"
            "<br>   Thickness  Factor..............= 1.00\n"
            "<br>   Coordinate Factor..............= 1.00\n");
}

TEST_F(Setup, EndMarkOfANodeWithANegativeGateFlag) {
  Load(Geometry({{1, 2, 3, 0.2, 1}, {3, 4, 0, 0.2, 2}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 3, 0, -1}}),
       inputtest::BoundaryFile(kGateAt1));
  vSetupModel();
  EXPECT_EQ(gMesh.end_mark[4], 1);
  EXPECT_EQ(gMesh.end_mark[3], 0);
  EXPECT_EQ(gMesh.junction_mark[3], 1);
}

// Plate 2 x 1, a runner from node 3 to node 7, the gate at node 1 (flag 2: one connector to node 8).
class Lists : public PreprocessTest {
 protected:
  void SetUp() override {
    PreprocessTest::SetUp();
    Load(Geometry({{1, 2, 5, 0.2, 1}, {1, 5, 4, 0.2, 1}, {2, 3, 6, 0.2, 1}, {2, 6, 5, 0.2, 1}, {3, 7, 0, 0.4, 2}},
                  {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {4, 0, 0}}),
         inputtest::BoundaryFile(kGateAt1));
    vSetupModel();
    vBuildNodeNeighbourLists();
    vBuildElementLists();
  }
};

TEST_F(Lists, NodeElementLists) {
  const auto& l = gMesh.node_elements;
  EXPECT_EQ(gCounts.working_element_count, 6);
  EXPECT_EQ(l[1], (std::vector<int>{3, 1, 2, 6}));
  EXPECT_EQ(l[2], (std::vector<int>{3, 1, 3, 4}));
  EXPECT_EQ(l[3], (std::vector<int>{2, 3, 5}));
  EXPECT_EQ(l[4], (std::vector<int>{1, 2}));
  EXPECT_EQ(l[5], (std::vector<int>{3, 1, 2, 4}));
  EXPECT_EQ(l[6], (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(l[7], (std::vector<int>{1, 5}));
  EXPECT_EQ(l[8], (std::vector<int>{1, 6}));
}

TEST_F(Lists, EdgeNeighbourLists) {
  const MeshArrays& m = gMesh;
  EXPECT_EQ(m.element_neighbours[1], (std::vector<int>{2, 4, 2}));
  EXPECT_EQ(m.element_neighbours[2], (std::vector<int>{1, 1}));
  EXPECT_EQ(m.element_neighbours[3], (std::vector<int>{1, 4}));
  EXPECT_EQ(m.element_neighbours[4], (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(m.element_neighbours[5], (std::vector<int>{0}));
  const int counts[5][4] = {{}, {0, 0, 1, 1}, {0, 1, 0, 0}, {0, 0, 0, 1}, {0, 1, 0, 1}};
  for (int e = 1; e <= 4; ++e)
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(m.edge_neighbour_count[k][e], counts[e][k]) << e << " edge " << k;
}

TEST_F(Lists, NodeNodeLists) {
  const auto& l = gMesh.node_nodes;
  EXPECT_EQ(l[1], (std::vector<int>{5, 1, 2, 5, 4, 8, 4}));
  EXPECT_EQ(l[2], (std::vector<int>{5, 2, 1, 5, 3, 6, 5}));
  EXPECT_EQ(l[3], (std::vector<int>{4, 3, 2, 6, 7, 3}));
  EXPECT_EQ(l[4], (std::vector<int>{3, 4, 1, 5, 3}));
  EXPECT_EQ(l[5], (std::vector<int>{5, 5, 1, 2, 4, 6, 5}));
  EXPECT_EQ(l[6], (std::vector<int>{4, 6, 2, 3, 5, 4}));
  EXPECT_EQ(l[7], (std::vector<int>{2, 7, 3, 1}));
  EXPECT_EQ(l[8], (std::vector<int>{2, 8, 1, 1}));
  EXPECT_EQ(gCounts.min_node_neighbours, 2);
  EXPECT_EQ(gCounts.max_node_neighbours, 5);
  EXPECT_EQ(gCounts.matrix_nonzero_estimate, 30 + 10);
}

TEST_F(Setup, VolumesOfAPlateWithASprueAndOfADisk) {
  // Plate 4 x 2 cm of 0.25 cm and a sprue of two segments (D 0.5 and 0.3, L 1.5 each).
  meshgen::PartMesh plate;
  meshgen::vBuildPlate(plate, {4.0, 2.0, 4, 2, 0.25, meshgen::CellCut::kUniform});
  std::vector<ElementLine> elements;
  std::vector<NodeLine> nodes;
  for (int k = 1; k <= plate.iNodes(); ++k) nodes.push_back({plate.x[k], plate.y[k], plate.z[k]});
  for (int e = 1; e <= plate.iElements(); ++e)
    elements.push_back({plate.n1[e], plate.n2[e], plate.n3[e], plate.size[e], plate.code[e]});
  auto node = [](int i, int j) { return j * 5 + i + 1; };
  nodes.push_back({0, 1, 1.5});
  nodes.push_back({0, 1, 3.0});
  elements.push_back({node(0, 1), 16, 0, 0.5, 2});
  elements.push_back({16, 17, 0, 0.3, 2});
  Load(Geometry(elements, nodes), inputtest::BoundaryFile("17 2 0.0 0.0 100.0 0.0 0.0 0.0\n"));
  vSetupModel();
  const double part = 8 * 0.25, sprue = kPi * (0.25 + 0.09) * 1.5 / 4;
  EXPECT_NEAR(gStep.total_volume, part + sprue, 1e-12);
  EXPECT_NEAR(gCounts.runner_volume, sprue, 1e-12);
  EXPECT_NEAR(gCounts.largest_extent, 4.0, 1e-15);
  const std::string report = Report();
  char want[400];
  std::snprintf(want, sizeof want,
                "<br>   Part Max. Extent= 4.00  cm\n<br>\n"
                "<br>   Total Volume..........=%8.2lf cm3 (%6.2lf Ounces)\n"
                "<br>       Part Volume.......=%8.2lf cm3 (%6.2lf Ounces)\n"
                "<br>       Sprue/Runer Volume=%8.2lf cm3 (%6.2lf Ounces)\n<br>\n",
                part + sprue, (part + sprue) * 0.033814, part, part * 0.033814, sprue, sprue * 0.033814);
  EXPECT_NE(report.find(want), std::string::npos) << report;

  // A disk of 3 rings and 24 sectors: the area of the 24-gon of radius 5.
  SetUp();
  Load(pretest::DiskGeometry(3, 24, 5.0, 0.2), inputtest::BoundaryFile(kGateAt1));
  vSetupModel();
  EXPECT_NEAR(gStep.total_volume, 0.2 * 12 * 25 * std::sin(2 * kPi / 24), 1e-12);
  EXPECT_LT(gCounts.runner_volume, 1e-30);   // the connector of the common inlet
  EXPECT_NEAR(gCounts.largest_extent, 10.0, 1e-12);
}

TEST_F(Setup, StartingValuesOfTheTimeStepping) {
  Load(inputtest::PlateGeometry(10, 9), inputtest::BoundaryFile(kGateAt1));   // 110 nodes
  gCompute.xy_sampling_factor = 2;
  gStep.step = 5;
  gStep.time = 3.0;
  vSetupModel();
  const TimeStepState& s = gStep;
  EXPECT_EQ(s.unfilled_count, 110);
  EXPECT_EQ(s.next_tenth_count, 11);
  EXPECT_EQ(s.next_xy_node_count, 1);   // 110 / 80
  EXPECT_EQ(s.step_start_time, 1e20);
  EXPECT_EQ(s.step, 0);
  EXPECT_EQ(s.time, 0.0);
  EXPECT_EQ(gFlow.fill_state[111], -1);   // the common inlet node too
  EXPECT_EQ(gFlow.pressure[5], 1e-10);
  EXPECT_EQ(gResults.node_weight[3], 1.0f);
  // Node temperatures start at the melt temperature (allocated at the mould's).
  ASSERT_NE(gProcess.melt_temperature, gProcess.mould_temperature);
  for (int k = 1; k <= 111; ++k) EXPECT_EQ(gFlow.temperature[k], static_cast<float>(gProcess.melt_temperature)) << k;
}

TEST_F(Setup, IsotropicPolymerWithoutFibres) {
  Load(inputtest::PlateGeometry(1, 1), inputtest::BoundaryFile(kGateAt1));
  pretest::vSetPlainMaterial(1, 0.9, 2.6e10, 0.3, 6e-5);
  gMaterial.expansion[1].c[2] = 8e-5;
  vSetupMaterialStiffness();
  const Matrix6& k = gStiffness.stiffness[1];
  const double e = 2.6e10, nu = 0.3, f = e / ((1 + nu) * (1 - 2 * nu));
  EXPECT_NEAR(k[1][1], f * (1 - nu), 1e-13 * e);
  EXPECT_NEAR(k[2][3], f * nu, 1e-13 * e);
  EXPECT_NEAR(k[4][4], e / (1 + nu), 1e-13 * e);
  EXPECT_NEAR(k[6][6], e / (1 + nu), 1e-13 * e);
  EXPECT_EQ(gStiffness.alpha_l[1], 6e-5);
  EXPECT_EQ(gStiffness.alpha_t[1], 8e-5);
  // One material: the second is a copy.
  EXPECT_EQ(gStiffness.stiffness[2][1][1], k[1][1]);
  EXPECT_EQ(gStiffness.alpha_t[2], 8e-5);
  // The fibre defaults are written back.
  EXPECT_EQ(gMaterial.fibre[kFibreDensity], 2.5);
  EXPECT_EQ(gMaterial.fibre[kFibreModulus], 7e11);
}

TEST_F(Setup, LinesWithMoreThanTwoValuesGiveTheIsotropicMaterialOfTheirMeans) {
  Load(inputtest::PlateGeometry(1, 1), inputtest::BoundaryFile(kGateAt1));
  MaterialData& d = gMaterial;
  d.modulus[1].code = 3;
  d.modulus[1].c[1] = 3e10, d.modulus[1].c[2] = 2e10, d.modulus[1].c[3] = 1e10;
  d.poisson[1].code = 3;
  d.poisson[1].c[1] = 0.3, d.poisson[1].c[2] = 0.35, d.poisson[1].c[3] = 0.4;
  d.expansion[1].code = 4;
  d.expansion[1].c[1] = 1e-5, d.expansion[1].c[2] = 2e-5, d.expansion[1].c[3] = 3e-5, d.expansion[1].c[4] = 6e-5;
  vSetupMaterialStiffness();
  const double e = 2e10, nu = 0.35, f = e / ((1 + nu) * (1 - 2 * nu));
  EXPECT_NEAR(gStiffness.stiffness[1][1][1], f * (1 - nu), 1e-12 * e);
  EXPECT_NEAR(gStiffness.stiffness[1][5][5], e / (1 + nu), 1e-12 * e);
  EXPECT_NEAR(gStiffness.alpha_l[1], 3e-5, 1e-20);
  EXPECT_NEAR(gStiffness.alpha_t[1], 3e-5, 1e-20);
}

TEST_F(Setup, APolymerWithoutElasticDataCarriesNoStress) {
  Load(inputtest::PlateGeometry(1, 1), inputtest::BoundaryFile(kGateAt1));
  for (int fibres : {0, 1}) {
    gSwitches.fibre_switch = fibres;
    gMaterial.modulus[1] = {};
    gMaterial.poisson[1] = {};
    vSetupMaterialStiffness();
    for (int i = 1; i <= 6; ++i)
      for (int j = 1; j <= 6; ++j) EXPECT_EQ(gStiffness.stiffness[1][i][j], 0.0) << fibres;
    EXPECT_EQ(gStiffness.alpha_l[1], 5e-5);
  }
}

TEST_F(Setup, EachMaterialUsesItsOwnPolymerDensityForTheFibreFraction) {
  std::vector<inputtest::ProcessLine> process = inputtest::DefaultProcessLines();
  for (auto& l : process) {
    if (l.id == 31011) l.value = 1;   // fibres, 30 % by weight
    if (l.id == 31014) l.value = 1;   // two materials
  }
  Load(inputtest::PlateGeometry(1, 1), inputtest::BoundaryFile(kGateAt1), process);
  ASSERT_EQ(gSwitches.fibre_switch, 1);
  ASSERT_DOUBLE_EQ(gProcess.fibre_weight_fraction, 0.3);
  pretest::vSetPlainMaterial(1, 0.9);
  pretest::vSetPlainMaterial(2, 1.2);
  gMaterialInputs.fibre_switch = 1;
  gMaterialInputs.fibre_weight_fraction = 0.3;
  vSetupMaterialStiffness();
  FibreProperties f;
  vApplyFibreDefaults(f);
  for (int m : {1, 2}) {
    const double phi = dFibreVolumeFraction(0.3, 2.5, m == 1 ? 0.9 : 1.2);
    const LayerConstants c = MicromechanicsConstants(2e10, 0.35, f, phi, 50.0);
    Matrix6 s = TransverseIsotropicCompliance(c, kTensorShear);
    vInvertMatrix6(s);
    for (int i = 1; i <= 6; ++i)
      for (int j = 1; j <= 6; ++j) EXPECT_NEAR(gStiffness.stiffness[m][i][j], s[i][j], 1e-9 * std::fabs(s[1][1])) << m;
    double al = 0, at = 0;
    vMicromechanicsExpansion(2e10, 0.35, 5e-5, f, phi, c, &al, &at);
    EXPECT_DOUBLE_EQ(gStiffness.alpha_l[m], al);
    EXPECT_DOUBLE_EQ(gStiffness.alpha_t[m], at);
  }
  EXPECT_NE(gStiffness.stiffness[1][1][1], gStiffness.stiffness[2][1][1]);
  // Along the fibres stiffer and expanding less than across them.
  EXPECT_GT(gStiffness.stiffness[1][1][1], gStiffness.stiffness[1][2][2]);
  EXPECT_LT(gStiffness.alpha_l[1], gStiffness.alpha_t[1]);

  // The run-wide conversion uses the first polymer's density; the density model mixes by it.
  vConvertFibreFraction();
  EXPECT_DOUBLE_EQ(gProcess.fibre_volume_fraction, dFibreVolumeFraction(0.3, 2.5, 0.9));
  EXPECT_DOUBLE_EQ(gMaterialInputs.fibre_weight_fraction, 0.3);
  gProcess.fibre_content_kind = 2;
  gProcess.fibre_volume_fraction = 0.2;
  vConvertFibreFraction();
  EXPECT_DOUBLE_EQ(gProcess.fibre_weight_fraction, dFibreWeightFraction(0.2, 2.5, 0.9));
  EXPECT_DOUBLE_EQ(gMaterialInputs.fibre_weight_fraction, gProcess.fibre_weight_fraction);
}

TEST_F(Setup, FibreFilledStiffnessAndExpansionAgainstHandValues) {
  // Polymer E 2e10 dyn/cm2, nu 0.35, alpha 5e-5 1/K; the default glass fibre (E 7e11, nu 0.23,
  // alpha 3.5e-6, aspect ratio 25, so zeta = 50); 20 % fibres by volume. Worked by hand:
  // G_m = 7.4074e9, K_m = 2.2222e10, G_f = 2.8455e11, K_f = 4.3210e11, R = 35;
  // Halpin-Tsai eta = 34/85, E11 = 2e10 (1 + 4) / (1 - 0.08) = 1.0869565e11;
  // eta' = 34/36, E22 = 2e10 (1 + 0.18889) / (1 - 0.18889) = 2.9315068e10;
  // G12 = 1.0879135e10, nu12 = 0.326, G23 = 9.7146080e9, nu23 = 0.5088138;
  // alpha_L = 1.3843819e-5, alpha_T = 4.15928e-5. The stiffness is the inverse of the compliance
  // of these constants (tensor shear strain: shear diagonal 2 G).
  std::vector<inputtest::ProcessLine> process = inputtest::DefaultProcessLines();
  for (auto& l : process) {
    if (l.id == 31011) l.value = 1;
    if (l.id == 31012) l.value = 2;
    if (l.id == 31013) l.value = 20;
  }
  Load(inputtest::PlateGeometry(1, 1), inputtest::BoundaryFile(kGateAt1), process);
  ASSERT_EQ(gSwitches.fibre_switch, 1);
  ASSERT_DOUBLE_EQ(gProcess.fibre_volume_fraction, 0.2);
  pretest::vSetPlainMaterial(1, 0.9, 2e10, 0.35, 5e-5);
  vSetupMaterialStiffness();
  const Matrix6& k = gStiffness.stiffness[1];
  const struct {
    int i, j;
    double value;
  } kEntries[] = {{1, 1, 123057331985.81647}, {1, 2, 22027116275.925488}, {1, 3, 22027116275.925488},
                  {2, 2, 43498528677.621635}, {3, 3, 43498528677.621635}, {2, 3, 24069312659.573128},
                  {4, 4, 21758269115.433792}, {5, 5, 21758269115.433792}, {6, 6, 19429216018.048504},
                  {1, 4, 0.0},                {2, 6, 0.0},                {4, 5, 0.0}};
  for (const auto& e : kEntries) {
    EXPECT_NEAR(k[e.i][e.j], e.value, 1e-9 * 1e11) << e.i << e.j;
    EXPECT_NEAR(k[e.j][e.i], e.value, 1e-9 * 1e11) << e.j << e.i;
  }
  EXPECT_NEAR(gStiffness.alpha_l[1], 1.3843819355572186e-05, 1e-15);
  EXPECT_NEAR(gStiffness.alpha_t[1], 4.159280000000001e-05, 1e-15);
}

TEST_F(Setup, GateNumbersFollowTheNodeOrder) {
  Load(inputtest::PlateGeometry(3, 1),
       inputtest::BoundaryFile("8 2 0.0 0.0 100.0 0.0 0.0 0.0\n2 3 0.0 0.0 100.0 0.0 0.0 0.0\n"
                               "5 1 0.0 0.0 100.0 0.0 0.0 0.0\n"));
  vNumberGates();
  EXPECT_EQ(gMesh.gate_number[2], 1);
  EXPECT_EQ(gMesh.gate_number[8], 2);
  EXPECT_EQ(gMesh.gate_number[5], 0);
}

TEST_F(Setup, QuickFillFaceLengths) {
  const double r3 = std::sqrt(3.0);
  Load(Geometry({{1, 2, 3, 0.2, 1}}, {{0, 0, 0}, {3, 0, 0}, {1.5, 1.5 * r3, 0}}), inputtest::BoundaryFile(kGateAt1));
  vSetupModel();
  vBuildElementLists();
  vQuickFillFaceLengths();
  for (int k = 1; k <= 3; ++k) EXPECT_NEAR(gMesh.face_length[k][1], 3 / r3, 1e-6);
}

}  // namespace
