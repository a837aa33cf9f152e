// Filling results of whole runs of the filling program: the sample plate job's filling results
// file, frame file and part temperature file; a short shot, which writes its results and ends with
// exit code 1; and a job whose output files cannot be written, which stops with a message and
// exit code 1 within seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <cstdio>
#include <cstdlib>

#include "fenvaro/framefile.h"
#include "tests/support/harness.h"
#include "runtime/results.h"

namespace {

namespace fs = std::filesystem;

// What the tests read of a part geometry file: node coordinates and element nodes.
struct Model {
  std::vector<std::array<double, 3>> xyz;   // [node - 1]
  std::vector<std::array<int, 3>> elements;  // node 3 0 for a two-node element
};

Model ReadGeometry(const fs::path& pg1) {
  std::ifstream in(pg1);
  std::string line;
  while (std::getline(in, line) && line.find("*/") == std::string::npos) {
  }
  int ne = 0, nn = 0;
  std::getline(in, line);
  std::istringstream(line) >> ne >> nn;
  Model m;
  for (int e = 0; e < ne && std::getline(in, line); ++e) {
    std::istringstream s(line);
    int number, a, b, c;
    s >> number >> a >> b >> c;
    m.elements.push_back({a, b, c});
  }
  for (int n = 0; n < nn && std::getline(in, line); ++n) {
    std::istringstream s(line);
    int number;
    double x, y, z;
    s >> number >> x >> y >> z;
    m.xyz.push_back({x, y, z});
  }
  return m;
}

harness::RunResult RunJob(const std::string& stem) {
  // One thread: the machine is shared with the other tests.
  return harness::run(FENVARO_EXE, {stem, "1@", harness::installDir(), "2@", "-cpu", "1"}, "", {}, 600);
}

class PlateJobTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new harness::TempDir;
    harness::copyJob(fs::path(SUITE_SAMPLES_DIR) / "plate", dir->path());
    stem = (dir->path() / "plate").string();
    result = new harness::RunResult(RunJob(stem));
  }
  static void TearDownTestSuite() {
    delete result;
    delete dir;
  }
  static harness::TempDir* dir;
  static std::string stem;
  static harness::RunResult* result;
};
harness::TempDir* PlateJobTest::dir = nullptr;
std::string PlateJobTest::stem;
harness::RunResult* PlateJobTest::result = nullptr;

TEST_F(PlateJobTest, FillingResultsHoldAFillTimeForEveryNodeIncreasingAlongTheFlow) {
  ASSERT_EQ(result->exit_code, 0) << result->out;
  const Model model = ReadGeometry(stem + ".PG1");
  const int nodes = static_cast<int>(model.xyz.size());
  ASSERT_EQ(nodes, 235);

  ResultsContent c;
  std::string error;
  ASSERT_TRUE(bReadResultsFile(stem + ".FR1", c, error)) << error;
  EXPECT_EQ(sCheckResults(c), "");
  EXPECT_EQ(c.job_path, stem);
  const ResultsBlock* flow = pFindBlock(c, "Flow_ResultsStr");
  ASSERT_NE(flow, nullptr);
  EXPECT_EQ(flow->nGlength, nodes);
  ASSERT_EQ(flow->rows.size(), static_cast<size_t>(nodes));
  ASSERT_EQ(flow->items[0].iStrIndx, 21001);
  std::vector<double> t(nodes + 1);
  for (int i = 0; i < nodes; ++i) {
    EXPECT_EQ(flow->rows[i].iLabel, i + 1);
    t[i + 1] = flow->rows[i].values[0];
    EXPECT_GT(t[i + 1], 0.0) << "node " << i + 1 << " has no fill time";
  }
  // The melt reached every node between the mould (50 degC) and the melt temperature (230 degC).
  ASSERT_EQ(flow->items[5].iStrIndx, 21006);
  for (int i = 0; i < nodes; ++i) {
    EXPECT_GT(flow->rows[i].values[5], 50.0) << "node " << i + 1;
    EXPECT_LT(flow->rows[i].values[5], 230.5) << "node " << i + 1;
  }
  // The velocity block follows the main block.
  EXPECT_NE(pFindBlock(c, "Fvel_ResultsStr"), nullptr);

  // Along the flow: the sprue from the injection node 235 down to the gate, then the plate's
  // centre line y = 2.5 cm from x = 0 to its far end.
  std::vector<int> path = {235, 234, 233, 232};
  std::map<double, int> centre_line;
  for (int n = 1; n <= nodes; ++n) {
    const auto& p = model.xyz[n - 1];
    if (std::fabs(p[1] - 2.5) < 1e-9 && std::fabs(p[2]) < 1e-9) centre_line[p[0]] = n;
  }
  ASSERT_EQ(centre_line.size(), 21u);
  for (const auto& [x, n] : centre_line) path.push_back(n);
  for (size_t k = 1; k < path.size(); ++k)
    EXPECT_LE(t[path[k - 1]], t[path[k]]) << "nodes " << path[k - 1] << " and " << path[k];
  EXPECT_LT(t[path.front()], 0.1 * t[path.back()]);

  // Every node but the injection node filled after one of its neighbours: melt only enters a
  // node from a filled one. The nodes left at the switch from filling take the time of that step,
  // as do the nodes the last step filled.
  std::vector<double> earliest(nodes + 1, 1e30);
  for (const auto& e : model.elements) {
    const int k = e[2] != 0 ? 3 : 2;
    for (int a = 0; a < k; ++a)
      for (int b = 0; b < k; ++b)
        if (a != b) earliest[e[a]] = std::min(earliest[e[a]], t[e[b]]);
  }
  const double end = *std::max_element(t.begin() + 1, t.end());
  for (int n = 1; n < 235; ++n) {
    if (t[n] < end) EXPECT_LT(earliest[n], t[n]) << "node " << n;
    else EXPECT_LE(earliest[n], t[n]) << "node " << n;
  }
}

