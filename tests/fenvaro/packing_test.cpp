// Packing stage: the orientation-averaged thermal stiffness, the layer stress update against the
// constrained thermal stress of an isotropic layer, and the end-of-packing files (packing results,
// part temperature, post-filling state and residual stress records read back through the layout
// the warpage program reads them with).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fenvaro/conductance.h"
#include "fenvaro/fibre.h"
#include "fenvaro/fill.h"
#include "fenvaro/fillresults.h"
#include "fenvaro/packingresults.h"
#include "fenvaro/packingstress.h"
#include "fenvaro/records.h"
#include "model/elementshape.h"
#include "model/exchange.h"
#include "runtime/items.h"
#include "runtime/results.h"
#include "tests/fenvaro/fillsolve_support.h"

using namespace filltest;

namespace {

// The test material (preprocess_support.h): isotropic E, nu, alpha.
constexpr double kE = 2e10, kNu = 0.35, kAlpha = 5e-5;
constexpr double kLambda = kE * kNu / ((1.0 + kNu) * (1.0 - 2.0 * kNu));
constexpr double kMu = kE / (2.0 * (1.0 + kNu));

double dRelative(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-300); }

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return lines;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, f)) lines.emplace_back(buf);
  std::fclose(f);
  return lines;
}

// The records of a residual stress file, read as the warpage program reads them.
std::vector<ResidualStressRecord> ReadResidualStresses(const std::string& path, std::string& title) {
  std::vector<ResidualStressRecord> records;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return records;
  char buf[256];
  title = std::fgets(buf, sizeof buf, f) ? buf : "";
  ResidualStressRecord r;
  for (RecordRead got; (got = eReadResidualStressRecord(f, r)) != RecordRead::End;) {
    EXPECT_EQ(got, RecordRead::Record) << "record after " << records.size();
    records.push_back(r);
  }
  std::fclose(f);
  return records;
}

Vector3 vCross(const Vector3& a, const Vector3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

class PackingTest : public FillSolveTest {
 protected:
  // A job with a packing stage (5 s holding, 10 s in all) and the post-filling flag `flag`.
  void PreparePacking(const std::string& pg1, const std::string& bc1, int flag, std::map<int, double> process = {},
                      std::map<int, double> compute = {}) {
    process[31007] = 1;
    process[31010] = flag;
    process[31006] = 100.0;
    Prepare(pg1, bc1, process, compute);
  }
};

}  // namespace

