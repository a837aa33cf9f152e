// A job's files as the front end meets them: one run of a job at a time, no file that looks complete
// and is not (after a killed run or an error stop), and the part temperature profile's records
// agreed between the cooling and the warpage program. The runs stop themselves at chosen points
// through the runtime's test hook (SUITE_TEST_KILL_AT, SUITE_TEST_STOP_AT).
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/warp_fixture.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

constexpr int kKilled = 128 + SIGKILL;
const char* const kRefusal = "is being run by another program: this run stops.";

// The sample plate in a temporary folder, run through the chain as the front end runs it.
struct Chain {
  harness::TempDir dir;
  std::string stem;
  Chain() {
    harness::copyJob(fs::path(SUITE_SAMPLES_DIR) / "plate", dir.path());
    stem = (dir.path() / "plate").string();
  }
  std::string file(const char* ext) const { return stem + ext; }
  bool has(const char* ext) const { return fs::exists(file(ext)); }
  std::string read(const char* ext) const { return harness::readFile(file(ext)); }
  harness::RunResult run(const std::string& exe, const std::vector<std::string>& env = {}) const {
    std::vector<std::string> args{stem, "1@"};
    if (exe != PIPE_EXE) args.insert(args.end(), {harness::installDir(), "2@"});
    return harness::run(exe, args, dir.str(), env, 120);
  }
  // pipe, its results handed on as the cooling program's pipe results, then the given programs.
  void vRunAll(const std::vector<std::string>& after = {COOL_EXE, FENVARO_EXE, KAMREL_EXE}) const {
    ASSERT_EQ(run(PIPE_EXE).exit_code, 0);
    fs::copy_file(file(".PI3"), file(".PI1"), fs::copy_options::overwrite_existing);
    for (const std::string& exe : after) {
      const harness::RunResult r = run(exe);
      ASSERT_EQ(r.exit_code, 0) << exe << "\n" << r.out;
    }
  }
  // Every file of the folder with its contents, the clock lines masked and the folder named "<dir>".
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      std::string text = harness::mask(harness::readFile(e.path()));
      for (size_t at; (at = text.find(dir.str())) != std::string::npos;) text.replace(at, dir.str().size(), "<dir>");
      files[e.path().filename().string()] = text;
    }
    return files;
  }
};

// The outputs of each program, as the earlier analyses leave them for the later ones.
const std::vector<const char*> kPipeOutputs{".PI3"};
const std::vector<const char*> kCoolOutputs{".CR1", ".CX1", ".WL1", ".CT1"};
const std::vector<const char*> kFillingOutputs{".FR1", ".PR1", ".GX1", ".PX1", ".QX1", ".FFB1",
                                               ".FT1", ".FS1", ".RS1", ".PT1"};
const std::vector<const char*> kWarpOutputs{".WR1"};

// ---- One run of a job at a time ------------------------------------------------------------------

// The scheduler state of a process ('T' stopped, 'R' running, ...), '?' when it is gone.
char cProcessState(pid_t pid) {
  const std::string stat = harness::readFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

TEST(JobLock, SecondRunOfARunningJobIsRefusedAndTouchesNothing) {
  // The same job run alone, for the files an undisturbed run leaves.
  Chain alone;
  ASSERT_EQ(alone.run(FENVARO_EXE).exit_code, 0);

  // A run held still in the middle of its filling, at the switch from filling.
  Chain job;
  const std::string console = (job.dir.path() / "first.out").string();
  const pid_t first = harness::start(FENVARO_EXE, {job.stem, "1@", harness::installDir(), "2@"}, "",
                                     {"SUITE_TEST_STOP_AT=Filling stage results summary"}, console);
  ASSERT_GT(first, 0);
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, WUNTRACED), first);
  ASSERT_TRUE(WIFSTOPPED(status)) << harness::readFile(console);
  ASSERT_TRUE(job.has(".LCK"));

  // Every program refuses the job while it runs, at once, and changes no file of it.
  const auto before = job.snapshot();
  for (const char* exe : {FENVARO_EXE, PIPE_EXE, COOL_EXE, KAMREL_EXE}) {
    SCOPED_TRACE(exe);
    // The refusals mean something only while the first run still holds the job.
    ASSERT_EQ(cProcessState(first), 'T') << "the first run no longer stands stopped";
    const harness::RunResult second = job.run(exe);
    EXPECT_EQ(second.exit_code, 1) << second.out;
    EXPECT_THAT(second.out, HasSubstr(" !! Error !!  The job '" + job.stem + "' " + kRefusal));
    EXPECT_EQ(job.snapshot(), before);
  }
  // A "-p" run is a run of the job like any other.
  ASSERT_EQ(cProcessState(first), 'T') << "the first run no longer stands stopped";
  const harness::RunResult pack =
      harness::run(FENVARO_EXE, {job.stem, "1@", harness::installDir(), "2@", "-p"}, job.dir.str(), {}, 60);
  EXPECT_EQ(pack.exit_code, 1);
  EXPECT_THAT(pack.out, HasSubstr(kRefusal));
  EXPECT_EQ(job.snapshot(), before);

  // The first run goes on and leaves what a run alone leaves; the lock file goes with it.
  kill(first, SIGCONT);
  ASSERT_EQ(waitpid(first, &status, 0), first);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << harness::readFile(console);
  fs::remove(console);
  const auto left = job.snapshot(), reference = alone.snapshot();
  EXPECT_FALSE(job.has(".LCK"));
  ASSERT_EQ(left.size(), reference.size());
  for (const auto& [name, text] : reference) {
    ASSERT_TRUE(left.count(name)) << name;
    EXPECT_TRUE(left.at(name) == text) << name << " differs from the run alone";
  }
}

