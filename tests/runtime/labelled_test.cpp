#include "runtime/labelled.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/harness.h"
#include "runtime/message.h"

namespace {

class LabelledTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gMessageFiles = MessageFiles{};
    gMessageFiles.report = (dir.path() / "job.KD1").string();
    gLabelled = LabelledInput{};
    gLabelled.string_file = (dir.path() / "String.STD").string();
    gLabelled.unit_file = (dir.path() / "Unit.STD").string();
    harness::writeFile(gLabelled.string_file,
                       harness::utf16("header line\n"
                             "31002 7 not this one: before the section\n"
                             "[Language= ENGLISH]\n"
                             "31002    5   Melt Temperature\n"
                             "31003  6 Injection Pressure\n"
                             "1000 9 Words\n"
                             "50001 0 Title of the process section\n"
                             "/* ----------------\n"
                             "   process data\n"
                             "-------------------- */\n"
                             "31004 5 After the title\n"));
    harness::writeFile(gLabelled.unit_file,
                       "units\n"
                       "5       wrong section\n"
                       "[Unit= Metrics]\n"
                       "5       oC\r\n"
                       "6       MPa (psi) x y\n"
                       "9       mm (in) xx yy\n");
  }
  void TearDown() override {
    vCloseMessageFile();
    gMessageFiles = MessageFiles{};
  }

  // Reads labelled values from `text` with the report held open; returns the report's contents.
  std::string Read(const std::string& text, std::vector<int>* results = nullptr,
                   std::vector<double>* values = nullptr) {
    const std::string input = (dir.path() / "in.PRC").string();
    harness::writeFile(input, text);
    FILE* in = std::fopen(input.c_str(), "r");
    vOpenMessageFile();
    for (;;) {
      int r = vReadLabelledValue(in);
      if (r < 0) break;
      if (results) results->push_back(r);
      if (values) values->push_back(gLabelled.value);
    }
    vCloseMessageFile();
    std::fclose(in);
    return harness::readFile(gMessageFiles.report);
  }

  harness::TempDir dir;
};

TEST_F(LabelledTest, EchoByteForByte) {
  std::vector<double> values;
  const std::string report = Read("Melt temperature = 31002 = 5 = 230.0  rest of line\n", nullptr, &values);
  EXPECT_EQ(report, "<br>\n   Melt Temperature\n      = 2.30e+02 oC");
  ASSERT_EQ(values.size(), 1u);
  EXPECT_DOUBLE_EQ(values[0], 230.0);
  EXPECT_EQ(gLabelled.string_id, 31002);
}

TEST_F(LabelledTest, UnitTextEndsBeforeTheThirdBlank) {
  EXPECT_EQ(Read("x = 1000 = 9 = 1.5\n"), "<br>\n   Words\n      = 1.50e+00 mm (in) xx");
}

TEST_F(LabelledTest, ValueDirectlyAfterEqualsKeepsItsFirstCharacter) {
  std::vector<double> values;
  Read("Melt temperature =31002 =5 =-230.5\n", nullptr, &values);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_DOUBLE_EQ(values[0], -230.5);
  EXPECT_EQ(gLabelled.string_id, 31002);
}

TEST_F(LabelledTest, UnknownIdsAndTitleEntriesLeaveTheNextLineIntact) {
  std::vector<int> results;
  std::vector<double> values;
  const std::string report = Read(
      "unknown checked = 39999 = 5 = 1.0 = 31003 trailing\n"
      "unknown free = 200 = 5 = 2.0\n"
      "title = 50001 = 0 = 0\n"
      "pressure = 31003 = 6 = 80.0\n",
      &results, &values);
  EXPECT_EQ(results, (std::vector<int>{0, 1, 1, 1}));
  ASSERT_EQ(values.size(), 4u);
  EXPECT_DOUBLE_EQ(values[0], 0.0);    // unknown ids leave the shared value unchanged
  EXPECT_DOUBLE_EQ(values[1], 0.0);
  EXPECT_DOUBLE_EQ(values[2], -1.0);   // a title entry yields -1
  EXPECT_DOUBLE_EQ(values[3], 80.0);
  EXPECT_NE(report.find("There is inconsistent 39999 string detected."), std::string::npos);
  EXPECT_NE(report.find("<br>/* ----------------\n<br>   process data\n<br>-------------------- */\n"),
            std::string::npos);
  EXPECT_NE(report.find("   Injection Pressure\n      = 8.00e+01 MPa (psi) x"), std::string::npos);
}

TEST_F(LabelledTest, NumbersTooLargeForAnIdInTheTablesAreNoEntries) {
  harness::writeFile(gLabelled.string_file, harness::utf16("[Language= ENGLISH]\n"
                                                           "99999999999999999999 5 Huge\n"
                                                           "-99999999999 5 Huge too\n"
                                                           "31002 5 Melt Temperature\n"));
  harness::writeFile(gLabelled.unit_file, "[Unit= Metrics]\n"
                                          "99999999999999 wrong\n"
                                          "5       oC\n");
  EXPECT_EQ(Read("Melt temperature = 31002 = 5 = 230.0\n"), "<br>\n   Melt Temperature\n      = 2.30e+02 oC");
}

