#include "runtime/message.h"

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

#include "tests/support/harness.h"
#include "runtime/platform.h"

namespace {

class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gMessageFiles = MessageFiles{};
    gMessageFiles.report = (dir.path() / "job.KD1").string();
    gMessageFiles.log = (dir.path() / "job.KLG1").string();
  }
  void TearDown() override {
    vCloseMessageFile();
    vCloseLogMessageFile();
    gMessageFiles = MessageFiles{};
  }
  std::string Report() { return harness::readFile(gMessageFiles.report); }
  std::string Log() { return harness::readFile(gMessageFiles.log); }
  harness::TempDir dir;
};

struct KindCase {
  int kind;
  const char* console;
  const char* report;
  const char* log;
};

TEST_F(MessageTest, KindTable) {
  const KindCase cases[] = {
      {kConsole, "abc\n", "", ""},
      {kConsoleReport, "abc\n", "<br>abc\n", ""},
      {kReport, "", "abc\n", ""},
      {kConsoleLog, "abc\n", "", "abc\n"},
      {7, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    vOpenMessageFile();
    vCloseMessageFile();
    vOpenLogMessageFile();
    vCloseLogMessageFile();
    testing::internal::CaptureStdout();
    vMessage(c.kind, "%s\n", "abc");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
    EXPECT_EQ(Report(), c.report);
    EXPECT_EQ(Log(), c.log);
  }
}

TEST_F(MessageTest, StreamKindsWriteIntoTheHeldReport) {
  vOpenMessageFile();
  vCloseMessageFile();
  vOpenAddedMessageFile();
  vMessage(kStream, "a");
  vMessage(kStreamBreak, "b");
  // A coded message in the middle of a held block goes into the open stream and leaves it open.
  testing::internal::CaptureStdout();
  vMessage(kConsoleReport, "c");
  vMessage(kReport, "d");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "c");
  ASSERT_NE(gMessageFiles.report_stream, nullptr);
  vMessage(kStreamClose, "e");
  EXPECT_EQ(gMessageFiles.report_stream, nullptr);
  EXPECT_EQ(Report(), "a<br>b<br>cd<br>e");
  // Without a held stream the stream kinds append by name instead of writing to a closed stream.
  vMessage(kStream, "f");
  EXPECT_EQ(Report(), "a<br>b<br>cd<br>ef");
}

TEST_F(MessageTest, AddedOpenersKeepEarlierContents) {
  harness::writeFile(gMessageFiles.report, "old\n");
  vOpenAddedMessageFile();
  vMessage(kStream, "new\n");
  vCloseMessageFile();
  EXPECT_EQ(Report(), "old\nnew\n");
  vOpenMessageFile();
  vCloseMessageFile();
  EXPECT_EQ(Report(), "");
}

TEST_F(MessageTest, PipeVariantKind100WritesIntoTheHeldReport) {
  gMessageFiles.variant = MessageVariant::Pipe;
  gMessageFiles.log.clear();
  vOpenMessageFile();
  testing::internal::CaptureStdout();
  vMessage(kConsoleLog, "x=%d\n", 5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "x=5\n");
  ASSERT_NE(gMessageFiles.report_stream, nullptr);
  vCloseMessageFile();
  EXPECT_EQ(Report(), "x=5\n");
}

TEST(MakeFileName, LengthLimit) {
  std::string dest;
  vMakeFileName(dest, std::string(1023, 'a'), "test");
  EXPECT_EQ(dest.size(), 1023u);
  // Characters, not bytes, count: 1023 two-byte characters fit.
  std::string wide;
  for (int i = 0; i < 1023; ++i) wide += "\xc3\xa9";
  vMakeFileName(dest, wide, "test");
  EXPECT_EQ(dest, wide);
  // Console texts go to stdout; the death test reads stderr.
  EXPECT_DEATH((dup2(2, 1), vMakeFileName(dest, std::string(1024, 'a'), "wmain")),
               "Problem caused by call from wmain to vMakeFileName\\(\\)");
}

TEST(MakeFileName, UnopenableReportEndsWithExitCodeOne) {
  // The opener's fatal text, then the file it could not open; exit code 1, not an abort.
  gMessageFiles = MessageFiles{};
  gMessageFiles.report = "/nonexistent-folder/x/job.KD1";
  EXPECT_EXIT((dup2(2, 1), vOpenMessageFile()), testing::ExitedWithCode(1),
              "Fatal error in vOpenMessageFile\nCouldn't open message file for writing.\n File: /nonexistent-folder/x/job.KD1");
  EXPECT_EXIT((dup2(2, 1), vOpenAddedMessageFile()), testing::ExitedWithCode(1),
              "Couldn't open added message file for writing.\n File: /nonexistent-folder/x/job.KD1");
  gMessageFiles.log = "/nonexistent-folder/x/job.KLG1";
  EXPECT_EXIT((dup2(2, 1), vOpenLogMessageFile()), testing::ExitedWithCode(1),
              "Fatal error in vOpenLogMessageFile\n.*\n File: /nonexistent-folder/x/job.KLG1");
  // A name too long for a file-name slot: the same stop, naming the name.
  std::string dest;
  EXPECT_EXIT((dup2(2, 1), vMakeFileName(dest, std::string(1030, 'b'), "wmain")), testing::ExitedWithCode(1),
              "Quality file name too long\n File: bbbbbbbb");
  gMessageFiles = MessageFiles{};
}

