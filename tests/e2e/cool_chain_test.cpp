// The sample plate through the chain the front end runs: the channel network program, its results
// copied to the cooling program's pipe results file, the cooling program, the filling program with
// the wall temperatures the cooling program wrote, then the warpage program on the cooling
// program's part temperature profile and the filling program's residual stresses; no report or
// log of the chain holds an error line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/results.h"
#include "tests/e2e/warp_fixture.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(CoolChainErrorLines, FoundInAnyLetterCase) {
  const std::string text =
      " !! error D4011 !!  Part node #   235    917 error in coordinate\n"
      "   Relative Error Tolerance of Pressure Iteration\n !! Error D5010 !!  x\n"
      "#####( !! ERROR !! in title format  )#####\nAMG terminated with error code **** 3\n";
  EXPECT_EQ(harness::errorLines(text),
            (std::vector<std::string>{" !! error D4011 !!  Part node #   235    917 error in coordinate",
                                      " !! Error D5010 !!  x", "#####( !! ERROR !! in title format  )#####",
                                      "AMG terminated with error code **** 3"}));
}

// The sample plate in `dir` (job path `stem`), run through the channel network program; its
// results become the pipe results when it succeeds.
harness::RunResult SamplePlateThroughPipe(const harness::TempDir& dir, const std::string& stem) {
  harness::copyJob(fs::path(SUITE_SAMPLES_DIR) / "plate", dir.path());
  const harness::RunResult pipe = harness::run(PIPE_EXE, {stem, "1@"}, dir.str());
  if (pipe.exit_code == 0) fs::copy_file(stem + ".PI3", stem + ".PI1");
  return pipe;
}

// The cooling program on one thread and on eight: every result file the same to the byte (the
// date line of the results files masked).
TEST(CoolChain, ResultsDoNotDependOnTheThreadCount) {
  harness::TempDir dir;
  const std::string stem = (dir.path() / "plate").string();
  const harness::RunResult pipe = SamplePlateThroughPipe(dir, stem);
  ASSERT_EQ(pipe.exit_code, 0) << pipe.out;
  const std::vector<const char*> results{".WL1", ".CT1", ".CR1", ".CX1"};
  std::vector<std::string> first;
  for (const char* threads : {"1", "8"}) {
    const harness::RunResult cool =
        harness::run(COOL_EXE, {stem, "1@", harness::installDir(), "2@", "-cpu", threads}, dir.str());
    ASSERT_EQ(cool.exit_code, 0) << cool.out;
    for (size_t k = 0; k < results.size(); ++k) {
      const std::string text = harness::mask(harness::readFile(stem + results[k]));
      ASSERT_FALSE(text.empty()) << results[k];
      if (first.size() < results.size()) first.push_back(text);
      else EXPECT_EQ(text, first[k]) << results[k];
    }
  }
}

