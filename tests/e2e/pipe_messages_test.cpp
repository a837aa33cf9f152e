// Every coded message of the channel network program, each from a fixture job: its text, where it
// goes (console, report, with or without "<br>") and whether the run goes on.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/harness.h"
#include "tests/e2e/pipe_job.h"

namespace {

using pipejob::JobFolder;
using pipejob::PipeRun;

struct MessageCase {
  const char* folder;
  const char* job;
  const char* text;     // the message as it is written (without "<br>")
  bool console;         // also on the console
  bool br;              // "<br>" in front of it in the report
  int exit_code;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.folder; }

class PipeMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(PipeMessages, AppearsFromItsFixture) {
  const MessageCase& c = GetParam();
  PipeRun run;
  pipejob::vRun(run, JobFolder(c.folder), c.job);
  EXPECT_EQ(run.result.exit_code, c.exit_code) << run.result.out;
  const std::string report = run.report();
  const size_t at = report.find(c.text);
  ASSERT_NE(at, std::string::npos) << report;
  EXPECT_EQ(at >= 4 && report.compare(at - 4, 4, "<br>") == 0, c.br);
  EXPECT_EQ(run.result.out.find(c.text) != std::string::npos, c.console) << run.result.out;
  // A stop in the input stage writes no results; every other run writes them.
  EXPECT_EQ(run.results().empty(), c.exit_code != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, PipeMessages,
    ::testing::Values(
        MessageCase{"pipe-d5006", "triangle", "\n !! Error D5006 !!  The channel elm.     2 cannot be a triangle element\n",
                    true, true, 1},
        MessageCase{"pipe-d5009", "isolated", "\n !! Error D5009 !!  Element #     3 is an isolated element\n", true,
                    true, 0},
        MessageCase{"pipe-d5010", "shared",
                    "\n !! Error D5010 !!  Channel elm. #     2 is shared by manifold  no.    1 and no.    2\n", true,
                    true, 0},
        MessageCase{"pipe-d5011", "codes",
                    "\n !! Error D5011 !!  Summation of different elements not equal to total no. of element.\n",
                    true, true, 0},
        MessageCase{"pipe-d4003", "short",
                    " ** Warning D4003 **  Channel elm. #    2 has aspect ratio less than  5.00 \n", true, false, 0},
        MessageCase{"pipe-d4004", "dead", " ** Warning D4004 **  Channel element no.     3 is a dead element\n", false,
                    false, 0}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.folder).substr(5); });

TEST(PipeMessageEffects, IsolatedElementGetsARecordOfZeros) {
  PipeRun run;
  pipejob::vRun(run, JobFolder("pipe-d5009"), "isolated");
  ASSERT_EQ(run.result.exit_code, 0);
  const std::vector<std::string> rows = harness::lines(run.results());
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3], "3    0.0000e+00  0.0000e+00  0.00    0.0000e+00  0.0000e+00  0.0000e+00  0.0000e+00");
}

TEST(PipeMessageEffects, SharedElementBelongsToTheLaterCircuit) {
  PipeRun run;
  pipejob::vRun(run, JobFolder("pipe-d5010"), "shared");
  ASSERT_EQ(run.result.exit_code, 0);
  const std::vector<pipejob::Record> records = pipejob::Records(run.results());
  ASSERT_EQ(records.size(), 4u);
  // Circuit 1 runs at 20 degC, circuit 2 at 30 degC: every element shows circuit 2's coolant.
  for (const pipejob::Record& r : records) EXPECT_DOUBLE_EQ(r.temperature, 30.0) << "element " << r.element;
  for (int k = 1; k <= 4; ++k) {
    char text[96];
    std::snprintf(text, sizeof text, "Channel elm. # %5d is shared by manifold  no.    1 and no.    2", k);
    EXPECT_NE(run.report().find(text), std::string::npos) << text;
  }
}

TEST(PipeMessageEffects, UnknownCodeStillSolvesAsAPipe) {
  PipeRun run;
  pipejob::vRun(run, JobFolder("pipe-d5011"), "codes");
  ASSERT_EQ(run.result.exit_code, 0);
  const std::vector<pipejob::Record> records = pipejob::Records(run.results());
  ASSERT_EQ(records.size(), 2u);
  for (const pipejob::Record& r : records) EXPECT_NEAR(r.flow, 100.0, 0.5) << "element " << r.element;
}

}  // namespace
