// The filling program's input stage end to end: the sample job and the material-family jobs read
// through (the report echo compared byte for byte), and one input-file fixture per coded error of
// the input stage, each stopping with exit code 1 and writing nothing but the report and the log.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

const fs::path kJobs = SUITE_JOBS_DIR;

struct JobRun {
  harness::TempDir dir;
  std::string job;
  harness::RunResult result;
  std::string report;
};

// Copies `folder` as job "job" (then the files of `overrides`, without removing those named in
// `removed`), runs the filling program on it and reads the report.
void RunJob(JobRun& r, const fs::path& folder, const fs::path& overrides = {}, const std::string& removed = "") {
  r.job = (r.dir.path() / "job").string();
  harness::copyJobAs(folder, r.job);
  if (!overrides.empty()) harness::copyJobAs(overrides, r.job);
  if (!removed.empty()) fs::remove(r.job + removed);
  r.result = harness::run(FENVARO_EXE, {r.job, "1@", harness::installDir(), "2@"});
  r.report = harness::readFile(r.job + ".KD1");
}

// The report from the opening banner of the input stage up to the end of its last reader.
std::string InputStagePart(const std::string& report) {
  const size_t from = report.find(" @@@   Surface DEDI-DEDE Analysis V2017");
  const std::string last = " # Thickness Correction=";
  const size_t to = report.find(last);
  if (from == std::string::npos || to == std::string::npos) return {};
  return report.substr(from, report.find('\n', to) + 2 - from);
}

TEST(FenvaroInput, SampleJobEchoesEveryValue) {
  JobRun r;
  RunJob(r, fs::path(SUITE_SAMPLES_DIR) / "plate");
  ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
  const std::string expected = harness::readFile(fs::path(SUITE_SOURCE_DIR) / "tests/e2e/expected/plate_input_stage.txt");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(InputStagePart(r.report), expected);
  // The console shows the file check line, the report does not.
  EXPECT_NE(r.result.out.find("\n # Check if working files exist or not ......         \n"), std::string::npos);
  EXPECT_EQ(r.report.find("Check if working files"), std::string::npos);
  // The reader writes the head of the flow-rate history; the filling steps append to it.
  EXPECT_EQ(harness::readFile(r.job + ".QX1").substr(0, 9), "1\n235   \n");
}

struct Family {
  const char* name;
  std::vector<const char*> lines;   // report lines the job's echo must hold
};
void PrintTo(const Family& c, std::ostream* os) { *os << c.name; }

class FenvaroFamilies : public ::testing::TestWithParam<Family> {};