TEST(MakeFileName, FullDiskEndsTheRun) {
  // /dev/full takes the open and fails every write that reaches it: held streams, appends by
  // name and the close of a held stream all stop the run with the file's name and exit code 1.
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"held report", [] { vOpenAddedMessageFile(); vMessage(kReport, "%s", std::string(70000, 'x').c_str()); vCloseMessageFile(); }},
      {"report by name", [] { vMessage(kConsoleReport, "text\n"); }},
      {"held log", [] { vOpenAddedLogMessageFile(); vMessage(kConsoleLog, "text\n"); vCloseLogMessageFile(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gMessageFiles = MessageFiles{};
    gMessageFiles.report = "/dev/full";
    gMessageFiles.log = "/dev/full";
    EXPECT_EXIT((dup2(2, 1), c.act()), testing::ExitedWithCode(1), "The file /dev/full cannot be written");
  }
  gMessageFiles = MessageFiles{};
}

TEST(MakeFileName, MessageToAnUnwritableReportOrLogAborts) {
  // A report or log that cannot take a message ends the run as its added opener does, rather than
  // leaving a report that looks complete.
  struct Case {
    int kind;
    const char* fatal;
  };
  const Case cases[] = {
      {kConsoleReport, "Fatal error in vOpenMessageFile\nCouldn't open added message file for writing."},
      {kReport, "Fatal error in vOpenMessageFile\nCouldn't open added message file for writing."},
      {kStream, "Fatal error in vOpenMessageFile\nCouldn't open added message file for writing."},
      {kConsoleLog, "Fatal error in vOpenLogMessageFile\nCouldn't open added message file for writing."},
  };
  gMessageFiles = MessageFiles{};
  gMessageFiles.report = "/nonexistent-folder/x/job.KD1";
  gMessageFiles.log = "/nonexistent-folder/x/job.KLG1";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_DEATH((dup2(2, 1), vMessage(c.kind, "text\n")), c.fatal);
  }
  // Without a name (a program part run on its own) there is nothing to write to.
  gMessageFiles = MessageFiles{};
  vMessage(kReport, "text\n");
}

TEST(TimeStamp, FormatsLocalTime) {
  std::tm tm {};
  tm.tm_year = 2017 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 7;
  tm.tm_min = 8;
  tm.tm_sec = 9;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  EXPECT_EQ(vTimeStamp(t), "2017/03/05  07:08:09");
  EXPECT_EQ(vTimeStamp(t, nullptr), "");
  EXPECT_EQ(vTimeStamp(t, "%Y"), "2017");
}

TEST(Platform, FileExistsAndDelete) {
  harness::TempDir dir;
  EXPECT_TRUE(bFileExists(dir.str()));
  const std::string f = (dir.path() / "a.txt").string();
  EXPECT_FALSE(bFileExists(f));
  harness::writeFile(f, "x");
  EXPECT_TRUE(bFileExists(f));
  vDeleteFile(f);
  EXPECT_FALSE(bFileExists(f));
  vDeleteFile(f);   // a missing file is no error
}

TEST(Platform, ReportEncodingAfterLocaleSwitch) {
  EXPECT_EQ(sToReportEncoding("plain"), "plain");
  vSetReportLocaleCp950();
  // U+4E2D (a common CJK character) is A4 A4 in code page 950.
  EXPECT_EQ(sToReportEncoding("\xe4\xb8\xad"), "\xa4\xa4");
  struct Case {
    const char* name;
    std::string text;
    std::string report;
  };
  const Case cases[] = {
      // 8-bit text of an input file that is not UTF-8 (here code page 950 already) stays as it is.
      {"code page 950 bytes", "\xa4\xa4 PP", "\xa4\xa4 PP"},
      {"mixed", "A\xe4\xb8\xad-\xa4\xa4" "B", "A\xa4\xa4-\xa4\xa4" "B"},
      {"cut sequence at the end", "x\xe4\xb8", "x\xe4\xb8"},
      // A character code page 950 lacks becomes '?'.
      {"unmappable", "\xf0\x9f\x98\x80", "?"},
      {"long text", std::string(3000, '\xa4'), std::string(3000, '\xa4')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sToReportEncoding(c.text), c.report);
  }
}

}  // namespace
