// The program frame: report start, banner, head with the processor lines where a program puts
// them, CPU-time and closing lines, the file-name table, the empty-job guard, the runtime reset and
// the retried open every program's files go through.
#include "runtime/programframe.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "runtime/labelled.h"
#include "runtime/platform.h"
#include "tests/support/harness.h"

namespace {

const std::string kTilde(50, '~');

class ProgramFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vResetRuntimeState();
    vUseFrameFiles({MessageVariant::Full, Report(), Log(), "", ""});
    max_threads = omp_get_max_threads();
    omp_set_num_threads(3);   // the run time's maximum the processor lines show
  }
  void TearDown() override {
    omp_set_num_threads(max_threads);
    vResetRuntimeState();
  }
  std::string Report() const { return (dir.path() / "job.KD1").string(); }
  std::string Log() const { return (dir.path() / "job.KLG1").string(); }
  std::string ReportText() const { return harness::readFile(Report()); }

  harness::TempDir dir;
  int max_threads = 1;
};

std::string sText(const char* format, int value) {
  char text[256];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

TEST_F(ProgramFrameTest, ProcessorLinesOfEachForm) {
  const std::string filling = sText("<br>\n * System machine information :  Number of Processor= %2d\n", iProcessorCount());
  const std::string system = sText("<br> # System machine information - Number of processor= %3d\n\n", iProcessorCount());
  const std::string maximum = "<br> # Maximum number of treads of the run-time system=   3\n\n";
  auto available = [](int n) { return sText("<br> # Number of processor available of running process= %3d\n\n", n); };
  struct Case {
    ProcessorLines form;
    int request;
    std::string report;
    int threads;
  } cases[] = {
      {ProcessorLines::kNone, 2, "", 0},
      {ProcessorLines::kFillingLines, 0, filling + maximum + available(3), 3},
      {ProcessorLines::kFillingLines, 64, filling + maximum + available(3), 3},
      {ProcessorLines::kSystemLines, 2, system + maximum + available(2), 2},
      {ProcessorLines::kCountOnly, 2, system, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.form));
    vStartReport(ReportStart::kTruncate);
    testing::internal::CaptureStdout();
    EXPECT_EQ(iWriteProcessorLines(c.form, c.request), c.threads);
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReportText(), c.report);
    std::string report = c.report;
    for (size_t at; (at = report.find("<br>")) != std::string::npos;) report.erase(at, 4);
    EXPECT_EQ(console, report);
  }
}

TEST_F(ProgramFrameTest, CoolingHeadHoldsItsProcessorLinesAfterTheReleaseLine) {
  ReportHead head{"COOL/D-Uradi", kTildeRule, " ** Surface COOL Report/Record File **\n\n", "\n# COOL ANALYSIS #\n",
                  "my job"};
  head.processor_lines = ProcessorLines::kSystemLines;
  head.cpu_request = 2;
  vStartReport(ReportStart::kTruncate);
  testing::internal::CaptureStdout();
  EXPECT_EQ(iWriteReportHead(head), 2);
  const std::string console = testing::internal::GetCapturedStdout();
  const std::string expected =
      "<HTML>\n<HEAD>\n<font face= 'Arial'> \n<font size= '1.5'> \n</HEAD>\n"
      "<br>\n @@ Software Released Time: COOL/D-Uradi  <masked> @@\n\n"
      "<br> # System machine information - Number of processor= <masked>\n\n"
      "<br> # Maximum number of treads of the run-time system= <masked>\n\n"
      "<br> # Number of processor available of running process= <masked>\n\n"
      "<br>" + kTilde + "\n<br> ** Surface COOL Report/Record File **\n\n<BR>&nbsp;\n"
      "<br> Date/time : <masked>\n<br> File path : my job\n<br> Software type : x64\n"
      "<br>" + kTilde + "\n<br>\n# COOL ANALYSIS #\n";
  EXPECT_EQ(harness::mask(ReportText()), expected);
  EXPECT_NE(ReportText().find("running process=   2\n"), std::string::npos);
  // The console has the kind 1 lines only.
  EXPECT_EQ(console.find("<HTML>"), std::string::npos);
  EXPECT_EQ(console.rfind("\n @@ Software Released Time: COOL/D-Uradi  ", 0), 0u);
  EXPECT_NE(console.find(" Date/time : "), std::string::npos);
}

