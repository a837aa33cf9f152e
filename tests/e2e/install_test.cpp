// The installation folder that `cmake --install` lays out: the programs under bin/, Standard/ as
// shipped, and the sample job run from there with the installation folder as its "1@" argument.
#include <gtest/gtest.h>

#include "tests/e2e/fenvaro_texts.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

TEST(Install, SampleJobRunsFromTheInstallationFolder) {
  harness::TempDir dir;
  const fs::path prefix = dir.path() / "suite";
  const harness::RunResult installed =
      harness::run(CMAKE_EXE, {"--install", SUITE_BINARY_DIR, "--prefix", prefix.string()}, "", {}, 120);
  ASSERT_EQ(installed.exit_code, 0) << installed.out;
  for (const char* program : {"Fenvaro", "pipe", "meshgen"})
    EXPECT_TRUE(fs::exists(prefix / "bin" / program)) << program;
  for (const char* file : {"String.STD", "Unit.STD", "File.CPU"})
    EXPECT_EQ(harness::readFile(prefix / "Standard" / file),
              harness::readFile(fs::path(harness::installDir()) / "Standard" / file))
        << file;

  const std::string job = (dir.path() / "job" / "plate").string();
  fs::create_directories(dir.path() / "job");
  harness::copyJobAs(fs::path(SUITE_SAMPLES_DIR) / "plate", job);
  const harness::RunResult fill = harness::run((prefix / "bin" / "Fenvaro").string(),
                                               {job, "1@", prefix.string() + "/", "2@", "-cpu", "1"}, "", {}, 600);
  ASSERT_EQ(fill.exit_code, 0) << fill.out;
  const std::string report = harness::mask(harness::readFile(job + ".KD1"));
  const std::string closing = fenvarotext::ForJob(fenvarotext::kReportClosing, job);
  ASSERT_GE(report.size(), closing.size());
  EXPECT_EQ(report.substr(report.size() - closing.size()), closing);

  const harness::RunResult network = harness::run((prefix / "bin" / "pipe").string(), {job, "1@"}, "", {}, 120);
  EXPECT_EQ(network.exit_code, 0) << network.out;
  EXPECT_TRUE(fs::exists(job + ".PI3"));
}

}  // namespace
