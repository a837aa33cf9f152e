// Mesh checks: coincident nodes, node numbers, unused and unreachable nodes, element shape counts,
// the overlap correction with its dialogue and the rewritten part geometry file, and the mould
// wall temperatures of the cooling program.
#include <gtest/gtest.h>

#include <cmath>

#include "fenvaro/checks.h"
#include "fenvaro/input.h"
#include "model/material.h"
#include "tests/fenvaro/preprocess_support.h"
#include "fenvaro/records.h"

namespace {

using pretest::ElementLine;
using pretest::Geometry;
using pretest::NodeLine;
using pretest::PreprocessTest;

const char* const kGateAt1 = "1 2 0.0 0.0 100.0 0.0 0.0 0.0\n";

std::vector<std::string> Lines(const std::string& report, const std::string& marker) {
  std::vector<std::string> out;
  for (const std::string& l : harness::lines(report))
    if (l.find(marker) != std::string::npos) out.push_back(l);
  return out;
}

class MeshChecks : public PreprocessTest {};

TEST_F(MeshChecks, CoincidentNodesBadNodeNumbersAndUnusedNodes) {
  // Node 5 lies 5e-6 cm from node 4; node 6 is used by no element; elements 4 and 5 name nodes
  // that do not exist (far outside the arrays, and negative).
  Load(Geometry({{1, 2, 3, 0.2, 1}, {2, 4, 3, 0.2, 1}, {4, 5, 0, 0.1, 2}, {3, 100000, 0, 0.1, 2}, {-3, 1, 2, 0.2, 1}},
                {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1 + 5e-6, 1, 0}, {5, 5, 0}}),
       inputtest::BoundaryFile(kGateAt1));
  vCheckMesh();
  const std::string report = Report();
  EXPECT_EQ(Lines(report, "D4011"),
            (std::vector<std::string>{" !! error D4011 !!  Part node #     4      5 error in coordinate",
                                      " !! error D4011 !!  Part node #     5      4 error in coordinate"}));
  EXPECT_EQ(Lines(report, "D4012"),
            (std::vector<std::string>{" !! error D4012 !!  Elm. #     4 has error node(# 100000), not in node coord.",
                                      " !! error D4012 !!  Elm. #     5 has error node(#    -3), not in node coord."}));
  EXPECT_EQ(Lines(report, "D4013"), (std::vector<std::string>{" !! error D4013 !!  Node #     6 is an isolated node"}));
  EXPECT_EQ(gSwitches.input_errors, 1);
  // The later counts and the marking leave the rejected node numbers alone.
  ClearReport();
  vCountAspectRatios();
  vCheckIsolatedNodes();
  EXPECT_EQ(Lines(Report(), "D4013"), (std::vector<std::string>{" !! error D4013 !!  Node #     6 is an isolated node"}));
}

TEST_F(MeshChecks, CoincidentNodesAloneAreNoError) {
  Load(Geometry({{1, 2, 3, 0.2, 1}, {2, 4, 3, 0.2, 1}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1e-6, 1, 0}}),
       inputtest::BoundaryFile(kGateAt1));
  vCheckMesh();
  EXPECT_EQ(Lines(Report(), "D4011").size(), 2u);
  EXPECT_EQ(gSwitches.input_errors, 0);
}

TEST_F(MeshChecks, NodesReachedFromNoGateAreIsolated) {
  // Two separate squares; the gate is on the first. The second's nodes are used, so only the
  // marking from the gates finds them.
  Load(Geometry({{1, 2, 3, 0.2, 1}, {2, 4, 3, 0.2, 1}, {5, 6, 7, 0.2, 1}, {6, 8, 7, 0.2, 1}},
                {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {3, 0, 0}, {4, 0, 0}, {3, 1, 0}, {4, 1, 0}}),
       inputtest::BoundaryFile(kGateAt1));
  vCheckMesh();
  EXPECT_TRUE(Lines(Report(), "D4013").empty());
  vCheckIsolatedNodes();
  std::vector<std::string> want;
  for (int n = 5; n <= 8; ++n) want.push_back(" !! error D4013 !!  Node #     " + std::to_string(n) + " is an isolated node");
  EXPECT_EQ(Lines(Report(), "D4013"), want);
  EXPECT_EQ(gSwitches.input_errors, 1);
}

