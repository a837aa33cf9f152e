// The filling program's pre-processing end to end: the sample job's statistics and volumes, the
// volumes of generated plates and disks against their geometry, and one fixture per coded check of
// the data-structure and mesh checks (tests/jobs/preprocess/<name>: the files that differ from the
// base job), with the overlap dialogue answered through standard input.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

const fs::path kJobs = SUITE_JOBS_DIR;

// A job in a folder of its own, run by the filling program as the front end starts it.
class Job {
 public:
  // A copy of `base` as job "job", with the files of `overlay` over it.
  explicit Job(const fs::path& base = {}, const fs::path& overlay = {}) : stem((dir.path() / "job").string()) {
    if (!base.empty()) harness::copyJobAs(base, stem);
    if (!overlay.empty()) harness::copyJobAs(overlay, stem);
  }
  // Runs it, with standard input from a file holding `answer` when one is given.
  void Run(const char* answer = nullptr) {
    std::string input = "/dev/null";
    if (answer) {
      input = (dir.path() / "answer.txt").string();
      harness::writeFile(input, answer);
    }
    result = harness::run(FENVARO_EXE, {stem, "1@", harness::installDir(), "2@"}, "", {}, 120.0, input);
    report = harness::readFile(stem + ".KD1");
  }

  harness::TempDir dir;
  std::string stem;
  harness::RunResult result;
  std::string report;
};

// True when every text of `texts` stands in `report`, "<br>" in front, in this order.
::testing::AssertionResult InOrder(const std::string& report, const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const std::string& t : texts) {
    const size_t found = report.find("<br>" + t, at);
    if (found == std::string::npos) return ::testing::AssertionFailure() << "missing after " << at << ": " << t;
    at = found + t.size();
  }
  return ::testing::AssertionSuccess();
}

const char* const kStatistics = "   No. of Nodes...................= ";
const char* const kVolume = "   Total Volume..........=";

TEST(FenvaroPreprocess, SampleJobPrintsStatisticsAndVolumes) {
  Job r(fs::path(SUITE_SAMPLES_DIR) / "plate");
  r.Run();
  ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
  const std::string expected =
      "<br>\n"
      " # Check data structure: geometry, parameter ......\n";   // console only
  EXPECT_NE(r.result.out.find(expected.substr(5)), std::string::npos);
  EXPECT_EQ(r.report.find(" # Check data structure"), std::string::npos);
  EXPECT_TRUE(InOrder(r.report, {"   The # of tri-element with aspect ratio > 10 = 0\n",
                                 "   The # of runner-element with aspect ratio < 10 = 4\n",
                                 "\n",
                                 "   No. of Nodes...................= 235\n",
                                 "   Input Gate No. ................= 235\n",
                                 "   No. of Elements................= 404\n",
                                 "       No. of Part Elements.......= 400\n",
                                 "       No. of Sprue/Runer Elements= 4\n",
                                 "   Thickness  Factor..............= 1.00\n",
                                 "   Coordinate Factor..............= 1.00\n",
                                 "   Part Max. Extent= 10.00  cm\n",
                                 "\n",
                                 "   Total Volume..........=   10.80 cm3 (  0.37 Ounces)\n",
                                 "       Part Volume.......=   10.00 cm3 (  0.34 Ounces)\n",
                                 "       Sprue/Runer Volume=    0.80 cm3 (  0.03 Ounces)\n",
                                 "\n"}))
      << r.report;
  EXPECT_EQ(r.report.find("!! error"), std::string::npos);
}

