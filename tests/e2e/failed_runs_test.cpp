// Runs that cannot succeed end with a message naming what is wrong and exit code 1: a broken
// installation folder, a report or log that cannot be opened.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

// A copy of the installation folder in which one table is a folder instead of a file.
std::string sBrokenInstall(const fs::path& root, const char* table) {
  const fs::path inst = root / "install";
  fs::create_directories(inst);
  fs::copy(harness::installDir(), inst, fs::copy_options::recursive);
  fs::remove(inst / "Standard" / table);
  fs::create_directories(inst / "Standard" / table / "inside");
  return inst.string() + "/";
}

TEST(FailedRuns, InstallationTableThatIsAFolder) {
  for (const char* table : {"String.STD", "Unit.STD"}) {
    SCOPED_TRACE(table);
    harness::TempDir dir;
    const std::string job = (dir.path() / "plate").string();
    harness::copyJobAs(fs::path(SUITE_SAMPLES_DIR) / "plate", job);
    const std::string inst = sBrokenInstall(dir.path(), table);
    const harness::RunResult r = harness::run(FENVARO_EXE, {job, "1@", inst, "2@"}, "", {}, 120);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("The installation file " + inst + "Standard/" + table + " cannot be read."),
              std::string::npos) << r.out;
  }
}

TEST(FailedRuns, ReportOrLogThatCannotBeOpened) {
  for (const char* ext : {".KD1", ".KLG1"}) {
    SCOPED_TRACE(ext);
    harness::TempDir dir;
    const std::string job = (dir.path() / "plate").string();
    harness::copyJobAs(fs::path(SUITE_SAMPLES_DIR) / "plate", job);
    fs::create_directories(job + ext);   // a folder where the file should be
    const harness::RunResult r = harness::run(FENVARO_EXE, {job, "1@", harness::installDir(), "2@"}, "", {}, 120);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("Fatal error in "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" File: " + job + ext), std::string::npos) << r.out;
  }
  // A job path too long for a file name.
  harness::TempDir dir;
  const std::string job = (dir.path() / std::string(200, 'j')).string() + "/" + std::string(900, 'k');
  const harness::RunResult r = harness::run(FENVARO_EXE, {job, "1@", harness::installDir(), "2@"}, "", {}, 120);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("Quality file name too long"), std::string::npos) << r.out;
}

}  // namespace
