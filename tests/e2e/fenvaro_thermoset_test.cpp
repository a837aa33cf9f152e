// Thermoset runs of the filling program end to end on the thermoset_cure job: the end of packing by
// time (stop mode 2) and by cure (stop mode 1), the criterion that is never reached, the stop mode
// the input rejects, the step table, the packing and exchange files, and the clamping forces of
// the filling summary in klbf.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

struct ThermosetRun {
  harness::TempDir dir;
  std::string job;
  harness::RunResult result;
  std::string report;
};

// The job with the process values of `values` (string id -> value text) replaced; `bare` "file"
// or "dir" puts a file or a folder at the bare job path first.
void RunThermoset(ThermosetRun& r, const std::map<int, std::string>& values, const std::string& bare = "") {
  r.job = (r.dir.path() / "job").string();
  harness::copyJobAs(fs::path(SUITE_JOBS_DIR) / "thermoset_cure", r.job);
  std::string prc;
  for (const std::string& line : harness::lines(harness::readFile(r.job + ".PRC"))) {
    std::string out = line;
    for (const auto& [id, value] : values)
      if (line.find("= " + std::to_string(id) + " =") != std::string::npos) out = line.substr(0, line.rfind('=') + 1) + " " + value;
    prc += out + "\n";
  }
  harness::writeFile(r.job + ".PRC", prc);
  if (bare == "file") harness::writeFile(r.job, "left by an earlier run\n");
  if (bare == "dir") fs::create_directory(r.job);
  r.result = harness::run(FENVARO_EXE, {r.job, "1@", harness::installDir(), "2@", "-cpu", "1"}, "", {}, 120);
  r.report = harness::readFile(r.job + ".KD1");
}

// The step lines of the console output: step number, time, conversion (min, %) and the line.
struct StepLine {
  int step = 0;
  double time = 0.0, min_conversion = 0.0;
  std::string text;
};
std::vector<StepLine> StepLines(const std::string& out) {
  std::vector<StepLine> steps;
  for (const std::string& line : harness::lines(out)) {
    StepLine s;
    double p = 0.0;
    if (line.size() > 70 && std::sscanf(line.c_str(), "%d %lf %lf %lf", &s.step, &s.time, &p, &s.min_conversion) == 4 &&
        line.find('(') != std::string::npos) {
      s.text = line;
      steps.push_back(s);
    }
  }
  return steps;
}

