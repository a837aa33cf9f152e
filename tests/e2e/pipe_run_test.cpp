// The channel network program end to end: the sample job, the exact results file and report of a
// small network, the command line, and a pressure boundary.
#include <gtest/gtest.h>


#include "harness.h"
#include "pipe_job.h"

namespace {

using pipejob::JobFolder;
using pipejob::PipeRun;

TEST(PipeRun, SampleJobRunsAndWritesARecordPerElement) {
  PipeRun run;
  pipejob::vRun(run, std::string(SUITE_SAMPLES_DIR) + "/cooling", "cooling");
  ASSERT_EQ(run.result.exit_code, 0) << run.result.out;
  EXPECT_EQ(harness::lines(run.results()).at(0), "   25");
  const std::vector<pipejob::Record> records = pipejob::Records(run.results());
  ASSERT_EQ(records.size(), 25u);
  // Every element belongs to one of the two circuits and carries flow.
  for (size_t k = 0; k < records.size(); ++k) {
    EXPECT_EQ(records[k].element, static_cast<int>(k + 1));
    EXPECT_GT(records[k].flow, 10.0) << "element " << k + 1;
    EXPECT_GT(records[k].drop, 0.0) << "element " << k + 1;
    EXPECT_DOUBLE_EQ(records[k].temperature, 25.0);
  }
  const std::string report = run.report();
  EXPECT_NE(report.find("Manifold  No.  2"), std::string::npos);
  EXPECT_EQ(report.find("!! Error"), std::string::npos);
  EXPECT_EQ(report.find("Warning"), std::string::npos);
  EXPECT_NE(report.find("###   Line PIPE V2019 Analysis has Completed       ###"), std::string::npos);
}

TEST(PipeRun, SmallNetworkGivesTheExactResultsFileAndReport) {
  PipeRun run;
  pipejob::vRun(run, JobFolder("pipe-line"), "line");
  ASSERT_EQ(run.result.exit_code, 0) << run.result.out;
  EXPECT_EQ(run.results(), harness::readFile(JobFolder("pipe-line") + "/expected/line.PI3"));
  EXPECT_EQ(run.maskedReport(), harness::readFile(JobFolder("pipe-line") + "/expected/line.PID3"));
}

TEST(PipeRun, BannerReachesTheConsoleOnly) {
  PipeRun run;
  pipejob::vRun(run, JobFolder("pipe-line"), "line");
  ASSERT_EQ(run.result.exit_code, 0);
  EXPECT_EQ(run.result.out.rfind("~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n"
                                 "  Quorvant Injection Molding Simulation     \n",
                                 0),
            0u);
  EXPECT_EQ(run.report().find("Quorvant"), std::string::npos);
  EXPECT_EQ(run.report().rfind("<HTML>\n<HEAD>\n", 0), 0u);
  EXPECT_NE(run.result.out.find("\n # Line PIPE V2019 analysis is beginning ......\n"), std::string::npos);
  EXPECT_EQ(run.report().find("analysis is beginning"), std::string::npos);
}

TEST(PipeRun, WordsAfterTheLastJobMarkerChangeNothing) {
  PipeRun plain, extra;
  pipejob::vRun(plain, JobFolder("pipe-line"), "line");
  pipejob::vRun(extra, JobFolder("pipe-line"), "line", {"anything", "2@", "-cpu", "4"});
  ASSERT_EQ(extra.result.exit_code, 0) << extra.result.out;
  EXPECT_EQ(extra.results(), plain.results());
  EXPECT_EQ(extra.maskedReport(), plain.maskedReport());
}

TEST(PipeRun, JobPathWithBlanksIsJoinedAgain) {
  PipeRun run;
  harness::copyJob(JobFolder("pipe-line"), run.dir.path());
  for (const char* ext : {".CG3", ".PRC"}) {
    std::filesystem::rename(run.dir.path() / (std::string("line") + ext),
                            run.dir.path() / (std::string("my line") + ext));
  }
  const std::string folder = run.dir.str();
  run.result = harness::run(PIPE_EXE, {folder + "/my", "line", "1@"}, folder);
  ASSERT_EQ(run.result.exit_code, 0) << run.result.out;
  EXPECT_FALSE(harness::readFile(folder + "/my line.PI3").empty());
  EXPECT_NE(harness::readFile(folder + "/my line.PID3").find(" File path : " + folder + "/my line\n"),
            std::string::npos);
}

TEST(PipeRun, PressureBoundaryEchoesMegapascalAndHoldsTheInletPressure) {
  PipeRun run;
  pipejob::vRun(run, JobFolder("pipe-pressure"), "pressure");
  ASSERT_EQ(run.result.exit_code, 0) << run.result.out;
  const std::string report = run.report();
  // The echo shows the value as read (MPa); inside it is 3e6 dyn/cm^2 over the whole circuit.
  EXPECT_NE(report.find("<br> 1 1 4 1 3.000000e-01 2.500000e+01 "), std::string::npos);
  EXPECT_NE(report.find(" Pressure Drop                               = 3.00e+06 dyne/cm2\n"), std::string::npos);
  EXPECT_NE(run.result.out.find(" Pressure Drop                               = 3.00e+06 dyne/cm2 \n"),
            std::string::npos);
  // Three equal channels share the drop. 2061.2 cm^3/s of water is the flow whose Darcy-Weisbach
  // drop over 20 cm of a 1 cm smooth pipe is 1e6 dyn/cm^2.
  double total = 0.0;
  const std::vector<pipejob::Record> records = pipejob::Records(run.results());
  ASSERT_EQ(records.size(), 3u);
  for (const pipejob::Record& r : records) {
    EXPECT_NEAR(r.flow, 2061.2, 0.005 * 2061.2);
    total += r.drop;
  }
  EXPECT_NEAR(total, 3e6, 0.005 * 3e6);
}

}  // namespace
