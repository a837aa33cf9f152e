// Filling results: the principal direction against the exact eigenvector, the element classes and
// the summary window, and the record-based writers on a small strip read back through the results
// reader: rows, items and their order, unreached nodes, shrinkage against the closed form of the
// pvT model, the frame, the part temperature file, air traps, velocities, fibre directions, the
// thermoset file, and the stop on an unwritable file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "fenvaro/arrays.h"
#include "fenvaro/fillresults.h"
#include "fenvaro/framefile.h"
#include "model/material.h"
#include "fenvaro/outputfile.h"
#include "fenvaro/records.h"
#include "tests/support/harness.h"
#include "tests/fenvaro/results_support.h"
#include "runtime/message.h"
#include "runtime/results.h"

namespace {

TEST(PrincipalDirection, SwappedVectorIsTheUnitEigenvectorOfTheLargerEigenvalue) {
  struct Case {
    double a11, a12, a22;
  };
  const Case cases[] = {{0.7, 0.2, 0.3},  {0.2, -0.3, 0.8}, {0.5, 0.25, 0.5}, {1.0, 0.0, 0.0},
                        {0.0, 0.0, 1.0},  {0.9, 0.01, 0.1}, {0.3, 0.45, 0.7}, {0.6, -0.49, 0.4}};
  for (const Case& c : cases) {
    vPrincipalDirection(c.a11, c.a12, c.a22);
    const double tr = c.a11 + c.a22, det = c.a11 * c.a22 - c.a12 * c.a12;
    const double l1 = tr / 2 + std::sqrt(tr * tr / 4 - det), l2 = tr / 2 - std::sqrt(tr * tr / 4 - det);
    // In the tensor's own axes the direction is (e2, e1).
    const double vx = gPrincipal.e2, vy = gPrincipal.e1;
    EXPECT_NEAR(std::hypot(vx, vy), 1.0, 1e-12);
    EXPECT_NEAR(c.a11 * vx + c.a12 * vy, l1 * vx, 1e-9) << c.a11 << " " << c.a12 << " " << c.a22;
    EXPECT_NEAR(c.a12 * vx + c.a22 * vy, l1 * vy, 1e-9) << c.a11 << " " << c.a12 << " " << c.a22;
    EXPECT_NEAR(gPrincipal.anisotropy, 2 * (l1 - l2), 1e-9);
  }
  // Flow-aligned fibres point along the flow (e2), cross-flow ones across it (e1).
  vPrincipalDirection(1.0, 0.0, 0.0);
  EXPECT_NEAR(gPrincipal.e2, 1.0, 1e-12);
  vPrincipalDirection(0.0, 0.0, 1.0);
  EXPECT_NEAR(gPrincipal.e1, 1.0, 1e-12);
  // An isotropic tensor has no spread.
  vPrincipalDirection(0.5, 0.0, 0.5);
  EXPECT_NEAR(gPrincipal.anisotropy, 0.0, 1e-12);
}

TEST(ElementClasses, GateNumberRules) {
  struct Case {
    int g1, g2, g3;
    bool triangle;
    int expected;
  };
  const Case cases[] = {
      {1, 2, 2, true, 2}, {1, 2, 3, true, 1}, {0, 0, 0, true, 0}, {1, 0, 0, true, 1},
      {1, 2, 0, true, 2}, {1, 0, 3, true, 3}, {0, 4, 0, true, 4}, {3, 5, 0, false, 5},
      {3, 0, 0, false, 3}, {0, 0, 0, false, 0}, {-1, 0, 2, true, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(iElementGateNumber(c.g1, c.g2, c.g3, c.triangle), c.expected) << c.g1 << c.g2 << c.g3;
}

TEST(ElementClasses, PressureClassBoundaries) {
  const double pinj = 1e8;
  EXPECT_EQ(iPressureClass(0.0, pinj), 2);
  EXPECT_EQ(iPressureClass(0.69e8, pinj), 2);
  EXPECT_EQ(iPressureClass(0.7e8, pinj), 1);
  EXPECT_EQ(iPressureClass(0.85e8, pinj), 1);
  EXPECT_EQ(iPressureClass(0.86e8, pinj), 0);
  EXPECT_EQ(iPressureClass(-0.8e8, pinj), 1);
}

TEST(FillingSummary, ClampWindowEndsAtTheFirstStepPast98Percent) {
  std::vector<float> t{0, 0.2f, 0.5f, 0.97f, 0.99f, 1.2f}, fx{0, 1, 2, 3, 9, 20}, fy{0, 5, 1, 1, 1, 30},
      fz{0, 0, 0, 7, 0, 40}, fm{0, 1, 1, 1, 4, 50};
  ClampSeriesView s{t, fx, fy, fz, fm, 5};
  const ClampMaxima m = ClampWindowMaxima(s, 1.0);   // step 4 (0.99 s) is the first past 0.98 s
  EXPECT_EQ(m.x, 9.0);
  EXPECT_EQ(m.y, 5.0);
  EXPECT_EQ(m.z, 7.0);
  EXPECT_EQ(m.machine, 4.0);
  const ClampMaxima all = ClampWindowMaxima(s, 10.0);   // none past: every recorded step
  EXPECT_EQ(all.x, 20.0);
  EXPECT_EQ(ClampWindowMaxima({}, 1.0).x, 0.0);
}

TEST(FillingValues, ShrinkageForms) {
  EXPECT_NEAR(dVolumetricShrinkage(1.1, 1.0), 0.1 / 1.1, 1e-15);
  EXPECT_NEAR(dLinearShrinkage(1.1, 1.0), std::cbrt(1.1) * (0.1 / 1.1) / 3, 1e-15);
}

// ---- Record-based writers ------------------------------------------------------------------------

// Spencer-Gilmore pvT of the test material: v = 1/k2 + k3 T / (k1 + p).
constexpr double kK1 = 3e9, kK2 = 1.0, kK3 = 3e5;
double dSpecificVolume(double p, double T) { return 1.0 / kK2 + kK3 * T / (kK1 + p); }

class FillingResultsTest : public ::testing::Test {
 protected:
  // The strip of four squares (nodes 1..10, triangles 1..8), a runner 9 from node 10 to node 11 at
  // (5, 1), and an island triangle 10 (nodes 12..14) that the melt never reaches.
  void SetUp() override {
    auto elements = restest::StripTriangles(4);
    elements.push_back({10, 11, 0, 2, 0.4});
    elements.push_back({12, 13, 14});
    auto nodes = restest::StripNodes(4);
    nodes.push_back({5.0, 1.0});
    for (const auto& p : {restest::Node{10, 0}, restest::Node{11, 0}, restest::Node{10, 1}}) nodes.push_back(p);
    restest::vLoadModel(elements, nodes);
    gMaterial = MaterialData{};
    gMaterial.pvt[1].code = 3;
    gMaterial.pvt[1].c[1] = kK1;
    gMaterial.pvt[1].c[2] = kK2;
    gMaterial.pvt[1].c[3] = kK3;
    gProcess.max_injection_pressure = 3e6;
    gCounts.mean_edge_length = 1.5;
    for (int n = 1; n <= 14; ++n) {
      const bool island = n >= 12;
      gFlow.fill_state[n] = island ? -1 : 2;
      gFlow.fill_time[n] = island ? 0.0f : static_cast<float>(n) / 10.0f;
      gFlow.pressure[n] = island ? 0.0 : 1e6 * (10.0 - gMesh.x[n]);
      gResults.nodeBulkTemperature[n] = island ? 0.0f : 480.0f;
      gResults.nodeCentreTemperature[n] = island ? 0.0f : 490.0f;
      gResults.nodeMeanTemperature[n] = island ? 0.0f : 470.0f;
      gResults.nodeFrontTemperature[n] = 400.0f + n;
      gResults.nodeShearStress[n] = 2e6f;
      gResults.nodeShearRate[n] = 150.0f;
      gResults.nodeCoolingTime[n] = 5.0f;
      gResults.nodeCoolingEndTemperature[n] = 330.0f;
    }
    gResults.nodeFrozenFraction[1] = 0.99995f;
    gResults.nodeFrozenFraction[2] = 0.25f;
    for (int e = 1; e <= gCounts.element_count; ++e) gMesh.conductance[e] = gMesh.node3[e] != 0 ? 2.0 : 3.0;
    gMesh.gate_number[1] = gMesh.gate_number[2] = 1;
    gStep.time = 1.4;

    const auto stem = dir.path() / "job";
    gFiles.job_path = stem.string();
    gFiles.fr1 = stem.string() + ".FR1";
    gFiles.ft1 = stem.string() + ".FT1";
    gFiles.ffb1 = stem.string() + ".FFB1";
    gFiles.gx1 = stem.string() + ".GX1";
    gFiles.summary = stem.string();
    gMessageFiles.report = stem.string() + ".KD1";
    gMessageFiles.log = stem.string() + ".KLG1";
    harness::writeFile(gMessageFiles.report, "");
    vSetResultsTime(1700000000);
    vWriteFrameFileHeader();
    vWriteFirstFrame();
  }
  void TearDown() override {
    vSetResultsTime(0);
    gMessageFiles.report.clear();
    gMessageFiles.log.clear();
  }

  ResultsContent Read() {
    ResultsContent c;
    std::string error;
    EXPECT_TRUE(bReadResultsFile(gFiles.fr1, c, error)) << error;
    EXPECT_EQ(sCheckResults(c), "");
    return c;
  }
  static std::vector<int> Items(const ResultsBlock& b) {
    std::vector<int> v;
    for (const auto& i : b.items) v.push_back(i.iStrIndx);
    return v;
  }

  harness::TempDir dir;
};

TEST_F(FillingResultsTest, MainBlockRowsItemsAndUnreachedNodes) {
  gStep.stage_flags[kStageCavityFull] = 1;
  vWriteFillingResults();
  const ResultsContent c = Read();
  EXPECT_EQ(c.title, "DEDI-DEDE/Surface Filling Results File");
  EXPECT_EQ(c.job_path, gFiles.job_path);
  ASSERT_EQ(c.blocks.size(), 1u);
  const ResultsBlock& b = c.blocks[0];
  EXPECT_EQ(b.name, "Flow_ResultsStr");
  EXPECT_EQ(b.nGlength, 14);
  EXPECT_EQ(Items(b), (std::vector<int>{21001, 21002, 21003, 21004, 21005, 21006, 21007, 21008, 21009,
                                        21010, 21016, 21025, 21026, 21027}));
  ASSERT_EQ(b.rows.size(), 14u);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(b.rows[i].iLabel, i + 1);

  const auto& r5 = b.rows[4].values;   // node 5 at x = 2: 8e6 dyn/cm2
  EXPECT_NEAR(r5[0], 0.5, 1e-6);
  EXPECT_NEAR(r5[1], 0.8, 1e-6);
  EXPECT_NEAR(r5[2], 490.0 - 273.0, 1e-4);
  EXPECT_NEAR(r5[3], 470.0 - 273.0, 1e-4);
  EXPECT_NEAR(r5[4], 480.0 - 273.0, 1e-4);
  EXPECT_NEAR(r5[5], 405.0 - 273.0, 1e-4);
  EXPECT_NEAR(r5[6], 0.0, 1e-12);              // bulk below the melt temperature: no growth
  EXPECT_NEAR(r5[7], 0.2, 1e-7);               // shear stress, MPa
  EXPECT_NEAR(r5[8], 150.0, 1e-4);
  const double vr = dSpecificVolume(1e6, 298.0), v = dSpecificVolume(8e6, 480.0), ve = dSpecificVolume(1e6, 330.0);
  EXPECT_NEAR(r5[9], (v - vr) / v * 100.0, 1e-6 * std::fabs((v - vr) / v * 100.0));
  EXPECT_NEAR(r5[11], 5.0, 1e-6);
  EXPECT_NEAR(r5[12], 330.0 - 273.0, 1e-4);
  EXPECT_NEAR(r5[13], std::cbrt(ve) * (ve - vr) / ve / 3.0, 1e-6 * std::fabs(ve - vr));
  EXPECT_EQ(b.rows[0].values[10], 1.0);        // frozen fraction above 0.9999 written as 1
  EXPECT_NEAR(b.rows[1].values[10], 0.25, 1e-7);

  // A node never reached: fill time -0.001, pressure 0, every temperature the mould's.
  const auto& r12 = b.rows[11].values;
  EXPECT_NEAR(r12[0], -0.001, 1e-12);
  EXPECT_EQ(r12[1], 0.0);
  for (int k : {2, 3, 4, 5}) EXPECT_NEAR(r12[k], 323.15 - 273.0, 1e-4) << k;

  // The filling part temperatures, one line per node.
  const auto lines = harness::lines(harness::readFile(gFiles.ft1));
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[0], "/* DEDI-DEDE/Vedar3A Part Temperature(Filling) */");
  EXPECT_EQ(lines[1], "1   2.070000e+02");
  EXPECT_NEAR(std::stod(lines[12].substr(5)), 323.15 - 273.0, 1e-4);   // the mould temperature

  // The frame appended to the first one carries the same fill times.
  FrameFileContent frames;
  std::string error;
  ASSERT_TRUE(bReadFrameFile(gFiles.ffb1, frames, error)) << error;
  ASSERT_EQ(frames.frames.size(), 2u);
  EXPECT_EQ(frames.frames[1].label, 10.0f);
  for (int i = 0; i < 14; ++i) EXPECT_NEAR(frames.frames[1].fill_time[i], b.rows[i].values[0], 1e-6);
  EXPECT_NEAR(gStep.next_packing_xy_time, 1.4, 1e-12);

  // The summary at the switch from filling.
  const std::string report = harness::readFile(gMessageFiles.report);
  EXPECT_NE(report.find(" Filling stage results summary : "), std::string::npos);
  EXPECT_NE(report.find("   25001 : Requiring injection pressure  =   1.00 Mpa (145.07 psi)"), std::string::npos)
      << report;
  EXPECT_NE(report.find("   25004 : Max. bulk    temperature      = 207.00 oC  (404.60 oF)"), std::string::npos);
  EXPECT_NE(report.find("   25008 : Averaged perfect cooling time =   5.00 sec"), std::string::npos);
  EXPECT_EQ(report.find("11007 : Machine"), std::string::npos);   // no machine direction
  EXPECT_NE(report.find(std::string(96, '-')), std::string::npos);
}

TEST_F(FillingResultsTest, SwitchOverAndCoinjectionColumns) {
  gStep.stage_flags[kStageSwitchOverMark] = 1;
  gSwitches.coinjection_switch = 1;
  gMaterial.pvt[2] = gMaterial.pvt[1];
  for (int n = 1; n <= 14; ++n) {
    gFlow.switch_over_pressure[n] = 2e6 * n;
    gResults.nodeSkinFraction[n] = 0.75f;
  }
  vWriteFillingResults();
  const ResultsContent c = Read();
  const ResultsBlock& b = c.blocks[0];
  EXPECT_EQ(Items(b), (std::vector<int>{21001, 21002, 21019, 21003, 21004, 21005, 21006, 21007, 21008,
                                        21009, 21010, 21016, 21011, 21025, 21026, 21027}));
  EXPECT_NEAR(b.rows[2].values[2], 0.6, 1e-7);      // node 3: 6e6 dyn/cm2
  EXPECT_NEAR(b.rows[2].values[12], 0.75, 1e-12);   // skin share
  // No summary outside the switch from filling.
  EXPECT_EQ(harness::readFile(gMessageFiles.report).find("summary"), std::string::npos);
}

TEST_F(FillingResultsTest, AirTrapsKeepOnlyNeighbouringMarks) {
  gStep.unfilled_count = 3;
  vWriteFillingResults();
  const std::string before = harness::readFile(gFiles.fr1);
  vWriteAirTraps(0);   // far from full: nothing marked, nothing written
  EXPECT_EQ(harness::readFile(gFiles.fr1), before);

  gStep.total_volume = 1.0;
  gStep.filled_volume = 0.999;
  gStep.unfilled_count = 0;
  gFlow.newly_filled[1] = 1;    // alone
  gFlow.newly_filled[9] = 1;    // 9 and 10 are neighbours
  gFlow.newly_filled[10] = 1;
  for (int n = 12; n <= 14; ++n) gFlow.fill_state[n] = 2;   // the island counts as filled now
  EXPECT_TRUE(gMesh.node_nodes.empty());   // the set-up built no node -> node lists
  vWriteAirTraps(1);
  const ResultsContent c = Read();
  const ResultsBlock* b = pFindBlock(c, "Atrp_ResultsStr");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->nGlength, 2);
  ASSERT_EQ(b->items.size(), 1u);
  EXPECT_EQ(b->items[0].iStrIndx, 21201);
  EXPECT_EQ(b->items[0].sNodElm, "0401");
  EXPECT_EQ(b->items[0].iColor, -1);
  ASSERT_EQ(b->rows.size(), 2u);
  EXPECT_EQ(b->rows[0].iLabel, 1);
  EXPECT_EQ(b->rows[0].values, (std::vector<double>{9}));
  EXPECT_EQ(b->rows[1].values, (std::vector<double>{10}));
  EXPECT_NE(harness::readFile(gFiles.fr1).find("   StrIndx= 21201  |  Long= 2   |   Wide= 1  |  NodElm= 0401  |  Color= -1\n"),
            std::string::npos);
}

TEST_F(FillingResultsTest, VelocityVectorsAndElementClasses) {
  gFlow.fill_state[11] = 2;
  gFlow.pressure[11] = 5e6;
  vWriteFillingResults();
  vWriteVelocityResults();
  const ResultsContent c = Read();
  ASSERT_EQ(c.blocks.size(), 3u);
  const ResultsBlock& v = c.blocks[1];
  EXPECT_EQ(v.name, "Fvel_ResultsStr");
  EXPECT_EQ(v.nGlength, 10);
  EXPECT_EQ(v.items[0].iStrIndx, 21301);
  EXPECT_EQ(v.items[0].nWide, 3);
  ASSERT_EQ(v.rows.size(), 10u);
  // Triangle 1 (1, 3, 4): the pressure falls by 1e6 dyn/cm2 per cm along x, K = 2, h = 0.2: the
  // speed is g K / (h/2) = 2e7 along +x from the centroid (2/3, 1/3, 0).
  EXPECT_NEAR(v.rows[0].values[0], 2.0 / 3.0 + 2e7, 1e-5 * 2e7);
  EXPECT_NEAR(v.rows[0].values[1], 1.0 / 3.0, 1e-4);
  EXPECT_NEAR(v.rows[0].values[2], 0.0, 1e-6);
  // Runner 9 from node 10 (6e6 dyn/cm2) to node 11 (5e6), L = 1, D = 0.4, K = 3: |dp|/L 2K/D^2 =
  // 3.75e7, from the higher to the lower pressure (+x), from the midpoint (4.5, 1, 0).
  EXPECT_NEAR(v.rows[8].values[0], 4.5 + 3.75e7, 1e-5 * 3.75e7);
  EXPECT_NEAR(v.rows[8].values[1], 1.0, 1e-4);
  // The island is not reached: three zeros.
  EXPECT_EQ(v.rows[9].values, (std::vector<double>{0, 0, 0}));

  const ResultsBlock& k = c.blocks[2];
  EXPECT_EQ(k.name, "Fvel_ResultsStr");
  EXPECT_EQ(Items(k), (std::vector<int>{21023, 21024}));
  EXPECT_EQ(k.items[0].iColor, 100);
  EXPECT_EQ(k.items[1].iColor, 3);
  EXPECT_NE(harness::readFile(gFiles.fr1).find("   Glength= 10     |  Npen= 1   |  Item= 2\n"), std::string::npos);
  // Gate numbers: triangles 1 (1, 3, 4) and 2 (1, 4, 2) touch gate 1. Classes with Pinj = 3e6
  // against the highest element mean (triangle 2, 9.667e6).
  struct Expect {
    int element, gate, pressure_class;
  };
  for (const Expect& e : {Expect{1, 1, 2}, Expect{2, 1, 2}, Expect{3, 0, 2}, Expect{5, 0, 1},
                          Expect{7, 0, 0}, Expect{9, 0, 0}, Expect{10, 0, 0}}) {
    EXPECT_EQ(k.rows[e.element - 1].values, (std::vector<double>{double(e.gate), double(e.pressure_class)}))
        << "element " << e.element;
  }
}

TEST_F(FillingResultsTest, FibreDirectionsFollowTheTensor) {
  gSwitches.fibre_switch = 1;
  vAllocateFiberAndPackingTables();
  const int layers = gCounts.layer_count;
  for (int e = 1; e <= 8; ++e) {
    gResults.fibre_element_marks[0][e] = e == 3 ? 0 : 1;   // triangle 3 has no orientation yet
    for (int l = 1; l <= layers; ++l) {
      gLayers.fibre_orientation[0][l][e] = e == 3 ? 0.0f : 1.0f;   // a11: along the flow
      gLayers.fibre_orientation[1][l][e] = 0.0f;                   // a22
    }
  }
  for (int n : {7, 8, 10}) gFlow.pressure[n] = 0.0;   // triangle 8 (7, 10, 8) sees no pressure
  vWriteFillingResults();
  vWriteFiberResults(1);
  const ResultsContent c = Read();
  const ResultsBlock* b = pFindBlock(c, "Fibr_ResultsStr");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Items(*b), (std::vector<int>{21401, 21402, 21404}));
  EXPECT_EQ(b->items[0].iColor, -1);
  ASSERT_EQ(b->rows.size(), 10u);
  // Triangle 1: flow along +x; V1 = V2 = u 2 (1.5/3) = (1, 0, 0), V3 = u 2 (2 (1 - 0)) = (4, 0, 0).
  const double cx = 2.0 / 3.0, cy = 1.0 / 3.0;
  const std::vector<double> expected{cx + 1, cy, 0, cx + 1, cy, 0, cx + 4, cy, 0};
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(b->rows[0].values[k], expected[k], 1e-5) << k;
  // Triangle 3 took its neighbours' orientation at the final writing.
  EXPECT_EQ(gResults.fibre_element_marks[0][3], 1);
  EXPECT_NEAR(gLayers.fibre_orientation[0][1][3], 1.0f, 1e-6);
  EXPECT_NEAR(b->rows[2].values[0] - (1.0 + 2.0 + 2.0) / 3.0, 1.0, 1e-5);
  // Triangle 8 takes its frame from the fill order: a unit-length V1 along the (1, 1) diagonal.
  const double dx = b->rows[7].values[0] - (3.0 + 4.0 + 3.0) / 3.0, dy = b->rows[7].values[1] - 2.0 / 3.0;
  EXPECT_NEAR(std::hypot(dx, dy), 1.0, 1e-5);
  EXPECT_NEAR(std::fabs(dx), std::fabs(dy), 1e-5);
  // The runner and the island triangle write nine zeros.
  EXPECT_EQ(b->rows[8].values, std::vector<double>(9, 0.0));
  EXPECT_EQ(b->rows[9].values, std::vector<double>(9, 0.0));
}