TEST(CoolChain, PipeCoolFenvaroKamrelOnTheSamplePlate) {
  harness::TempDir dir;
  const std::string stem = (dir.path() / "plate").string();
  const harness::RunResult pipe = SamplePlateThroughPipe(dir, stem);
  ASSERT_EQ(pipe.exit_code, 0) << pipe.out;
  const harness::RunResult cool = harness::run(COOL_EXE, {stem, "1@", harness::installDir(), "2@"}, dir.str());
  ASSERT_EQ(cool.exit_code, 0) << cool.out;

  // Converged within the sample's ten iterations: the summary stands once in the report.
  const std::string report = harness::readFile(stem + ".CD1");
  const size_t summary = report.find("Cooling stage results summary");
  ASSERT_NE(summary, std::string::npos);
  EXPECT_EQ(report.find("Cooling stage results summary", summary + 1), std::string::npos);
  EXPECT_THAT(report, HasSubstr("<br>   25101 : Averaged part cooling time           = "));
  // The sample runs clean: no error line in the channel network or cooling reports and logs.
  for (const char* ext : {".PID3", ".CD1", ".CLG1"})
    EXPECT_EQ(harness::errorLines(harness::readFile(stem + ext)), std::vector<std::string>{}) << ext;
  EXPECT_EQ(harness::errorLines(pipe.out + cool.out), std::vector<std::string>{});
  EXPECT_THAT(report, Not(HasSubstr("Warning")));
  EXPECT_THAT(cool.out, HasSubstr("\n # Surface COOL V2017 analysis is beginning ......\n"));
  EXPECT_THAT(harness::readFile(stem + ".CLG1"), HasSubstr("\n   Mold/Melt Iteration Number  1 ..........\n\n"));

  // One line per element of the part geometry file after the title (no connectors in the plate).
  for (const char* ext : {".WL1", ".CT1"}) {
    const std::vector<std::string> lines = harness::lines(harness::readFile(stem + ext));
    ASSERT_FALSE(lines.empty()) << ext;
    EXPECT_EQ(lines.size() - 1, 404u) << ext;
  }
  // The results and the history read back in the common layout.
  for (const char* ext : {".CR1", ".CX1"}) {
    ResultsContent content;
    std::string error;
    ASSERT_TRUE(bReadResultsFile(stem + ext, content, error)) << ext << ": " << error;
    EXPECT_EQ(sCheckResults(content), "") << ext;
  }

#ifndef SUITE_SANITIZED_BUILD
  // The filling program reads the cooling program's wall temperatures and writes the residual
  // stresses the warpage program reads next. One thread: the model is small, and the tests run
  // side by side (no weld-line program: ignored). The sanitized build checks the filling
  // program's reading of the wall temperature profile in the cooling program's tests, and runs
  // the warpage program on the fixture's residual stresses (tests/e2e/warp_fixture.h) instead.
  ASSERT_FALSE(fs::exists(stem + ".RS1"));
  const harness::RunResult fenvaro =
      harness::run(FENVARO_EXE, {stem, "1@", harness::installDir(), "2@", "-cpu", "1"}, dir.str(), {}, 600);
  ASSERT_EQ(fenvaro.exit_code, 0) << fenvaro.out;
  const std::string fill_report = harness::readFile(stem + ".KD1");
  EXPECT_THAT(fill_report,
              HasSubstr("   ** COOL results file 'filename.WL1/WL2/WL3'(Cycle Averaged Wall Temperature) existed\n"));
  EXPECT_THAT(fill_report, Not(HasSubstr("D6001")));
  for (const char* ext : {".KD1", ".KLG1"})
    EXPECT_EQ(harness::errorLines(harness::readFile(stem + ext)), std::vector<std::string>{}) << ext;
  ASSERT_TRUE(fs::exists(stem + ".RS1"));
#else
  warpfixture::WriteResidualStresses(stem);
#endif

  // The warpage program on the cooling program's part temperature profile and the residual
  // stresses: both passes, no mismatch warning, the summary written.
  const harness::RunResult kamrel = harness::run(KAMREL_EXE, {stem, "1@", harness::installDir(), "2@"}, dir.str());
  ASSERT_EQ(kamrel.exit_code, 0) << kamrel.out;
  EXPECT_THAT(kamrel.out, HasSubstr("Solving In-mold Residual Stress effect"));
  EXPECT_THAT(kamrel.out, HasSubstr("Solving Demolding Residual Stress effect"));
  const std::string warp_report = harness::readFile(stem + ".WD1");
  EXPECT_THAT(warp_report, Not(HasSubstr("CT1/CT2")));
#ifdef SUITE_SANITIZED_BUILD
  // Without the filling run there is no post-filling part temperature file: that warning alone.
  std::string others = warp_report;
  const std::string no_pt1 = " !! Warring !!  Part temperature(*.PT1/PT2) file doesn't exist.";
  if (const size_t at = others.find(no_pt1); at != std::string::npos) others.erase(at, no_pt1.size());
  EXPECT_THAT(others, Not(HasSubstr("Warring")));
#else
  EXPECT_THAT(warp_report, Not(HasSubstr("Warring")));
#endif
  EXPECT_THAT(warp_report, HasSubstr("Warpage stage results summary"));
  for (const char* ext : {".WD1", ".WLG1"})
    EXPECT_EQ(harness::errorLines(harness::readFile(stem + ext)), std::vector<std::string>{}) << ext;
  EXPECT_THAT(harness::readFile(stem + ".WR1"), HasSubstr("[Warp_Residual_ResultsStr]"));

  // Every file the warpage program reads, the exchanged ones of the chain included, with CR LF
  // line ends: the same results as with LF; once with the post-filling part temperatures (where
  // the filling program ran) and once from the cooling program's profile alone.
  const std::string masked_lf = harness::mask(harness::readFile(stem + ".WR1"));
  const std::vector<std::string> read = {".PG1", ".BC1", ".PRC", ".MAL", ".CPU", ".RS1", ".PT1", ".CT1"};
  auto crlf_run = [&](const char* what) {
    SCOPED_TRACE(what);
    harness::TempDir copy;
    const std::string job = (copy.path() / "plate").string();
    for (const std::string& ext : read) {
      if (!fs::exists(stem + ext)) continue;
      std::string text;
      for (const std::string& line : harness::lines(harness::readFile(stem + ext))) text += line + "\r\n";
      harness::writeFile(job + ext, text);
    }
    const harness::RunResult r = harness::run(KAMREL_EXE, {job, "1@", harness::installDir(), "2@"}, copy.str());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    std::string result = harness::mask(harness::readFile(job + ".WR1"));
    for (size_t at = result.find(job); at != std::string::npos; at = result.find(job)) result.replace(at, job.size(), stem);
    return result;
  };
  EXPECT_EQ(crlf_run("as the chain left the files"), masked_lf);
  if (fs::exists(stem + ".PT1")) {
    fs::remove(stem + ".PT1");
    const harness::RunResult profile = harness::run(KAMREL_EXE, {stem, "1@", harness::installDir(), "2@"}, dir.str());
    ASSERT_EQ(profile.exit_code, 0) << profile.out;
    EXPECT_EQ(crlf_run("the cooling program's profile alone"), harness::mask(harness::readFile(stem + ".WR1")));
  }
}

}  // namespace