TEST_P(FenvaroFamilies, ReadThroughTheInputStage) {
  JobRun r;
  RunJob(r, kJobs / GetParam().name);
  ASSERT_EQ(r.result.exit_code, 0) << r.result.out;
  const std::string part = InputStagePart(r.report);
  for (const char* line : GetParam().lines) EXPECT_NE(part.find(line), std::string::npos) << line << "\n" << part;
  // A filled thermoplastic job leaves its summary and design-advice file at the bare job path, a
  // thermoset job none.
  EXPECT_EQ(fs::is_regular_file(r.job), std::string(GetParam().name) != "thermoset_cure");
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, FenvaroFamilies,
    ::testing::Values(
        Family{"crosswlf_tait",
               {"<br>\n   Melt Temperature\n      = 2.40e+02 oC (4.64e+02 oF)\n",
                "<br>Viscosity, Cross-WLF=  7  5.50e+11  3.73e+02  0.00e+00  2.50e+01  5.16e+01  3.50e+05  2.70e-01\n",
                "<br>Specific volume, two-domain Tait=  10  9.80e-01  6.00e-04  1.80e+09  4.00e-03  9.75e-01  2.50e-04  "
                "2.30e+09  3.00e-03  3.78e+02  2.00e-08\n",
                "<br>Viscoelastic relaxation data=  2  1.00e+04  2.00e+04\n<br>                                 1  5.00e+00\n",
                "<br>Thermal expansion (1/K)=  2  8.00e-05  8.00e-05\n",
                "<br>Elastic modulus (dyn/cm2)=  2  2.40e+10  2.20e+10\n<br>Poisson ratio=  2  3.60e-01  3.80e-01\n",
                "<br>Reserved item 19=  1   0.50\n", "<br>Reserved item 23=  2   1.00   2.00\n<br>\n"}},
        Family{"thermoset_cure",
               {"<br>Cure kinetics, Kamal (m n A1 A2 E1 E2)=  6  1.00e+00  1.50e+00  1.00e+04  1.00e+06  8.00e+03  "
                "7.00e+03\n<br>\n<br>\n<b>\n<br>\n # Geometric data information",
                "<br>Viscosity, Castro-Macosko=  5  1.00e-06  1.00e+04  3.00e-01  1.50e+00  1.00e+00\n"}},
        Family{"coinjection_pair",
               {"<br>\n   Co-Injection (0 off, 1 on)\n      = 1.00e+00 -\n",
                "<br>\n   Melt Temperature of Core Material\n      = 2.20e+02 oC (4.28e+02 oF)\n",
                "\n[Second_Kind]\n<br>Material data exist (1 yes)=  1\n",
                "<br>Specific volume, Spencer-Gilmore (pi, 1/omega, R)=  3  1.86e+09  1.22e+00  6.20e+05\n",
                "<br>Fiber data=  6  1.000000  20.000000  5.000000e-06  7.200000e+11  0.220000  2.540000\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct CodedError {
  const char* code;
  const char* removed;   // the input file the job lacks ("" for none)
  const char* message;
};
void PrintTo(const CodedError& c, std::ostream* os) { *os << c.code; }

class FenvaroInputErrors : public ::testing::TestWithParam<CodedError> {};

TEST_P(FenvaroInputErrors, StopWithTheCodedMessage) {
  const CodedError& e = GetParam();
  JobRun r;
  const fs::path overrides = kJobs / "errors" / e.code;
  RunJob(r, kJobs / "crosswlf_tait", fs::exists(overrides) ? overrides : fs::path(), e.removed);
  std::set<std::string> before;
  for (const auto& f : fs::directory_iterator(r.dir.path())) before.insert(f.path().filename().string());
  EXPECT_EQ(r.result.exit_code, 1) << r.result.out;
  EXPECT_NE(r.result.out.find(e.message), std::string::npos) << r.result.out;
  EXPECT_NE(r.report.find(std::string("<br>") + e.message), std::string::npos) << r.report;
  std::set<std::string> expected = {"job.CPU", "job.PRC", "job.MAL", "job.PG1", "job.BC1", "job.KD1", "job.KLG1"};
  if (*e.removed) expected.erase(std::string("job") + e.removed);
  EXPECT_EQ(before, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FenvaroInputErrors,
    ::testing::Values(
        CodedError{"C1001", "", "\n !! Error C1001 !!  Unauthorized full gapwise layers 3 (4 ~ 31)\n"},
        CodedError{"C1003", "", "\n !! Error C1003 !!  Unauthorized relative error tolerance 2.00e-02 (0. ~ 1.e-2).\n"},
        CodedError{"C1004", "", "\n !! Error C1004 !!  Unauthorized relaxation factor 0.00e+00 (0. ~ 2.).\n"},
        CodedError{"C1005", "", "\n !! Error C1005 !!  Unauthorized short-shot flow rate 1.50e+00 (0. ~ 1.).\n"},
        CodedError{"C1007", "", "\n !! Error C1007 !!  Unauthorized max. iterative number 0 (~ above 1).\n"},
        CodedError{"D1003", ".PRC", "\n !! Error D1003 !!  DEDI-DEDE process condition file 'filename.PRC' not found \n"},
        CodedError{"D1009", ".MAL", "\n !! Error D1009 !!  Polymer properties file 'filename.MAL' not found \n"},
        CodedError{"D1024", "", "\n !! Error D1024 !!  Coinject settings exist, but core matrl. data not found\n"},
        CodedError{"D1020", ".PG1", "\n !! Error D1020 !!  Part geometry file 'filename.PG1/PG2/PG3 not found \n"},
        CodedError{"D4016", "", "\n !! Error D4016 !!  Part element #     5 has irrational thickness(or diameter)\n"},
        CodedError{"D4006", "", "\n !! Error D4006 !!  Elm. #     7 of Part not continuous\n"},
        CodedError{"D4007", "", "\n !! Error D4007 !!  Total elm. of Part number inconsistent \n"},
        CodedError{"D4008", "", "\n !! Error D4008 !!  Node #    18 of Part not continuous\n"},
        CodedError{"D4009", "", "\n !! Error D4009 !!  Total node number of Part inconsistent \n"},
        CodedError{"D4001", "", "\n !! Error D4001 !!  No inlet gate is specified\n"},
        CodedError{"D4001_NoBoundaryFile", ".BC1", "\n !! Error D4001 !!  No inlet gate is specified\n"},
        CodedError{"D4019", "", "\n !! Error D4019 !!  There are setting errors about material injection range at gate "
                                "regions\n"}),
    [](const auto& info) { return std::string(info.param.code); });

}  // namespace