// Orientation averaging: an isotropic material gives its own constants whatever the principal
// moments (with G12 = C44 / 2 of the set-up's tensor-shear matrix; C44 itself would give
// S11 = lambda + 3 mu at p1 = 1/2), (1, 0) gives the constants of any material, and elements
// without fibres or two-node elements use (1, 0).
TEST_F(PackingTest, ThermalStiffnessAveragesOverTheOrientation) {
  PreparePacking(inputtest::PlateGeometry(2, 1), inputtest::BoundaryFile(kGateAtNode1), 1);
  const Matrix6& C = gStiffness.stiffness[1];
  ASSERT_LT(dRelative(C[1][1], kLambda + 2.0 * kMu), 1e-9);
  ASSERT_LT(dRelative(C[1][2], kLambda), 1e-9);
  for (double p1 : {1.0, 0.75, 0.5}) {
    SCOPED_TRACE(p1);
    const ThermalStiffness s = OrientedThermalStiffness(C, kAlpha, kAlpha, p1, 1.0 - p1);
    for (double v : {s.S11, s.S22}) EXPECT_LT(dRelative(v, kLambda + 2.0 * kMu), 1e-9);
    for (double v : {s.S12, s.S21, s.S13, s.S23}) EXPECT_LT(dRelative(v, kLambda), 1e-9);
    for (double a : {s.alpha1, s.alpha2, s.alpha3}) EXPECT_DOUBLE_EQ(a, kAlpha);
  }

  // Any material at (1, 0): its own constants.
  Matrix6 A{};
  A[1][1] = 5.0;
  A[2][2] = 3.0;
  A[1][2] = A[2][1] = A[1][3] = A[3][1] = 1.5;
  A[2][3] = A[3][2] = 1.2;
  A[4][4] = 2.2;
  const ThermalStiffness a = OrientedThermalStiffness(A, 7e-5, 2e-5, 1.0, 0.0);
  EXPECT_DOUBLE_EQ(a.S11, 5.0);
  EXPECT_DOUBLE_EQ(a.S22, 3.0);
  EXPECT_DOUBLE_EQ(a.S12, 1.5);
  EXPECT_DOUBLE_EQ(a.S13, 1.5);
  EXPECT_DOUBLE_EQ(a.S23, 1.2);
  EXPECT_DOUBLE_EQ(a.alpha1, 7e-5);
  EXPECT_DOUBLE_EQ(a.alpha2, 2e-5);
  EXPECT_DOUBLE_EQ(a.alpha3, 2e-5);
  // Half along, half across: the in-plane mean of the two directions' expansion.
  EXPECT_DOUBLE_EQ(OrientedThermalStiffness(A, 7e-5, 2e-5, 0.5, 0.5).alpha1, 4.5e-5);

  // The element's moments: fibres off (1, 0); on, from the tensor one layer inside the wall; a
  // runner (1, 0).
  double p1 = 0.0, p2 = 0.0;
  vElementSecondMoments(1, p1, p2);
  EXPECT_EQ(p1, 1.0);
  EXPECT_EQ(p2, 0.0);
  std::vector<pretest::ElementLine> elements = {{1, 2, 3, 0.2, 1}, {3, 4, 0, 0.3, 2}};
  std::vector<pretest::NodeLine> nodes = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}};
  PreparePacking(pretest::Geometry(elements, nodes), inputtest::BoundaryFile("4 2 0.0 0.0 100.0 0.0 0.0 0.0\n"), 1,
                 {{31011, 1}});
  const int layer = gCounts.layer_count - 1;
  gLayers.fibre_orientation[kFibreAcceptedA11][layer][1] = 0.8f;
  gLayers.fibre_orientation[kFibreAcceptedA22][layer][1] = 0.2f;
  gLayers.fibre_orientation[kFibreAcceptedA12][layer][1] = 0.0f;
  vElementSecondMoments(1, p1, p2);
  EXPECT_NEAR(p1, 0.8, 1e-6);
  EXPECT_NEAR(p2, 0.2, 1e-6);
  vElementSecondMoments(2, p1, p2);
  EXPECT_EQ(p1, 1.0);
  EXPECT_EQ(p2, 0.0);
}

