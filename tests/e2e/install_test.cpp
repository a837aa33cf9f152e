// The installation folder that `cmake --install` lays out: the four programs and the mesh generator
// under bin/, Standard/ as shipped, the sample job under samples/plate/, the output guide under
// docs/, and that sample run through the chain from a copy with the installed programs and the
// installation folder as "1@" argument.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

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
  for (const char* program : {"Fenvaro", "pipe", "cool", "Kamrel", "meshgen"})
    EXPECT_TRUE(fs::exists(prefix / "bin" / program)) << program;
  EXPECT_EQ(harness::readFile(prefix / "docs" / "outputs.md"),
            harness::readFile(fs::path(SUITE_SOURCE_DIR) / "docs" / "outputs.md"));
  for (const char* file : {"String.STD", "Unit.STD", "File.CPU"})
    EXPECT_EQ(harness::readFile(prefix / "Standard" / file),
              harness::readFile(fs::path(harness::installDir()) / "Standard" / file))
        << file;

  // The installed sample is the shipped one, file for file, and holds only input files.
  const fs::path installed_sample = prefix / "samples" / "plate";
  std::vector<std::string> shipped;
  for (const auto& f : fs::directory_iterator(fs::path(SUITE_SAMPLES_DIR) / "plate")) {
    shipped.push_back(f.path().filename().string());
    EXPECT_EQ(harness::readFile(installed_sample / f.path().filename()), harness::readFile(f.path()))
        << f.path().filename();
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(installed_sample), fs::directory_iterator()),
            static_cast<std::ptrdiff_t>(shipped.size()));
  for (const char* produced : {"plate.RS1", "plate.PT1", "plate.CT1", "plate.WL1", "plate.PI1"})
    EXPECT_FALSE(fs::exists(installed_sample / produced)) << produced;

  // The chain on a copy of the installed sample: pipe, its results as cool's pipe results, cool,
  // Fenvaro on cool's wall temperatures, Kamrel on what the two hand on. One thread each: the
  // tests run side by side.
  const std::string job = (dir.path() / "job" / "plate").string();
  fs::create_directories(dir.path() / "job");
  harness::copyJobAs(installed_sample, job);
  const std::string folder = prefix.string() + "/";
  const harness::RunResult network = harness::run((prefix / "bin" / "pipe").string(), {job, "1@"}, "", {}, 120);
  ASSERT_EQ(network.exit_code, 0) << network.out;
  fs::copy_file(job + ".PI3", job + ".PI1");
#ifndef SUITE_SANITIZED_BUILD
  const harness::RunResult cool =
      harness::run((prefix / "bin" / "cool").string(), {job, "1@", folder, "2@", "-cpu", "1"}, "", {}, 600);
  ASSERT_EQ(cool.exit_code, 0) << cool.out;
  EXPECT_TRUE(fs::exists(job + ".WL1"));
  EXPECT_TRUE(fs::exists(job + ".CT1"));
#endif
  const harness::RunResult fill =
      harness::run((prefix / "bin" / "Fenvaro").string(), {job, "1@", folder, "2@", "-cpu", "1"}, "", {}, 600);
  ASSERT_EQ(fill.exit_code, 0) << fill.out;
  const std::string report = harness::mask(harness::readFile(job + ".KD1"));
  const std::string closing = fenvarotext::ForJob(fenvarotext::kReportClosing, job);
  ASSERT_GE(report.size(), closing.size());
  EXPECT_EQ(report.substr(report.size() - closing.size()), closing);

  const harness::RunResult warp =
      harness::run((prefix / "bin" / "Kamrel").string(), {job, "1@", folder, "2@", "-cpu", "1"}, "", {}, 600);
  ASSERT_EQ(warp.exit_code, 0) << warp.out;
  EXPECT_NE(harness::readFile(job + ".WD1").find("Warpage stage results summary"), std::string::npos);
  EXPECT_NE(harness::readFile(job + ".WR1").find("[Warp_Residual_ResultsStr]"), std::string::npos);
}

}  // namespace