TEST_F(ProgramFrameTest, DashedHeadWithoutProcessorLines) {
  vStartReport(ReportStart::kTruncate);
  testing::internal::CaptureStdout();
  EXPECT_EQ(iWriteReportHead({"PIPE/R-Uzara", kDashedRule, " ** PIPE/Didav3O Report/Record File **\n\n",
                              "\n# PIPE ANALYSIS #\n", "job"}), 0);
  testing::internal::GetCapturedStdout();
  std::string dashed(71, '-');   // a blank, 69 dashes, the line end
  dashed.front() = ' ';
  dashed.back() = '\n';
  const std::string report = harness::mask(ReportText());
  const std::string tail = "<br>" + dashed + "<br> ** PIPE/Didav3O Report/Record File **\n\n<BR>&nbsp;\n"
                           "<br> Date/time : <masked>\n<br> File path : job\n<br> Software type : x64\n"
                           "<br>" + dashed + "<br>\n# PIPE ANALYSIS #\n";
  ASSERT_GE(report.size(), tail.size());
  EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
  EXPECT_EQ(report.find("Number of processor"), std::string::npos);
}

TEST_F(ProgramFrameTest, BannerBeforeTheTruncationStaysOnTheConsole) {
  harness::writeFile(Report(), "earlier run\n");
  testing::internal::CaptureStdout();
  vWriteBanner("  Our own line\n");
  vStartReport(ReportStart::kTruncate);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(console, kTilde + "\n  Quorvant Injection Molding Simulation     \n" + std::string(77, ' ') +
                         "\n  Our own line\n" + kTilde + "\n");
  EXPECT_EQ(ReportText(), "");
}

TEST_F(ProgramFrameTest, ReportStartTruncatesOrAppends) {
  struct Case {
    ReportStart start;
    bool log_kept;
    const char* report;   // what the report and (when kept) the log hold afterwards
  } cases[] = {
      {ReportStart::kTruncate, true, ""},
      {ReportStart::kAppend, true, "old\n"},
      {ReportStart::kTruncate, false, ""},
      {ReportStart::kAppend, false, "old\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.start) << " log " << c.log_kept);
    std::filesystem::remove(Log());
    harness::writeFile(Report(), "old\n");
    if (c.log_kept) harness::writeFile(Log(), "old\n");
    vUseFrameFiles({c.log_kept ? MessageVariant::Full : MessageVariant::Pipe, Report(), c.log_kept ? Log() : "",
                    "", ""});
    vStartReport(c.start);
    EXPECT_EQ(ReportText(), c.report);
    if (c.log_kept) EXPECT_EQ(harness::readFile(Log()), c.report);
    else EXPECT_FALSE(std::filesystem::exists(Log()));
    EXPECT_EQ(gMessageFiles.report_stream, nullptr);
    EXPECT_EQ(gMessageFiles.log_stream, nullptr);
  }
  // Appending to a log that does not exist yet starts it.
  std::filesystem::remove(Log());
  vUseFrameFiles({MessageVariant::Full, Report(), Log(), "", ""});
  vStartReport(ReportStart::kAppend);
  EXPECT_TRUE(std::filesystem::exists(Log()));
}

TEST_F(ProgramFrameTest, CpuTimeAndClosingLines) {
  struct Case {
    CpuTimeLine form;
    const char* line;
  } cases[] = {
      {CpuTimeLine::kStandard, "<br>\n ** CPU Time     **  : <masked> sec\n"},
      {CpuTimeLine::kPipe, "<br>\n **   CPU Time   **  : <masked> sec\n"},
  };
  for (const Case& c : cases) {
    vStartReport(ReportStart::kTruncate);
    testing::internal::CaptureStdout();
    vWriteCpuTime(c.form, dClockMs());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(harness::mask(ReportText()), c.line);
  }
  // The absolute difference: a start in the future counts as well.
  EXPECT_NEAR(dCpuSeconds(dClockMs() + 5000.0), 5.0, 0.5);
  EXPECT_NEAR(dCpuSeconds(dClockMs() - 5000.0), 5.0, 0.5);

  vStartReport(ReportStart::kTruncate);
  testing::internal::CaptureStdout();
  vWriteClosingLines("###   Done with %d circuit(s)   ###\n", 2);
  const std::string rule(79, '_');
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            rule + "\n\n###   Done with 2 circuit(s)   ###\n" + std::string(29, ' ') + "\n");
  EXPECT_EQ(ReportText(), "<br>" + rule + "\n\n<br>###   Done with 2 circuit(s)   ###\n</font> \n</HTML>\n");
}