// The numeric fields of the lines of a file after its first line.
std::vector<std::vector<double>> Records(const std::string& path) {
  std::vector<std::vector<double>> rows;
  const auto all = harness::lines(harness::readFile(path));
  for (size_t i = 1; i < all.size(); ++i) {
    std::istringstream in(all[i]);
    std::vector<double> row;
    for (double v; in >> v;) row.push_back(v);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// The node rows of the [Pack_ResultsStr] block.
std::vector<std::vector<double>> PackRows(const std::string& path) {
  std::vector<std::vector<double>> rows;
  bool in_block = false;
  for (const std::string& line : harness::lines(harness::readFile(path))) {
    if (line.find("[Pack_ResultsStr]") != std::string::npos) in_block = true;
    if (!in_block || line.find("StrIndx") != std::string::npos || line.find('=') != std::string::npos) continue;
    std::istringstream in(line);
    std::vector<double> row;
    for (double v; in >> v;) row.push_back(v);
    if (row.size() == 10) rows.push_back(row);
  }
  return rows;
}

const char kWarning[] = "The cure criterion 100.00 % is not reached";
const char kPackingStart[] = "Thermoset Injection Packing process is beginning";

TEST(FenvaroThermoset, EndOfPackingByTimeWritesThePackingFiles) {
  ThermosetRun r;
  RunThermoset(r, {{31016, "2"}}, "file");
  ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
  const auto steps = StepLines(r.result.out);
  ASSERT_GE(steps.size(), 3u);
  // Packing runs from the switch-over (98 % of the 1 s fill) to the total packing time of 10 s.
  EXPECT_GE(steps.back().time, 10.0);
  EXPECT_LT(steps[steps.size() - 2].time, 11.0);

  const std::string pr1 = harness::readFile(r.job + ".PR1");
  EXPECT_NE(pr1.find(" ** DEDI-DEDE/D-Uradi PAcking Results File **"), std::string::npos);
  EXPECT_NE(pr1.find("   Glength= 17   |   Npen= 1   |   Item= 9\n"), std::string::npos);
  size_t at = 0;
  for (const char* item : {"22015", "22022", "22023", "22024", "22016", "22017", "22003", "22004", "22011"}) {
    at = pr1.find(std::string("StrIndx= ") + item, at);
    EXPECT_NE(at, std::string::npos) << item;
  }
  EXPECT_EQ(PackRows(r.job + ".PR1").size(), 17u);

  // One line per element of the part geometry file after the title.
  EXPECT_EQ(harness::lines(harness::readFile(r.job + ".PT1")).size(), 19u);
  const auto rs = Records(r.job + ".RS1");
  ASSERT_EQ(rs.size(), 18u);
  for (const auto& row : rs) {
    ASSERT_EQ(row.size(), 15u);
    EXPECT_EQ(row[3], 0.0);
    EXPECT_EQ(row[4], 1.0);
    EXPECT_EQ(row[5], 1.0);
  }
  // The triangles' frames are right-handed and orthonormal; the beams' normals are zero.
  for (size_t e = 0; e < 16; ++e) {
    const auto& v = rs[e];
    const double e2xn[3] = {v[10] * v[14] - v[11] * v[13], v[11] * v[12] - v[9] * v[14], v[9] * v[13] - v[10] * v[12]};
    EXPECT_NEAR(std::hypot(v[6], v[7], v[8]), 1.0, 1e-5);
    EXPECT_NEAR(v[6] * v[9] + v[7] * v[10] + v[8] * v[11], 0.0, 1e-5);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(e2xn[k], v[6 + k], 1e-5);   // e2 = n x e1, so e2 x n = e1
  }
  EXPECT_EQ(rs[16][12], 0.0);
  EXPECT_EQ(rs[17][14], 0.0);
  // Ending by time keeps the file at the bare job path.
  EXPECT_TRUE(fs::is_regular_file(r.job));
}

TEST(FenvaroThermoset, EndByCureDeletesTheBareJobFileNeverAFolder) {
  for (const char* bare : {"file", "dir"}) {
    SCOPED_TRACE(bare);
    ThermosetRun r;
    RunThermoset(r, {{31016, "1"}}, bare);
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
    EXPECT_EQ(r.result.out.find("is not reached"), std::string::npos);
    // 99 % of the volume at the 90 % criterion; the criterion is judged on the cure at the start
    // of a step, so the run ends in the step after the one in which the conversion reached it.
    const auto rows = PackRows(r.job + ".PR1");
    ASSERT_EQ(rows.size(), 17u);
    int cured = 0;
    for (const auto& row : rows) cured += row[9] >= 90.0 ? 1 : 0;
    EXPECT_GE(cured, 16);
    const auto steps = StepLines(r.result.out);
    ASSERT_GE(steps.size(), 3u);
    EXPECT_GE(steps[steps.size() - 2].min_conversion, 90.0);
    EXPECT_LT(steps[steps.size() - 3].min_conversion, 90.0);
    EXPECT_GT(steps.back().time, 10.0);   // whatever the packing time
    EXPECT_TRUE(fs::exists(r.job + ".RS1"));
    if (std::string(bare) == "file") EXPECT_FALSE(fs::exists(r.job));
    else EXPECT_TRUE(fs::is_directory(r.job));
  }
}

TEST(FenvaroThermoset, CriterionMetAtOnceEndsAtTheFirstPackingStep) {
  ThermosetRun r;
  RunThermoset(r, {{31016, "1"}, {31017, "0.0"}});
  ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
  const size_t packing = r.result.out.find(kPackingStart);
  ASSERT_NE(packing, std::string::npos);
  EXPECT_TRUE(StepLines(r.result.out.substr(packing)).empty());
  EXPECT_TRUE(fs::exists(r.job + ".PR1"));
}

TEST(FenvaroThermoset, CriterionNeverReachedEndsWithAWarning) {
  ThermosetRun r;
  RunThermoset(r, {{31016, "1"}, {31017, "100.0"}}, "file");
  ASSERT_FALSE(r.result.timed_out);
  ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
  EXPECT_NE(r.result.out.find(kWarning), std::string::npos);
  EXPECT_NE(r.report.find(kWarning), std::string::npos);
  EXPECT_GT(StepLines(r.result.out).back().time, 10.0);   // not before the total packing time
  EXPECT_TRUE(fs::exists(r.job + ".PR1"));
  EXPECT_TRUE(fs::is_regular_file(r.job));
}

TEST(FenvaroThermoset, StopModeWithoutAnEndStopsAtInput) {
  ThermosetRun r;
  RunThermoset(r, {{31016, "3"}});
  EXPECT_EQ(r.result.exit_code, 1) << r.result.out;
  const char message[] = " !! Error !!  Unauthorized thermoset stop mode 3 (1 cure criterion, 2 end of packing)\n";
  EXPECT_NE(r.result.out.find(message), std::string::npos) << r.result.out;
  EXPECT_NE(r.report.find(message), std::string::npos);
  EXPECT_FALSE(fs::exists(r.job + ".FR1"));
}

TEST(FenvaroThermoset, StepTableAndClampForcesInKlbf) {
  ThermosetRun r;
  RunThermoset(r, {{31016, "1"}});
  ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
  // The head before steps 1, 16, 31, ...; the step counter starts at 1; the last field is 0.
  const auto all = harness::lines(r.result.out);
  const std::string head = "  I Time(s) P(Mpa) MinC Qrate(c/s) Fvol(%)  UF     ErP     ErQ(ErM)   FR   IR  ";
  std::vector<int> after_head;
  for (size_t i = 0; i + 2 < all.size(); ++i)
    if (all[i] == head) {
      EXPECT_EQ(all[i + 1], std::string(79, '-'));
      after_head.push_back(std::atoi(all[i + 2].c_str()));
    }
  const auto steps = StepLines(r.result.out);
  ASSERT_GE(steps.size(), 31u);
  ASSERT_EQ(after_head.size(), (steps.size() - 1) / 15 + 1);
  for (size_t k = 0; k < after_head.size(); ++k) EXPECT_EQ(after_head[k], static_cast<int>(15 * k + 1));
  for (size_t k = 0; k < steps.size(); ++k) {
    EXPECT_EQ(steps[k].step, static_cast<int>(k + 1));
    EXPECT_EQ(steps[k].text.substr(steps[k].text.size() - 4), "( 0)") << steps[k].text;
  }
  // A tonne of the series (1e9 dyn) is 2.248 klbf.
  for (const char* label : {"11007 : Machine direction clamping force = ", "11005 : Z direction clamping force    = "}) {
    const size_t at = r.report.find(label);
    ASSERT_NE(at, std::string::npos) << label;
    double tonnes = 0.0, klbf = 0.0;
    ASSERT_EQ(std::sscanf(r.report.c_str() + at + std::string(label).size(), "%le Ton (%le Klbf)", &tonnes, &klbf), 2);
    EXPECT_GT(tonnes, 0.0);
    EXPECT_NEAR(klbf, tonnes * 2.248, 0.006 * klbf) << label;
  }
}

}  // namespace
