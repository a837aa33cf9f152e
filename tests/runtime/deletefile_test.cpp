#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "runtime/platform.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

// The thermoset end deletes the file named by the bare job path: a folder of that name (empty or
// not) must survive it, a file must not.
TEST(DeleteFile, RemovesAFileButNeverADirectory) {
  harness::TempDir dir;
  fs::create_directories(dir.path() / "empty");
  fs::create_directories(dir.path() / "full");
  std::ofstream(dir.path() / "full" / "inside") << "x";
  std::ofstream(dir.path() / "file") << "x";

  for (const char* name : {"empty", "full", "file", "missing"}) vDeleteFile((dir.path() / name).string());

  EXPECT_TRUE(fs::is_directory(dir.path() / "empty"));
  EXPECT_TRUE(fs::exists(dir.path() / "full" / "inside"));
  EXPECT_FALSE(fs::exists(dir.path() / "file"));
}

// A file held across the rename of a new one over it: the name shows the new contents at once, the
// hold still reads the old ones, and the folder holds nothing else. A missing file gives no hold.
TEST(HoldFile, KeepsTheReplacedContentsUntilReleasedAndLeavesNoFileBehind) {
  harness::TempDir dir;
  const fs::path file = dir.path() / "data", fresh = dir.path() / "data.new";
  std::ofstream(file) << "old contents";
  std::ofstream(fresh) << "new";
  const int hold = iHoldFile(file.string());
  ASSERT_GE(hold, 0);
  ASSERT_EQ(std::rename(fresh.c_str(), file.c_str()), 0);
  std::ifstream in(file);
  std::stringstream now;
  now << in.rdbuf();
  EXPECT_EQ(now.str(), "new");
  char old[32] = {};
  EXPECT_EQ(::pread(hold, old, sizeof old - 1, 0), 12);
  EXPECT_STREQ(old, "old contents");
  EXPECT_EQ(iHoldFile((dir.path() / "missing").string()), -1);
  vReleaseHeldFilesInBackground({hold, -1});
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
}

}  // namespace
