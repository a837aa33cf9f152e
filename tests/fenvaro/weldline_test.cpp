#include "fenvaro/weldline.h"

#include <gtest/gtest.h>

#include "tests/support/harness.h"
#include "fenvaro/records.h"
#include "runtime/message.h"

namespace {

namespace fs = std::filesystem;

TEST(WeldLine, StandInReceivesExactlyTheTwoWordsOnce) {
  harness::TempDir dir;
  const fs::path install = dir.path() / "inst dir";
  const fs::path weld = install / "Software/R-Oridu/Weld";
  fs::create_directories(weld);
  fs::copy_file(WELDLINE_STANDIN_EXE, weld / "Vetrel.exe");
  gFiles.weld_folder = (install / "Software/R-Oridu").string();
  // Blanks and shell characters in the job path must arrive untouched.
  gFiles.pg1 = (dir.path() / "my job; rm -rf x $(echo hi) `id` 'q' \"d\".PG1").string();
  EXPECT_EQ(sWeldLineProgram(), (weld / "Vetrel.exe").string());
  vStartWeldLineProgram();
  EXPECT_EQ(harness::readFile(weld / "args.txt"), "[ ]\n[" + gFiles.pg1 + "]\n--\n");
}

TEST(WeldLine, MissingProgramIsSkippedSilently) {
  harness::TempDir dir;
  gMessageFiles = MessageFiles{};
  gMessageFiles.log = (dir.path() / "job.KLG1").string();
  gFiles.weld_folder = (dir.path() / "nowhere").string();
  gFiles.pg1 = "job.PG1";
  testing::internal::CaptureStdout();
  vStartWeldLineProgram();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(fs::exists(gMessageFiles.log));
}

TEST(WeldLine, ProgramThatCannotStartIsLogged) {
  harness::TempDir dir;
  gMessageFiles = MessageFiles{};
  gMessageFiles.log = (dir.path() / "job.KLG1").string();
  const fs::path weld = dir.path() / "Software/R-Oridu/Weld";
  fs::create_directories(weld);
  harness::writeFile(weld / "Vetrel.exe", "not a program");   // exists, not executable
  gFiles.weld_folder = (dir.path() / "Software/R-Oridu").string();
  testing::internal::CaptureStdout();
  vStartWeldLineProgram();
  testing::internal::GetCapturedStdout();
  EXPECT_NE(harness::readFile(gMessageFiles.log).find("could not be started"), std::string::npos);
}

}  // namespace