TEST(JobLock, KilledRunNeverBlocksTheNext) {
  Chain job;
  const harness::RunResult killed = job.run(FENVARO_EXE, {"SUITE_TEST_KILL_AT=Filling stage results summary"});
  ASSERT_EQ(killed.exit_code, kKilled);
  EXPECT_TRUE(job.has(".LCK"));   // left behind, and unlocked with the run's end
  EXPECT_EQ(job.run(FENVARO_EXE).exit_code, 0);
  EXPECT_FALSE(job.has(".LCK"));
}

// ---- A killed run leaves nothing that looks complete -------------------------------------------

struct KillCase {
  const char* name;
  const char* exe;
  const char* point;                       // SUITE_TEST_KILL_AT
  std::vector<const char*> absent;         // outputs that must not stand after the kill
  std::vector<const char*> published;      // outputs already published when the kill came
  // The programs after pipe whose complete earlier run the kill meets: the chain up to the killed
  // program, for its outputs to stand before the kill and the next program's inputs.
  std::vector<std::string> earlier;
};

class KilledRun : public testing::TestWithParam<KillCase> {};

TEST_P(KilledRun, LeavesNoFileThatLooksCompleteAndTheNextProgramTakesNone) {
  const KillCase& c = GetParam();
  Chain job;
  job.vRunAll(c.earlier);   // the files of an earlier, complete run up to the killed program
  const harness::RunResult r = job.run(c.exe, {std::string("SUITE_TEST_KILL_AT=") + c.point});
  ASSERT_EQ(r.exit_code, kKilled) << r.out;
  for (const char* ext : c.absent) EXPECT_FALSE(job.has(ext)) << ext << " after the kill";
  for (const char* ext : c.published) EXPECT_TRUE(job.has(ext)) << ext << " after the kill";

  // The next program of the chain finds none of the killed run's files, nor the earlier run's.
  const std::string exe = c.exe;
  if (exe == COOL_EXE) {
    const harness::RunResult next = job.run(FENVARO_EXE);
    EXPECT_EQ(next.exit_code, 0) << next.out;
    EXPECT_THAT(job.read(".KD1"), Not(HasSubstr("COOL results file")));
  }
  if (exe == FENVARO_EXE) {
    const harness::RunResult next = job.run(KAMREL_EXE);
    const std::string report = job.read(".WD1");
    EXPECT_THAT(report, HasSubstr("Residual stress(*.RS1/RS2) file doesn't exist."));
    EXPECT_THAT(report, HasSubstr("Part temperature(*.PT1/PT2) file doesn't exist."));
    EXPECT_EQ(next.exit_code, 0) << next.out;   // on the cooling program's part temperatures
  }
  // The same program again: a complete run, its work copies gone, its outputs all there.
  const harness::RunResult again = job.run(c.exe);
  EXPECT_EQ(again.exit_code, 0) << again.out;
  for (const auto& e : fs::directory_iterator(job.dir.path()))
    EXPECT_NE(e.path().extension(), ".part") << e.path();
  for (const char* ext : c.absent) EXPECT_TRUE(job.has(ext)) << ext << " after the complete run";
}