TEST_F(MeshChecks, AspectRatioCountsAndMeanEdgeLength) {
  // Two right triangles (ratio 1 + sqrt 2), a sliver (ratio far above 10), a triangle of three
  // collinear nodes (no inradius: counted), runners with L / (2 d) of 5 (counted), 50 (not) and
  // one too thin to be counted.
  // The reader refuses a triangle without area: node 5 comes onto the line of nodes 1 and 2 after
  // the reading, as the mesh checks may still meet such a triangle.
  Load(Geometry({{1, 2, 3, 0.2, 1},
                 {2, 4, 3, 0.2, 1},
                 {1, 5, 6, 0.2, 1},
                 {1, 2, 5, 0.2, 1},
                 {3, 7, 0, 0.1, 2},
                 {4, 8, 0, 0.01, 2},
                 {7, 8, 0, 1e-9, -1}},
                {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {10, 1e-3, 0}, {5, 0.1, 0}, {0, 2, 0}, {1, 2, 0}}),
       inputtest::BoundaryFile(kGateAt1));
  gMesh.y[5] = 0.0;
  vCountAspectRatios();
  const std::string report = Report();
  EXPECT_NE(report.find("<br>   The # of tri-element with aspect ratio > 10 = 2\n"), std::string::npos) << report;
  EXPECT_NE(report.find("<br>   The # of runner-element with aspect ratio < 10 = 1\n"), std::string::npos) << report;
  const double right = (2 + std::sqrt(2.0)) / 3;
  const double sliver = (10 + 2 * std::hypot(5.0, 0.1)) / 3;
  const double line = (1 + 10 + 9) / 3.0;
  EXPECT_NEAR(gCounts.mean_edge_length, (2 * right + sliver + line) / 4, 1e-12);
}

// A model with two overlapping pairs: triangle 4 repeats triangle 1 in another node order, runner
// 6 repeats runner 5 the other way round. Every per-element field differs between elements.
class Overlap : public PreprocessTest {
 protected:
  void SetUp() override {
    PreprocessTest::SetUp();
    gProcess.mould_temperature = 323.15;
    original = Geometry({{1, 2, 3, 0.2, 1, "0 0 2.0"},
                         {2, 4, 3, 0.3, 1, "0 0 4.0"},
                         {3, 4, 5, 0.25, 1, "0 0 5.0"},
                         {3, 1, 2, 0.4, 1, "0 0 8.0"},
                         {5, 6, 0, 0.5, 2, "40 0"},
                         {6, 5, 0, 0.6, 2, "70.5 0"},
                         {6, 7, 0, 0.45, 2, "0 0"}},
                        {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 7}, {0.5, 2, 0, 0}, {0.5, 3, 0, 0},
                         {0.5, 4.25, 0.125, 0}},
                        0.5, 2.0);
    Load(original, inputtest::BoundaryFile("7 2 0.0 0.0 100.0 0.0 0.0 0.0\n",
                                           "[ClampForce_Info]\n1 0 0 1\n3\n2\n4\n7\n"));
  }
  std::string original;
};

