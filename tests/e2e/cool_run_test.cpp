// The cooling program on the sample job: report head and closing, the banner on the console only,
// the element statistics, the thread line of "-cpu", and the channel network program's results
// taken as the pipe results file, and the usage line without a job path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

struct CoolRun {
  harness::TempDir dir;
  std::string stem;
  harness::RunResult result;
  std::string report() const { return harness::readFile(stem + ".CD1"); }
};

// Copies the sample plate and runs "cool <stem> 1@ <install> 2@ <extra>"; with `pipe_first` the
// channel network program runs first and its results become the pipe results file.
void vRunSample(CoolRun& run, const std::vector<std::string>& extra = {}, bool pipe_first = false,
                const std::vector<std::string>& env = {}) {
  harness::copyJob(fs::path(SUITE_SAMPLES_DIR) / "plate", run.dir.path());
  run.stem = (run.dir.path() / "plate").string();
  // These runs look at the frame, the input and the check stage: the default mould box in place of
  // the sample's mould (the analysis of the sample's own mould runs in cool_chain_test).
  fs::remove(run.stem + ".MG1");
  if (pipe_first) {
    const harness::RunResult pipe = harness::run(PIPE_EXE, {run.stem, "1@"}, run.dir.str());
    ASSERT_EQ(pipe.exit_code, 0) << pipe.out;
    fs::copy_file(run.stem + ".PI3", run.stem + ".PI1");
  }
  std::vector<std::string> args{run.stem, "1@", harness::installDir(), "2@"};
  args.insert(args.end(), extra.begin(), extra.end());
  run.result = harness::run(COOL_EXE, args, run.dir.str(), env);
}

TEST(CoolRun, SampleReportHeadStatisticsAndClosing) {
  CoolRun run;
  vRunSample(run);
  ASSERT_EQ(run.result.exit_code, 0) << run.result.out;
  const std::string report = run.report();
  EXPECT_THAT(report, StartsWith("<HTML>\n<HEAD>\n<font face= 'Arial'> \n<font size= '1.5'> \n</HEAD>\n"));
  // The banner reaches the console only.
  EXPECT_THAT(run.result.out, HasSubstr("  Quorvant Injection Molding Simulation     \n"));
  EXPECT_THAT(report, Not(HasSubstr("Quorvant")));
  const std::string head =
      "<br>\n @@ Software Released Time: COOL/D-Uradi  <masked> @@\n\n"
      "<br> # System machine information - Number of processor= <masked>\n\n"
      "<br> # Maximum number of treads of the run-time system= <masked>\n\n"
      "<br> # Number of processor available of running process= <masked>\n\n"
      "<br>~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n"
      "<br> ** Surface COOL Report/Record File **\n\n"
      "<BR>&nbsp;\n"
      "<br> Date/time : <masked>\n"
      "<br> File path : " + run.stem + "\n"
      "<br> Software type : x64\n"
      "<br>~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n"
      "<br>\n# COOL ANALYSIS #\n"
      "<br>\n @@@   Surface COOL  Analysis V2017   @@@         \n";
  const std::string masked = harness::mask(report);
  EXPECT_THAT(masked, HasSubstr(head));
  const std::string statistics =
      "<br>   Total elements                  =   418 \n"
      "<br>   Part surface elements           =   404 \n"
      "<br>     Triangular  elements          =   400 \n"
      "<br>     Cold Runner elements          =     4 \n"
      "<br>     Hot Runner  elements          =     0 \n"
      "<br>     Connector   elements          =     0 \n"
      "<br>   Cooling system elements         =    14 \n"
      "<br>     Channel  elements             =    14 \n"
      "<br>     Baffle   elements             =     0 \n"
      "<br>     Bubbler  elements             =     0 \n"
      "<br>     Neutral  elements             =     0 \n\n"
      "<br>\n";
  EXPECT_THAT(report, HasSubstr(statistics));
  EXPECT_THAT(report, HasSubstr("<br>   Part Max. Extent= 10.00  cm\n"));
  const std::string closing =
      "<br>\n ** CPU Time     **  : <masked> sec\n"
      "<br> Report File - " + run.stem + ".CD1\n"
      "<br>" + std::string(79, '_') + "\n\n"
      "<br>###   Surface COOL V2017 Analysis has Completed   ###\n"
      "</font> \n</HTML>\n";
  EXPECT_THAT(masked, testing::EndsWith(closing));
  EXPECT_TRUE(fs::exists(run.stem + ".CLG1"));
}

TEST(CoolRun, ThreadLineOfTheCpuOption) {
  struct Case {
    std::vector<std::string> words;
    const char* shown;
  };
  const std::vector<Case> cases = {{{}, "  8"}, {{"-cpu", "0"}, "  8"}, {{"-cpu"}, "  8"},
                                   {{"-cpu", "2"}, "  2"}, {{"-cpu", "64"}, "  8"}};
  for (const Case& c : cases) {
    CoolRun run;
    vRunSample(run, c.words, false, {"OMP_NUM_THREADS=8"});
    ASSERT_EQ(run.result.exit_code, 0) << run.result.out;
    EXPECT_THAT(run.report(), HasSubstr(std::string(" # Number of processor available of running process= ") +
                                        c.shown + "\n"))
        << testing::PrintToString(c.words);
  }
}

TEST(CoolRun, NoJobPathIsAUsageError) {
  // Without "1@" the job path would be empty and every job file a bare extension in the current
  // folder (".CD1", ".CLG1"): the usage line instead, and nothing written.
  harness::TempDir dir;
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"job"},
                                               {"job", harness::installDir(), "2@"},
                                               {"1@", harness::installDir(), "2@"}}) {
    const harness::RunResult r = harness::run(COOL_EXE, args, dir.str());
    EXPECT_EQ(r.exit_code, 1) << testing::PrintToString(args);
    EXPECT_THAT(r.out, HasSubstr("No job path: start the program as  cool <job path> 1@ <install folder> 2@"));
    EXPECT_THAT(r.out, Not(HasSubstr("not found")));
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(CoolRun, ChannelNetworkResultsAsPipeResults) {
  CoolRun run;
  vRunSample(run, {}, true);
  ASSERT_EQ(run.result.exit_code, 0) << run.result.out;
  const std::string report = run.report();
  EXPECT_THAT(report, HasSubstr("   ** PIPE results file 'filename.PI1/PI2/PI3' existed *\n"));
  EXPECT_THAT(report, HasSubstr("   Number of pipe= 2\n"));
  EXPECT_THAT(report, Not(HasSubstr("Warning D")));
  EXPECT_THAT(report, Not(HasSubstr("Error")));
}

}  // namespace
