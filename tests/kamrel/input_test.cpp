// The input stage of the warpage program: its coded errors and the mended stops, each from a
// fixture with stdin closed, and what it keeps of the files it reads.
#include "kamrel/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "kamrel/records.h"
#include "tests/kamrel/fixture.h"

namespace warptest {
namespace {

class WarpInputStageTest : public WarpJobTest {
 public:
  // The standard job: inputs of a 2 x 2 plate and a part temperature profile.
  void WriteJob(const Mesh& mesh = Mesh::Plate(2, 2)) {
    WriteInputs(mesh);
    WritePartProfileFile(Path(".CT1"), mesh, 40.0, 40.0);
  }
  void Polymer(const std::map<int, std::string>& lines) {
    Write(".MAL", PolymerFile({PolymerSection("[First_Kind]", PolymerLines(lines))}));
  }
};

struct ErrorCase {
  const char* what;
  std::function<void(WarpInputStageTest&)> change;
  std::string message;   // in the report ("" for a console-only message)
};

TEST_F(WarpInputStageTest, ErrorsStopWithTheirMessage) {
  auto header = [](WarpInputStageTest& t, const std::string& line) {
    std::string text = Mesh::Plate(2, 2).Text();
    const size_t start = text.find("*/\n") + 3;
    text.replace(start, text.find('\n', start) - start, line);
    t.Write(".PG1", text);
  };
  const ErrorCase cases[] = {
      {"no part geometry file", [](WarpInputStageTest& t) { std::remove(t.Path(".PG1").c_str()); },
       "\n !! Error D1020 !!  Part geometry file 'filename.PG1/PG2/PG3 not found \n"},
      {"no process condition file", [](WarpInputStageTest& t) { std::remove(t.Path(".PRC").c_str()); },
       "\n !! Error D1005 !!  WARP process condition file 'filename.PRC' not found \n"},
      {"no polymer property file", [](WarpInputStageTest& t) { std::remove(t.Path(".MAL").c_str()); },
       "\n !! Error D1009 !!  Polymer properties file 'filename.MAL' not found \n"},
      {"no element", [&](WarpInputStageTest& t) { header(t, "0 9 1.0 1.0"); },
       "\n !! Error D4002 !!  No. of part elements must be above 0 \n"},
      {"no node", [&](WarpInputStageTest& t) { header(t, "8 0 1.0 1.0"); },
       "\n !! Error D4003 !!  No. of part nodes must be above 0 \n"},
      {"thickness factor 0", [&](WarpInputStageTest& t) { header(t, "8 9 0.0 1.0"); },
       "\n !! Error D4004 !!  Elm. thickness factor of Part must be above 0 .\n"},
      {"coordinate factor below 0", [&](WarpInputStageTest& t) { header(t, "8 9 1.0 -1.0"); },
       "\n !! Error D4005 !!  Node coordinate factor of Part must be above 0 .\n"},
      {"part geometry file without a title block",
       [](WarpInputStageTest& t) {
         std::string text = Mesh::Plate(2, 2).Text();
         t.Write(".PG1", text.substr(text.find("*/\n") + 3));
       },
       ""},
      {"no [Flpk_ProcessData]",
       [](WarpInputStageTest& t) { t.Write(".PRC", "[Warp_ProcessData]\nReference = 35001 = 5 = 25\n"); },
       "Section [Flpk_ProcessData] not found"},
      {"no [Warp_ProcessData]",
       [](WarpInputStageTest& t) { t.Write(".PRC", ProcessFile({}, 25.0, false, false)); },
       "Section [Warp_ProcessData] not found"},
      {"[Warp_ProcessData] before [Flpk_ProcessData]",
       [](WarpInputStageTest& t) { t.Write(".PRC", ProcessFile({}, 25.0, true)); },
       "Section [Warp_ProcessData] not found"},
      {"no [Warp_ComputeData]", [](WarpInputStageTest& t) { t.Write(".CPU", "[Flpk_ComputeData]\n"); },
       "Section [Warp_ComputeData] not found"},
      {"no compute data file at all",
       [](WarpInputStageTest& t) {
         std::remove(t.Path(".CPU").c_str());
         gWarpFiles.default_cpu = t.Path(".nothing");
       },
       "not found, nor the default file"},
      {"no [First_Kind]", [](WarpInputStageTest& t) { t.Write(".MAL", "Polymer\n[Second_Kind]\n"); },
       "Section [First_Kind] not found"},
      {"no [Second_Kind] with the second material",
       [](WarpInputStageTest& t) { t.Write(".PRC", ProcessFile({{14, 1}})); },
       "Section [Second_Kind] not found"},
      {"[Warp_FixBC] with two node numbers",
       [](WarpInputStageTest& t) { t.Write(".BC1", "[Gate_Info]\n[EOF]\n[Warp_FixBC]\n  12  40\n"); },
       "[Warp_FixBC]: three boundary node numbers expected."},
      {"an element number outside 1..E",
       [](WarpInputStageTest& t) {
         std::string text = Mesh::Plate(2, 2).Text();
         text[text.find("\n2 ") + 1] = '9';
         t.Write(".PG1", text);
       },
       "1 element line(s) carry an element number outside 1 ~ 8."},
      {"a node number outside 1..N",
       [](WarpInputStageTest& t) {
         Mesh m = Mesh::Plate(2, 2);
         m.elements[3].n2 = 10;
         t.Write(".PG1", m.Text());
       },
       "node number 10 on line 4 lies outside 1 ~ 9."},
      {"a negative third node number",
       [](WarpInputStageTest& t) {
         Mesh m = Mesh::Plate(2, 2);
         m.elements[0].n3 = -2;
         t.Write(".PG1", m.Text());
       },
       "node number -2 on line 1 lies outside 1 ~ 9."},
      {"a part geometry file that ends early",
       [](WarpInputStageTest& t) {
         std::string text = Mesh::Plate(2, 2).Text();
         text.erase(text.rfind("9 "));
         t.Write(".PG1", text);
       },
       "ends before node line 9."},
      {"a property count above 15", [](WarpInputStageTest& t) { t.Polymer({{14, "16 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"}}); },
       "line 14: count 16 above the line's capacity of 15."},
      {"a property line with fewer values than its count", [](WarpInputStageTest& t) { t.Polymer({{15, "2 1.0e10"}}); },
       "line 15: fewer values than its count."},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    std::remove(Path(".WD1").c_str());
    std::remove(Path(".BC1").c_str());
    WriteJob();
    c.change(*this);
    EXPECT_EXIT(vReadWarpInputData(), ::testing::ExitedWithCode(1), "");
    if (!c.message.empty()) {
      EXPECT_NE(Report().find(c.message), std::string::npos) << Report();
    }
  }
}

TEST_F(WarpInputStageTest, AllFourCountErrorsAreReported) {
  WriteJob();
  Write(".PG1", "/* no counts */\n0 0 0.0 0.0\n");
  EXPECT_EXIT(vReadWarpInputData(), ::testing::ExitedWithCode(1), "");
  const std::string report = Report();
  for (const char* code : {"D4002", "D4003", "D4004", "D4005"})
    EXPECT_NE(report.find(code), std::string::npos) << code << "\n" << report;
}

TEST_F(WarpInputStageTest, MissingExchangedFilesStopBeforeTheProcessFile) {
  WriteJob();
  std::remove(Path(".CT1").c_str());
  std::remove(Path(".PRC").c_str());
  EXPECT_EXIT(vReadWarpInputData(), ::testing::ExitedWithCode(1), "");
  const std::string report = Report();
  EXPECT_NE(report.find("\n !! Error D1025 !!  Both of results file 'filename.RS1/RS2'(from DEDI-DEDE) and \n"),
            std::string::npos) << report;
  EXPECT_EQ(report.find("D1005"), std::string::npos) << report;

  // Any one of the three passes.
  for (const char* ext : {".RS1", ".PT1", ".CT1"}) {
    Restart();
    WriteJob();
    std::remove(Path(".CT1").c_str());
    Write(ext, " /* */\n");
    vReadWarpInputData();
    std::remove(Path(ext).c_str());
  }
}

TEST_F(WarpInputStageTest, ThicknessErrorOnlyForPartElementsAndTheRunGoesOn) {
  Mesh m = Mesh::Plate(2, 2);
  m.elements[1].thickness = 0.0;
  m.InsertLine(5, 2, 5, 0.0, -1);   // a connector of zero thickness
  WriteJob(m);
  vReadWarpInputData();
  const std::string report = Report();
  EXPECT_NE(report.find("\n !! Error D4016 !!  Part element #     2 has irrational thickness(or diameter)\n"),
            std::string::npos) << report;
  EXPECT_EQ(report.find("Part element #     5"), std::string::npos) << report;
  EXPECT_NE(report.find("       No. of Sprue/Runer Elements= 1     \n"), std::string::npos) << report;
}

struct ValueCase {
  const char* what;
  std::function<void(WarpInputStageTest&)> change;
  std::function<void(const std::string& report)> check;
};

TEST_F(WarpInputStageTest, KeptValuesTable) {
  const ValueCase cases[] = {
      {"fibre switch 0: no fibre fraction", [](WarpInputStageTest& t) { t.Write(".PRC", ProcessFile({{11, 0}, {12, 1}, {13, 30}})); },
       [](const std::string&) {
         EXPECT_EQ(gWarpRun.fibre_weight_fraction, 0.0);
         EXPECT_EQ(gWarpRun.fibre_volume_fraction, 0.0);
       }},
      {"fibres by weight", [](WarpInputStageTest& t) { t.Write(".PRC", ProcessFile({{11, 1}, {12, 1}, {13, 30}})); },
       [](const std::string&) {
         EXPECT_DOUBLE_EQ(gWarpRun.fibre_weight_fraction, 0.3);
         EXPECT_EQ(gWarpRun.fibre_volume_fraction, 0.0);
       }},
      {"fibres by volume (kind 3)", [](WarpInputStageTest& t) { t.Write(".PRC", ProcessFile({{11, 1}, {12, 3}, {13, 30}})); },
       [](const std::string&) {
         EXPECT_EQ(gWarpRun.fibre_weight_fraction, 0.0);
         EXPECT_DOUBLE_EQ(gWarpRun.fibre_volume_fraction, 0.3);
       }},
      {"melt and reference temperatures in kelvin",
       [](WarpInputStageTest& t) { t.Write(".PRC", ProcessFile({{2, 240.0}, {15, 250.0}}, 30.0)); },
       [](const std::string& report) {
         EXPECT_DOUBLE_EQ(gWarpRun.melt_temperature1, 240.0 + 273.15);
         EXPECT_DOUBLE_EQ(gWarpRun.melt_temperature2, 250.0 + 273.15);
         EXPECT_DOUBLE_EQ(gWarpRun.reference_temperature, 30.0 + 273.15);
         EXPECT_NE(report.find(" (8.60e+01 oF)\n"), std::string::npos) << report;
       }},
      {"pair rule", [](WarpInputStageTest& t) { t.Polymer({{14, "1  5e-5"}, {15, "2  1.0e10  3.0e10"}, {16, "2  0.45  0.35"}}); },
       [](const std::string&) {
         const WarpPolymer& p = gWarpPolymer;
         EXPECT_EQ(p.expansion[1].count, 2);
         EXPECT_EQ(p.expansion[1].v[1], 5e-5);
         EXPECT_EQ(p.expansion[1].v[2], 5e-5);
         EXPECT_EQ(p.modulus[1].v[1], 3.0e10);
         EXPECT_EQ(p.modulus[1].v[2], 1.0e10);
         EXPECT_EQ(p.poisson[1].v[1], 0.35);
         EXPECT_EQ(p.poisson[1].v[2], 0.45);
         EXPECT_EQ(p.modulus[2].v[1], 3.0e10);   // one material: material 2 is a copy
       }},
      {"derived shear modulus", [](WarpInputStageTest& t) { t.Polymer({{15, "1  3e10"}, {16, "1  0.35"}, {27, "0"}}); },
       [](const std::string&) {
         EXPECT_EQ(gWarpPolymer.shear[1].count, 1);
         EXPECT_DOUBLE_EQ(gWarpPolymer.shear[1].v[1], 3e10 / 2.7);
       }},
      {"fibre line of count 3", [](WarpInputStageTest& t) { t.Polymer({{20, "3  1.0  20.0  4.0e-6"}}); },
       [](const std::string&) {
         const FibreProperties& f = gWarpPolymer.fibre;
         EXPECT_EQ(f.aspect_ratio, 20.0);
         EXPECT_EQ(f.expansion, 4.0e-6);
         EXPECT_EQ(f.modulus, -1.0);
         EXPECT_EQ(f.poisson, -1.0);
         EXPECT_EQ(f.density, -1.0);
       }},
      {"reactive material: no fibre values, derived shear modulus",
       [](WarpInputStageTest& t) { t.Polymer({{15, "2  2.0e10  2.0e10"}, {16, "2  0.25  0.25"}, {17, "2  0.5  0.5"}}); },
       [](const std::string&) {
         EXPECT_EQ(gWarpPolymer.fibre.modulus, -1.0);
         EXPECT_EQ(gWarpPolymer.fibre.density, -1.0);
         EXPECT_DOUBLE_EQ(gWarpPolymer.shear[1].v[1], 2.0e10 / 2.5);
         EXPECT_DOUBLE_EQ(gWarpPolymer.shear[2].v[1], 2.0e10 / 2.5);
       }},
      {"second material: its section and its fibre line",
       [](WarpInputStageTest& t) {
         t.Write(".PRC", ProcessFile({{14, 1}}));
         t.Write(".MAL", PolymerFile({PolymerSection("[First_Kind]", PolymerLines({{20, "6 0 30 5e-6 8e11 0.2 2.6"}})),
                                      PolymerSection("[Second_Kind]", PolymerLines({{15, "2  2.0e10  2.0e10"},
                                                                                    {20, "2  0  15"}}))}));
       },
       [](const std::string&) {
         EXPECT_EQ(gWarpPolymer.modulus[1].v[1], 1.34e10);
         EXPECT_EQ(gWarpPolymer.modulus[2].v[1], 2.0e10);
         EXPECT_EQ(gWarpPolymer.fibre.aspect_ratio, 15.0);
         EXPECT_EQ(gWarpPolymer.fibre.expansion, -1.0);
       }},
      {"solver choice 2", [](WarpInputStageTest& t) { t.Write(".CPU", ComputeFile({{2, 2}})); },
       [](const std::string&) { EXPECT_EQ(gWarpRun.direct_solver, 1); }},
      {"solver choice 1", [](WarpInputStageTest& t) { t.Write(".CPU", ComputeFile({{2, 1}})); },
       [](const std::string&) { EXPECT_EQ(gWarpRun.direct_solver, 0); }},
      {"solver choice 3", [](WarpInputStageTest& t) { t.Write(".CPU", ComputeFile({{2, 3}})); },
       [](const std::string&) { EXPECT_EQ(gWarpRun.direct_solver, 0); }},
      {"iteration limit as given", [](WarpInputStageTest& t) { t.Write(".CPU", ComputeFile({{10, 500}})); },
       [](const std::string&) { EXPECT_EQ(gWarpRun.multigrid_limit, 500); }},
      {"iteration limit 3000 after an unknown id", [](WarpInputStageTest& t) { t.Write(".CPU", ComputeFile({{10, 500}}, 39999)); },
       [](const std::string&) { EXPECT_EQ(gWarpRun.multigrid_limit, 3000); }},
      {"boundary nodes of the compute data", [](WarpInputStageTest& t) { t.Write(".CPU", ComputeFile({{5, 1}, {6, 3}, {7, 9}})); },
       [](const std::string& report) {
         EXPECT_EQ(gWarpRun.boundary_node[1], 1);
         EXPECT_EQ(gWarpRun.boundary_node[2], 3);
         EXPECT_EQ(gWarpRun.boundary_node[3], 9);
         EXPECT_EQ(report.find("BC_node"), std::string::npos);
       }},
      {"[Warp_FixBC] replaces them",
       [](WarpInputStageTest& t) {
         t.Write(".CPU", ComputeFile({{5, 1}, {6, 3}, {7, 9}}));
         t.Write(".BC1", "[Gate_Info]\n  1 2 0 0 100 0 0 0\n[EOF]\n[Warp_FixBC]\n  12  40\r\n  77\n[EOF]\n");
       },
       [](const std::string& report) {
         EXPECT_EQ(gWarpRun.boundary_node[1], 12);
         EXPECT_EQ(gWarpRun.boundary_node[2], 40);
         EXPECT_EQ(gWarpRun.boundary_node[3], 77);
         EXPECT_NE(report.find("    BC_node 1= 12\n"), std::string::npos) << report;
         EXPECT_NE(report.find("    BC_node 2= 40\n"), std::string::npos) << report;
         EXPECT_NE(report.find("    BC_node 3= 77\n"), std::string::npos) << report;
       }},
      {"thickness correction 1", [](WarpInputStageTest&) {},
       [](const std::string& report) {
         EXPECT_NE(report.find("\n # Thickness Correction=  1\n\n"), std::string::npos) << report;
       }},
      {"thickness correction 0: a line without its ninth value",
       [](WarpInputStageTest& t) {
         Mesh m = Mesh::Plate(2, 2);
         m.elements[5].divisor = false;
         t.Write(".PG1", m.Text());
       },
       [](const std::string& report) {
         EXPECT_NE(report.find("\n # Thickness Correction=  0\n\n"), std::string::npos) << report;
       }},
      {"aspect ratios: 2 and 12.5 not counted, exactly 10 counted",
       [](WarpInputStageTest& t) {
         Mesh m;
         m.nodes = {{0, 0, 0}, {1, 0, 0}, {0.5, std::sqrt(0.75), 0}, {0.514, 0.16918239315201372, 0}};
         m.elements = {{1, 2, 3, 0.2, 1, true}, {1, 2, 4, 0.2, 1, true}};
         m.InsertLine(99, 1, 2, 0.05, 2);   // length / (2 d) = 10: counted
         m.InsertLine(99, 1, 2, 0.04, 2);   // 12.5: not counted
         t.Write(".PG1", m.Text());
       },
       [](const std::string& report) {
         EXPECT_NE(report.find("   The # of tri-element with aspect ratio > 10 = 1\n"), std::string::npos) << report;
         EXPECT_NE(report.find("   The # of runner-element with aspect ratio < 10  = 1\n"), std::string::npos) << report;
       }},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    for (const char* ext : {".WD1", ".BC1"}) std::remove(Path(ext).c_str());
    WriteJob();
    c.change(*this);
    vReadWarpInputData();
    c.check(Report());
  }
}

TEST_F(WarpInputStageTest, ReportEchoAndStatistics) {
  WriteJob();
  vReadWarpInputData();
  const std::string report = Report();
  for (const char* line : {"\n # Process information ......       \n", "\n # Material data information ......                \n",
                           "\n # Solver parameter information ......   \n", "\n # Geometric data information ......          \n",
                           "   No. of nodes...................= 9     \n", "   Input Gate  No. ...............= 0     \n",
                           "   No. of elements................= 8     \n", "       No. of Part Elements.......= 8     \n",
                           "   Thickness  Factor..............= 1.00  \n", "   Coordinate factor..............= 1.00  \n",
                           "<br>Line 15=  2  1.34e+10  1.34e+10\n", "\n[First_Kind]\n"})
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  EXPECT_EQ(gWarpRun.model_style, kSurfaceStyle);
  EXPECT_EQ(gWarp.node[3][8], 8);
  EXPECT_DOUBLE_EQ(gWarp.x[9], 2.0);
}

}  // namespace
}  // namespace warptest
