// The warpage program end to end on a copy of the sample plate with a part temperature profile
// written by the test (through the shared record layout): the report against its expected text,
// the processor lines, the stale results files it deletes, and the stop without exchanged files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "model/exchange.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

class KamrelRun : public ::testing::Test {
 protected:
  void SetUp() override {
    job = (dir.path() / "plate").string();
    harness::copyJobAs(fs::path(SUITE_SAMPLES_DIR) / "plate", job);
  }

  // A profile line for every element of the part geometry file but the connectors.
  void WriteProfile(double face1, double face2) {
    std::ifstream pg1(job + ".PG1");
    std::string line;
    while (std::getline(pg1, line) && line.find("*/") == std::string::npos) {
    }
    int elements = 0, nodes = 0;
    pg1 >> elements >> nodes;
    std::getline(pg1, line);
    FILE* out = std::fopen((job + ".CT1").c_str(), "w");
    ASSERT_NE(out, nullptr);
    vWritePartProfileTitle(out);
    for (int k = 1; k <= elements; ++k) {
      std::getline(pg1, line);
      std::istringstream fields(line);
      int number = 0, n1 = 0, n2 = 0, n3 = 0, code = 0;
      double thickness = 0.0;
      fields >> number >> n1 >> n2 >> n3 >> thickness >> code;
      if (code != -1) vWritePartProfileRecord(out, {number, face1, face2});
    }
    ASSERT_EQ(std::fclose(out), 0);
  }

  harness::RunResult Run(const std::vector<std::string>& more = {}, const std::vector<std::string>& env = {}) {
    std::vector<std::string> args = {job, "1@", harness::installDir(), "2@"};
    args.insert(args.end(), more.begin(), more.end());
    return harness::run(KAMREL_EXE, args, dir.str(), env, 120.0);
  }

  // The report with the clock and machine lines masked and the job path replaced.
  std::string Report() const {
    std::string text = harness::mask(harness::readFile(job + ".WD1"));
    for (size_t at; (at = text.find(job)) != std::string::npos;) text.replace(at, job.size(), "<job>");
    return text;
  }

  harness::TempDir dir;
  std::string job;
};

TEST_F(KamrelRun, SamplePlateWithAPartTemperatureProfile) {
  WriteProfile(45.0, 55.0);
  const harness::RunResult r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string expected =
      harness::readFile(fs::path(SUITE_SOURCE_DIR) / "tests/e2e/expected/kamrel_plate_report.txt");
  EXPECT_EQ(Report(), expected);
  // The banner is on the console only.
  EXPECT_NE(r.out.find("  Quorvant Injection Molding Simulation     \n"), std::string::npos) << r.out;
  EXPECT_EQ(Report().find("Quorvant"), std::string::npos);
  EXPECT_NE(r.out.find("\n # Surface WARP V2017 analysis is beginning ......\n"), std::string::npos) << r.out;
}

TEST_F(KamrelRun, ProcessorLinesAndStaleResultsFiles) {
  WriteProfile(45.0, 55.0);
  for (int k = 12; k <= 19; ++k) harness::writeFile(job + ".WR" + std::to_string(k), "stale\n");
  harness::writeFile(job + ".TM1", "temporary\n");
  struct Case {
    std::vector<std::string> args;
    const char* threads;
  };
  const Case cases[] = {{{}, "  4"}, {{"-cpu", "0"}, "  4"}, {{"-cpu", "2"}, "  2"}, {{"-cpu", "9"}, "  4"}};
  for (const Case& c : cases) {
    const harness::RunResult r = Run(c.args, {"OMP_NUM_THREADS=4"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string report = harness::readFile(job + ".WD1");
    EXPECT_NE(report.find(" # Maximum number of treads of the run-time system=   4\n"), std::string::npos) << report;
    EXPECT_NE(report.find(std::string(" # Number of processor available of running process= ") + c.threads + "\n"),
              std::string::npos) << report;
    EXPECT_NE(report.find(" # System machine information - Number of processor= "), std::string::npos);
  }
  for (int k = 12; k <= 19; ++k) EXPECT_FALSE(fs::exists(job + ".WR" + std::to_string(k))) << k;
  EXPECT_FALSE(fs::exists(job + ".TM1"));
}

TEST_F(KamrelRun, ReadsTheResidualStressesAndPartTemperaturesTheFillingProgramWrote) {
  // The producer's files as they stand: the filling program runs the sample (post-filling flag
  // on) and leaves .RS1 and .PT1; the warpage program reads both without a mismatch warning.
  const harness::RunResult fill = harness::run(FENVARO_EXE, {job, "1@", harness::installDir(), "2@"}, dir.str(), {}, 300.0);
  ASSERT_EQ(fill.exit_code, 0) << fill.out;
  ASSERT_TRUE(fs::exists(job + ".RS1"));
  ASSERT_TRUE(fs::exists(job + ".PT1"));
  const harness::RunResult r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string report = harness::readFile(job + ".WD1");
  EXPECT_EQ(report.find("Warring"), std::string::npos) << report;
  EXPECT_NE(report.find("Analysis has Completed"), std::string::npos) << report;
}

TEST_F(KamrelRun, NoExchangedFileStopsWithD1025) {
  const harness::RunResult r = Run();
  EXPECT_EQ(r.exit_code, 1) << r.out;
  const std::string report = harness::readFile(job + ".WD1");
  EXPECT_NE(report.find("!! Error D1025 !!"), std::string::npos) << report;
  EXPECT_EQ(report.find("Process information"), std::string::npos) << report;
  EXPECT_EQ(report.rfind("<HTML>\n", 0), 0u) << report;
}

}  // namespace
