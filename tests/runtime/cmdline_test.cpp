#include "runtime/cmdline.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

struct LineCase {
  const char* words;
  const char* job;
  const char* install;
  bool pack_only;
  int cpu;
};

TEST(CommandLine, ScanTable) {
  const LineCase cases[] = {
      {"job name with blanks 1@ C:/Inst/ 2@", "job name with blanks", "C:/Inst/", false, 0},
      {"a 1@ b 1@ /inst/ 2@", "a 1@ b", "/inst/", false, 0},          // the last "1@" ends the job path
      {"job 1@ /my inst/ 2@ -p", "job", "/my inst/", true, 0},
      {"job 1@ /i/ 2@ -p -cpu 4", "job", "/i/", true, 4},
      {"job 1@ /i/ 2@ -cpu 4 -p", "job", "/i/", false, 4},          // "-p" not right after "2@"
      {"-p job 1@ /i/ 2@", "-p job", "/i/", false, 0},
      {"-p job 1@", "-p job", "", true, 0},                          // no "2@": first word counts
      {"job 1@ /i/ 2@ -cpu", "job", "/i/", false, 0},                // "-cpu" last: maximum
      {"job 1@ /i/ 2@ -cpu -3", "job", "/i/", false, 0},             // negative: maximum
      {"job 1@ /i/ 2@ -cpu 2 -cpu 7", "job", "/i/", false, 7},       // the last "-cpu" wins
      {"job 1@ /i/ 2@ -cpu x12", "job", "/i/", false, 0},
      {"job 1@ /i/ 2@ -cpu 12abc", "job", "/i/", false, 12},
      {"1@ /i/ 2@", "", "/i/", false, 0},
      {"job /i/ 2@", "", "", false, 0},                              // no "1@": no job path
      {"job 1@", "job", "", false, 0},
      {"", "", "", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    CommandLine cl = ScanCommandLine(Words(c.words));
    EXPECT_EQ(cl.job_path, c.job);
    EXPECT_EQ(cl.install_folder, c.install);
    EXPECT_EQ(cl.pack_only, c.pack_only);
    EXPECT_EQ(cl.cpu_request, c.cpu);
  }
}

TEST(CommandLine, ThreadCount) {
  EXPECT_EQ(iSettleThreadCount(0, 8), 8);
  EXPECT_EQ(iSettleThreadCount(64, 8), 8);
  EXPECT_EQ(iSettleThreadCount(3, 8), 3);
  EXPECT_EQ(iSettleThreadCount(-1, 8), 8);
}

}  // namespace
