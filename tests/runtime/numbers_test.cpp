// What the readers take as a number: decimal notation only.
#include "runtime/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(DecimalReal, TakesDecimalNotationOnly) {
  struct Case {
    const char* text;
    bool number;
    double value;
  };
  const Case cases[] = {
      {"0.5", true, 0.5},        {"  -12", true, -12.0},     {"+3.", true, 3.0},
      {"-.25", true, -0.25},     {"1.0E+07", true, 1e7},     {"2e-3 ", true, 2e-3},
      {"7\r", true, 7.0},        {"0x7fffffff", false, 0},   {"0x1p3", false, 0},
      {"inf", false, 0},         {"-infinity", false, 0},    {"nan", false, 0},
      {"12abc", false, 0},       {"1e", false, 0},           {"", false, 0},
      {".", false, 0},           {"1e999", false, 0},        {"- 1", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    double v = -99.0;
    EXPECT_EQ(bParseDecimalReal(c.text, v), c.number);
    if (c.number) EXPECT_DOUBLE_EQ(v, c.value);
    else EXPECT_EQ(v, -99.0);
  }
}

TEST(DecimalReal, StopsWhereTheDecimalTextEnds) {
  const char* text = "0x10";
  const char* end = nullptr;
  EXPECT_EQ(dDecimalReal(text, &end), 0.0);
  EXPECT_EQ(end, text + 1);   // the caller sees the 'x' and refuses the field
  text = "abc";
  dDecimalReal(text, &end);
  EXPECT_EQ(end, text);
  text = "2.5e3x";
  EXPECT_EQ(dDecimalReal(text, &end), 2500.0);
  EXPECT_EQ(std::string(end), "x");
}

}  // namespace
