// The summary and design-advice file: its text for one job in full, the pressure grade and the
// advice codes at and about their thresholds (one table), and the short shot's file.
#include "fenvaro/advice.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

constexpr double kPinj = 1.0e9;       // dyn/cm2: a machine of 100 MPa
constexpr double kMelt = 503.15;      // K

// A job well inside every limit: 40 % of the machine pressure, 10 K of growth, front temperatures
// within 5 K of the melt temperature, 20 s of cooling.
SummaryValues BaseValues() {
  SummaryValues v;
  v.clamp_force = 10.0;
  v.pressure = 0.4 * kPinj;
  v.max_temperature = 505.15;
  v.temperature_growth = 10.0;
  v.volume_shrinkage = 0.0625;
  v.shear_stress = 2.5e6;
  v.shear_rate = 1234.5;
  v.cooling_time = 20.0;
  v.cooling_end_temperature = 353.15;
  v.front_max = kMelt + 5.0;
  v.front_min = kMelt - 5.0;
  v.fill_end_time = 0.97;
  v.max_injection_pressure = kPinj;
  v.melt_temperature = kMelt;
  return v;
}

// The lines after " 2012.0": the grade, then the advice codes.
std::vector<std::string> AdviceLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text.substr(text.find(" 2012.0\n") + 8));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(SummaryAndAdvice, TextOfAJobInsideEveryLimit) {
  EXPECT_EQ(sSummaryAndAdviceText(BaseValues()),
            "[Language= ENGLISH]\n"
            " ## Summary of Simulation ##\n\n"
            " Filling end at time=  0.970\n"
            "   Clamping force=  10.00 Tonne ( 11.02 Ton U.S)\n"
            "   Requiring injection pressure=  40.00 Mpa (5802.80 psi)\n"
            "   Max. temperature= 232.15 oC (449.87 oF)\n"
            "   Max. temperature growth=  10.00 oC ( 18.00 oF)\n"
            "   Max. volume shrinkage=   6.25 % \n"
            "   Max. shear stress=   0.25 Mpa ( 36.27 psi)\n"
            "   Max. shear rate= 1.234500e+03 1/sec\n"
            " Max. Cooling time=  20.00 sec\n"
            " Max. Cooling end temperature=  80.15 oC (176.27 oF)\n"
            "\n\n ## Design Advise ##\n"
            " 2012.0\n"
            " 2 \n"
            " 71001  40.0  5802.80\n"
            " 71002\n"
            " 72001\n"
            " 75001\n"
            "[EoF]\n");
}

// The pressure grade and the codes: each case changes the base job in one respect. The codes
// always come in the table's order and 75001 is always there.
TEST(SummaryAndAdvice, GradeAndCodesAtTheirThresholds) {
  struct Case {
    const char* name;
    void (*change)(SummaryValues&);
    const char* grade;
    std::vector<std::string> codes;   // after 71001, in order
  };
  const Case cases[] = {
      {"inside every limit", [](SummaryValues&) {}, " 2 ", {" 71002", " 72001", " 75001"}},
      {"half the machine pressure", [](SummaryValues& v) { v.pressure = 0.5 * kPinj; }, " 1 ",
       {" 71002", " 72001", " 75001"}},
      {"0.66 of the machine pressure", [](SummaryValues& v) { v.pressure = 0.66 * kPinj; }, " 1 ",
       {" 71003 66.00%", " 72001", " 75001"}},
      {"0.9 of the machine pressure", [](SummaryValues& v) { v.pressure = 0.9 * kPinj; }, " 0 ",
       {" 71004", " 72001", " 75001"}},
      {"a machine above 140 MPa", [](SummaryValues& v) { v.max_injection_pressure = 1.5e9; }, " 2 ",
       {" 71002", " 71005", " 72001", " 75001"}},
      {"growth of 30 K", [](SummaryValues& v) { v.temperature_growth = 30.0; }, " 2 ",
       {" 71002", " 72002", " 75001"}},
      {"front 10 K about the melt", [](SummaryValues& v) { v.front_max = kMelt + 10.0; v.front_min = kMelt - 10.0; },
       " 2 ", {" 71002", " 72001", " 75001"}},
      {"hot front", [](SummaryValues& v) { v.front_max = kMelt + 10.5; }, " 2 ",
       {" 71002", " 72001", " 72003", " 72005", " 75001"}},
      {"cold front", [](SummaryValues& v) { v.front_min = kMelt - 10.5; }, " 2 ",
       {" 71002", " 72001", " 72004", " 72005", " 75001"}},
      {"shear fractions above 0.3",
       [](SummaryValues& v) { v.shear_rate_fraction = v.shear_stress_fraction = 0.31; }, " 2 ",
       {" 71002", " 72001", " 73001", " 74001", " 75001"}},
      {"cooling of 60 s", [](SummaryValues& v) { v.cooling_time = 60.0; }, " 2 ", {" 71002", " 72001", " 75001"}},
      {"cooling above 60 s", [](SummaryValues& v) { v.cooling_time = 60.5; }, " 2 ",
       {" 71002", " 72001", " 75001", " 75002"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SummaryValues v = BaseValues();
    c.change(v);
    const std::vector<std::string> lines = AdviceLines(sSummaryAndAdviceText(v));
    ASSERT_EQ(lines.size(), c.codes.size() + 3);
    EXPECT_EQ(lines[0], c.grade);
    EXPECT_EQ(lines[1].substr(0, 7), " 71001 ");
    for (size_t k = 0; k < c.codes.size(); ++k) EXPECT_EQ(lines[k + 2], c.codes[k]);
    EXPECT_EQ(lines.back(), "[EoF]");
  }
}

TEST(SummaryAndAdvice, ShortShotHasItsOneCode) {
  EXPECT_EQ(sShortShotAdviceText(), "\n[Language= ENGLISH]\n\n\n ## Design Advise ##\n\n2012.0\n 0\n 75003\n[EoF]\n");
}

}  // namespace