TEST_F(FillingResultsTest, ThermosetFileAndSummary) {
  gSwitches.material_kind = kThermoset;
  for (int n = 1; n <= 14; ++n) {
    gResults.nodeSkinFraction[n] = 0.4f;
    gLayers.layerTemperaturePrevious[1][n] = 420.0f;
  }
  vWriteThermosetFillingResults(0);
  EXPECT_EQ(harness::readFile(gMessageFiles.report).find("summary"), std::string::npos);
  vWriteThermosetFillingResults(1);
  const ResultsContent c = Read();
  EXPECT_EQ(c.title, "DEDI-DEDE/D-Uradi Filling Results File");
  ASSERT_EQ(c.blocks.size(), 1u);
  const ResultsBlock& b = c.blocks[0];
  EXPECT_EQ(Items(b), (std::vector<int>{21001, 21002, 21003, 21004, 21005, 21006, 21007, 21008, 21009, 21012}));
  EXPECT_NEAR(b.rows[4].values[2], 420.0 - 273.0, 1e-4);
  EXPECT_NEAR(b.rows[4].values[9], 40.0, 1e-4);
  EXPECT_EQ(b.rows[11].values[0], 0.0);   // the fill time as stored
  const std::string report = harness::readFile(gMessageFiles.report);
  EXPECT_NE(report.find("   25012= 4.000000e+01"), std::string::npos) << report;
  EXPECT_NE(report.find("   25012 : Max. reactive conversion      = 4.000000e+01 %"), std::string::npos);
  EXPECT_NE(report.find("   11007 : Machine direction clamping force = 0.000000e+00 Ton (0.00e+00 Klbf)"),
            std::string::npos);
  // Thermoset writings append no frame.
  FrameFileContent frames;
  std::string error;
  ASSERT_TRUE(bReadFrameFile(gFiles.ffb1, frames, error)) << error;
  EXPECT_EQ(frames.frames.size(), 1u);
}

