// Runs that cannot succeed end with a message naming what is wrong and exit code 1: a broken
// installation folder, a report or log that cannot be opened.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

// The words printf writes for a NaN or an infinity, standing alone.
bool bHoldsNonFiniteText(const std::string& text) {
  for (const char* word : {"nan", "inf", "NAN", "INF"}) {
    for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) {
      const char before = p == 0 ? ' ' : text[p - 1];
      const char after = p + 3 < text.size() ? text[p + 3] : ' ';
      const bool starts = before == ' ' || before == '-' || before == '+' || before == '\n' || before == '\t';
      const bool ends = after == ' ' || after == '\n' || after == '\r' || after == '\t';
      if (starts && ends) return true;
    }
  }
  return false;
}

// The sample plate with one value of one line of one file replaced (fields counted from 1).
std::string sMutatedSample(const fs::path& dir, const char* ext, int line, int field, const std::string& value) {
  const std::string job = (dir / "plate").string();
  harness::copyJobAs(fs::path(SUITE_SAMPLES_DIR) / "plate", job);
  std::istringstream in(harness::readFile(job + ext));
  std::string out, text;
  for (int n = 1; std::getline(in, text); ++n) {
    if (n == line) {
      std::istringstream words(text);
      std::string w, rebuilt;
      for (int k = 1; words >> w; ++k) rebuilt += (k == field ? value : w) + " ";
      text = rebuilt;
    }
    out += text + "\n";
  }
  harness::writeFile(job + ext, out);
  return job;
}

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

TEST(FailedRuns, ThicknessTooLargeForTheFlowEndsWithoutHanging) {
  // A thickness whose cube overflows no longer keeps the time at 0 for ever: the run ends with a
  // message and exit code 1 within seconds, and no file left behind holds nan or inf.
  harness::TempDir dir;
  const std::string job = sMutatedSample(dir.path(), ".PG1", 8, 5, "1e160");
  const harness::RunResult r = harness::run(FENVARO_EXE, {job, "1@", harness::installDir(), "2@"}, "", {}, 60);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  EXPECT_NE(r.out.find("!! Error"), std::string::npos);
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if (e.path().extension() == ".FFB1") continue;   // binary
    EXPECT_FALSE(bHoldsNonFiniteText(harness::readFile(e.path()))) << e.path();
  }
}

}  // namespace