// After the holding time a layer cooled by dT, held in all three directions, takes
// sigma1 = sigma2 = E alpha |dT| / (1 - 2 nu) (tensile) for an isotropic material without fibres:
// in every layer and as the element mean, at 3 and at 11 layers. Nothing builds up during the
// holding time, a warming layer keeps its stress, and a second cooling adds to it.
TEST_F(PackingTest, LayerStressesOfAConstrainedCoolingLayer) {
  for (int full_layers : {4, 20}) {
    SCOPED_TRACE(full_layers);
    PreparePacking(inputtest::PlateGeometry(3, 2), inputtest::BoundaryFile(kGateAtNode1), 1, {}, {{8, full_layers}});
    const int N = gCounts.layer_count, ne = gCounts.element_count, nn = gCounts.node_count;
    ASSERT_EQ(N, full_layers / 2 + 1);
    auto set_temperatures = [&](double start, double now) {
      for (int k = 1; k <= N; ++k)
        for (int n = 1; n <= nn; ++n) {
          gLayers.layerTemperatureStepStart[k][n] = static_cast<float>(start);
          gLayers.layerTemperature[k][n] = static_cast<float>(now);
        }
    };
    auto expect_stress = [&](double sigma) {
      for (int e = 1; e <= ne; ++e) {
        for (int k = 1; k <= N - 1; ++k) {
          EXPECT_NEAR(gLayers.layerStress1[k][e], sigma, 1e-6 * sigma + 1e-3) << "element " << e << " layer " << k;
          EXPECT_NEAR(gLayers.layerStress2[k][e], sigma, 1e-6 * sigma + 1e-3) << "element " << e << " layer " << k;
        }
        EXPECT_EQ(gLayers.layerStress1[N][e], 0.0f);   // the wall layer is not updated
        EXPECT_NEAR(gResults.elementStress1[e], sigma, 1e-6 * sigma + 1e-3) << "element " << e;
        EXPECT_NEAR(gResults.elementStress2[e], sigma, 1e-6 * sigma + 1e-3) << "element " << e;
      }
    };
    const double dT = 10.0, sigma = kE * kAlpha * dT / (1.0 - 2.0 * kNu);
    gStep.dt = 0.1;
    gStep.packing_time = gProcess.pack_holding_time + gStep.dt + 0.005;   // still within the holding margin
    set_temperatures(400.0, 400.0 - dT);
    vUpdatePackingState();
    expect_stress(0.0);

    gStep.packing_time = gProcess.pack_holding_time + gStep.dt + 0.02;
    vUpdatePackingState();
    expect_stress(sigma);
    set_temperatures(400.0 - dT, 400.0 - dT + 5.0);   // warming
    vUpdatePackingState();
    expect_stress(sigma);
    set_temperatures(400.0, 400.0 - dT);
    vUpdatePackingState();
    expect_stress(2.0 * sigma);
  }
}