// The volume of a part geometry file's model: triangles A h, two-node elements pi D^2 L / 4
// (connectors none), in cm3.
void vModelVolume(const std::string& pg1, double* part, double* runners) {
  std::istringstream in(pg1);
  std::string line;
  while (std::getline(in, line) && line.find("*/") == std::string::npos) {
  }
  int ne = 0, nn = 0;
  double tf = 0, cf = 0;
  in >> ne >> nn >> tf >> cf;
  std::getline(in, line);
  std::vector<std::array<double, 6>> elements(ne);
  for (auto& e : elements) {
    std::getline(in, line);
    std::istringstream f(line);
    int number = 0;
    f >> number >> e[0] >> e[1] >> e[2] >> e[3] >> e[4];
  }
  std::vector<std::array<double, 3>> nodes(nn + 1);
  for (int k = 1; k <= nn; ++k) {
    std::getline(in, line);
    std::istringstream f(line);
    int number = 0;
    f >> number >> nodes[k][0] >> nodes[k][1] >> nodes[k][2];
  }
  *part = *runners = 0.0;
  for (const auto& e : elements) {
    const auto& a = nodes[int(e[0])];
    const auto& b = nodes[int(e[1])];
    double u[3], v[3];
    for (int i = 0; i < 3; ++i) u[i] = (b[i] - a[i]) * cf;
    if (e[2] == 0) {
      if (e[4] >= 0) *runners += std::numbers::pi * std::pow(e[3] * tf, 2) * std::hypot(u[0], u[1], u[2]) / 4;
      continue;
    }
    const auto& c = nodes[int(e[2])];
    for (int i = 0; i < 3; ++i) v[i] = (c[i] - a[i]) * cf;
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    *part += 0.5 * std::hypot(n[0], n[1], n[2]) * e[3] * tf;
  }
}

double dPrinted(const std::string& report, const std::string& label) {
  const size_t at = report.find(label);
  return at == std::string::npos ? -1.0 : std::atof(report.c_str() + at + label.size());
}

TEST(FenvaroPreprocess, GeneratedPlateAndDiskVolumesMatchTheirGeometry) {
  const std::string meshgen = std::string(TOOLS_DIR) + "/meshgen";
  const std::string templates = (kJobs / "crosswlf_tait").string();
  const std::vector<std::vector<std::string>> models = {
      {"plate", "--length", "120", "--width", "70", "--thickness", "3", "--nx", "24", "--ny", "14",
       "--sprue-length", "50", "--sprue-diameter", "4,7", "--sprue-segments", "5", "--units", "mm"},
      {"disk", "--radius", "60", "--thickness", "2.5", "--rings", "8", "--sectors", "36", "--sprue-length", "30",
       "--sprue-diameter", "5"}};
  for (const auto& model : models) {
    Job r;
    std::vector<std::string> args = model;
    args.insert(args.end(), {"--out", r.stem, "--template", templates});
    ASSERT_EQ(harness::run(meshgen, args).exit_code, 0) << model[0];
    r.Run();
    ASSERT_EQ(r.result.exit_code, 0) << model[0] << r.result.out;
    double part = 0, runners = 0;
    vModelVolume(harness::readFile(r.stem + ".PG1"), &part, &runners);
    EXPECT_GT(runners, 0.0);
    EXPECT_NEAR(dPrinted(r.report, kVolume), part + runners, 0.0051) << model[0];
    EXPECT_NEAR(dPrinted(r.report, "       Part Volume.......="), part, 0.0051) << model[0];
    EXPECT_NEAR(dPrinted(r.report, "       Sprue/Runer Volume="), runners, 0.0051) << model[0];
  }
}

