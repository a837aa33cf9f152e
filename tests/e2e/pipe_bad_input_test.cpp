// Bad input of every kind: a clear message on the console and in the report, exit code 1, and no
// results file. Each case edits one line of a copy of a good job.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/support/harness.h"
#include "tests/e2e/pipe_job.h"

namespace {

using pipejob::JobFolder;
using pipejob::PipeRun;

// Replaces the first occurrence of `from` in the file (the case fails when it is not there).
void vReplace(const std::string& file, const std::string& from, const std::string& to) {
  std::string text = harness::readFile(file);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " not in " << file;
  text.replace(at, from.size(), to);
  harness::writeFile(file, text);
}

struct BadInput {
  const char* name;
  const char* extension;   // file edited: ".CG3" or ".PRC"
  const char* from;        // text replaced (nullptr: the file is removed)
  const char* to;
  const char* message;     // part of the message expected
  bool in_report = true;   // a title-block error is told on the console only
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class PipeBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(PipeBadInput, StopsWithAMessageAndExitCode1) {
  const BadInput& c = GetParam();
  PipeRun run;
  pipejob::vRun(run, JobFolder("pipe-line"), "line", [&](const std::string& stem) {
    const std::string file = stem + c.extension;
    if (c.from == nullptr) std::filesystem::remove(file);
    else vReplace(file, c.from, c.to);
  });
  EXPECT_EQ(run.result.exit_code, 1) << run.result.out;
  EXPECT_NE(run.result.out.find(c.message), std::string::npos) << run.result.out;
  if (c.in_report) {
    EXPECT_NE(run.report().find(c.message), std::string::npos) << run.report();
  }
  EXPECT_FALSE(std::filesystem::exists(run.stem + ".PI3"));
  // Only the error that stopped the run: a rejected line is no element of unknown kind (D5011).
  EXPECT_EQ(run.result.out.find("D5011"), std::string::npos) << run.result.out;
}

const char* const kCircuit = "1 1 5 0 120.0 25.0 4.18e7 6.0e4 1.0 0.0089";

INSTANTIATE_TEST_SUITE_P(
    Cases, PipeBadInput,
    ::testing::Values(
        BadInput{"MissingGeometry", ".CG3", nullptr, nullptr, "line.CG3 cannot be opened."},
        BadInput{"MissingProcess", ".PRC", nullptr, nullptr, "line.PRC cannot be opened."},
        BadInput{"NoPipesSection", ".PRC", "[Pipes_ProcessData]", "[Pipes_Process]",
                 "has no [Pipes_ProcessData] section."},
        BadInput{"NoTitle", ".CG3", "/* Small", "Small", "#####( !! Error !! in title format  )#####", false},
        BadInput{"TitleNotClosed", ".CG3", "in cm. */", "in cm.", "#####( !! Error !! in title format  )#####",
                 false},
        BadInput{"HeaderGarbage", ".CG3", "5 6 1.0 1.0", "5 six 1.0 1.0", "The header line of the channel geometry"},
        BadInput{"NoElements", ".CG3", "5 6 1.0 1.0", "0 6 1.0 1.0", "must hold 1 to 99999 elements"},
        BadInput{"ZeroDiameterScale", ".CG3", "5 6 1.0 1.0", "5 6 0.0 1.0", "must be above 0."},
        BadInput{"NegativeCoordinateScale", ".CG3", "5 6 1.0 1.0", "5 6 1.0 -1.0", "must be above 0."},
        BadInput{"FewerNodeLinesThanCounted", ".CG3", "5 6 1.0 1.0", "5 60 1.0 1.0",
                 "The channel geometry file ends after 6 of 60 node lines."},
        BadInput{"FewerElementLinesThanCounted", ".CG3", "5 6 1.0 1.0", "11 6 1.0 1.0",
                 "The element line 11 of the channel geometry file cannot be read"},
        BadInput{"ElementNumberOutOfOrder", ".CG3", "3 3 4 0 0.8", "7 3 4 0 0.8",
                 "The element line 3 gives element no. 7; element numbers must run 1..5 in line order."},
        BadInput{"ElementNodeOutOfRange", ".CG3", "4 4 5 0 0.8", "4 4 9 0 0.8",
                 "The channel elm.     4 joins nodes 4 and 9; nodes lie in 1..6."},
        BadInput{"NegativeDiameter", ".CG3", "2 2 3 0 0.8", "2 2 3 0 -0.8",
                 "The channel elm.     2 has a diameter of -8.000000e-01; it must be above 0."},
        BadInput{"HugeDiameter", ".CG3", "2 2 3 0 0.8", "2 2 3 0 1e20",
                 "The channel elm.     2 has a diameter of 1.000000e+20 cm; channel diameters lie in 0.0001 to 10000 cm."},
        BadInput{"TinyBaffle", ".CG3", "5 3 6 0 1.0 21", "5 3 6 0 1e-30 21",
                 "The channel elm.     5 has a diameter of 7.071068e-31 cm; channel diameters lie in"},
        BadInput{"HexDiameter", ".CG3", "2 2 3 0 0.8", "2 2 3 0 0x1p3",
                 "The element line 2 of the channel geometry file cannot be read"},
        BadInput{"LongChannel", ".CG3", "5 40.0 0.0 0.0 0", "5 2e4 0.0 0.0 0",
                 "The channel elm.     4 has a length of 1.997000e+04 cm; channel lengths lie in 0.0001 to 10000 cm."},
        BadInput{"GarbageInElementLine", ".CG3", "2 2 3 0 0.8 20 25.0", "2 2 3 0 0.8 20 abc",
                 "The element line 2 of the channel geometry file cannot be read"},
        BadInput{"ShortElementLine", ".CG3", "2 2 3 0 0.8 20 25.0 120.0", "2 2 3 0 0.8 20",
                 "The element line 2 of the channel geometry file cannot be read"},
        BadInput{"BubblerTubeAsWideAsTheBore", ".CG3", "5 3 6 0 1.0 21 25.0", "5 3 6 0 1.0 22 1.0",
                 "The bubbler elm.     5 has a tube ratio of 1;"},
        BadInput{"NodeGivenTwice", ".CG3", "5 40.0 0.0 0.0 0", "4 40.0 0.0 0.0 0",
                 "The node line 5 gives node no. 4; every node 1..6 must be given once."},
        BadInput{"NodeNumberOutOfRange", ".CG3", "5 40.0 0.0 0.0 0", "0 40.0 0.0 0.0 0",
                 "The node line 5 gives node no. 0;"},
        BadInput{"NotANumberCoordinate", ".CG3", "5 40.0 0.0 0.0 0", "5 nan 0.0 0.0 0",
                 "The node line 5 of the channel geometry file cannot be read"},
        BadInput{"ZeroLength", ".CG3", "5 40.0 0.0 0.0 0", "5 30.0 0.0 0.0 0",
                 "The channel elm.     4 has zero length (nodes 4 and 5 coincide)."},
        BadInput{"NoCircuits", ".PRC", "Viscosity\n1\n", "Viscosity\n0\n", "must hold 1 to 99999 circuits; it gives 0."},
        BadInput{"CircuitCountGarbage", ".PRC", "Viscosity\n1\n", "Viscosity\none\n", "The circuit count of"},
        BadInput{"FewerCircuitLinesThanCounted", ".PRC", "Viscosity\n1\n", "Viscosity\n2\n",
                 "The process condition file ends after 1 of 2 circuit lines."},
        BadInput{"CircuitNumberOutOfRange", ".PRC", kCircuit, "2 1 5 0 120.0 25.0 4.18e7 6.0e4 1.0 0.0089",
                 "The circuit line 1 gives circuit no. 2; every circuit 1..1 must be given once."},
        BadInput{"InletOutOfRange", ".PRC", kCircuit, "1 7 5 0 120.0 25.0 4.18e7 6.0e4 1.0 0.0089",
                 "Circuit no.  1: inlet node 7 and outlet node 5 must be two different nodes in 1..6."},
        BadInput{"InletIsOutlet", ".PRC", kCircuit, "1 5 5 0 120.0 25.0 4.18e7 6.0e4 1.0 0.0089",
                 "Circuit no.  1: inlet node 5 and outlet node 5 must be two different nodes"},
        BadInput{"UnknownBoundaryKind", ".PRC", kCircuit, "1 1 5 2 120.0 25.0 4.18e7 6.0e4 1.0 0.0089",
                 "Circuit no.  1: boundary kind 2 is neither 1 (inlet pressure) nor 0 (flow rate)."},
        BadInput{"NegativeFlowRate", ".PRC", kCircuit, "1 1 5 0 -120.0 25.0 4.18e7 6.0e4 1.0 0.0089",
                 "Circuit no.  1: the boundary value -1.200000e+02 is out of range"},
        BadInput{"CoolantBelowAbsoluteZero", ".PRC", kCircuit, "1 1 5 0 120.0 -300.0 4.18e7 6.0e4 1.0 0.0089",
                 "Circuit no.  1: the coolant temperature -3.000000e+02 is out of range."},
        BadInput{"ZeroDensity", ".PRC", kCircuit, "1 1 5 0 120.0 25.0 4.18e7 6.0e4 0.0 0.0089",
                 "heat capacity, thermal conductivity, density and viscosity must be above 0."},
        BadInput{"NegativeViscosity", ".PRC", kCircuit, "1 1 5 0 120.0 25.0 4.18e7 6.0e4 1.0 -0.0089",
                 "heat capacity, thermal conductivity, density and viscosity must be above 0."},
        BadInput{"ShortCircuitLine", ".PRC", kCircuit, "1 1 5 0 120.0 25.0 4.18e7 6.0e4 1.0",
                 "The circuit line 1 of [Pipes_ProcessData] cannot be read"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

TEST(PipeBadRun, OutletThatTheInletDoesNotReachIsReportedAndTheRunFails) {
  // The outlet moved onto the isolated element: circuit 1 cannot be solved.
  PipeRun run;
  pipejob::vRun(run, JobFolder("pipe-d5009"), "isolated", [](const std::string& stem) {
    vReplace(stem + ".PRC", "1 1 3 0 100.0", "1 1 5 0 100.0");
  });
  EXPECT_EQ(run.result.exit_code, 1) << run.result.out;
  const char* const message = "Manifold  No.  1: the outlet node 5 is not reached from the inlet node 1;";
  EXPECT_NE(run.result.out.find(message), std::string::npos);
  EXPECT_NE(run.report().find(message), std::string::npos);
  EXPECT_EQ(run.report().find("has Completed"), std::string::npos);
  // No results file: the cooling program must not take the unsolved network for a flow.
  EXPECT_FALSE(std::filesystem::exists(run.stem + ".PI3"));
  EXPECT_FALSE(std::filesystem::exists(run.stem + ".PI3.part"));
}

TEST(PipeBadRun, CircuitWhoseBalancesCannotBeSolvedLeavesNoResults) {
  // A flow rate of 1e20 cm^3/s drives the pressures out of single precision: the solve fails, the
  // run fails, and no results file is left for the cooling program to read.
  PipeRun run;
  pipejob::vRun(run, JobFolder("pipe-line"), "line", [](const std::string& stem) {
    vReplace(stem + ".PRC", "1 1 5 0 120.0", "1 1 5 0 1e20");
  });
  EXPECT_EQ(run.result.exit_code, 1) << run.result.out;
  const char* const message = "Manifold  No.  1: the node balances cannot be solved;";
  EXPECT_NE(run.result.out.find(message), std::string::npos) << run.result.out;
  EXPECT_NE(run.report().find(message), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(run.stem + ".PI3"));
  EXPECT_FALSE(std::filesystem::exists(run.stem + ".PI3.part"));
}

TEST(PipeBadRun, ResultsFileThatCannotBeWrittenFailsTheRun) {
  // A folder stands where the results file should go.
  PipeRun run;
  pipejob::vRun(run, JobFolder("pipe-line"), "line",
                [](const std::string& stem) { std::filesystem::create_directory(stem + ".PI3"); });
  EXPECT_EQ(run.result.exit_code, 1) << run.result.out;
  const std::string message = "The pipe results file " + run.stem + ".PI3 cannot be written.";
  EXPECT_NE(run.result.out.find(message), std::string::npos) << run.result.out;
  EXPECT_NE(run.report().find(message), std::string::npos);
  EXPECT_EQ(run.report().find("has Completed"), std::string::npos);
}

TEST(PipeBadRun, NoJobPathIsAUsageError) {
  harness::TempDir dir;
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"job"}, {"1@", "job"}}) {
    const harness::RunResult r = harness::run(PIPE_EXE, args, dir.str());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("No job path"), std::string::npos) << r.out;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
