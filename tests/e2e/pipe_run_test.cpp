// The channel network program end to end: the sample job, the exact results file and report of a
// small network, the command line, and a pressure boundary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "tests/support/harness.h"
#include "tests/e2e/pipe_job.h"

namespace {

using pipejob::JobFolder;
using pipejob::PipeRun;

TEST(PipeRun, SampleJobRunsAndWritesARecordPerElement) {
  PipeRun run;
  pipejob::vRun(run, std::string(SUITE_SAMPLES_DIR) + "/cooling", "cooling");
  ASSERT_EQ(run.result.exit_code, 0) << run.result.out;
  EXPECT_EQ(harness::lines(run.results()).at(0), "   25");
  const std::vector<pipejob::Record> records = pipejob::Records(run.results());
  ASSERT_EQ(records.size(), 25u);
  // Every element belongs to one of the two circuits and carries flow.
  for (size_t k = 0; k < records.size(); ++k) {
    EXPECT_EQ(records[k].element, static_cast<int>(k + 1));
    EXPECT_GT(records[k].flow, 10.0) << "element " << k + 1;
    EXPECT_GT(records[k].drop, 0.0) << "element " << k + 1;
    EXPECT_DOUBLE_EQ(records[k].temperature, 25.0);
  }
  const std::string report = run.report();
  EXPECT_NE(report.find("Manifold  No.  2"), std::string::npos);
  EXPECT_EQ(report.find("!! Error"), std::string::npos);
  EXPECT_EQ(report.find("Warning"), std::string::npos);
  EXPECT_NE(report.find("###   Line PIPE V2019 Analysis has Completed       ###"), std::string::npos);
}

// One record of the pipe results file as the cooling program reads it (its ".PI1"): element number,
// flow rate, pressure drop, coolant temperature, specific heat, conductivity, density, viscosity.
struct CoolRecord {
  int element = 0;
  double flow = 0, drop = 0, temperature = 0, heat_capacity = 0, conductivity = 0, density = 0, viscosity = 0;
};

// The records after the count line, each read with the cooling program's own format; a record that
// does not give all eight fields fails the test.
std::vector<CoolRecord> CoolRecords(const std::string& results) {
  std::vector<CoolRecord> records;
  const std::vector<std::string> rows = harness::lines(results);
  for (size_t k = 1; k < rows.size(); ++k) {
    if (rows[k].empty()) continue;
    CoolRecord r;
    const int fields = std::sscanf(rows[k].c_str(), "%5d %lf %lf %lf %le %le %le %le", &r.element, &r.flow, &r.drop,
                                   &r.temperature, &r.heat_capacity, &r.conductivity, &r.density, &r.viscosity);
    EXPECT_EQ(fields, 8) << rows[k];
    records.push_back(r);
  }
  return records;
}

TEST(PipeRun, SampleResultsReadBackWithTheCoolingProgramsFormat) {
  PipeRun run;
  pipejob::vRun(run, std::string(SUITE_SAMPLES_DIR) + "/cooling", "cooling");
  ASSERT_EQ(run.result.exit_code, 0) << run.result.out;
  int count = 0;
  ASSERT_EQ(std::sscanf(run.results().c_str(), "%5d", &count), 1);
  const std::vector<CoolRecord> records = CoolRecords(run.results());
  ASSERT_EQ(records.size(), static_cast<size_t>(count));
  for (size_t k = 0; k < records.size(); ++k) {
    const CoolRecord& r = records[k];
    EXPECT_EQ(r.element, static_cast<int>(k + 1));
    EXPECT_DOUBLE_EQ(r.temperature, 25.0);   // degC, as the circuit line gives it
    EXPECT_DOUBLE_EQ(r.heat_capacity, 4.18e7);
    EXPECT_DOUBLE_EQ(r.conductivity, 6.0e4);
    EXPECT_DOUBLE_EQ(r.density, 0.997);
    EXPECT_DOUBLE_EQ(r.viscosity, 0.0089);
  }
}

TEST(PipeRun, SampleCircuitsRunAtTheConditionsOfARealMouldCoolingLayout) {
  // Both circuits are one line of 8 mm channels (elements 1-14 and 15-23); a mould temperature
  // controller drives some 2 to 10 L/min through such a circuit, fully turbulent, for a drop of
  // hundredths to tenths of a bar along the drilled channels.
  PipeRun run;
  pipejob::vRun(run, std::string(SUITE_SAMPLES_DIR) + "/cooling", "cooling");
  ASSERT_EQ(run.result.exit_code, 0) << run.result.out;
  const std::vector<CoolRecord> records = CoolRecords(run.results());
  ASSERT_EQ(records.size(), 25u);
  constexpr double kBore = 0.8;                // cm
  constexpr double kLitresPerMinute = 0.06;    // per cm^3/s
  constexpr double kDynPerBar = 1e6;
  struct Circuit {
    size_t first, last;   // channel elements, 1-based
  };
  for (const Circuit c : {Circuit{1, 14}, Circuit{15, 23}}) {
    const CoolRecord& in = records[c.first - 1];
    const double litres = in.flow * kLitresPerMinute;
    EXPECT_GE(litres, 2.0) << "circuit from element " << c.first;
    EXPECT_LE(litres, 10.0) << "circuit from element " << c.first;
    const double reynolds = 4.0 * in.density * in.flow / (std::numbers::pi * in.viscosity * kBore);
    EXPECT_GT(reynolds, 1e4) << "circuit from element " << c.first;
    double drop = 0.0;
    for (size_t k = c.first; k <= c.last; ++k) drop += records[k - 1].drop;
    EXPECT_GT(drop, 0.01 * kDynPerBar) << "circuit from element " << c.first;
    EXPECT_LT(drop, 1.0 * kDynPerBar) << "circuit from element " << c.first;
  }
  // The baffle (element 24) and the bubbler (25) take the flow of the core circuit's channels.
  EXPECT_NEAR(records[23].flow, records[16].flow, 1e-3 * records[16].flow);
  EXPECT_NEAR(records[24].flow, records[21].flow, 1e-3 * records[21].flow);
}

TEST(PipeRun, SmallNetworkGivesTheExactResultsFileAndReport) {
  PipeRun run;
  pipejob::vRun(run, JobFolder("pipe-line"), "line");
  ASSERT_EQ(run.result.exit_code, 0) << run.result.out;
  EXPECT_EQ(run.results(), harness::readFile(JobFolder("pipe-line") + "/expected/line.PI3"));
  EXPECT_EQ(run.maskedReport(), harness::readFile(JobFolder("pipe-line") + "/expected/line.PID3"));
}

TEST(PipeRun, BannerReachesTheConsoleOnly) {
  PipeRun run;
  pipejob::vRun(run, JobFolder("pipe-line"), "line");
  ASSERT_EQ(run.result.exit_code, 0);
  EXPECT_EQ(run.result.out.rfind("~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n"
                                 "  Quorvant Injection Molding Simulation     \n",
                                 0),
            0u);
  EXPECT_EQ(run.report().find("Quorvant"), std::string::npos);
  EXPECT_EQ(run.report().rfind("<HTML>\n<HEAD>\n", 0), 0u);
  EXPECT_NE(run.result.out.find("\n # Line PIPE V2019 analysis is beginning ......\n"), std::string::npos);
  EXPECT_EQ(run.report().find("analysis is beginning"), std::string::npos);
}

TEST(PipeRun, WordsAfterTheLastJobMarkerChangeNothing) {
  PipeRun plain, extra;
  pipejob::vRun(plain, JobFolder("pipe-line"), "line");
  pipejob::vRun(extra, JobFolder("pipe-line"), "line", {"anything", "2@", "-cpu", "4"});
  ASSERT_EQ(extra.result.exit_code, 0) << extra.result.out;
  EXPECT_EQ(extra.results(), plain.results());
  EXPECT_EQ(extra.maskedReport(), plain.maskedReport());
}

TEST(PipeRun, JobPathWithBlanksIsJoinedAgain) {
  PipeRun run;
  harness::copyJob(JobFolder("pipe-line"), run.dir.path());
  for (const char* ext : {".CG3", ".PRC"}) {
    std::filesystem::rename(run.dir.path() / (std::string("line") + ext),
                            run.dir.path() / (std::string("my line") + ext));
  }
  const std::string folder = run.dir.str();
  run.result = harness::run(PIPE_EXE, {folder + "/my", "line", "1@"}, folder);
  ASSERT_EQ(run.result.exit_code, 0) << run.result.out;
  EXPECT_FALSE(harness::readFile(folder + "/my line.PI3").empty());
  EXPECT_NE(harness::readFile(folder + "/my line.PID3").find(" File path : " + folder + "/my line\n"),
            std::string::npos);
}

TEST(PipeRun, PressureBoundaryEchoesMegapascalAndHoldsTheInletPressure) {
  PipeRun run;
  pipejob::vRun(run, JobFolder("pipe-pressure"), "pressure");
  ASSERT_EQ(run.result.exit_code, 0) << run.result.out;
  const std::string report = run.report();
  // The echo shows the value as read (MPa); inside it is 3e6 dyn/cm^2 over the whole circuit.
  EXPECT_NE(report.find("<br> 1 1 4 1 3.000000e-01 2.500000e+01 "), std::string::npos);
  EXPECT_NE(report.find(" Pressure Drop                               = 3.00e+06 dyne/cm2\n"), std::string::npos);
  EXPECT_NE(run.result.out.find(" Pressure Drop                               = 3.00e+06 dyne/cm2 \n"),
            std::string::npos);
  // Three equal channels share the drop. 2061.2 cm^3/s of water is the flow whose Darcy-Weisbach
  // drop over 20 cm of a 1 cm smooth pipe is 1e6 dyn/cm^2.
  double total = 0.0;
  const std::vector<pipejob::Record> records = pipejob::Records(run.results());
  ASSERT_EQ(records.size(), 3u);
  for (const pipejob::Record& r : records) {
    EXPECT_NEAR(r.flow, 2061.2, 0.005 * 2061.2);
    total += r.drop;
  }
  EXPECT_NEAR(total, 3e6, 0.005 * 3e6);
}

}  // namespace