struct CheckCase {
  const char* name;       // fixture under tests/jobs/preprocess
  const char* base;       // job the fixture changes
  int exit_code;
  std::vector<std::string> messages;   // in report order
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class FenvaroPreprocessChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(FenvaroPreprocessChecks, ReportInOrder) {
  const CheckCase& c = GetParam();
  Job r(kJobs / c.base, kJobs / "preprocess" / c.name);
  r.Run();
  EXPECT_EQ(r.result.exit_code, c.exit_code) << r.result.out;
  EXPECT_TRUE(InOrder(r.report, c.messages)) << r.report;
  for (const std::string& m : c.messages) EXPECT_NE(r.result.out.find(m), std::string::npos) << m;
  // An error stops the run before the model statistics; warnings let it go on to the volumes.
  if (c.exit_code == 1) {
    EXPECT_EQ(r.report.find(kStatistics), std::string::npos);
  } else {
    EXPECT_NE(r.report.find(kVolume), std::string::npos);
  }
}

std::string Error(const std::string& code, const std::string& text) { return "\n !! Error " + code + " !!  " + text + "\n"; }

INSTANTIATE_TEST_SUITE_P(
    Codes, FenvaroPreprocessChecks,
    ::testing::Values(
        CheckCase{"D2001", "crosswlf_tait", 1,
                  {Error("D2001", "Both Flow-rate and Pres. cntrol are not used."),
                   Error("D2002", "At the beginning use Pres. control, F/P switch point must be 0.")}},
        CheckCase{"D2002", "crosswlf_tait", 1, {Error("D2002", "At the beginning use Pres. control, F/P switch point must be 0.")}},
        CheckCase{"D2003", "crosswlf_tait", 1, {Error("D2003", "Post-fill exist parameter error(must be 0 or 1).")}},
        CheckCase{"D2004", "crosswlf_tait", 1, {Error("D2004", "Max. inject pres. below 0.")}},
        CheckCase{"D2005", "crosswlf_tait", 1, {Error("D2005", "Max. inject flow-rate below 0.")}},
        CheckCase{"D2006", "crosswlf_tait", 1,
                  {Error("D2006", "Fill-Pack switch parameter error(must be between 0. to 100.).")}},
        CheckCase{"D2007", "crosswlf_tait", 1, {Error("D2007", "Ram-speed control parameter error(must be 1, 2 or 0).")}},
        CheckCase{"D2008", "crosswlf_tait", 1, {Error("D2008", "Filling time below 0.")}},
        CheckCase{"D2009", "crosswlf_tait", 1, {Error("D2009", "Profile for ram-speed control below 0.")}},
        CheckCase{"D2010", "crosswlf_tait", 1,
                  {Error("D2010", "Range of seq. pt. for ram-speed control error(must be betw. 0. to 100.)")}},
        CheckCase{"D2011", "crosswlf_tait", 1,
                  {Error("D2011", "Range of seq. profile for ram-speed control error(must be betw. 0. to 100.)"),
                   Error("D2011", "Range of seq. profile for ram-speed control error(must be betw. 0. to 100.)")}},
        CheckCase{"D2012", "crosswlf_tait", 1,
                  {Error("D2012", "Pack/hold profile specify parameter error(must be 1, 2 or 0).")}},
        CheckCase{"D2013", "crosswlf_tait", 1, {Error("D2013", "Pack holding-time below 0.")}},
        CheckCase{"D2014", "crosswlf_tait", 1, {Error("D2014", "Profile for pres. control below 0.")}},
        CheckCase{"D2015", "crosswlf_tait", 1,
                  {Error("D2015", "Range of seq. pt. for pres. control error(must be betw. 0. to 100.)")}},
        CheckCase{"D2016", "crosswlf_tait", 1,
                  {Error("D2016", "Range of seq. profile for pres. control error(must be betw. 0. to 100.)")}},
        CheckCase{"D2017", "crosswlf_tait", 1, {Error("D2017", "Total pres. packing-time below 0.")}},
        CheckCase{"D2018", "crosswlf_tait", 1, {Error("D2018", "Primary material melt temp. below 0. oC")}},
        CheckCase{"D2019", "crosswlf_tait", 1, {Error("D2019", "Secondary  material melt temp. below 0. oC")}},
        CheckCase{"D3001", "crosswlf_tait", 1, {Error("D3001", "Skin material data without glassy trans. temp")}},
        CheckCase{"D3002", "crosswlf_tait", 1, {Error("D3002", "Skin material data without specific heat")}},
        CheckCase{"D3003", "crosswlf_tait", 1, {Error("D3003", "Skin material data without conductivity")}},
        CheckCase{"D3004", "crosswlf_tait", 1, {Error("D3004", "Skin material data without rheological properties")}},
        CheckCase{"D3005", "crosswlf_tait", 1, {Error("D3005", "Skin material data without density properties")}},
        CheckCase{"D3009_D3013", "coinjection_pair", 1,
                  {Error("D3009", "Core material data without glassy trans. temp"),
                   Error("D3010", "Core material data without specific heat"),
                   Error("D3011", "Core material data without conductivity"),
                   Error("D3012", "Core material data without rheological properties"),
                   Error("D3013", "Core material data without density properties")}},
        CheckCase{"D4002", "crosswlf_tait", 1,
                  {Error("D4001", "No inlet gate is specified"), Error("D4002", "No. of part elements must be above 0 ")}},
        CheckCase{"D4003", "crosswlf_tait", 1,
                  {Error("D4001", "No inlet gate is specified"), Error("D4003", "No. of part nodes must be above 0 ")}},
        CheckCase{"D4004", "crosswlf_tait", 1, {Error("D4004", "Elm. thickness factor of Part must be above 0 .")}},
        CheckCase{"D4005", "crosswlf_tait", 1, {Error("D4005", "Node coordinate factor of Part must be above 0 .")}},
        CheckCase{"D4011", "crosswlf_tait", 0,
                  {"\n !! error D4011 !!  Part node #    15     16 error in coordinate\n",
                   "\n !! error D4011 !!  Part node #    16     15 error in coordinate\n"}},
        CheckCase{"D4012", "crosswlf_tait", 1,
                  {"\n !! error D4012 !!  Elm. #    17 has error node(#    99), not in node coord.\n"}},
        CheckCase{"D4013", "crosswlf_tait", 1,
                  {"\n !! error D4013 !!  Node #    16 is an isolated node\n",
                   "   The # of tri-element with aspect ratio > 10 = 0\n",
                   "\n !! error D4013 !!  Node #    16 is an isolated node\n"}},
        CheckCase{"D4013_Unreached", "crosswlf_tait", 1,
                  {"   The # of runner-element with aspect ratio < 10 = 0\n",
                   "\n !! error D4013 !!  Node #    16 is an isolated node\n",
                   "\n !! error D4013 !!  Node #    17 is an isolated node\n",
                   "\n !! error D4013 !!  Node #    18 is an isolated node\n",
                   "\n !! error D4013 !!  Node #    19 is an isolated node\n"}},
        CheckCase{"D6001", "crosswlf_tait", 0,
                  {"   ** COOL results file 'filename.WL1/WL2/WL3'(Cycle Averaged Wall Temperature) existed\n",
                   "\n !! Warning D6001 !! Inconsistent mold wall temp. element number is detected. Check element "
                   "number in 'filename.WL1/WL2/WL3' \n"}}),
    [](const auto& info) { return std::string(info.param.name); });

const char* const kOverlapDialogue[] = {
    "\n !! error D4010 !!  Part elm. #     5     17 overlap\n",
    "\n !! error D4010 !!  Part elm. #    17      5 overlap\n",
    " Element overlap errors are detected by DEDI-DEDE.\n",
    " The element overlap errors could be corrected by DEDI-DEDE.\n",
    "   1 -> to correct error, and job will be continue.\n",
    "   0 -> to terminate the job.\n",
    " Please Input(1 or 0) : ",
};

TEST(FenvaroPreprocess, OverlapAnsweredOneIsCorrectedAndTheRewrittenFileRunsAgain) {
  Job r(kJobs / "crosswlf_tait", kJobs / "preprocess" / "D4010");
  r.Run("1\n");
  ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
  std::vector<std::string> expected(std::begin(kOverlapDialogue), std::end(kOverlapDialogue));
  expected.push_back(" Element overlap errors are corrected by DEDI-DEDE ....\n\n");
  expected.push_back("   No. of Elements................= 16\n");
  EXPECT_TRUE(InOrder(r.report, expected)) << r.report;
  // The rewritten model is the base job's model; it reads back and runs without a correction.
  const std::string rewritten = harness::readFile(r.stem + ".PG1");
  EXPECT_EQ(rewritten.substr(0, 37), "/*>>> [ Mesh Output for R3.0 ] <<<*/\n");
  EXPECT_EQ(harness::lines(rewritten).size(), 1u + 1u + 16u + 15u);
  Job again;
  again.stem = r.stem;
  again.Run();
  EXPECT_EQ(again.result.exit_code, 0) << again.result.out;
  EXPECT_EQ(again.report.find("D4010"), std::string::npos);
  EXPECT_EQ(harness::mask(again.report.substr(again.report.find(kStatistics))),
            harness::mask(r.report.substr(r.report.find(kStatistics))));
}

TEST(FenvaroPreprocess, OverlapAnsweredZeroOrNotAtAllEndsTheRunAndKeepsTheFile) {
  for (const char* answer : {"0\n", "", "no\n"}) {
    Job r(kJobs / "crosswlf_tait", kJobs / "preprocess" / "D4010");
    const std::string before = harness::readFile(r.stem + ".PG1");
    r.Run(answer);
    EXPECT_EQ(r.result.exit_code, 1) << "answer '" << answer << "'\n" << r.result.out;
    EXPECT_FALSE(r.result.timed_out);
    EXPECT_TRUE(InOrder(r.report, std::vector<std::string>(std::begin(kOverlapDialogue), std::end(kOverlapDialogue))));
    EXPECT_EQ(r.report.find("are corrected"), std::string::npos);
    EXPECT_EQ(harness::readFile(r.stem + ".PG1"), before);
  }
}

}  // namespace
