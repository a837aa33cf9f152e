// The filling program on whole jobs: a generated disk fills under flow-rate control and ends with
// exit code 0; pressure control at a low injection pressure ends in a short shot (C2005, exit
// code 1).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

const std::string kMeshgen = std::string(TOOLS_DIR) + "/meshgen";

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  const size_t pos = s.find(from);
  EXPECT_NE(pos, std::string::npos) << from;
  if (pos != std::string::npos) s.replace(pos, from.size(), to);
  return s;
}

// A centre-gated disk with the sample job's compute data and material and the given process file.
std::string MakeDisk(const harness::TempDir& dir, const std::string& prc) {
  const fs::path templates = dir.path() / "templates";
  fs::create_directories(templates);
  const fs::path sample = fs::path(SUITE_SAMPLES_DIR) / "plate";
  fs::copy_file(sample / "plate.CPU", templates / "job.CPU");
  fs::copy_file(sample / "plate.MAL", templates / "job.MAL");
  harness::writeFile(templates / "job.PRC", prc);
  const std::string job = (dir.path() / "disk").string();
  const harness::RunResult r = harness::run(kMeshgen, {"disk", "--out", job, "--radius", "40", "--thickness", "2",
                                                       "--rings", "8", "--sectors", "24", "--template",
                                                       templates.string()});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  return job;
}

std::string SampleProcess() { return harness::readFile(fs::path(SUITE_SAMPLES_DIR) / "plate" / "plate.PRC"); }

}  // namespace

TEST(FenvaroFill, DiskFillsUnderFlowRateControl) {
  harness::TempDir dir;
  const std::string job = MakeDisk(dir, SampleProcess());
  const harness::RunResult r = harness::run(FENVARO_EXE, {job, "1@", harness::installDir(), "2@"}, "", {}, 120.0);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("C2005"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("###  Surface DEDI-DEDE V2017 Analysis has Completed   ###"), std::string::npos);
}

TEST(FenvaroFill, LowPressureEndsInAShortShot) {
  harness::TempDir dir;
  std::string prc = SampleProcess();
  // Pressure control from the first step at 1 MPa.
  prc = Replace(prc, "= 31004 = 3 = 150.0", "= 31004 = 3 = 1.0");
  prc = Replace(prc, "= 31006 = 2 = 98.0", "= 31006 = 2 = 0.0");
  prc = Replace(prc, "Ram-speed profile                       = 50001\n2   100.0", "Ram-speed profile                       = 50001\n0   100.0");
  const std::string job = MakeDisk(dir, prc);
  const harness::RunResult r = harness::run(FENVARO_EXE, {job, "1@", harness::installDir(), "2@"}, "", {}, 120.0);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  const std::string report = harness::readFile(job + ".KD1");
  for (const char* line : {"!! Error C2005 !!  A Short-Shot has occurred during the Flow Process",
                           " The flow rate is less than 0.010000 of initial flow rate.", " Inlet Gate Pres.= ",
                           " ** CPU Time     **  : "}) {
    EXPECT_NE(report.find(line), std::string::npos) << line;
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(report.find("Analysis has Completed"), std::string::npos);
}

namespace {

// With the pressure solve switched off nothing drives the melt: the front never moves, and the
// run must end as a short shot with its results instead of stepping forever.
TEST(FenvaroFill, StalledFrontEndsAsShortShot) {
  harness::TempDir dir;
  const std::string job = (dir.path() / "plate").string();
  harness::copyJobAs(fs::path(SUITE_SAMPLES_DIR) / "plate", job);
  const std::string cpu = harness::readFile(job + ".CPU");
  harness::writeFile(job + ".CPU", Replace(cpu, "= 32002 = 0 = 1", "= 32002 = 0 = 0"));
  const harness::RunResult r = harness::run(FENVARO_EXE, {job, "1@", harness::installDir(), "2@"}, "", {}, 60.0);
  EXPECT_EQ(r.exit_code, 1) << r.out.substr(0, 2000);
  EXPECT_NE(r.out.find("!! Error C2005 !!"), std::string::npos);
  EXPECT_TRUE(fs::exists(job + ".FR1"));
}

}  // namespace