TEST_F(PlateJobTest, FrameFileEndsWithTheFilledState) {
  ASSERT_EQ(result->exit_code, 0) << result->out;
  FrameFileContent frames;
  std::string error;
  ASSERT_TRUE(bReadFrameFile(stem + ".FFB1", frames, error)) << error;
  const int nodes = 235;
  EXPECT_EQ(frames.items[0].long_count, nodes);
  ASSERT_GE(frames.frame_count, 2);
  EXPECT_LE(frames.frame_count, 11);
  EXPECT_EQ(fs::file_size(stem + ".FFB1"), static_cast<uintmax_t>(nFrameFileBytes(nodes, frames.frame_count)));
  // The first frame: nothing filled yet, the melt temperature (230 degC) everywhere.
  const FrameValues& first = frames.frames.front();
  EXPECT_EQ(first.label, 0.0f);
  for (int i = 0; i < nodes; ++i) EXPECT_NEAR(first.temperature[i], 230.0f, 1e-4);

  // The last frame holds the fill times of the filling results file.
  ResultsContent c;
  ASSERT_TRUE(bReadResultsFile(stem + ".FR1", c, error)) << error;
  const ResultsBlock* flow = pFindBlock(c, "Flow_ResultsStr");
  ASSERT_NE(flow, nullptr);
  // One frame per writing of the filling results, labelled by its count.
  for (int k = 0; k < frames.frame_count; ++k) EXPECT_EQ(frames.frames[k].label, 10.0f * k);
  const FrameValues& last = frames.frames.back();
  for (int i = 0; i < nodes; ++i) {
    const double t = flow->rows[i].values[0];
    EXPECT_NEAR(last.fill_time[i], t, 1e-6 * std::fabs(t)) << "node " << i + 1;
    EXPECT_NEAR(last.pressure[i], flow->rows[i].values[1], 1e-6 * std::fabs(flow->rows[i].values[1]) + 1e-12);
  }

  // The filling part temperatures: the title line and one line per node.
  const auto lines = harness::lines(harness::readFile(stem + ".FT1"));
  ASSERT_GE(lines.size(), static_cast<size_t>(nodes + 1));
  EXPECT_EQ(lines[0], "/* DEDI-DEDE/Vedar3A Part Temperature(Filling) */");
  EXPECT_EQ(lines[nodes].rfind("235   ", 0), 0u);
}

// The step lines of the console: step number -> (time, maximum pressure in MPa).
std::map<int, std::pair<double, double>> StepLines(const std::string& out) {
  std::map<int, std::pair<double, double>> steps;
  for (const std::string& line : harness::lines(out)) {
    int step = 0;
    double t = 0.0, p = 0.0;
    char bar = 0;
    if (std::sscanf(line.c_str(), "%d %lf %lf%c", &step, &t, &p, &bar) == 4 && bar == '|') steps[step] = {t, p};
  }
  return steps;
}