// A model of three elements (two triangles, one runner) whose two valve gates the set-up joins to
// a common inlet (a node and two connectors more): the end-of-packing files hold the three
// elements as read. The residual stress records read back through the exchange layout as they
// were built, pass the warpage program's record test, and carry e1 along the flow, e2 = n x e1
// with n the element normal; the runner writes zero vectors.
TEST_F(PackingTest, ExchangeFilesHoldTheElementsAsReadAndReadBack) {
  std::vector<pretest::ElementLine> elements = {{1, 2, 3, 0.2, 1}, {1, 3, 4, 0.2, 1}, {4, 5, 0, 0.3, 2}};
  std::vector<pretest::NodeLine> nodes = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {-1, 1, 0}};
  PreparePacking(pretest::Geometry(elements, nodes),
                 inputtest::BoundaryFile("5 2 0.0 0.0 100.0 0.0 0.0 0.0\n2 2 0.0 0.0 100.0 0.0 0.0 0.0\n"), 1,
                 {{31019, 1}});
  ASSERT_EQ(gCounts.working_element_count, 5);
  Run();
  ASSERT_GE(gStep.packing_time, gProcess.packing_duration);
  EXPECT_EQ(gCounts.element_count, 3);

  const std::vector<std::string> pt1 = Lines(gFiles.pt1);
  ASSERT_EQ(pt1.size(), 4u);
  EXPECT_EQ(pt1[0], kPartTemperatureTitle);
  const std::vector<std::string> fs1 = Lines(gFiles.fs1);
  ASSERT_EQ(fs1.size(), 3u);
  for (int e = 1; e <= 3; ++e) {
    long number = 0;
    double celsius = 0.0, kelvin = 0.0, p = 0.0;
    ASSERT_EQ(std::sscanf(pt1[e].c_str(), "%ld %lf", &number, &celsius), 2);
    EXPECT_EQ(number, e);
    int nodes_of[3];
    const int count = nElementNodes(e, nodes_of);
    double bulk = 0.0;
    for (int k = 0; k < count; ++k) bulk += gResults.nodeBulkTemperature[nodes_of[k]] / count;
    EXPECT_NEAR(celsius, bulk - kCelsiusToKelvin, 1e-4);
    ASSERT_EQ(std::sscanf(fs1[e - 1].c_str(), "%ld %lf %lf", &number, &kelvin, &p), 3);
    EXPECT_EQ(number, e);
    EXPECT_GT(kelvin, 273.0);   // kelvin, not converted
  }

  std::string title;
  const std::vector<ResidualStressRecord> records = ReadResidualStresses(gFiles.rs1, title);
  EXPECT_EQ(title, kResidualStressTitle);
  ASSERT_EQ(records.size(), 3u);
  double kp = 1e20;
  for (int k = 1; k <= gCounts.node_count; ++k)
    if (gResults.fillEndPressure[k] > 1e-5) kp = std::min(kp, gResults.fillEndPressure[k]);
  for (int e = 1; e <= 3; ++e) {
    SCOPED_TRACE(e);
    const ResidualStressRecord& got = records[e - 1];
    const ResidualStressRecord built = ResidualStressRecordOf(e, kp);
    EXPECT_EQ(got.element, e);
    EXPECT_EQ(got.fibre_switch, 0);
    EXPECT_EQ(got.skin, 1.0);          // without co-injection all first material
    EXPECT_EQ(got.orientation, 1.0);   // no fibres
    EXPECT_NEAR(got.stress1, built.stress1, 1e-6 * std::fabs(built.stress1));
    EXPECT_NEAR(got.stress2, built.stress2, 1e-6 * std::fabs(built.stress2));
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(got.e1[k], built.e1[k], 1e-6);
      EXPECT_NEAR(got.e2[k], built.e2[k], 1e-6);
      EXPECT_NEAR(got.n[k], built.n[k], 1e-6);
    }
  }
  for (int e = 1; e <= 2; ++e) {
    const ResidualStressRecord& r = records[e - 1];
    EXPECT_TRUE(bResidualStressRecordSound(r)) << e;
    const Vector3 normal{gMesh.normal_x[e], gMesh.normal_y[e], gMesh.normal_z[e]};
    const Vector3 n_cross = vCross(r.e1, r.e2);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(r.n[k], normal[k], 1e-6);
      EXPECT_NEAR(n_cross[k], r.n[k], 1e-5);   // right-handed
    }
    // e1 runs down the end-of-filling pressure gradient.
    int nodes_of[3];
    nElementNodes(e, nodes_of);
    double p[3];
    for (int k = 0; k < 3; ++k) p[k] = gResults.fillEndPressure[nodes_of[k]];
    double cx, cy, cz, E11, E12, E22;
    Vector3 d, iso;
    // Equal corner pressures (element 1 lies at the gate's pressure): the first node raised by
    // 1e-5 of the second's gives the direction.
    if (std::fabs(p[0] - p[1]) < 1e-10 * p[0] && std::fabs(p[0] - p[2]) < 1e-10 * p[0]) p[0] += 1e-5 * p[1];
    ASSERT_GT(dTriangleGradient(p[0], p[1], p[2], e, cx, cy, cz, E11, E12, E22, d, iso), 0.0);
    EXPECT_NEAR(dDot(r.e1, d), -1.0, 1e-5) << e;
  }
  for (double v : {records[2].e1[0], records[2].e2[1], records[2].n[2]}) EXPECT_EQ(v, 0.0);
}

