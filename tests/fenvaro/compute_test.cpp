// Compute data reader: values, derived layer count, the checks C1001 to C1007, the default file.
#include <gtest/gtest.h>

#include "fenvaro/input.h"
#include "tests/fenvaro/input_support.h"
#include "fenvaro/records.h"

namespace {

using inputtest::ComputeFile;

class ComputeData : public inputtest::InputStageTest {};

TEST_F(ComputeData, ValuesAndEchoTails) {
  Write(".CPU", ComputeFile({{1, 1}, {2, 3.9}, {4, 100.0}, {7, -0.5 + 3}, {8, 7}, {9, 0.5}, {22, 2}}));
  vReadComputeData();
  EXPECT_EQ(gSwitches.quick_fill_switch, 1);
  EXPECT_EQ(gCompute.solve_switch, 3);   // truncated toward zero
  EXPECT_EQ(gCompute.max_iterations, 2);
  EXPECT_EQ(gCompute.full_layers, 7);
  EXPECT_EQ(gCounts.layer_count, 4);
  EXPECT_EQ(gCounts.half_thickness_mark, 1);
  EXPECT_DOUBLE_EQ(gCompute.short_shot_fraction, 0.5);
  EXPECT_EQ(gCompute.xy_sampling_factor, 2);
  EXPECT_DOUBLE_EQ(gCompute.flow_index_cap, 0.01);
  const std::string report = Report();
  EXPECT_NE(report.find("<br>\n # Solver parameter information ......   \n</b>\n<br>\n\n\n<br>\n   Setting 1\n"
                        "      = 1.00e+00 -\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("   Setting 4\n      = 1.00e+02 - (2.12e+02 oF)\n"), std::string::npos) << report;
  EXPECT_NE(report.find("   Setting 9\n      = 5.00e-01 - (1.69e-02 Ounces/sec)\n"), std::string::npos) << report;
  EXPECT_NE(report.find("   Setting 22\n      = 2.00e+00 -\n"), std::string::npos) << report;
}

TEST_F(ComputeData, LayerBounds) {
  for (auto [d, layers] : {std::pair{4, 3}, {5, 3}, {31, 16}}) {
    Write(".CPU", ComputeFile({{8, static_cast<double>(d)}}));
    vReadComputeData();
    EXPECT_EQ(gCounts.layer_count, layers) << d;
  }
}

TEST_F(ComputeData, AcceptedEdges) {
  // A negative tolerance passes; a relaxation factor of exactly 2 passes; short-shot 0 and 1 pass.
  Write(".CPU", ComputeFile({{3, -1.0}, {5, 2.0}, {9, 1.0}, {7, 1}}));
  vReadComputeData();
  EXPECT_DOUBLE_EQ(gCompute.relaxation_factor, 2.0);
  Write(".CPU", ComputeFile({{3, 0.01}, {9, 0.0}}));
  vReadComputeData();
  EXPECT_DOUBLE_EQ(gCompute.relative_tolerance, 0.01);
}

struct Rejected {
  const char* name;
  std::map<int, double> values;
  const char* message;
};
void PrintTo(const Rejected& c, std::ostream* os) { *os << c.name; }

class ComputeRejects : public inputtest::InputStageTest, public ::testing::WithParamInterface<Rejected> {};

TEST_P(ComputeRejects, StopsWithItsMessage) {
  const Rejected& c = GetParam();
  Write(".CPU", ComputeFile(c.values));
  EXPECT_EXIT(vReadComputeData(), ::testing::ExitedWithCode(1), "");
  const std::string report = Report();
  EXPECT_NE(report.find(c.message), std::string::npos) << report;
  if (c.values.count(22) == 0) {
    EXPECT_EQ(report.find("Setting 22"), std::string::npos) << "reading goes on after a failed check";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Checks, ComputeRejects,
    ::testing::Values(
        Rejected{"C1003", {{3, 0.02}}, "\n !! Error C1003 !!  Unauthorized relative error tolerance 2.00e-02 (0. ~ 1.e-2).\n"},
        Rejected{"C1004_zero", {{5, 0.0}}, "\n !! Error C1004 !!  Unauthorized relaxation factor 0.00e+00 (0. ~ 2.).\n"},
        Rejected{"C1004_above", {{5, 2.5}}, "!! Error C1004 !!  Unauthorized relaxation factor 2.50e+00"},
        Rejected{"C1007", {{7, 0.9}}, "\n !! Error C1007 !!  Unauthorized max. iterative number 0 (~ above 1).\n"},
        Rejected{"C1001_low", {{8, 3}}, "\n !! Error C1001 !!  Unauthorized full gapwise layers 3 (4 ~ 31)\n"},
        Rejected{"C1001_high", {{8, 32}}, "!! Error C1001 !!  Unauthorized full gapwise layers 32 (4 ~ 31)"},
        Rejected{"C1001_huge", {{8, 1e300}}, "!! Error C1001 !!  Unauthorized full gapwise layers 2147483647 (4 ~ 31)"},
        Rejected{"C1005_low", {{9, -0.1}}, "\n !! Error C1005 !!  Unauthorized short-shot flow rate -1.00e-01 (0. ~ 1.).\n"},
        Rejected{"C1005_high", {{9, 1.5}}, "!! Error C1005 !!  Unauthorized short-shot flow rate 1.50e+00"},
        Rejected{"XY_factor_zero", {{22, 0.5}}, "Unauthorized nodal XY sampling factor 0 (~ above 1)"},
        Rejected{"XY_factor_huge", {{22, 53687092}}, "Unauthorized nodal XY sampling factor 53687092 (1 ~ 1000000)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComputeData, DefaultFileWhenTheJobHasNone) {
  harness::writeFile(install / "Standard/File.CPU", ComputeFile({{8, 10}}));
  vReadComputeData();
  EXPECT_EQ(gCounts.layer_count, 6);
}

TEST_F(ComputeData, FileProblemsAreInputErrors) {
  // Neither file.
  EXPECT_EXIT(vReadComputeData(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(Report().find("Compute data file '" + JobFile(".CPU") + "' not found"), std::string::npos);
  // Only another program's section.
  Write(".CPU", ComputeFile({}, "[Cool_ComputeData]"));
  EXPECT_EXIT(vReadComputeData(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(Report().find("Section [Flpk_ComputeData] not found in compute data file"), std::string::npos);
  // Ends after value 12.
  std::string text = ComputeFile();
  size_t cut = text.find("Setting 13");
  Write(".CPU", text.substr(0, cut));
  EXPECT_EXIT(vReadComputeData(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(Report().find("ends before value 13 of section [Flpk_ComputeData]"), std::string::npos);
  // One line short, with the next section behind it: its values are not taken.
  text = ComputeFile();
  cut = text.find("  Setting 20 ");
  const std::string cool = ComputeFile({}, "[Cool_ComputeData]");
  Write(".CPU", text.substr(0, cut) + text.substr(text.find('\n', cut) + 1) + cool.substr(cool.find("[Cool")));
  EXPECT_EXIT(vReadComputeData(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(Report().find("ends before value 22 of section [Flpk_ComputeData]"), std::string::npos) << Report();
  // A value that is no decimal number (strtod alone would take the hexadecimal and named forms).
  for (const char* bad : {"nan", "0x7fffffff", "0x1p3", "inf", "12abc", "1e"}) {
    SCOPED_TRACE(bad);
    text = ComputeFile();
    cut = text.find("= 1 = 0.5");
    Write(".CPU", text.substr(0, cut) + "= 1 = " + bad + "\n" + text.substr(text.find('\n', cut) + 1));
    EXPECT_EXIT(vReadComputeData(), ::testing::ExitedWithCode(1), "");
    EXPECT_NE(Report().find("The value of item 30006 cannot be read."), std::string::npos) << Report();
  }
  // Overflow passes the syntax and is caught as no finite number.
  text = ComputeFile();
  cut = text.find("= 1 = 0.5");
  Write(".CPU", text.substr(0, cut) + "= 1 = 1e999\n" + text.substr(text.find('\n', cut) + 1));
  EXPECT_EXIT(vReadComputeData(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(Report().find("Value 6 of section [Flpk_ComputeData]"), std::string::npos) << Report();
}

}  // namespace