// The value of a summary line "   <code> : <text> = <value> ..." of the console.
double dSummaryValue(const std::string& out, const std::string& code) {
  const size_t at = out.find(code + " : ");
  if (at == std::string::npos) return -1.0;
  return std::atof(out.c_str() + out.find('=', at) + 1);
}

// The global XY data file holds one row per recorded step: row k is the step of step line k + 1,
// with the machine-direction column the boundary conditions ask for; the clamping-force maxima of
// the summary are those of its rows up to the summary window.
TEST_F(PlateJobTest, GlobalXYDataFollowsTheStepLines) {
  ASSERT_EQ(result->exit_code, 0) << result->out;
  ResultsContent c;
  std::string error;
  ASSERT_TRUE(bReadResultsFile(stem + ".GX1", c, error)) << error;
  EXPECT_EQ(sCheckResults(c), "");
  EXPECT_EQ(c.nDashes, 94);
  const ResultsBlock* b = pFindBlock(c, "Flpk_Globl_XYData");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->items.size(), 7u);   // with the machine direction of the sample
  EXPECT_EQ(b->items[3].iStrIndx, 11007);
  ASSERT_GE(b->rows.size(), 10u);
  const auto steps = StepLines(result->out);
  for (size_t k = 1; k <= b->rows.size(); ++k) {
    const auto& v = b->rows[k - 1].values;
    ASSERT_EQ(steps.count(static_cast<int>(k) + 1), 1u) << k;
    const auto [t, p] = steps.at(static_cast<int>(k) + 1);
    EXPECT_NEAR(v[0], t, 1.0001e-3) << "row " << k;
    EXPECT_NEAR(v[1], p, 1.0001e-3) << "row " << k;
  }

  // The summary window ends at the first step past 0.98 of the largest fill time.
  ResultsContent fr;
  ASSERT_TRUE(bReadResultsFile(stem + ".FR1", fr, error)) << error;
  double last_fill = 0.0;
  for (const auto& row : pFindBlock(fr, "Flow_ResultsStr")->rows) last_fill = std::max(last_fill, row.values[0]);
  size_t window = b->rows.size();
  for (size_t k = 1; k <= b->rows.size(); ++k)
    if (b->rows[k - 1].values[0] > 0.98 * last_fill) {
      window = k;
      break;
    }
  const struct {
    const char* code;
    int column;
  } forces[] = {{"11007", 3}, {"11003", 4}, {"11004", 5}, {"11005", 6}};
  for (const auto& f : forces) {
    double highest = 0.0;
    for (size_t k = 1; k <= window; ++k) highest = std::max(highest, b->rows[k - 1].values[f.column]);
    EXPECT_NEAR(dSummaryValue(result->out, f.code), highest, 0.0051 + 0.0005 * highest) << f.code;
  }

  // The flow-rate history of the injection node: the flow rate of the step, the melt being
  // compressed a little while the ram speed changes.
  std::istringstream history(harness::readFile(stem + ".QX1"));
  std::string line;
  std::getline(history, line);
  std::getline(history, line);
  int matched = 0;
  while (std::getline(history, line)) {
    double t = 0.0, q = 0.0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf", &t, &q), 2) << line;
    for (const auto& row : b->rows)
      if (std::fabs(row.values[0] - t) < 5e-4) {
        EXPECT_NEAR(q, row.values[2], 0.02 * row.values[2]) << line;
        ++matched;
        break;
      }
  }
  EXPECT_GT(matched, 10);
}