// The summary and design-advice file is written by the writing at the switch from filling alone:
// not while the cavity fills, not after the switch, never by a thermoset run.
TEST_F(FillingResultsTest, SummaryFileOnlyAtTheSwitchFromFilling) {
  const struct {
    int cavity_full, fill_end, material;
    bool written;
  } cases[] = {{0, 0, kThermoplastic, false}, {1, 1, kThermoplastic, false}, {1, 0, kThermoset, false},
               {1, 0, kThermoplastic, true}};
  for (const auto& c : cases) {
    std::filesystem::remove(gFiles.summary);
    gStep.stage_flags[kStageCavityFull] = c.cavity_full;
    gStep.stage_flags[kStageFillEnd] = c.fill_end;
    gSwitches.material_kind = c.material;
    if (c.material == kThermoset) vWriteThermosetFillingResults(1);
    else vWriteFillingResults();
    EXPECT_EQ(std::filesystem::exists(gFiles.summary), c.written) << c.cavity_full << c.fill_end << c.material;
  }
  const std::string text = harness::readFile(gFiles.summary);
  EXPECT_EQ(text.rfind("[Language= ENGLISH]\n ## Summary of Simulation ##\n\n Filling end at time=  1.400\n", 0), 0u)
      << text;
  EXPECT_NE(text.find(" 75001\n[EoF]\n"), std::string::npos);
}

TEST_F(FillingResultsTest, UnwritableResultsFileStops) {
  std::filesystem::create_directory(gFiles.fr1);
  vSetOutputOpenRetries(3, 1);
  EXPECT_EXIT(vWriteFillingResults(), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(vWriteVelocityResults(), ::testing::ExitedWithCode(1), "");
  vSetOutputOpenRetries(0, 0);
  EXPECT_NE(harness::readFile(gMessageFiles.report).find("The file " + gFiles.fr1 + " cannot be written"),
            std::string::npos);
}

}  // namespace