TEST(ProgramFrame, FileNamesJoinStemAndTailWithinTheBuffer) {
  std::string report, stem_only, string_file;
  vFillFileNames("/jobs/my job", {{&report, ".KD1"}, {&stem_only, ""}});
  vFillFileNames("C:/Inst/", {{&string_file, "Standard/String.STD"}});
  EXPECT_EQ(report, "/jobs/my job.KD1");
  EXPECT_EQ(stem_only, "/jobs/my job");
  EXPECT_EQ(string_file, "C:/Inst/Standard/String.STD");
  // 1023 characters fit, 1024 end the run (the console goes to stderr, where the test reads it).
  std::string name;
  vFillFileNames(std::string(1019, 'a'), {{&name, ".KD1"}});
  EXPECT_EQ(name.size(), 1023u);
  EXPECT_DEATH((dup2(2, 1), vFillFileNames(std::string(1020, 'a'), {{&name, ".KD1"}})),
               "Problem caused by call from wmain to vMakeFileName\\(\\)");
}

TEST(ProgramFrame, NoJobPathEndsTheRunWithTheUsageLine) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{}, {"job"}, {"1@", "job"}, {"-cpu", "2"}}) {
    const CommandLine cl = ScanCommandLine(words);
    EXPECT_EXIT((dup2(2, 1), vRequireJobPath(cl, "prog <job path> 1@")), testing::ExitedWithCode(1),
                "\n !! Error !!  No job path: start the program as  prog <job path> 1@\n");
  }
  vRequireJobPath(ScanCommandLine(std::vector<std::string>{"job", "1@"}), "prog <job path> 1@");   // returns
}

TEST(ProgramFrame, RuntimeResetGivesTheStateOfAFreshProcess) {
  harness::TempDir dir;
  const std::string report = (dir.path() / "job.KD1").string();
  vUseFrameFiles({MessageVariant::Pipe, report, "", "strings", "units"});
  gLabelled.value = 4.5;
  gLabelled.string_id = 30001;
  vSetReportLocaleCp950();
  vOpenMessageFile();
  vMessage(kStream, "held");
  vResetRuntimeState();
  EXPECT_EQ(harness::readFile(report), "held");   // the held stream was closed, not dropped
  EXPECT_EQ(gMessageFiles.report_stream, nullptr);
  EXPECT_EQ(gMessageFiles.variant, MessageVariant::Full);
  EXPECT_TRUE(gMessageFiles.report.empty());
  EXPECT_TRUE(gLabelled.string_file.empty());
  EXPECT_EQ(gLabelled.value, 0.0);
  EXPECT_EQ(gLabelled.string_id, 0);
  EXPECT_FALSE(bReportLocaleCp950());
}

TEST(RetriedOpen, AFileThatComesFreeIsOpenedWithinItsTries) {
  harness::TempDir dir;
  const std::string name = (dir.path() / "late.FR1").string();
  // Not there: one try gives up at once, whatever the pause.
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(pOpenWithRetries(name, "r", {1, 5000}), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  // Three tries make two pauses.
  started = std::chrono::steady_clock::now();
  EXPECT_EQ(pOpenWithRetries(name, "r", {3, 30}), nullptr);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(60));
  // A file that appears while the tries go on is opened.
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    harness::writeFile(name, "x");
  });
  FILE* f = pOpenWithRetries(name, "r", {200, 10});
  writer.join();
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // The input files' retries: ten tries the retry pause apart.
  vSetRetryPauseMs(7);
  EXPECT_EQ(InputOpenRetries().tries, 10);
  EXPECT_EQ(InputOpenRetries().pause_ms, 7);
  vSetRetryPauseMs(1000);
}

}  // namespace