// The nodal XY data file: a time record per writing and a column per record in both node blocks;
// the column of the switch from filling holds the pressures of the filling results; nodes without
// a temperature show the mould temperature (50 degC), never less.
TEST_F(PlateJobTest, NodalXYDataHoldsAColumnPerRecord) {
  ASSERT_EQ(result->exit_code, 0) << result->out;
  ResultsContent c, fr, gx;
  std::string error;
  ASSERT_TRUE(bReadResultsFile(stem + ".PX1", c, error)) << error;
  EXPECT_EQ(sCheckResults(c), "");
  const ResultsBlock* time = pFindBlock(c, "Time_Data");
  const ResultsBlock* p = pFindBlock(c, "Flpk_Pnode_XYData");
  const ResultsBlock* T = pFindBlock(c, "Flpk_Tnode_XYData");
  ASSERT_TRUE(time && p && T);
  const size_t records = time->rows.size();
  ASSERT_GE(records, 10u);
  for (size_t k = 1; k <= records; ++k) EXPECT_EQ(time->rows[k - 1].iLabel, static_cast<long>(k));
  EXPECT_EQ(p->items[0].nWide, static_cast<long>(records));
  EXPECT_EQ(T->items[0].nWide, static_cast<long>(records));
  EXPECT_FALSE(fs::exists(stem + ".DP1"));   // the run deletes its working copy

  ASSERT_TRUE(bReadResultsFile(stem + ".GX1", gx, error)) << error;
  const double end_of_filling = pFindBlock(gx, "Flpk_Globl_XYData")->rows.back().values[0];
  size_t column = records;
  for (size_t k = 0; k < records; ++k)
    if (std::fabs(time->rows[k].values[0] - end_of_filling) < 1e-9) {
      column = k;
      break;
    }
  ASSERT_LT(column, records);
  ASSERT_TRUE(bReadResultsFile(stem + ".FR1", fr, error)) << error;
  const ResultsBlock* flow = pFindBlock(fr, "Flow_ResultsStr");
  ASSERT_EQ(p->rows.size(), flow->rows.size());
  for (size_t i = 0; i < flow->rows.size(); ++i)
    EXPECT_NEAR(p->rows[i].values[column], flow->rows[i].values[1], 0.0005 + 1e-9) << "node " << i + 1;

  int mould = 0;
  for (const auto& row : T->rows) {
    for (double v : row.values) EXPECT_GE(v, 50.0 - 1e-9) << "node " << row.iLabel;
    if (std::fabs(row.values[0] - 50.0) < 1e-9) ++mould;
  }
  EXPECT_GT(mould, 100);   // at the first record the melt has reached a few nodes only
}