INSTANTIATE_TEST_SUITE_P(
    Points, KilledRun,
    testing::Values(
        KillCase{"PipeBeforeItsResultsArePublished", PIPE_EXE, "publish:1", kPipeOutputs, {}, {}},
        KillCase{"CoolInItsSecondIteration", COOL_EXE, "Mold/Melt Iteration Number  2", kCoolOutputs, {},
                 {COOL_EXE}},
        // The converged iteration, its results file half written, the profiles not yet.
        KillCase{"CoolInItsSummary", COOL_EXE, "Cooling stage results summary", kCoolOutputs, {}, {COOL_EXE}},
        KillCase{"CoolBetweenItsResultsAndItsProfiles", COOL_EXE, "publish:3", {".WL1", ".CT1"}, {".CR1", ".CX1"},
                 {COOL_EXE}},
        KillCase{"FillingAtTheSwitchFromFilling", FENVARO_EXE, "Filling stage results summary", kFillingOutputs, {},
                 {COOL_EXE, FENVARO_EXE}},
        // The packing results written, the part temperature and residual stress files not yet.
        KillCase{"FillingAtTheEndOfPacking", FENVARO_EXE, "Post-filling stage results summary", kFillingOutputs, {},
                 {COOL_EXE, FENVARO_EXE}},
        // Published up to the state file: no part temperature file of this run beside no stresses.
        KillCase{"FillingBetweenItsStateAndStressFiles", FENVARO_EXE, "publish:9", {".RS1", ".PT1"}, {".FR1", ".FS1"},
                 {COOL_EXE, FENVARO_EXE}},
        KillCase{"WarpageAtItsSummary", KAMREL_EXE, "Warpage stage results summary", kWarpOutputs, {},
                 {COOL_EXE, FENVARO_EXE, KAMREL_EXE}}),
    [](const testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

// ---- An error stop leaves no results file --------------------------------------------------------

TEST(ErrorStop, FillingWithoutNodesLeavesNoFrameFile) {
  harness::TempDir dir;
  const std::string stem = (dir.path() / "job").string();
  harness::copyJobAs(fs::path(SUITE_JOBS_DIR) / "crosswlf_tait", stem);
  fs::copy_file(fs::path(SUITE_JOBS_DIR) / "preprocess" / "D4003" / "job.PG1", stem + ".PG1",
                fs::copy_options::overwrite_existing);
  harness::writeFile(stem + ".FFB1", "frames of an earlier run\n");
  harness::writeFile(stem + ".FR1", "results of an earlier run\n");
  const harness::RunResult r = harness::run(FENVARO_EXE, {stem, "1@", harness::installDir(), "2@"}, "", {}, 60);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_THAT(r.out, HasSubstr("D4003"));
  for (const char* ext : {".FFB1", ".FFB1.part", ".FR1", ".FR1.part"}) EXPECT_FALSE(fs::exists(stem + ext)) << ext;
}

TEST(ErrorStop, ShortShotPublishesItsDisplayResultsOnly) {
  // The results reached so far are the front end's to show; no part temperature file goes on.
  harness::TempDir dir;
  const std::string stem = (dir.path() / "job").string();
  harness::copyJobAs(fs::path(SUITE_JOBS_DIR) / "short_shot", stem);
  harness::writeFile(stem + ".FT1", "part temperatures of an earlier run\n");
  const harness::RunResult r = harness::run(FENVARO_EXE, {stem, "1@", harness::installDir(), "2@"}, "", {}, 120);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_THAT(r.out, HasSubstr("C2005"));
  for (const char* ext : {".FR1", ".FFB1", ".GX1", ".PX1", ".QX1"}) EXPECT_TRUE(fs::exists(stem + ext)) << ext;
  for (const char* ext : {".FT1", ".FT1.part", ".PT1", ".RS1", ".FS1"}) EXPECT_FALSE(fs::exists(stem + ext)) << ext;
}

TEST(ErrorStop, CoolWhoseIterationDoesNotConvergeHandsNothingOn) {
  Chain job;
  job.vRunAll({COOL_EXE});
  std::string cpu = job.read(".CPU");
  for (auto [from, to] : {std::pair<std::string, std::string>{"= 34003 = 0 = 10", "= 34003 = 0 = 2"},
                          {"= 34004 = 0 = 0.01", "= 34004 = 0 = 1e-12"}}) {
    const size_t at = cpu.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    cpu.replace(at, from.size(), to);
  }
  harness::writeFile(job.file(".CPU"), cpu);
  const harness::RunResult r = job.run(COOL_EXE);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_THAT(r.out, HasSubstr("The mould/melt iteration did not converge within 2 iterations."));
  for (const char* ext : kCoolOutputs) EXPECT_FALSE(job.has(ext)) << ext;
}

TEST(ErrorStop, PipeWithAnUnsolvedCircuitLeavesNoResults) {
  for (const bool stale : {false, true}) {
    SCOPED_TRACE(stale ? "with the results of an earlier run" : "first run");
    harness::TempDir dir;
    // The network of the isolated element, its circuit led to node 5, which element 3 alone holds:
    // the outlet is not reached.
    harness::copyJob(fs::path(SUITE_JOBS_DIR) / "pipe-d5009", dir.path());
    const std::string stem = (dir.path() / "isolated").string();
    std::string prc = harness::readFile(stem + ".PRC");
    const std::string circuit = "1 1 3 0 100.0", unsolved = "1 1 5 0 100.0";
    const size_t at = prc.find(circuit);
    ASSERT_NE(at, std::string::npos);
    prc.replace(at, circuit.size(), unsolved);
    harness::writeFile(stem + ".PRC", prc);
    if (stale) harness::writeFile(stem + ".PI3", "results of an earlier run\n");
    const harness::RunResult r = harness::run(PIPE_EXE, {stem, "1@"}, dir.str(), {}, 60);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_THAT(r.out, HasSubstr("has Stopped: 1 circuit(s) not solved"));
    EXPECT_THAT(r.out, Not(HasSubstr("Provided - ")));
    EXPECT_FALSE(fs::exists(stem + ".PI3"));
    EXPECT_FALSE(fs::exists(stem + ".PI3.part"));
  }
}

// ---- The part temperature profile of a code -1 triangle ------------------------------------------

// The part geometry file with element 1, a triangle, given the connector code.
void vGiveTheFirstTriangleCodeMinusOne(const Chain& job) {
  std::string pg1 = job.read(".PG1");
  const std::string line = "      1      1      2     23  0.200000    1   0   0";
  const size_t at = pg1.find(line);
  ASSERT_NE(at, std::string::npos);
  pg1.replace(at, line.size(), "      1      1      2     23  0.200000   -1   0   0");
  harness::writeFile(job.file(".PG1"), pg1);
}

std::vector<std::string> Records(const std::string& text) {
  std::vector<std::string> rows = harness::lines(text);
  rows.erase(rows.begin());   // the title
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// The warpage summary's figures.
std::vector<std::string> SummaryLines(const std::string& report) {
  std::vector<std::string> figures;
  for (const std::string& line : harness::lines(report))
    if (line.find("<br>   252") == 0) figures.push_back(line);
  return figures;
}

TEST(PartProfile, TriangleOfCodeMinusOneHasItsRecordAndItsLoad) {
  // The cooling program's part temperatures are the warpage program's only ones (no post-filling
  // part temperatures; the fixture's residual stresses).
  Chain plain;
  warpfixture::WriteResidualStresses(plain.stem);
  plain.vRunAll({COOL_EXE, KAMREL_EXE});
  Chain job;
  vGiveTheFirstTriangleCodeMinusOne(job);
  warpfixture::WriteResidualStresses(job.stem);
  job.vRunAll({COOL_EXE, KAMREL_EXE});
  // One record per triangle and beam of the 404 elements, the code -1 triangle's the first.
  const std::vector<std::string> rows = Records(job.read(".CT1"));
  ASSERT_EQ(rows.size(), 404u);
  EXPECT_EQ(rows[0].substr(0, 10), "        1 ");
  EXPECT_EQ(rows, Records(plain.read(".CT1")));
  // The warpage program takes the profile: the same warpage as with the plain code.
  const std::string report = job.read(".WD1");
  EXPECT_THAT(report, Not(HasSubstr("CT1/CT2")));
  EXPECT_THAT(report, Not(HasSubstr("does not match the part")));
  const std::vector<std::string> figures = SummaryLines(report);
  ASSERT_EQ(figures.size(), 5u) << report;
  EXPECT_EQ(figures, SummaryLines(plain.read(".WD1")));
}

TEST(PartProfile, ProfileThatDoesNotMatchThePartIsWarnedBesideTheSummary) {
  Chain job;
  warpfixture::WriteResidualStresses(job.stem);
  job.vRunAll({COOL_EXE});
  std::vector<std::string> rows = harness::lines(job.read(".CT1"));
  rows.erase(rows.begin() + 5);   // one record lost
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  harness::writeFile(job.file(".CT1"), text);
  const harness::RunResult r = job.run(KAMREL_EXE);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  const std::string warning = " ** Warning **  The part temperature profile '" + job.file(".CT1") +
                              "' does not match the part: 403 records for 404 elements (connectors have none). "
                              "Its part temperatures are not applied.\n";
  const std::string report = job.read(".WD1");
  const size_t summary = report.find("Warpage stage results summary");
  ASSERT_NE(summary, std::string::npos);
  EXPECT_NE(report.find(warning), std::string::npos) << report;
  EXPECT_NE(report.find(warning, summary), std::string::npos) << "not repeated after the summary";
}

}  // namespace
