// Held outputs and the job lock, in one process.
#include "runtime/jobfiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

TEST(JobFiles, HeldOutputsAppearOnlyWhenPublished) {
  harness::TempDir dir;
  const std::string stem = (dir.path() / "job").string();
  std::string results = stem + ".CR1", wall = stem + ".WL1", folder = stem + ".CT1";
  harness::writeFile(results, "an earlier run's results\n");
  harness::writeFile(wall + ".part", "a killed run's work copy\n");
  fs::create_directory(folder);
  vHoldOutputs({&results, &wall, &folder});
  // The earlier files are gone, the table points at the work names; a folder's name stays for
  // its writer to report.
  EXPECT_FALSE(fs::exists(stem + ".CR1"));
  EXPECT_FALSE(fs::exists(stem + ".WL1.part"));
  EXPECT_EQ(results, stem + ".CR1.part");
  EXPECT_EQ(wall, stem + ".WL1.part");
  EXPECT_EQ(folder, stem + ".CT1");
  harness::writeFile(results, "this run's results\n");
  harness::writeFile(wall, "this run's walls\n");
  vPublishOutputs({&results});
  EXPECT_EQ(results, stem + ".CR1");
  EXPECT_EQ(harness::readFile(results), "this run's results\n");
  EXPECT_FALSE(fs::exists(stem + ".WL1"));
  // What was not published goes with the run.
  vReleaseJobFiles();
  EXPECT_EQ(wall, stem + ".WL1");
  EXPECT_FALSE(fs::exists(stem + ".WL1"));
  EXPECT_FALSE(fs::exists(stem + ".WL1.part"));
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST(JobFiles, LockIsTakenAndGivenBack) {
  harness::TempDir dir;
  const std::string stem = (dir.path() / "job").string();
  vLockJob(stem);
  ASSERT_TRUE(fs::exists(stem + kJobLockExtension));
  // Another open file description of the lock file cannot take the lock meanwhile.
  const int other = ::open((stem + kJobLockExtension).c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
  vReleaseJobFiles();
  EXPECT_FALSE(fs::exists(stem + kJobLockExtension));
  // An empty job path takes no lock and leaves no file.
  vLockJob("");
  EXPECT_FALSE(fs::exists(kJobLockExtension));
}

}  // namespace
