// Runs that cannot succeed end with a message naming what is wrong and exit code 1: a broken
// installation folder, a report or log that cannot be opened.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/harness.h"
#include "tools/mutate/mutate.h"

namespace {

namespace fs = std::filesystem;

// The sample plate with one value of one line of one file replaced (fields counted from 1).
std::string sMutatedSample(const fs::path& dir, const char* ext, int line, int field, const std::string& value) {
  const std::string job = (dir / "plate").string();
  harness::copyJobAs(fs::path(SUITE_SAMPLES_DIR) / "plate", job);
  std::istringstream in(harness::readFile(job + ext));
  std::string out, text;
  for (int n = 1; std::getline(in, text); ++n) {
    if (n == line) {
      std::istringstream words(text);
      std::string w, rebuilt;
      for (int k = 1; words >> w; ++k) rebuilt += (k == field ? value : w) + " ";
      text = rebuilt;
    }
    out += text + "\n";
  }
  harness::writeFile(job + ext, out);
  return job;
}

// A copy of the installation folder in which one table is a folder instead of a file.
std::string sBrokenInstall(const fs::path& root, const char* table) {
  const fs::path inst = root / "install";
  fs::create_directories(inst);
  fs::copy(harness::installDir(), inst, fs::copy_options::recursive);
  fs::remove(inst / "Standard" / table);
  fs::create_directories(inst / "Standard" / table / "inside");
  return inst.string() + "/";
}

TEST(FailedRuns, InstallationTableThatIsAFolder) {
  for (const char* table : {"String.STD", "Unit.STD"}) {
    SCOPED_TRACE(table);
    harness::TempDir dir;
    const std::string job = (dir.path() / "plate").string();
    harness::copyJobAs(fs::path(SUITE_SAMPLES_DIR) / "plate", job);
    const std::string inst = sBrokenInstall(dir.path(), table);
    const harness::RunResult r = harness::run(FENVARO_EXE, {job, "1@", inst, "2@"}, "", {}, 120);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("The installation file " + inst + "Standard/" + table + " cannot be read."),
              std::string::npos) << r.out;
  }
}

TEST(FailedRuns, ReportOrLogThatCannotBeOpened) {
  for (const char* ext : {".KD1", ".KLG1"}) {
    SCOPED_TRACE(ext);
    harness::TempDir dir;
    const std::string job = (dir.path() / "plate").string();
    harness::copyJobAs(fs::path(SUITE_SAMPLES_DIR) / "plate", job);
    fs::create_directories(job + ext);   // a folder where the file should be
    const harness::RunResult r = harness::run(FENVARO_EXE, {job, "1@", harness::installDir(), "2@"}, "", {}, 120);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("Fatal error in "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" File: " + job + ext), std::string::npos) << r.out;
  }
  // A job path too long for a file name.
  harness::TempDir dir;
  const std::string job = (dir.path() / std::string(200, 'j')).string() + "/" + std::string(900, 'k');
  const harness::RunResult r = harness::run(FENVARO_EXE, {job, "1@", harness::installDir(), "2@"}, "", {}, 120);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("Quality file name too long"), std::string::npos) << r.out;
}

TEST(FailedRuns, ThicknessTooLargeForTheFlowEndsWithoutHanging) {
  // A thickness whose cube overflows no longer keeps the time at 0 for ever: the run ends with a
  // message and exit code 1 within seconds, and no file left behind holds nan or inf.
  harness::TempDir dir;
  const std::string job = sMutatedSample(dir.path(), ".PG1", 8, 5, "1e160");
  const harness::RunResult r = harness::run(FENVARO_EXE, {job, "1@", harness::installDir(), "2@"}, "", {}, 60);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  EXPECT_NE(r.out.find("!! Error"), std::string::npos);
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if (e.path().extension() == ".FFB1") continue;   // binary
    EXPECT_FALSE(mutate::bHoldsNonFiniteText(harness::readFile(e.path()))) << e.path();
  }
}