TEST_F(LabelledTest, MissingStringFileIsAnInputError) {
  gLabelled.string_file = (dir.path() / "missing.STD").string();
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "r", stdin);
        Read("Melt temperature = 31002 = 5 = 230.0\n");
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(harness::readFile(gMessageFiles.report).find("missing.STD"), std::string::npos);
}

TEST_F(LabelledTest, UnitAndValueStandOnTheLineOfTheStringId) {
  struct Case {
    const char* name;
    const char* text;
    bool readable;
    double value;
  };
  const Case cases[] = {
      {"whole line", "Melt = 31002 = 5 = 230.0 rest = 7\nnext = 31003 = 6 = 80\n", true, 230.0},
      {"CRLF", "Melt = 31002 = 5 = 231.5\r\nnext = 31003 = 6 = 80\r\n", true, 231.5},
      {"no blanks", "Melt =31002=5=-7\n", true, -7.0},
      {"unit id not a number", "Melt = 31002 = x = 232\n", true, 232.0},
      {"last line without its end", "Melt = 31002 = 5 = 233", true, 233.0},
      // A line that lacks a field must not take the next line's string id as its value.
      {"no unit field", "Melt = 31002 = 230.0\nnext = 31003 = 6 = 80\n", false, 0.0},
      {"no value field", "Melt = 31002 = 5\nnext = 31003 = 6 = 80\n", false, 0.0},
      {"empty value", "Melt = 31002 = 5 = \nnext = 31003 = 6 = 80\n", false, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.readable) {
      std::vector<double> values;
      Read(c.text, nullptr, &values);
      ASSERT_GE(values.size(), 1u);
      EXPECT_DOUBLE_EQ(values[0], c.value);
      if (values.size() > 1) {
        EXPECT_DOUBLE_EQ(values[1], 80.0);
      }
    } else {
      EXPECT_EXIT(
          {
            std::freopen("/dev/null", "r", stdin);
            Read(c.text);
          },
          ::testing::ExitedWithCode(1), "");
      EXPECT_NE(harness::readFile(gMessageFiles.report).find("The value of item 31002 cannot be read."),
                std::string::npos);
    }
  }
}

TEST_F(LabelledTest, GarbageValueIsAnInputError) {
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "r", stdin);
        Read("Melt temperature = 31002 = 5 = hot\n");
      },
      ::testing::ExitedWithCode(1), "");
}

TEST_F(LabelledTest, EchoToDelimiter) {
  const std::string input = (dir.path() / "in.MAL").string();
  harness::writeFile(input, "Label text = 12 34\r\nnext\n");
  FILE* in = std::fopen(input.c_str(), "r");
  vOpenMessageFile();
  vEchoToDelimiter(in, 1);
  vEchoToDelimiter(in, -1);
  vEchoToDelimiter(in, 0);   // reads "next\n" without copying it
  EXPECT_EQ(std::fgetc(in), EOF);
  vCloseMessageFile();
  std::fclose(in);
  EXPECT_EQ(harness::readFile(gMessageFiles.report), "<br>Label text = 12 34\n");
}

struct TitleCase {
  const char* name;
  std::string text;
  bool valid;
};

TEST(TitleBlock, Cases) {
  const TitleCase cases[] = {
      {"one line", "/* title */\nDATA\n", true},
      {"block", "/*\n part \n*/\nDATA\n", true},
      {"CRLF block", "/*\r\n part\r\n */\r\nDATA\r\n", true},
      {"long closing line", ("/* " + std::string(300, 'x') + " */ tail\nDATA\n").c_str(), true},
      {"close before open", "*/\n/*\n*/\nDATA\n", false},
      {"never closed", "/*\n part\n", false},
      {"empty", "", false},
      {"no title", "DATA\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    harness::TempDir dir;
    const std::string name = (dir.path() / "t.PG1").string();
    harness::writeFile(name, c.text);
    if (c.valid) {
      FILE* in = std::fopen(name.c_str(), "r");
      vCheckTitleBlock(in);
      char buf[16] = {};
      ASSERT_NE(std::fgets(buf, sizeof buf, in), nullptr);
      EXPECT_EQ(std::string(buf).substr(0, 4), "DATA");
      std::fclose(in);
    } else {
      EXPECT_EXIT(
          {
            std::freopen("/dev/null", "r", stdin);
            FILE* in = std::fopen(name.c_str(), "r");
            vCheckTitleBlock(in);
          },
          ::testing::ExitedWithCode(1), "");
    }
  }
}

TEST(TitleBlock, EchoModes) {
  harness::TempDir dir;
  const std::string name = (dir.path() / "t.CG3").string();
  const std::string echo = (dir.path() / "echo.txt").string();
  harness::writeFile(name, "/* a\n b */\nDATA\n");
  FILE* in = std::fopen(name.c_str(), "r");
  FILE* second = std::fopen(echo.c_str(), "w");
  testing::internal::CaptureStdout();
  vCheckTitleBlock(in, second, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "/* a\n b */\n");
  std::fclose(second);
  std::fclose(in);
  EXPECT_EQ(harness::readFile(echo), "/* a\n b */\n");
}

}  // namespace
