// The exchanged-file reader: renumbering, residual stresses with their record test, part
// temperatures from the post-filling file or the profile, the warnings and the stop.
#include "kamrel/exchanged.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <string>

#include "kamrel/geometry.h"
#include "kamrel/records.h"
#include "tests/kamrel/fixture.h"

namespace warptest {
namespace {

constexpr double kK = 273.15;
const char* const kRsMismatch = "Residual stress(.RS1/RS2) file element number inconsistent.";
const char* const kRsMissing = "Residual stress(*.RS1/RS2) file doesn't exist.";
const char* const kPtMismatch = "Check element number in 'filename.PT1/PT2'";
const char* const kPtMissing = "Part temperature(*.PT1/PT2) file doesn't exist.";
const char* const kCtMismatch = "Check element number in 'filename.CT1/CT2'";
const char* const kCtMissing = "Part temperature(*.CT1/CT2) file doesn't exist.";
const char* const kFormat = "The Residual Stress file is not correct format.";

// A 2 x 1 plate (4 triangles, 6 nodes) with a runner line before the second triangle and one at
// the end: elements 1 T, 2 R, 3 T, 4 T, 5 T, 6 R.
Mesh RunnerPlate() {
  Mesh m = Mesh::Plate(2, 1);
  m.InsertLine(2, 1, 2, 0.3, 2);
  m.InsertLine(99, 2, 3, 0.3, 2);
  return m;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ExchangedFilesTest : public WarpJobTest {
 protected:
  // Reads the mesh as the input stage does, then the exchanged files; returns the report.
  std::string Read(const Mesh& mesh) {
    Write(".PG1", mesh.Text());
    vReadWarpGeometry();
    gWarpRun.reference_temperature = 20.0 + kK;
    gWarpRun.residual_stress_flag = 1;
    vReadStressAndTemperatures();
    return Report();
  }
  void ExpectDefaultStresses() {
    const WarpModel& w = gWarp;
    for (int e = 1; e <= w.triangle_count; ++e) {
      EXPECT_EQ(w.stress1[e], 0.0);
      EXPECT_EQ(w.stress2[e], 0.0);
      EXPECT_EQ(w.indicator[e], 1.0);
      EXPECT_EQ(w.orientation[e], 1.0);
      EXPECT_EQ(w.e1[0][e], 1.0);
      EXPECT_EQ(w.e2[1][e], 1.0);
      EXPECT_EQ(w.en[2][e], 1.0);
      EXPECT_EQ(w.e1[1][e] + w.e1[2][e] + w.e2[0][e] + w.e2[2][e] + w.en[0][e] + w.en[1][e], 0.0);
    }
  }
};

TEST_F(ExchangedFilesTest, RenumbersTrianglesFirstAndMatchesTheJthTriangleRecord) {
  const Mesh mesh = RunnerPlate();
  WriteStressFile(Path(".RS1"), StressRecords(mesh));
  WritePartTemperatureFile(Path(".PT1"), mesh, 60.0);
  Write(".CT1", "garbage: a profile that is not needed is not read\n");
  const std::string report = Read(mesh);

  const WarpModel& w = gWarp;
  EXPECT_EQ(w.triangle_count, 4);
  EXPECT_EQ(w.element_count, 4);
  EXPECT_EQ(w.file_element_count, 6);
  EXPECT_EQ(gWarpRun.residual_stress_flag, 1);
  // File lines of the triangles: 1, 3, 4, 5; the runners (2, 6) follow as 5 and 6.
  const int line_of[5] = {0, 1, 3, 4, 5};
  for (int j = 1; j <= 4; ++j) {
    const MeshElement& e = mesh.elements[line_of[j] - 1];
    EXPECT_EQ(w.node[1][j], e.n1);
    EXPECT_EQ(w.node[2][j], e.n2);
    EXPECT_EQ(w.node[3][j], e.n3);
    EXPECT_NEAR(w.stress1[j], -1.0e6 * line_of[j], 1e-6 * 1e6 * line_of[j]) << j;
    EXPECT_NEAR(w.stress2[j], 2.0e5 * line_of[j], 1e-6 * 2e5 * line_of[j]) << j;
    EXPECT_DOUBLE_EQ(w.indicator[j], 0.75);
    EXPECT_DOUBLE_EQ(w.orientation[j], 0.6);
    EXPECT_DOUBLE_EQ(w.bottom_temperature[j], 60.0 + kK);
    EXPECT_DOUBLE_EQ(w.top_temperature[j], 60.0 + kK);
  }
  EXPECT_EQ(w.node[1][5], 1);
  EXPECT_EQ(w.node[2][5], 2);
  EXPECT_EQ(w.node[3][5], 0);
  EXPECT_EQ(w.node[1][6], 2);
  EXPECT_EQ(w.node[3][6], 0);
  // Every element keeps its own nodes at its own number.
  EXPECT_EQ(w.file_node[3][2], 0);
  EXPECT_EQ(w.file_node[3][3], mesh.elements[2].n3);
  EXPECT_EQ(report.find("Warring"), std::string::npos) << report;
  EXPECT_NE(report.find("   Part Max. Extent= 2.00  cm\n"), std::string::npos) << report;
}

struct StressCase {
  const char* what;
  std::function<void(ResidualStressRecord&)> change;   // applied to the record of element 3
  bool accepted;
};

TEST_F(ExchangedFilesTest, ResidualStressRecordTestTable) {
  const StressCase cases[] = {
      {"e1 of length 0.99 is normalised", [](ResidualStressRecord& r) { r.e1 = {0.99, 0, 0}; }, true},
      {"dot product 0.02", [](ResidualStressRecord& r) { r.e2 = {0.02, 0.9998, 0}; }, true},
      {"e1 of length 1.03", [](ResidualStressRecord& r) { r.e1 = {1.03, 0, 0}; }, false},
      {"dot product 0.021", [](ResidualStressRecord& r) { r.e2 = {0.021, 0.99978, 0}; }, false},
      {"orientation value 1.5", [](ResidualStressRecord& r) { r.orientation = 1.5; }, false},
  };
  for (const StressCase& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    const Mesh mesh = RunnerPlate();
    auto records = StressRecords(mesh);
    c.change(records[2]);
    WriteStressFile(Path(".RS1"), records);
    WritePartTemperatureFile(Path(".PT1"), mesh, 60.0);
    Write(".WD1", "");
    const std::string report = Read(mesh);
    EXPECT_EQ(gWarpRun.residual_stress_flag, c.accepted ? 1 : 0);
    EXPECT_EQ(Count(report, kFormat), c.accepted ? 0u : 1u) << report;
    if (c.accepted) {
      EXPECT_NEAR(gWarp.e1[0][2], 1.0, 1e-12);
      const double len = std::hypot(gWarp.e2[0][2], gWarp.e2[1][2], gWarp.e2[2][2]);
      EXPECT_NEAR(len, 1.0, 1e-12);
    } else {
      ExpectDefaultStresses();
    }
    EXPECT_EQ(report.find("Warring"), std::string::npos) << report;
  }
}

// The files present and what the reader makes of them.
struct FilesCase {
  const char* what;
  std::function<void(ExchangedFilesTest&, Mesh&)> write;   // may change the mesh too
  int flag;
  std::vector<const char*> warnings;                        // every other warning is absent
  double bottom, top;                                       // K, every triangle
};

TEST_F(ExchangedFilesTest, FilesPresentTable) {
  const double ref = 20.0 + kK;
  const FilesCase cases[] = {
      {"only the profile: read crosswise as a linear profile",
       [](ExchangedFilesTest& t, Mesh& m) { WritePartProfileFile(t.Path(".CT1"), m, 40.0, 60.0); },
       0, {kRsMissing, kPtMissing}, (3 * (60.0 + kK) - (40.0 + kK)) / 2, (3 * (40.0 + kK) - (60.0 + kK)) / 2},
      {"post-filling file of the right count: the profile is not read",
       [](ExchangedFilesTest& t, Mesh& m) {
         WritePartTemperatureFile(t.Path(".PT1"), m, 80.0);
         WritePartProfileFile(t.Path(".CT1"), m, 40.0, 60.0);
       },
       0, {kRsMissing}, 80.0 + kK, 80.0 + kK},
      {"post-filling file one record short, no profile: the reference temperature",
       [](ExchangedFilesTest& t, Mesh& m) {
         WriteStressFile(t.Path(".RS1"), StressRecords(m));
         Mesh shorter = m;
         shorter.elements.pop_back();
         WritePartTemperatureFile(t.Path(".PT1"), shorter, 80.0);
       },
       1, {kPtMismatch, kCtMismatch}, ref, ref},
      {"post-filling file short, profile right: the profile",
       [](ExchangedFilesTest& t, Mesh& m) {
         Mesh shorter = m;
         shorter.elements.pop_back();
         WritePartTemperatureFile(t.Path(".PT1"), shorter, 80.0);
         WritePartProfileFile(t.Path(".CT1"), m, 50.0, 50.0);
       },
       0, {kRsMissing, kPtMismatch}, 50.0 + kK, 50.0 + kK},
      {"residual stresses one record short, temperatures there",
       [](ExchangedFilesTest& t, Mesh& m) {
         auto records = StressRecords(m);
         records.pop_back();
         WriteStressFile(t.Path(".RS1"), records);
         WritePartTemperatureFile(t.Path(".PT1"), m, 80.0);
       },
       0, {kRsMismatch}, 80.0 + kK, 80.0 + kK},
      {"profile of a model with a connector: no line for it, accepted",
       [](ExchangedFilesTest& t, Mesh& m) {
         m.InsertLine(3, 2, 5, 0.0, -1);
         WriteStressFile(t.Path(".RS1"), StressRecords(m));
         WritePartProfileFile(t.Path(".CT1"), m, 45.0, 45.0);
       },
       1, {kPtMissing}, 45.0 + kK, 45.0 + kK},
      {"a residual stress record number outside 1..E",
       [](ExchangedFilesTest& t, Mesh& m) {
         auto records = StressRecords(m);
         records[1].element = 7;
         WriteStressFile(t.Path(".RS1"), records);
         WritePartTemperatureFile(t.Path(".PT1"), m, 80.0);
       },
       0, {kRsMismatch}, 80.0 + kK, 80.0 + kK},
      {"more triangle records than triangles (runner numbers replaced)",
       [](ExchangedFilesTest& t, Mesh& m) {
         auto records = StressRecords(m);
         records[1].element = 1;
         records[5].element = 3;
         WriteStressFile(t.Path(".RS1"), records);
         WritePartTemperatureFile(t.Path(".PT1"), m, 80.0);
       },
       0, {kRsMismatch}, 80.0 + kK, 80.0 + kK},
      {"a post-filling temperature that is no number",
       [](ExchangedFilesTest& t, Mesh& m) {
         WriteStressFile(t.Path(".RS1"), StressRecords(m));
         std::string text = " /* post-filling */\n";
         for (size_t k = 1; k <= m.elements.size(); ++k)
           text += std::to_string(k) + (k == 4 ? "  nan\n" : "  8.0e+01\n");
         t.Write(".PT1", text);
       },
       1, {kPtMismatch, kCtMismatch}, ref, ref},
  };
  for (const FilesCase& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    for (const char* ext : {".RS1", ".PT1", ".CT1", ".WD1"}) std::remove(Path(ext).c_str());
    Mesh mesh = RunnerPlate();
    c.write(*this, mesh);
    const std::string report = Read(mesh);
    EXPECT_EQ(gWarpRun.residual_stress_flag, c.flag);
    for (const char* warning : {kRsMismatch, kRsMissing, kPtMismatch, kPtMissing, kCtMismatch, kCtMissing}) {
      const bool expected = std::find(c.warnings.begin(), c.warnings.end(), warning) != c.warnings.end();
      EXPECT_EQ(Count(report, warning), expected ? 1u : 0u) << warning << "\n" << report;
    }
    for (int j = 1; j <= gWarp.triangle_count; ++j) {
      EXPECT_NEAR(gWarp.bottom_temperature[j], c.bottom, 1e-9) << j;
      EXPECT_NEAR(gWarp.top_temperature[j], c.top, 1e-9) << j;
    }
    if (c.flag == 0) ExpectDefaultStresses();
  }
}

TEST_F(ExchangedFilesTest, StopsWithoutUsableStressesAndTemperatures) {
  const Mesh mesh = RunnerPlate();
  auto records = StressRecords(mesh);
  records.pop_back();
  WriteStressFile(Path(".RS1"), records);
  EXPECT_EXIT(Read(mesh), ::testing::ExitedWithCode(1), "");
  const std::string report = Report();
  EXPECT_NE(report.find(kRsMismatch), std::string::npos) << report;
  EXPECT_NE(report.find(kCtMissing), std::string::npos) << report;
  EXPECT_NE(report.find("\n !! Error !!  The required files are not enough for executing WARP.\n"),
            std::string::npos) << report;
}

}  // namespace
}  // namespace warptest