// The summary and design-advice file at the bare job path: the end of filling and the summary's
// pressure and clamping force (the largest of the X, Y and Z window maxima).
TEST_F(PlateJobTest, SummaryAndAdviceFileAtTheBareJobPath) {
  ASSERT_EQ(result->exit_code, 0) << result->out;
  const std::string text = harness::readFile(stem);
  ASSERT_EQ(text.rfind("[Language= ENGLISH]\n ## Summary of Simulation ##\n\n", 0), 0u) << text;
  ResultsContent gx;
  std::string error;
  ASSERT_TRUE(bReadResultsFile(stem + ".GX1", gx, error)) << error;
  char line[64];
  std::snprintf(line, sizeof line, " Filling end at time= %6.3lf\n", pFindBlock(gx, "Flpk_Globl_XYData")->rows.back().values[0]);
  EXPECT_NE(text.find(line), std::string::npos) << text;
  const double force = std::max({dSummaryValue(result->out, "11003"), dSummaryValue(result->out, "11004"),
                                 dSummaryValue(result->out, "11005")});
  EXPECT_NEAR(std::atof(text.c_str() + text.find("Clamping force=") + 15), force, 0.0051);
  EXPECT_NEAR(std::atof(text.c_str() + text.find("Requiring injection pressure=") + 29),
              dSummaryValue(result->out, "25001"), 0.0051);
  EXPECT_NE(text.find("\n 75001\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 6), "[EoF]\n");
}

// Centre-gated disk (radius 5 cm, H = 0.2 cm, 10 rings of 32 nodes) of a Newtonian melt filled at
// a constant Q = 50 cm3/s: the front radius grows as R(t) = sqrt(Q t / (pi H)). A node counts as
// filled when its control volume is, which reaches half a ring spacing beyond it, so ring k at
// radius r_k fills at t = pi H (r_k + dr/2)^2 / Q, with the area of the 32-gon in place of the
// circle's. The disk's triangles between two rings all turn their diagonals the same way, so every
// node of a ring is like every other: each fills within 2 % of the closed form.
TEST(DiskJob, FillTimesFollowTheRadialFrontAtConstantFlowRate) {
  harness::TempDir dir;
  harness::copyJob(fs::path(SUITE_JOBS_DIR) / "disk_constant_q", dir.path());
  const std::string stem = (dir.path() / "job").string();
  const harness::RunResult r = RunJob(stem);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  ResultsContent c;
  std::string error;
  ASSERT_TRUE(bReadResultsFile(stem + ".FR1", c, error)) << error;
  const ResultsBlock* flow = pFindBlock(c, "Flow_ResultsStr");
  ASSERT_NE(flow, nullptr);
  const int rings = 10, sectors = 32;
  ASSERT_EQ(flow->rows.size(), static_cast<size_t>(1 + rings * sectors));
  const double pi = 3.14159265358979323846, H = 0.2, Q = 50.0, dr = 0.5;
  const double polygon = sectors / 2.0 * std::sin(2.0 * pi / sectors) / pi;
  const Model model = ReadGeometry(stem + ".PG1");
  for (int k = 5; k < rings; ++k) {   // past a few elements from the gate, before the switch-over
    for (int j = 0; j < sectors; ++j) {
      const int node = 2 + (k - 1) * sectors + j;
      const auto& p = model.xyz[node - 1];
      ASSERT_NEAR(std::hypot(p[0], p[1]), k * dr, 1e-5) << node;
      const double t = flow->rows[node - 1].values[0];
      const double expected = pi * H * std::pow(k * dr + dr / 2, 2) * polygon / Q;
      EXPECT_NEAR(t, expected, 0.02 * expected) << "node " << node;
    }
  }
}

TEST(ShortShotJob, WritesItsResultsAndEndsWithExitCodeOne) {
  harness::TempDir dir;
  harness::copyJob(fs::path(SUITE_JOBS_DIR) / "short_shot", dir.path());
  const std::string stem = (dir.path() / "job").string();
  const harness::RunResult r = RunJob(stem);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("!! Error C2005 !!  A Short-Shot has occurred during the Flow Process"), std::string::npos);
  // The design advice of a short shot: its one code.
  EXPECT_EQ(harness::readFile(stem), "\n[Language= ENGLISH]\n\n\n ## Design Advise ##\n\n2012.0\n 0\n 75003\n[EoF]\n");

  ResultsContent c;
  std::string error;
  ASSERT_TRUE(bReadResultsFile(stem + ".FR1", c, error)) << error;
  EXPECT_EQ(sCheckResults(c), "");
  const ResultsBlock* flow = pFindBlock(c, "Flow_ResultsStr");
  ASSERT_NE(flow, nullptr);
  EXPECT_EQ(flow->nGlength, 45);
  int reached = 0, unreached = 0;
  for (const auto& row : flow->rows) (row.values[0] > 0.0 ? reached : unreached) += 1;
  EXPECT_GT(reached, 0);
  EXPECT_GT(unreached, 0);   // a short shot leaves nodes without a fill time (-0.001)
  EXPECT_NE(pFindBlock(c, "Fvel_ResultsStr"), nullptr);

  // The frames of the tenths reached, then the one of the short-shot results.
  FrameFileContent frames;
  ASSERT_TRUE(bReadFrameFile(stem + ".FFB1", frames, error)) << error;
  ASSERT_GE(frames.frame_count, 2);
  const FrameValues& last = frames.frames.back();
  for (size_t i = 0; i < flow->rows.size(); ++i)
    EXPECT_NEAR(last.fill_time[i], flow->rows[i].values[0], 1e-6 * std::fabs(flow->rows[i].values[0]));
}

TEST(UnwritableJobFolder, StopsWithAMessageAndExitCodeOneWithinSeconds) {
  harness::TempDir dir;
  harness::copyJob(fs::path(SUITE_JOBS_DIR) / "short_shot", dir.path());
  const std::string stem = (dir.path() / "job").string();
  // A folder where the frame file would go: no program can create the file there, whoever runs.
  fs::create_directory(stem + ".FFB1");
  const auto start = std::chrono::steady_clock::now();
  const harness::RunResult r = RunJob(stem);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("!! Error !!  The file " + stem + ".FFB1 cannot be written"), std::string::npos) << r.out;
  EXPECT_NE(harness::readFile(stem + ".KD1").find("The file " + stem + ".FFB1 cannot be written"), std::string::npos);
  EXPECT_LT(seconds, 20.0);
  EXPECT_FALSE(fs::exists(stem + ".FR1"));
}

}  // namespace
