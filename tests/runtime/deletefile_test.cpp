#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

}  // namespace
