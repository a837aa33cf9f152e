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
