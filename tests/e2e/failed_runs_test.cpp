// Runs that cannot succeed end with a message naming what is wrong and exit code 1: a broken
// installation folder, a report or log that cannot be opened, input no job can have; for the
// filling, cooling and warpage programs alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "tests/e2e/warp_fixture.h"
#include "tests/support/harness.h"
#include "tools/mutate/mutate.h"

namespace {

namespace fs = std::filesystem;

// A copy of the sample plate as `job`, with the warpage fixture's residual stresses and part
// temperature profile beside it (the sample ships no warpage input), so that every program runs on
// it as far as its input lets it.
void vCopyPlate(const std::string& job) {
  harness::copyJobAs(fs::path(SUITE_SAMPLES_DIR) / "plate", job);
  warpfixture::WriteResidualStresses(job);
  warpfixture::WritePartProfile(job);
}

// The sample plate with one value of one line of one file replaced (fields counted from 1).
std::string sMutatedSample(const fs::path& dir, const char* ext, int line, int field, const std::string& value) {
  const std::string job = (dir / "plate").string();
  vCopyPlate(job);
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

// One line of a job's file with its last field replaced.
void vSetLastField(const std::string& job, const char* ext, int line, const std::string& value) {
  std::istringstream in(harness::readFile(job + ext));
  std::string out, text;
  for (int n = 1; std::getline(in, text); ++n) {
    if (n == line) text = text.substr(0, text.find_last_of(' ') + 1) + value;
    out += text + "\n";
  }
  harness::writeFile(job + ext, out);
}

// The sample plate with the last field of one line replaced.
std::string sWithLastField(const fs::path& dir, const char* ext, int line, const std::string& value) {
  const std::string job = (dir / "plate").string();
  vCopyPlate(job);
  vSetLastField(job, ext, line, value);
  return job;
}

harness::RunResult vRunWithInstall(const char* exe, const std::string& job, const std::string& install,
                                   double limit_s = 120) {
  return harness::run(exe, {job, "1@", install, "2@"}, fs::path(job).parent_path().string(), {}, limit_s);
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
    vCopyPlate(job);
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
    vCopyPlate(job);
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
      {"packing for 1.7 years", ".PRC", 15, 8, "53687092",
       "The packing duration of 5.36871e+07 s lies beyond the 3600 s of any moulding cycle."},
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
  // Nothing of the run is published: its filling results hold no solution either.
  for (const char* ext : {".FR1", ".FFB1", ".GX1", ".PX1", ".QX1", ".FT1", ".PR1", ".PT1", ".RS1", ".FS1"})
    EXPECT_FALSE(fs::exists(job + ext)) << ext;
}

TEST(FailedRuns, WallTemperatureNoMouldCanHaveMakesTheFileUnusable) {
  // One record of 1e5 oC: the file does not fit (D6001), the run takes the mould temperature.
  harness::TempDir dir;
  const std::string job = (dir.path() / "plate").string();
  vCopyPlate(job);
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

// ---- The cooling and the warpage program ------------------------------------------------------

// Lines of the plate sample: element k stands on line 6 + k, node q on line 6 + 404 + q; the
// cooling program's compute values 1..10 on lines 34..43 of the compute data file.
constexpr int kElementLine = 6;
constexpr int kNodeLine = 6 + 404;
constexpr int kCoolComputeLine = 33;

TEST(FailedRuns, CoolRefusesIterationSettingsThatGiveNoResult) {
  // Values the mould/melt iteration or the mould solver cannot work with. No outer iteration
  // wrote nothing and said the analysis completed; a solver tolerance of -1e300 ran every solve
  // to its limit and still ended with exit code 0.
  struct Case {
    int value;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {2, "0", "value 2, the mould/melt relaxation factor, is 0 (above 0, at most 1)"},
      {2, "1.5", "value 2, the mould/melt relaxation factor, is 1.5 (above 0, at most 1)"},
      {3, "-1", "value 3, the maximum number of mould/melt iterations, is -1 (1 ~ 1000)"},
      {3, "0", "value 3, the maximum number of mould/melt iterations, is 0 (1 ~ 1000)"},
      {4, "0", "value 4, the mould/melt convergence tolerance, is 0 (above 0, at most 0.05)"},
      {4, "0.5", "value 4, the mould/melt convergence tolerance, is 0.5 (above 0, at most 0.05)"},
      {5, "2", "value 5, the mould solver relaxation factor, is 2 (above 0, below 2)"},
      {6, "0", "value 6, the maximum number of mould solver iterations, is 0 (1 ~ 100000)"},
      {7, "-1e300", "value 7, the mould solver tolerance, is -1e+300 (above 0, at most 1)"},
      {7, "1e300", "value 7, the mould solver tolerance, is 1e+300 (above 0, at most 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " = " + c.text);
    harness::TempDir dir;
    const std::string job = sWithLastField(dir.path(), ".CPU", kCoolComputeLine + c.value, c.text);
    const harness::RunResult r = vRunWithInstall(COOL_EXE, job, harness::installDir());
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    for (const char* ext : {".CR1", ".CX1", ".WL1"}) EXPECT_FALSE(fs::exists(job + ext)) << ext;
  }
}

TEST(FailedRuns, CoolMouldSolverSettingsChangeTheWayNotTheResult) {
  // Gauss-Seidel in single precision cannot bring its sum of squared changes to 1e-12: it stops
  // at its limit (C2003) with temperatures that no longer move, and that is the answer of the
  // default settings. A limit of 3 iterations stops every solve while it still moves: no result.
  struct Setting {
    const char* tolerance;
    const char* solver;
  };
  const Setting settings[] = {{"1.0e-4", "1"}, {"1e-12", "2"}, {"1e-12", "1"}, {"1.0e-4", "2"}};
  std::string first;
  for (const Setting& s : settings) {
    SCOPED_TRACE(std::string(s.tolerance) + " solver " + s.solver);
    harness::TempDir dir;
    const std::string job = sWithLastField(dir.path(), ".CPU", kCoolComputeLine + 7, s.tolerance);
    vSetLastField(job, ".CPU", kCoolComputeLine + 10, s.solver);
    fs::remove(job + ".MG1");
    const harness::RunResult r = vRunWithInstall(COOL_EXE, job, harness::installDir());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const size_t at = r.out.find("   25102 : ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string figures = r.out.substr(at, r.out.find("   25104 : ") - at);
    if (first.empty()) first = figures;
    EXPECT_EQ(figures, first);
  }
  harness::TempDir dir;
  const std::string job = sWithLastField(dir.path(), ".CPU", kCoolComputeLine + 6, "3");
  fs::remove(job + ".MG1");
  const harness::RunResult r = vRunWithInstall(COOL_EXE, job, harness::installDir());
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("The mould/melt iteration did not converge within 10 iterations."), std::string::npos) << r.out;
}

TEST(FailedRuns, TriangleWithoutAreaIsRefusedByEveryProgramThatReadsThePart) {
  // Element 1 of the plate is 1 2 23: with its third node 2 it names a node twice, with node 3 its
  // corners lie on the edge y = 0. The filling program used to run into failed pressure solves
  // with it, the other two carried a triangle without a normal.
  for (const char* third : {"2", "3"}) {
    for (const char* exe : {FENVARO_EXE, COOL_EXE, KAMREL_EXE}) {
      SCOPED_TRACE(std::string(exe) + ", third node " + third);
      harness::TempDir dir;
      const std::string job = sMutatedSample(dir.path(), ".PG1", kElementLine + 1, 4, third);
      const harness::RunResult r = vRunWithInstall(exe, job, harness::installDir());
      EXPECT_EQ(r.exit_code, 1) << r.out;
      EXPECT_NE(r.out.find("\n !! Error D5015 !!  The # 1 element data error.\n"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("1 triangle(s) without area"), std::string::npos) << r.out;
      for (const char* ext : {".FR1", ".CR1", ".WR1"}) EXPECT_FALSE(fs::exists(job + ext)) << ext;
    }
  }
}

TEST(FailedRuns, CoolGivesAHotRunnerCodeItsProfileRecordAndKamrelReadsIt) {
  // Element code 3 (a hot runner) on a triangle and on a sprue element: the cooling program
  // models the first as a triangle and the second as a runner, and writes one record for each
  // element into both profiles; the warpage program takes the part temperature profile as it is.
  for (const int element : {17, 403}) {
    SCOPED_TRACE(element);
    harness::TempDir dir;
    const std::string job = sMutatedSample(dir.path(), ".PG1", kElementLine + element, 6, "3");
    fs::remove(job + ".MG1");   // the default mould box: the profiles are what this is about
    fs::remove(job + ".CT1");
    const harness::RunResult cool = vRunWithInstall(COOL_EXE, job, harness::installDir(), 300);
    ASSERT_EQ(cool.exit_code, 0) << cool.out;
    for (const char* ext : {".WL1", ".CT1"}) {
      const std::vector<std::string> lines = harness::lines(harness::readFile(job + ext));
      ASSERT_EQ(lines.size(), 405u) << ext;
      for (int e = 1; e <= 404; ++e) EXPECT_EQ(std::stoi(lines[static_cast<size_t>(e)]), e) << ext;
    }
    const harness::RunResult warp = vRunWithInstall(KAMREL_EXE, job, harness::installDir());
    ASSERT_EQ(warp.exit_code, 0) << warp.out;
    EXPECT_EQ(harness::readFile(job + ".WD1").find("CT1/CT2"), std::string::npos);
  }
}

TEST(FailedRuns, CoolMouldSolveThatRunsAwayEndsTheRun) {
  // Node 231 moved onto y = 0 folds the plate's corner over its neighbours: the mould solve of the
  // second or third iteration runs away (changes of 1e11 K and more). It used to go on for every
  // iteration to the solver's limit; now the run stops at once with a message.
  harness::TempDir dir;
  const std::string job = sMutatedSample(dir.path(), ".PG1", kNodeLine + 231, 3, "1e-300");
  fs::remove(job + ".MG1");
  const harness::RunResult pipe = harness::run(PIPE_EXE, {job, "1@"}, dir.str());
  ASSERT_EQ(pipe.exit_code, 0) << pipe.out;
  fs::copy_file(job + ".PI3", job + ".PI1");
  const harness::RunResult r = vRunWithInstall(COOL_EXE, job, harness::installDir(), 120);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("The mould temperature solve of mould/melt iteration "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" broke down after "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("No cooling results"), std::string::npos) << r.out;
}

TEST(FailedRuns, KamrelRefusesTemperaturesNoJobHas) {
  // A melt temperature of 1e308 oC used to pass to the report as "inf oF" and into the strains.
  struct Case {
    int line;
    const char* value;
    const char* message;
  };
  const Case cases[] = {
      {8, "1e308", "The melt temperature of 1e+308 oC lies outside -273.15 to 1000 oC."},
      {47, "-1e6", "The warpage reference temperature of -1e+06 oC lies outside -273.15 to 1000 oC."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    harness::TempDir dir;
    const std::string job = sWithLastField(dir.path(), ".PRC", c.line, c.value);
    const harness::RunResult r = vRunWithInstall(KAMREL_EXE, job, harness::installDir());
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(job + ".WR1"));
  }
}

TEST(FailedRuns, CoolAndKamrelOutputsThatCannotBeWritten) {
  // A folder (not empty) where the file should be, or the file a link to /dev/full, which takes
  // the open and fails every write that reaches it. For a results file the message names the file
  // (whether the run finds the folder when it clears the files it will write or when it writes).
  enum How { kFolder, kFull };
  struct Case {
    const char* exe;
    const char* ext;
    How how;
    const char* message;
  };
  const Case cases[] = {
      {COOL_EXE, ".CD1", kFolder, "Fatal error in "},
      {COOL_EXE, ".CLG1", kFolder, "Fatal error in "},
      {COOL_EXE, ".CD1", kFull, "cannot be written"},
      {COOL_EXE, ".CLG1", kFull, "cannot be written"},
      {COOL_EXE, ".CR1", kFolder, "!! Error !!"},
      {COOL_EXE, ".CT1", kFolder, "!! Error !!"},
      {COOL_EXE, ".WL1", kFolder, "!! Error !!"},
      {COOL_EXE, ".CX1", kFolder, "!! Error !!"},
      {KAMREL_EXE, ".WD1", kFolder, "Fatal error in "},
      {KAMREL_EXE, ".WLG1", kFolder, "Fatal error in "},
      {KAMREL_EXE, ".WD1", kFull, "cannot be written"},
      {KAMREL_EXE, ".WLG1", kFull, "cannot be written"},
      {KAMREL_EXE, ".WR1", kFolder, "!! Error !!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.exe) + " " + c.ext + (c.how == kFolder ? " folder" : " full"));
    harness::TempDir dir;
    const std::string job = (dir.path() / "plate").string();
    vCopyPlate(job);
    fs::remove(job + ".MG1");
    fs::remove(job + c.ext);
    if (c.how == kFolder) fs::create_directories(job + c.ext + "/inside");
    else fs::create_symlink("/dev/full", job + c.ext);
    const harness::RunResult r = vRunWithInstall(c.exe, job, harness::installDir(), 300);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(job + c.ext), std::string::npos) << r.out;
  }
}

TEST(FailedRuns, CoolAndKamrelInAFolderTheyCannotWriteIn) {
  // A read-only job folder. The super-user writes there all the same: for it, the report is a link
  // to a file that no one may open for writing, which is what the folder gives everyone else.
  for (const char* exe : {COOL_EXE, KAMREL_EXE}) {
    SCOPED_TRACE(exe);
    harness::TempDir dir;
    const fs::path folder = dir.path() / "job";
    fs::create_directories(folder);
    const std::string job = (folder / "plate").string();
    vCopyPlate(job);
    fs::remove(job + ".MG1");
    const std::string report = job + (std::string(exe) == COOL_EXE ? ".CD1" : ".WD1");
    if (geteuid() == 0) {
      ASSERT_TRUE(fs::exists("/sys/kernel/notes"));
      fs::create_symlink("/sys/kernel/notes", report);
    } else {
      fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    const harness::RunResult r = vRunWithInstall(exe, job, harness::installDir());
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("Fatal error in "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" File: " + report), std::string::npos) << r.out;
  }
}

TEST(FailedRuns, CoolAndKamrelWithoutTheirInstallationFiles) {
  struct Case {
    const char* what;
    const char* table;
    bool empty;           // the table is there but empty (else it is missing)
    const char* message;
  };
  const Case cases[] = {
      {"no language strings", "String.STD", false, "Standard/String.STD cannot be read."},
      {"no units", "Unit.STD", false, "Standard/Unit.STD cannot be read."},
      {"empty language strings", "String.STD", true, "Standard/String.STD holds no [Language= ENGLISH] section."},
      {"empty units", "Unit.STD", true, "Standard/Unit.STD holds no [Unit= Metrics] section."},
  };
  for (const char* exe : {COOL_EXE, KAMREL_EXE}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(exe) + ": " + c.what);
      harness::TempDir dir;
      const std::string job = (dir.path() / "plate").string();
      vCopyPlate(job);
      fs::remove(job + ".MG1");
      const fs::path inst = dir.path() / "install";
      fs::copy(harness::installDir(), inst, fs::copy_options::recursive);
      fs::remove(inst / "Standard" / c.table);
      if (c.empty) harness::writeFile(inst / "Standard" / c.table, "");
      const harness::RunResult r = vRunWithInstall(exe, job, inst.string() + "/");
      EXPECT_EQ(r.exit_code, 1) << r.out;
      EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
  }
}

}  // namespace