TEST_F(Overlap, PairsAreReportedTwiceAndTheDialogueCorrectsThem) {
  pretest::vWithStdin(JobFile(".ans"), "1\n", [] { vCheckMesh(); });
  const std::string report = Report();
  EXPECT_EQ(Lines(report, "D4010"), (std::vector<std::string>{" !! error D4010 !!  Part elm. #     1      4 overlap",
                                                              " !! error D4010 !!  Part elm. #     4      1 overlap",
                                                              " !! error D4010 !!  Part elm. #     5      6 overlap",
                                                              " !! error D4010 !!  Part elm. #     6      5 overlap"}));
  EXPECT_NE(report.find("<br> Element overlap errors are detected by DEDI-DEDE.\n"
                        "<br> The element overlap errors could be corrected by DEDI-DEDE.\n"
                        "<br>   1 -> to correct error, and job will be continue.\n"
                        "<br>   0 -> to terminate the job.\n"
                        "<br> Please Input(1 or 0) : <br>\n"
                        "<br> Element overlap errors are corrected by DEDI-DEDE ....\n\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(gSwitches.input_errors, 0);

  // The first of each pair stays; the elements behind the removed ones move down with every field.
  const ModelCounts& c = gCounts;
  const MeshArrays& m = gMesh;
  EXPECT_EQ(c.element_count, 5);
  EXPECT_EQ(c.working_element_count, 5);
  EXPECT_EQ(c.runner_count, 2);
  const int n1[] = {0, 1, 2, 3, 5, 6}, n2[] = {0, 2, 4, 4, 6, 7};
  const double t[] = {0, 0.1, 0.15, 0.125, 0.25, 0.225}, divisor[] = {0, 2, 4, 5, 0, 0};
  const double runner_wall[] = {0, 0, 0, 0, 40, 0};
  for (int e = 1; e <= 5; ++e) {
    EXPECT_EQ(m.node1[e], n1[e]) << e;
    EXPECT_EQ(m.node2[e], n2[e]) << e;
    EXPECT_DOUBLE_EQ(m.thickness[e], t[e]) << e;
    EXPECT_EQ(m.divisor[e], divisor[e]) << e;
    EXPECT_EQ(m.runner_wall_celsius[e], runner_wall[e]) << e;
    EXPECT_EQ(m.inverse_divisor[e], divisor[e] > 0 ? 1 / divisor[e] : 1.0) << e;
    EXPECT_EQ(m.corrected_thickness[e], divisor[e] > 0 ? t[e] : 0.0) << e;
  }
  EXPECT_FLOAT_EQ(m.wall_temperature1[4], 313.15f);   // runner 5, now 4, keeps its wall temperature
  EXPECT_EQ(m.wall_temperature2[5], static_cast<float>(gProcess.mould_temperature));   // runner 7, now 5
  EXPECT_EQ(m.node1[6], 0);                           // freed slots are as fresh as the spares
  EXPECT_EQ(m.thickness[7], 0.0);
  // The clamp-force exclusions 2, 4, 7: 4 was removed, 7 is now 5.
  EXPECT_EQ(c.clamp_excluded, (std::vector<int>{0, 2, 5}));

  // The rewritten file in the mesh output layout: element lines end in the code, the runner wall
  // temperature and the divisor as read (zeros where the line had none), node lines in the present
  // gate flag (node 7 was read with code 0 and made an injection gate by the boundary conditions;
  // node 4 keeps 7).
  const std::string rewritten = harness::readFile(JobFile(".PG1"));
  const std::vector<std::string> lines = harness::lines(rewritten);
  ASSERT_GE(lines.size(), 14u);
  EXPECT_EQ(lines[0], "/*>>> [ Mesh Output for R3.0 ] <<<*/");
  EXPECT_EQ(lines[1], "     5      7  0.500000  2.000000");
  EXPECT_EQ(lines[2], "      1      1      2      3  0.200000    1   0   0   2.000000");
  EXPECT_EQ(lines[5], "      4      5      6      0  0.500000    2   40.000000   0");
  EXPECT_EQ(lines[6], "      5      6      7      0  0.450000    2   0   0");
  EXPECT_EQ(lines[10], "      4    1.000000    1.000000    0.000000      7");
  EXPECT_EQ(lines[13], "      7    0.500000    4.250000    0.125000      2");
  EXPECT_EQ(lines.size(), 14u);

  const MeshArrays before = gMesh;
  const ModelCounts counts = gCounts;
  gMesh = MeshArrays{};
  gCounts = ModelCounts{};
  gCounts.layer_count = 6;
  // The boundary conditions name elements by the numbers of the file they were written for.
  Write(".BC1", inputtest::BoundaryFile("7 2 0.0 0.0 100.0 0.0 0.0 0.0\n"));
  vReadGeometryData();
  EXPECT_EQ(gCounts.element_count, counts.element_count);
  EXPECT_EQ(gCounts.node_count, counts.node_count);
  EXPECT_EQ(gCounts.runner_count, counts.runner_count);
  EXPECT_EQ(gCounts.thickness_factor, counts.thickness_factor);
  EXPECT_EQ(gCounts.coordinate_factor, counts.coordinate_factor);
  for (int e = 1; e <= counts.element_count; ++e) {
    EXPECT_EQ(gMesh.node1[e], before.node1[e]);
    EXPECT_EQ(gMesh.node2[e], before.node2[e]);
    EXPECT_EQ(gMesh.node3[e], before.node3[e]);
    EXPECT_EQ(gMesh.code[e], before.code[e]);
    EXPECT_NEAR(gMesh.thickness[e], before.thickness[e], 1e-12);
    // Read back with the divisors and runner wall temperatures of the original lines.
    EXPECT_NEAR(gMesh.corrected_thickness[e], before.corrected_thickness[e], 1e-12);
    EXPECT_EQ(gMesh.inverse_divisor[e], before.inverse_divisor[e]);
    EXPECT_EQ(gMesh.wall_temperature1[e], before.wall_temperature1[e]);
    EXPECT_EQ(gMesh.runner_wall_celsius[e], before.runner_wall_celsius[e]);
  }
  for (int n = 1; n <= counts.node_count; ++n) {
    EXPECT_NEAR(gMesh.x[n], before.x[n], 1e-12);
    EXPECT_NEAR(gMesh.y[n], before.y[n], 1e-12);
    EXPECT_NEAR(gMesh.z[n], before.z[n], 1e-12);
    EXPECT_EQ(gMesh.gate_flag[n], before.gate_flag[n]);
  }
}

TEST_F(Overlap, AnyAnswerButZeroGoesOn) {
  pretest::vWithStdin(JobFile(".ans"), "  \n  7 trailing", [] { vCheckMesh(); });
  EXPECT_EQ(gCounts.element_count, 5);
}

TEST_F(Overlap, ZeroEndOfInputOrNoNumberEndsTheRunAndKeepsTheFile) {
  for (const char* answer : {"0\n", "", "   \n", "yes\n", "-0"}) {
    ClearReport();
    const std::string path = JobFile(".ans");
    harness::writeFile(path, answer);
    EXPECT_EXIT(
        {
          std::freopen(path.c_str(), "r", stdin);
          vCheckMesh();
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), "")
        << "answer '" << answer << "'";
    EXPECT_EQ(harness::readFile(JobFile(".PG1")), original) << "answer '" << answer << "'";
    EXPECT_NE(Report().find("Please Input(1 or 0) : <br>\n"), std::string::npos);
    EXPECT_EQ(Report().find("are corrected"), std::string::npos);
  }
}

TEST(ConsoleAnswer, ReadsOneIntegerAfterBlanks) {
  harness::TempDir dir;
  const std::string path = (dir.path() / "in").string();
  const std::pair<const char*, int> cases[] = {{"1", 1}, {"\n\n 12x", 12}, {"+3", 3}, {"-4", -4}, {"", 0},
                                               {"x1", 0}, {"99999999999999", 2147483647}};
  for (const auto& [text, want] : cases) {
    int got = -100;
    pretest::vWithStdin(path, text, [&] { got = iReadConsoleAnswer(); });
    EXPECT_EQ(got, want) << "'" << text << "'";
  }
}

class WallTemperature : public PreprocessTest {
 protected:
  void SetUp() override {
    PreprocessTest::SetUp();
    // A 2 x 1 plate (4 triangles) gated at node 1, and a runner with its own wall temperature.
    std::string pg1 = Geometry({{1, 2, 5, 0.2, 1}, {1, 5, 4, 0.2, 1}, {2, 3, 6, 0.2, 1}, {2, 6, 5, 0.2, 1},
                                {3, 7, 0, 0.3, 2, "40 0"}},
                               {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}});
    Load(pg1, inputtest::BoundaryFile(kGateAt1));
    mould = static_cast<float>(gProcess.mould_temperature);
  }
  void WriteProfile(const std::vector<std::string>& records) {
    std::string text = " /* COOL Mold Wall Temperature Profile for DEDI-DEDE */\n";
    for (const auto& r : records) text += r + "\n";
    Write(".WL1", text);
  }
  float mould = 0;
};

TEST_F(WallTemperature, RecordsGiveBothFacesTheirMeanAndRunnersKeepTheirs) {
  WriteProfile({"       1   2.000000e+01   3.000000e+01", "       2   4.000000e+01   6.000000e+01",
                "       3   5.0e1   5.0e1", "       4   1.0e1   3.0e1", "       5   9.9e1   9.9e1"});
  vReadWallTemperature();
  const MeshArrays& m = gMesh;
  EXPECT_FLOAT_EQ(m.wall_temperature1[2], 323.15f);
  EXPECT_FLOAT_EQ(m.wall_temperature2[2], 323.15f);
  EXPECT_FLOAT_EQ(m.wall_temperature1[4], 293.15f);
  EXPECT_FLOAT_EQ(m.wall_temperature1[5], 313.15f);   // the runner's own 40 oC
  EXPECT_NE(Report().find("<br>   ** COOL results file 'filename.WL1/WL2/WL3'(Cycle Averaged Wall Temperature) existed\n"),
            std::string::npos);
  EXPECT_EQ(Report().find("D6001"), std::string::npos);
  // Elements at the gate node 1: triangles 1 and 2.
  EXPECT_NEAR(gCounts.gate_wall_temperature, (298.15 + 323.15) / 2, 1e-4);
}

TEST_F(WallTemperature, AProfileThatDoesNotFitTheModelGivesTheMouldTemperature) {
  const std::vector<std::vector<std::string>> profiles = {
      {"1 20 30", "2 40 60", "3 50 50", "4 10 30"},                 // one record too few
      {"1 20 30", "2 40 60", "3 50 50", "4 10 30", "5 1 1", "6 1 1"},   // one too many
      {"1 20 30", "2 40 60", "3 50 50", "9 10 30", "5 1 1"},         // a number outside the model
      {"1 20 30", "2 40 60", "3 50 50", "3 10 30", "5 1 1"},         // element 4 has no record
      {"1 20 30", "2 40", "3 50 50", "4 10 30", "5 1 1"},            // a record without its second value
  };
  for (const auto& p : profiles) {
    ClearReport();
    WriteProfile(p);
    vReadWallTemperature();
    EXPECT_NE(Report().find("<br>\n !! Warning D6001 !! Inconsistent mold wall temp. element number is detected. "
                            "Check element number in 'filename.WL1/WL2/WL3' \n"),
              std::string::npos)
        << p.size();
    for (int e = 1; e <= 4; ++e) {
      EXPECT_EQ(gMesh.wall_temperature1[e], mould) << e;
      EXPECT_EQ(gMesh.wall_temperature2[e], mould) << e;
    }
    EXPECT_FLOAT_EQ(gMesh.wall_temperature1[5], 313.15f);
    EXPECT_NEAR(gCounts.gate_wall_temperature, mould, 1e-4);
  }
}

TEST_F(WallTemperature, NoProfileOrAThermosetTakesTheMouldTemperature) {
  vReadWallTemperature();
  EXPECT_EQ(Report().find("COOL results file"), std::string::npos);
  EXPECT_EQ(gMesh.wall_temperature1[3], mould);
  WriteProfile({"1 20 30", "2 40 60", "3 50 50", "4 10 30", "5 1 1"});
  gSwitches.material_kind = kThermoset;
  vReadWallTemperature();
  EXPECT_EQ(Report().find("COOL results file"), std::string::npos);
  EXPECT_EQ(gMesh.wall_temperature2[1], mould);
}

TEST_F(WallTemperature, NoElementAtAGateLeavesTheMouldTemperatureAsGateMean) {
  WriteProfile({"1 20 30", "2 40 60", "3 50 50", "4 10 30", "5 1 1"});
  for (int n = 1; n <= gCounts.node_count; ++n) gMesh.gate_flag[n] = 0;
  vReadWallTemperature();
  EXPECT_NEAR(gCounts.gate_wall_temperature, gProcess.mould_temperature, 1e-9);
}

}  // namespace
