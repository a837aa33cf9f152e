// The filling program's run frame end to end: report head, closing lines, "-p" appending, files
// deleted at the start.
#include <gtest/gtest.h>

#include "tests/e2e/fenvaro_texts.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

const char* const kReportHead =
    "<HTML>\n"
    "<HEAD>\n"
    "<font face= 'Arial'> \n"
    "<font size= '1.5'> \n"
    "</HEAD>\n"
    "<br>\n"
    " @@ Software Released Time: DEDI-DEDE/D-Uradi  <masked> @@\n"
    "\n"
    "<br>~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n"
    "<br> ** Surface DEDI-DEDE Report/Record File **\n"
    "\n"
    "<BR>&nbsp;\n"
    "<br> Date/time : <masked>\n"
    "<br> File path : JOB\n"
    "<br> Software type : x64\n"
    "<br>~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n"
    "<br>\n"
    "# FLOW ANALYSIS #\n"
    "<br>~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n"
    "<br>  Quorvant Injection Molding Simulation     \n"
    "<br>                                                                             \n"
    "<br>  Filling, packing, cooling and warpage solvers for moulded parts\n"
    "<br>~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n"
    "<br>\n"
    " * System machine information :  Number of Processor= <masked>\n"
    "<br> # Maximum number of treads of the run-time system= <masked>\n"
    "\n"
    "<br> # Number of processor available of running process= <masked>\n"
    "\n"
    "<br>\n"
    "* DEDI-DEDE Analysis ...\n";

TEST(FenvaroFrame, ReportHeadClosingLinesAndPackAppend) {
  harness::TempDir dir;
  // A job path with blanks arrives split into words and is joined again.
  const fs::path folder = dir.path() / "my job";
  fs::create_directories(folder);
  const std::string job = (folder / "part one").string();
  harness::copyJobAs(fs::path(SUITE_SAMPLES_DIR) / "plate", job);
  harness::writeFile(job + ".WDL1", "stale");
  harness::writeFile(job + ".ATP1", "stale");

  std::vector<std::string> args{(dir.path() / "my").string(), "job/part", "one", "1@",
                                harness::installDir(), "2@"};
  harness::RunResult r = harness::run(FENVARO_EXE, args);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_FALSE(fs::exists(job + ".WDL1"));
  EXPECT_FALSE(fs::exists(job + ".ATP1"));
  ASSERT_TRUE(fs::exists(job + ".KLG1"));

  const std::string report = harness::mask(harness::readFile(job + ".KD1"));
  const std::string head = fenvarotext::ForJob(kReportHead, job);
  ASSERT_EQ(report.substr(0, head.size()), head);
  const std::string closing = fenvarotext::ForJob(fenvarotext::kReportClosing, job);
  ASSERT_GE(report.size(), closing.size());
  EXPECT_EQ(report.substr(report.size() - closing.size()), closing);
  EXPECT_NE(r.out.find("###  Surface DEDI-DEDE V2017 Analysis has Completed   ###"), std::string::npos);

  // "-p" keeps the earlier report and log and appends a new head with the packing banner.
  harness::writeFile(job + ".KLG1", "earlier log\n");
  args.push_back("-p");
  r = harness::run(FENVARO_EXE, args);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string appended = harness::mask(harness::readFile(job + ".KD1"));
  EXPECT_EQ(appended.substr(0, report.size()), report);
  EXPECT_NE(appended.find("* PACK Analysis ...", report.size()), std::string::npos);
  EXPECT_EQ(harness::readFile(job + ".KLG1").substr(0, 12), "earlier log\n");
}

TEST(FenvaroFrame, ThreadRequestIsCappedAtTheMaximum) {
  harness::TempDir dir;
  const std::string job = (dir.path() / "job").string();
  harness::copyJobAs(fs::path(SUITE_SAMPLES_DIR) / "plate", job);
  harness::RunResult r = harness::run(FENVARO_EXE, {job, "1@", harness::installDir(), "2@", "-cpu", "100000"},
                                      "", {"OMP_NUM_THREADS=3"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string report = harness::readFile(job + ".KD1");
  EXPECT_NE(report.find("# Maximum number of treads of the run-time system=   3"), std::string::npos);
  EXPECT_NE(report.find("# Number of processor available of running process=   3"), std::string::npos);
  r = harness::run(FENVARO_EXE, {job, "1@", harness::installDir(), "2@", "-cpu", "2"}, "", {"OMP_NUM_THREADS=3"});
  EXPECT_NE(harness::readFile(job + ".KD1").find("running process=   2"), std::string::npos);
}

TEST(FenvaroFrame, NoJobPathIsAUsageError) {
  // Without a job path every job file would be a bare extension in the current folder.
  harness::TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"job"}, {"1@", harness::installDir(), "2@"}}) {
    const harness::RunResult r = harness::run(FENVARO_EXE, args, dir.str());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("No job path: start the program as  Fenvaro <job path> 1@"), std::string::npos) << r.out;
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
