// Process condition reader: values by string id, unit conversions, the fibre content rule, the
// two profile blocks and their scale, and the file problems that stop the run.
#include <gtest/gtest.h>

#include "fenvaro/input.h"
#include "tests/fenvaro/input_support.h"
#include "fenvaro/records.h"

namespace {

using inputtest::DefaultProcessLines;
using inputtest::ProcessFile;
using inputtest::ProcessLine;

class ProcessData : public inputtest::InputStageTest {};

TEST_F(ProcessData, ValuesByIdWithTheirConversions) {
  std::vector<ProcessLine> lines = DefaultProcessLines();
  // Any order gives the same result.
  std::reverse(lines.begin(), lines.end());
  Write(".PRC", ProcessFile(lines));
  vReadProcessData();
  const ProcessParameters& p = gProcess;
  EXPECT_DOUBLE_EQ(p.filling_time, 1.5);
  EXPECT_DOUBLE_EQ(p.melt_temperature, 230.0 + 273.15);
  EXPECT_DOUBLE_EQ(p.mould_temperature, 40.0 + 273.15);
  EXPECT_DOUBLE_EQ(p.max_injection_pressure, 150.0e7);
  EXPECT_DOUBLE_EQ(p.max_flow_rate, 50.0);
  EXPECT_DOUBLE_EQ(p.switch_over_fraction, 0.99);
  EXPECT_EQ(p.post_fill_present, 1);
  EXPECT_DOUBLE_EQ(p.pack_holding_time, 5.0);
  EXPECT_DOUBLE_EQ(p.packing_duration, 10.0);
  EXPECT_DOUBLE_EQ(p.melt_temperature2, 240.0 + 273.15);
  EXPECT_EQ(p.thermoset_stop_mode, 1);
  EXPECT_DOUBLE_EQ(p.cure_criterion, 0.9);
  // With the fibre switch 0 the fibre content is 0 whatever the file says.
  EXPECT_EQ(p.fibre_weight_fraction, 0.0);
  EXPECT_EQ(p.fibre_volume_fraction, 0.0);

  // Ram-speed block without a scale: percent values stored as fractions.
  EXPECT_EQ(p.ram_speed.type, 1);
  EXPECT_DOUBLE_EQ(p.ram_speed.scale, 100.0);
  EXPECT_EQ(p.ram_speed.count, 2);
  EXPECT_DOUBLE_EQ(p.ram_speed.x[2], 1.0);
  EXPECT_DOUBLE_EQ(p.ram_speed.y[1], 0.5);
  EXPECT_EQ(p.pack_hold.count, 2);
  EXPECT_DOUBLE_EQ(p.pack_hold.y[2], 0.8);

  const std::string report = Report();
  EXPECT_NE(report.find("   Melt temperature\n      = 2.30e+02 oC (4.46e+02 oF)\n"), std::string::npos) << report;
  EXPECT_NE(report.find("   Max. injection pressure\n      = 1.50e+02 MPa (2.18e+04 psi)\n"), std::string::npos);
  EXPECT_NE(report.find("   Max. flow rate\n      = 5.00e+01 cm3/sec (1.69e+00 Ounces/sec)\n"), std::string::npos);
  EXPECT_NE(report.find("<br>/* ram-speed profile */\n<br>     1  100.00\n<br>     !    2\n<br>     !    0.00  100.00\n"
                        "<br>     !   50.00   50.00\n\n<br>\n"),
            std::string::npos)
      << report;
  const std::string pack_tail = "<br>     !   80.00   80.00\n";
  EXPECT_EQ(report.substr(report.size() - pack_tail.size()), pack_tail) << report;
}

TEST_F(ProcessData, FibreContentFollowsTheSwitchAndKindReadBefore) {
  auto with = [](std::vector<ProcessLine> extra) {
    std::vector<ProcessLine> lines = {{31001, 1.0}};
    lines.insert(lines.end(), extra.begin(), extra.end());
    return lines;
  };
  Write(".PRC", ProcessFile(with({{31011, 1}, {31012, 1}, {31013, 30.0}})));
  vReadProcessData();
  EXPECT_DOUBLE_EQ(gProcess.fibre_weight_fraction, 0.3);
  EXPECT_EQ(gProcess.fibre_volume_fraction, 0.0);
  Write(".PRC", ProcessFile(with({{31011, 1}, {31012, 2}, {31013, 20.0}})));
  vReadProcessData();
  EXPECT_DOUBLE_EQ(gProcess.fibre_volume_fraction, 0.2);
  // The content before the switch counts for nothing.
  Write(".PRC", ProcessFile(with({{31013, 20.0}, {31011, 1}, {31012, 1}})));
  vReadProcessData();
  EXPECT_EQ(gProcess.fibre_weight_fraction, 0.0);
  EXPECT_EQ(gProcess.fibre_volume_fraction, 0.0);
  EXPECT_EQ(gSwitches.fibre_switch, 1);
}

TEST_F(ProcessData, LackedValuesAreZeroAndUnknownIdsLeaveNothing) {
  // Id 39999 has no entry (a warning); 1234 has none either (silent): neither may shift a value.
  Write(".PRC", ProcessFile({{31001, 2.0}, {39999, 7.0}, {1234, 8.0}}));
  gProcess.melt_temperature = 999.0;
  vReadProcessData();
  EXPECT_DOUBLE_EQ(gProcess.filling_time, 2.0);
  EXPECT_EQ(gProcess.melt_temperature, 0.0);
  EXPECT_EQ(gProcess.max_flow_rate, 0.0);
  EXPECT_NE(Report().find("There is inconsistent 39999 string detected."), std::string::npos);
}

TEST_F(ProcessData, ScaleIsTakenFromTheRestOfTheLine) {
  // Trailing blanks and CRLF after the type mean no scale; a scale field after them is a scale.
  Write(".PRC", ProcessFile(DefaultProcessLines(), "2   \r\n! 1\n! 50\n! 40\n", "1 \t 10.0 \r\n! 1\n! 5\n! 8\n"));
  vReadProcessData();
  EXPECT_EQ(gProcess.ram_speed.type, 2);
  EXPECT_DOUBLE_EQ(gProcess.ram_speed.scale, 100.0);
  EXPECT_DOUBLE_EQ(gProcess.ram_speed.x[1], 0.5);
  EXPECT_DOUBLE_EQ(gProcess.pack_hold.scale, 10.0);
  EXPECT_DOUBLE_EQ(gProcess.pack_hold.y[1], 0.8);
}

TEST_F(ProcessData, WithoutTheEndLineReadingStopsAfter51Lines) {
  std::vector<ProcessLine> lines(60, ProcessLine{31001, 3.0});
  lines[50] = {31001, 4.0};   // the 51st line is still read
  lines[51] = {31001, 5.0};
  std::string text = "[Flpk_ProcessData]\n";
  for (const auto& l : lines) text += "  v = " + std::to_string(l.id) + " = 1 = " + std::to_string(l.value) + "\n";
  Write(".PRC", text);
  vReadProcessData();   // the 52nd line is then read as the pack/hold line; its value is not -1
  EXPECT_DOUBLE_EQ(gProcess.filling_time, 4.0);
  EXPECT_EQ(gProcess.ram_speed.count, 0);
  EXPECT_EQ(gProcess.pack_hold.count, 0);
}

struct Broken {
  const char* name;
  std::string text;
  const char* message;
};
void PrintTo(const Broken& c, std::ostream* os) { *os << c.name; }

class ProcessRejects : public inputtest::InputStageTest, public ::testing::WithParamInterface<Broken> {};

TEST_P(ProcessRejects, StopsWithItsMessage) {
  if (!GetParam().text.empty()) Write(".PRC", GetParam().text);
  EXPECT_EXIT(vReadProcessData(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(Report().find(GetParam().message), std::string::npos) << Report();
}

std::string Cut(const std::string& text, const std::string& at) { return text.substr(0, text.find(at)); }

INSTANTIATE_TEST_SUITE_P(
    Files, ProcessRejects,
    ::testing::Values(
        Broken{"D1003", "", "\n !! Error D1003 !!  DEDI-DEDE process condition file 'filename.PRC' not found \n"},
        Broken{"NoSection", "[Cool_ProcessData]\n  v = 31001 = 1 = 2\n", "Section [Flpk_ProcessData] not found"},
        Broken{"EndsInValues", Cut(ProcessFile(), "= 31005"), "ends before value 5 of section [Flpk_ProcessData]"},
        Broken{"EndsInBlock", Cut(ProcessFile(), "! 50 50"), "The ram-speed profile block of"},
        Broken{"NoPackLine", Cut(ProcessFile(), "  pack/hold"), "ends before the pack/hold profile"},
        Broken{"ScaleZero", ProcessFile(DefaultProcessLines(), "1 0\n! 1\n! 5\n! 5\n"), "has a scale of 0"},
        Broken{"ScaleGarbage", ProcessFile(DefaultProcessLines(), "1 x\n! 1\n! 5\n! 5\n"), "has an unreadable scale"},
        Broken{"TooManyPoints", ProcessFile(DefaultProcessLines(), "1\n! 101\n! 5\n! 5\n"),
               "The ram-speed profile of '"},
        Broken{"PackTooManyPoints", ProcessFile(DefaultProcessLines(), "1\n! 1\n! 5\n! 5\n", "1\n! 2147483647\n"),
               "pack/hold profile of"},
        Broken{"PressureOverflow", ProcessFile({{31004, 1e305}}), "The maximum injection pressure 1.00e+305 MPa is out of range."},
        Broken{"FewerPoints", ProcessFile(DefaultProcessLines(), "1\n! 3\n! 5 6\n! 5 6 7\n"), "ends before its points"},
        // Profile points in decimal notation only.
        Broken{"HexPoint", ProcessFile(DefaultProcessLines(), "1\n! 2\n! 5 0x1p6\n! 5 6\n"), "ends before its points"},
        Broken{"InfPoint", ProcessFile(DefaultProcessLines(), "1\n! 2\n! 5 6\n! inf 6\n"), "ends before its points"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