TEST(FailedRuns, ValuesNoJobCanHaveAreRefusedAtInput) {
  struct Case {
    const char* what;
    const char* ext;
    int line, field;
    const char* value;
    const char* message;
  };
  const Case cases[] = {
      {"melt at 1e4 oC", ".PRC", 8, 8, "1e4", "The melt temperature of 10000 oC lies outside -273.15 to 1000 oC."},
      {"mould at 1e6 oC", ".PRC", 9, 8, "1e6", "The mould temperature of 1e+06 oC lies outside"},
      {"negative Tait volume", ".MAL", 29, 6, "-1.279", "The density of the first material is not a plausible"},
      {"Tait coefficient 1e300", ".MAL", 29, 7, "1e300", "The density of the first material is not a plausible"},
      {"specific heat 0", ".MAL", 26, 5, "0", "The specific heat of the first material is not a positive"},
      {"conductivity -1", ".MAL", 27, 5, "-1.6e4", "The conductivity of the first material is not a positive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    harness::TempDir dir;
    const std::string job = sMutatedSample(dir.path(), c.ext, c.line, c.field, c.value);
    const harness::RunResult r = harness::run(FENVARO_EXE, {job, "1@", harness::installDir(), "2@"}, "", {}, 60);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(job + ".FR1"));
  }
}

TEST(FailedRuns, PressureIterationFarFromItsToleranceEndsTheRun) {
  // Two iterations a step: each step ends at the limit with a warning line in the log and the
  // report, and ten such steps in a row far from the tolerance end the run as an error before
  // anything of packing is written.
  harness::TempDir dir;
  const std::string job = sMutatedSample(dir.path(), ".CPU", 14, 10, "2");
  fs::remove(job + ".RS1");   // the sample's stand-in for the warpage program
  const harness::RunResult r = harness::run(FENVARO_EXE, {job, "1@", harness::installDir(), "2@", "-cpu", "1"}, "", {}, 120);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  const std::string error = " !! Error !!  The pressure iteration has not converged in 10 steps in a row (step 10: ErP= ";
  const std::string report = harness::readFile(job + ".KD1"), log = harness::readFile(job + ".KLG1");
  for (const std::string* text : {&r.out, &report, &log}) {
    EXPECT_NE(text->find(error), std::string::npos) << *text;
    EXPECT_NE(text->find(" ** Warning ** The pressure iteration of step 1 has not converged in 2 iterations: ErP= "),
              std::string::npos) << *text;
  }
  EXPECT_EQ(r.out.find("Analysis has Completed"), std::string::npos);
  EXPECT_NE(report.find("CPU Time"), std::string::npos);
  for (const char* ext : {".PR1", ".PT1", ".RS1", ".FS1"}) EXPECT_FALSE(fs::exists(job + ext)) << ext;
}

TEST(FailedRuns, WallTemperatureNoMouldCanHaveMakesTheFileUnusable) {
  // One record of 1e5 oC: the file does not fit (D6001), the run takes the mould temperature.
  harness::TempDir dir;
  const std::string job = (dir.path() / "plate").string();
  harness::copyJobAs(fs::path(SUITE_SAMPLES_DIR) / "plate", job);
  std::string wl1 = "wall temperatures\n";
  for (int e = 1; e <= 404; ++e) wl1 += std::to_string(e) + (e == 17 ? "  1e5  60.0\n" : "  55.0  60.0\n");
  harness::writeFile(job + ".WL1", wl1);
  const harness::RunResult r = harness::run(FENVARO_EXE, {job, "1@", harness::installDir(), "2@"}, "", {}, 120);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Warning D6001"), std::string::npos) << r.out;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if (e.path().extension() == ".FFB1") continue;
    EXPECT_FALSE(mutate::bHoldsNonFiniteText(harness::readFile(e.path()))) << e.path();
  }
}

TEST(FailedRuns, FullDiskEndsTheRun) {
  // The file is a link to /dev/full, which takes the open and fails every write that reaches it.
  struct Case {
    const char* exe;
    const char* sample;
    const char* ext;
    const char* message;
  };
  const Case cases[] = {
      {FENVARO_EXE, "plate", ".KD1", "cannot be written"},
      {FENVARO_EXE, "plate", ".KLG1", "cannot be written"},
      // The run writes its results under their work names until it publishes them.
      {FENVARO_EXE, "plate", ".QX1.part", "The flow-rate history file"},
      {PIPE_EXE, "cooling", ".PID3", "cannot be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    harness::TempDir dir;
    const std::string job = (dir.path() / "job").string();
    harness::copyJobAs(fs::path(SUITE_SAMPLES_DIR) / c.sample, job);
    fs::create_symlink("/dev/full", job + c.ext);
    std::vector<std::string> args{job, "1@"};
    if (std::string(c.exe) == FENVARO_EXE) args.insert(args.end(), {harness::installDir(), "2@"});
    const harness::RunResult r = harness::run(c.exe, args, "", {}, 120);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
}

}  // namespace