// With fibres the first direction is the principal direction of the tensor one layer inside the
// wall and field 6 its larger principal value 0.5 + f (the share of the orientation along e1);
// the packing stresses were built with axis 1 along that direction.
TEST_F(PackingTest, WithFibresTheRecordsCarryThePrincipalDirectionAndItsShare) {
  PreparePacking(inputtest::PlateGeometry(6, 3), inputtest::BoundaryFile(kGateAtNode1), 1, {{31011, 1}});
  Run();
  ASSERT_GE(gStep.packing_time, gProcess.packing_duration);
  std::string title;
  const std::vector<ResidualStressRecord> records = ReadResidualStresses(gFiles.rs1, title);
  ASSERT_EQ(records.size(), static_cast<size_t>(gCounts.element_count));
  const int layer = gCounts.layer_count - 1;
  double kp = 1e20;
  for (int k = 1; k <= gCounts.node_count; ++k)
    if (gResults.fillEndPressure[k] > 1e-5) kp = std::min(kp, gResults.fillEndPressure[k]);
  int anisotropic = 0;
  for (const ResidualStressRecord& r : records) {
    const int e = static_cast<int>(r.element);
    SCOPED_TRACE(e);
    EXPECT_EQ(r.fibre_switch, 1);
    EXPECT_TRUE(bResidualStressRecordSound(r));
    const double a11 = gLayers.fibre_orientation[kFibreAcceptedA11][layer][e];
    const double a22 = gLayers.fibre_orientation[kFibreAcceptedA22][layer][e];
    const double a12 = gLayers.fibre_orientation[kFibreAcceptedA12][layer][e];
    const double lambda1 = 0.5 + std::sqrt((a11 - a22) * (a11 - a22) / 4.0 + a12 * a12);
    EXPECT_NEAR(r.orientation, lambda1, 1e-6);
    // The stresses' axis 1 is the written e1: the stiffness takes the same principal value.
    double p1 = 0.0, p2 = 0.0;
    vElementSecondMoments(e, p1, p2);
    EXPECT_NEAR(p1, lambda1, 1e-6);
    if (lambda1 > 0.55) ++anisotropic;
    // e1 in the flow frame (u along the flow, t across it) is an eigenvector of the tensor, whose
    // axes are (flow, across), for the larger value.
    int nodes_of[3];
    nElementNodes(e, nodes_of);
    std::array<double, 3> p{};
    for (int k = 0; k < 3; ++k) p[k] = gResults.fillEndPressure[nodes_of[k]];
    const FlowFrame frame = ElementFlowFrame(e, p, kp);
    const double along = dDot(r.e1, frame.u), across = dDot(r.e1, frame.t);
    EXPECT_NEAR(a11 * along + a12 * across, lambda1 * along, 1e-4);
    EXPECT_NEAR(a12 * along + a22 * across, lambda1 * across, 1e-4);
  }
  EXPECT_GT(anisotropic, 0);
}

// Without the post-filling flag the packing results still carry the residual stress item, all
// zeros, and no residual stress file is written; the packing results file has the layout the
// front end reads.
TEST_F(PackingTest, WithoutThePostFillingFlagTheResidualStressIsZeroAndNoFileIsWritten) {
  for (int flag : {0, 1}) {
    SCOPED_TRACE(flag);
    PreparePacking(inputtest::PlateGeometry(6, 3), inputtest::BoundaryFile(kGateAtNode1), flag);
    std::remove(gFiles.rs1.c_str());
    Run();
    ASSERT_GE(gStep.packing_time, gProcess.packing_duration);
    ResultsContent content;
    std::string error;
    ASSERT_TRUE(bReadResultsFile(gFiles.pr1, content, error)) << error;
    EXPECT_EQ(sCheckResults(content), "");
    EXPECT_EQ(content.title, kTitlePackingResults);
    const ResultsBlock* pack = pFindBlock(content, kBlockPack);
    ASSERT_NE(pack, nullptr);
    const std::vector<int> order = {22015, 22022, 22023, 22024, 22016, 22017, 22018, 22003, 22004, 22013, 22009};
    ASSERT_EQ(pack->items.size(), order.size());
    for (size_t k = 0; k < order.size(); ++k) EXPECT_EQ(pack->items[k].iStrIndx, order[k]);
    ASSERT_EQ(pack->rows.size(), static_cast<size_t>(gCounts.node_count));
    double largest = 0.0;
    for (const ResultsRow& row : pack->rows) largest = std::max(largest, std::fabs(row.values.back()));
    FILE* rs1 = std::fopen(gFiles.rs1.c_str(), "r");
    if (flag == 0) {
      EXPECT_EQ(largest, 0.0);
      EXPECT_EQ(rs1, nullptr);
    } else {
      EXPECT_GT(largest, 0.0);   // MPa: the part cooled after the holding time
      EXPECT_NE(rs1, nullptr);
    }
    if (rs1) std::fclose(rs1);
  }
}
