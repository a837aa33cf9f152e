// Results-file and XY-data-file layout: the exact line texts of every head and item form, whole
// small files byte for byte, the run time's English date text, reading files back, and failures
// (an output file that cannot be opened or written, input that does not fit the layout).
#include "runtime/results.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "tests/support/harness.h"
#include "runtime/items.h"

namespace {

constexpr std::time_t kFixedTime = 1488697689;  // Sun Mar  5 07:08:09 2017 UTC

std::string sRule(int dashes) {
  std::string rule(1, ' ');   // appended, not added: see vWriteResultsHeader
  rule.append(static_cast<size_t>(dashes), '-');
  rule.push_back('\n');
  return rule;
}

// Runs the test with TZ=UTC and a fixed header time, restoring both afterwards.
class ResultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_tz_ = tz, had_tz_ = true;
    setenv("TZ", "UTC", 1);
    tzset();
    vSetResultsTime(kFixedTime);
  }
  void TearDown() override {
    vSetResultsTime(0);
    if (had_tz_)
      setenv("TZ", saved_tz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

  // Writes a file through `write` (opened with "w") and returns its bytes.
  std::string sWrite(const std::function<void(ResultsFile&)>& write) {
    const std::string name = (dir_.path() / "job.FR1").string();
    ResultsFile f;
    EXPECT_TRUE(bOpenResultsFile(f, name, "w"));
    write(f);
    EXPECT_TRUE(bCloseResultsFile(f));
    return harness::readFile(name);
  }

  harness::TempDir dir_;
  std::string saved_tz_;
  bool had_tz_ = false;
};

std::tm tmOf(int year, int month, int day, int wday, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_wday = wday;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(ResultsDateText, FixedFormEnglishText) {
  struct Case {
    std::tm t;
    const char* text;
  } cases[] = {
      {tmOf(2017, 3, 5, 0, 7, 8, 9), "Sun Mar  5 07:08:09 2017\n"},
      {tmOf(1999, 12, 31, 5, 23, 59, 59), "Fri Dec 31 23:59:59 1999\n"},
      {tmOf(2020, 2, 29, 6, 0, 0, 0), "Sat Feb 29 00:00:00 2020\n"},
      {tmOf(2024, 10, 10, 4, 12, 30, 5), "Thu Oct 10 12:30:05 2024\n"},
  };
  for (const Case& c : cases) {
    const std::string text = sDateText(c.t);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(text.size(), 25u) << "24 characters and the line end";
  }
}

TEST_F(ResultsTest, LocalDateTextIsTheCRunTimeText) {
  EXPECT_EQ(sLocalDateText(kFixedTime), "Sun Mar  5 07:08:09 2017\n");
  // Against the C run time itself, over days of every weekday and month of a year.
  for (std::time_t t = kFixedTime; t < kFixedTime + 366 * 86400; t += 86400 * 5 + 3671) {
    std::tm local{};
    ASSERT_TRUE(localtime_r(&t, &local));
    char reference[32];
    ASSERT_TRUE(asctime_r(&local, reference));
    EXPECT_EQ(sLocalDateText(t), reference);
  }
}

// Every head and item form against its line text, as the writers of each file spell it.
TEST_F(ResultsTest, HeadAndItemLineForms) {
  struct Head {
    BlockHeadForm form;
    long rows, items;
    const char* line;
  } heads[] = {
      {BlockHeadForm::Results, 3, 14, "   Glength= 3   |   Npen= 1   |   Item= 14\n"},
      {BlockHeadForm::Results, 120, 9, "   Glength= 120   |   Npen= 1   |   Item= 9\n"},
      {BlockHeadForm::Results, 2, 1, "   Glength= 2   |   Npen= 1   |   Item= 1\n"},
      {BlockHeadForm::WarpParts, 7, 4, "   Glength= 7    |   Npen= 1   |  Item= 4\n"},
      {BlockHeadForm::VelocityClasses, 5, 2, "   Glength= 5     |  Npen= 1   |  Item= 2\n"},
      {BlockHeadForm::GlobalXY, 12, 6, "   Glength= 12  |   Npen= 12   |   Item=  6\n"},
      {BlockHeadForm::XYTimeFirst, 1, 1, " Glength=     1    |   Npen=     1   |   Item= 1\n"},
      {BlockHeadForm::XYSeriesFirst, 40, 1, " Glength= 40   |   Npen= 40   |   Item= 1\n"},
      {BlockHeadForm::XYLater, 3, 1, "   Glength= 3   |   Npen= 3   |   Item= 1\n"},
      {BlockHeadForm::MouldHistoryTime, -1, 1, " Glength= -1     |   Npen=    -1   |   Item= 1\n"},
  };
  for (const Head& h : heads) {
    EXPECT_EQ(sWrite([&](ResultsFile& f) { vWriteBlockHead(f, h.form, h.rows, h.items); }), h.line);
  }

  struct Item {
    ItemLineForm form;
    ResultsItem item;
    long rows;
    const char* line;
  } items[] = {
      {ItemLineForm::Results,
       {kItemFillTime},
       3,
       "   StrIndx= 21001  |  Long= 3  |  Wide= 1  |  NodElm= 0101  |  Color= 0\n"},
      {ItemLineForm::Results,
       {kItemCoolFaceTemperatures, 2, kElementPair, 0},
       3,
       "   StrIndx= 23007  |  Long= 3  |  Wide= 2  |  NodElm= 2102  |  Color= 0\n"},
      {ItemLineForm::Results,
       {kItemFlowVelocity, 3, kElementVector, 0},
       5,
       "   StrIndx= 21301  |  Long= 5  |  Wide= 3  |  NodElm= 0204  |  Color= 0\n"},
      {ItemLineForm::Results,
       {kItemGateNumber, 1, kElementScalar, 100},
       5,
       "   StrIndx= 21023  |  Long= 5  |  Wide= 1  |  NodElm= 0201  |  Color= 100\n"},
      {ItemLineForm::Results,
       {kItemWarpLength, 1, kWarpNodeValues, 0},
       8,
       "   StrIndx= 24005  |  Long= 8  |  Wide= 1  |  NodElm= 1108  |  Color= 0\n"},
      {ItemLineForm::AirTraps,
       {kItemAirTraps, 1, kNodeMarkers, -1},
       2,
       "   StrIndx= 21201  |  Long= 2   |   Wide= 1  |  NodElm= 0401  |  Color= -1\n"},
      {ItemLineForm::Fibre,
       {kItemFibreV1, 3, kElementVector, -1},
       4,
       "   StrIndx= 21401  |  Long= 4   | Wide= 3  |  NodElm= 0204  |  Color= -1\n"},
      {ItemLineForm::GlobalXY,
       {kItemTime, 1, kXYSeries, 0},
       12,
       "   StrIndx= 11000  |  Long= 12  |  Wide= 1  |  NodElm=  0  |  Color= 0\n"},
      {ItemLineForm::GlobalXY,
       {kItemClampForceZ, 1, kXYSeries, -5},
       12,
       "   StrIndx= 11005  |  Long= 12  |  Wide= 1  |  NodElm=  0  |  Color= -5\n"},
      {ItemLineForm::XYTimeFirst,
       {kItemTime, 1, kXYSeries, -1},
       1,
       " StrIndx= 11000  |   Long=     1   |  Wide= 1  |  NodElm= 0  |  Color= -1\n"},
      {ItemLineForm::XYSeriesFirst,
       {kItemNodalPressure, 1, kNodeScalar, -1},
       40,
       " StrIndx= 12001  |  Long= 40   |   Wide= 1   |   NodElm= 0101   |   Color= -1\n"},
      {ItemLineForm::XYTimeLater,
       {kItemTime, 1, kXYSeries, -1},
       3,
       "   StrIndx= 11000  |  Long= 3   |   Wide=  1   |   NodElm= 0   |   Color= -1\n"},
      {ItemLineForm::XYSeriesLater,
       {kItemNodalTemperature, 3, kNodeScalar, -1},
       40,
       "   StrIndx= 12002  |  Long= 40   |   Wide= 3   |   NodElm= 0101   |   Color= -1\n"},
      {ItemLineForm::MouldHistoryTime,
       {kItemTime, 1, kXYSeries, -1},
       9,
       " StrIndx= 11000  |   Long=     9   |   Wide= 1   |   NodElm= 0   |  Color= -1\n"},
      {ItemLineForm::MouldHistorySeries,
       {kItemMouldTemperature, 9, kElementScalar, -1},
       6,
       " StrIndx= 13001  |   Long= 6   |   Wide= 9   |   NodElm= 0201   |   Color= -1\n"},
  };
  for (const Item& i : items) {
    EXPECT_EQ(sWrite([&](ResultsFile& f) { vWriteItemLine(f, i.form, i.item, i.rows); }), i.line);
  }
}

// A filling results file with its main block and an air-trap block appended in a second opening.
TEST_F(ResultsTest, SmallResultsFileByteForByte) {
  const std::string name = (dir_.path() / "job.FR1").string();
  const std::string job_path = "/data/jobs/part one/disk";  // with a blank: the whole path
  ResultsFile f;
  ASSERT_TRUE(bOpenResultsFile(f, name, "w"));
  vWriteResultsHeader(f, ResultsLayout::Results, kTitleFillingResults, job_path);
  vWriteStyleBlock(f);
  vWriteBlockStart(f, kBlockFlow, BlockHeadForm::Results, 3, ItemLineForm::Results,
                   {{kItemFillTime}, {kItemPressure}});
  const double fill[] = {0.0, 0.125, 0.25};
  const double pressure[] = {2.5, 1.75, -0.5};
  for (int i = 1; i <= 3; ++i) vResultsPrintf(f, "%8d %le %le \n", i, fill[i - 1], pressure[i - 1]);
  vWriteBlockEnd(f);
  ASSERT_TRUE(bCloseResultsFile(f));

  ASSERT_TRUE(bOpenResultsFile(f, name, "a"));
  vResultsPrintf(f, "\n");
  vWriteBlockStart(f, kBlockAirTraps, BlockHeadForm::Results, 1, ItemLineForm::AirTraps,
                   {{kItemAirTraps, 1, kNodeMarkers, -1}});
  vResultsPrintf(f, "%8d   %8d\n", 1, 3);
  vWriteBlockEnd(f);
  ASSERT_TRUE(bCloseResultsFile(f));

  const std::string expected =
      sRule(69) +
      " ** DEDI-DEDE/Surface Filling Results File **\n"
      "\n"
      " Date/time : Sun Mar  5 07:08:09 2017\n"
      " File path : /data/jobs/part one/disk\n" +
      sRule(69) +
      " \n"
      " \n"
      "[Type_ofStyleStr]\n"
      "00002\n"
      "[EOF]\n"
      "\n"
      "[Flow_ResultsStr]\n"
      "   Glength= 3   |   Npen= 1   |   Item= 2\n"
      "   StrIndx= 21001  |  Long= 3  |  Wide= 1  |  NodElm= 0101  |  Color= 0\n"
      "   StrIndx= 21002  |  Long= 3  |  Wide= 1  |  NodElm= 0101  |  Color= 0\n"
      "       1 0.000000e+00 2.500000e+00 \n"
      "       2 1.250000e-01 1.750000e+00 \n"
      "       3 2.500000e-01 -5.000000e-01 \n"
      "[EOF]\n"
      "\n"
      "[Atrp_ResultsStr]\n"
      "   Glength= 1   |   Npen= 1   |   Item= 1\n"
      "   StrIndx= 21201  |  Long= 1   |   Wide= 1  |  NodElm= 0401  |  Color= -1\n"
      "       1          3\n"
      "[EOF]\n";
  EXPECT_EQ(harness::readFile(name), expected);
}

// The other header and style variants: the warpage file's extra style line, the XY data headers
// with their dash counts and single blank line, a time block closed by "[EOF]" and an empty line.
TEST_F(ResultsTest, HeaderVariantsByteForByte) {
  const std::string head_tail = " Date/time : Sun Mar  5 07:08:09 2017\n File path : J\n";
  EXPECT_EQ(sWrite([](ResultsFile& f) {
              vWriteResultsHeader(f, ResultsLayout::Results, kTitleWarpageResults, "J");
              vWriteStyleBlock(f, "1");
            }),
            sRule(69) + " ** WARP/Surface Warpage Results File **\n\n" + head_tail + sRule(69) +
                " \n \n[Type_ofStyleStr]\n00002\n1\n[EOF]\n\n");

  EXPECT_EQ(
      sWrite([](ResultsFile& f) {
        vWriteResultsHeader(f, ResultsLayout::GlobalXYData, kTitleGlobalXYData, "J");
        vWriteBlockStart(f, kBlockGlobalXY, BlockHeadForm::GlobalXY, 1, ItemLineForm::GlobalXY,
                         {{kItemTime, 1, kXYSeries, 0}, {kItemMaxPressure, 1, kXYSeries, -1}});
        vResultsPrintf(f, "%6d  %6.3lf  %7.3lf\n", 1, 0.01, 12.5);
        vWriteBlockEnd(f);
      }),
      sRule(94) +
          " ** DEDI-DEDE/Surface Max. Pres/Mflow rate/X-Y-Z clamping force vs. time output data "
          "**\n\n" +
          head_tail + sRule(94) +
          " \n\n"
          "[Flpk_Globl_XYData]\n"
          "   Glength= 1  |   Npen= 1   |   Item=  2\n"
          "   StrIndx= 11000  |  Long= 1  |  Wide= 1  |  NodElm=  0  |  Color= 0\n"
          "   StrIndx= 11001  |  Long= 1  |  Wide= 1  |  NodElm=  0  |  Color= -1\n"
          "     1   0.010   12.500\n"
          "[EOF]\n");

  EXPECT_EQ(sWrite([](ResultsFile& f) {
              vWriteResultsHeader(f, ResultsLayout::XYData, kTitleNodalXYData, "J");
              vWriteBlockStart(f, kBlockTime, BlockHeadForm::XYTimeFirst, 1,
                               ItemLineForm::XYTimeFirst, {{kItemTime, 1, kXYSeries, -1}});
              vResultsPrintf(f, "    1    %7.3lf\n", 0.0);
              vWriteBlockEnd(f, true);
            }),
            sRule(71) + " ** DEDI-DEDE/Surface nodal variable vs. time output data **\n\n" +
                head_tail + sRule(71) +
                " \n\n"
                "[Time_Data]\n"
                " Glength=     1    |   Npen=     1   |   Item= 1\n"
                " StrIndx= 11000  |   Long=     1   |  Wide= 1  |  NodElm= 0  |  Color= -1\n"
                "    1      0.000\n"
                "[EOF]\n\n");
}

// Writes a warpage-like results file and an XY file with the writer, reads them with the reader.
TEST_F(ResultsTest, RoundTrip) {
  const std::string name = (dir_.path() / "job.WR1").string();
  ResultsFile f;
  ASSERT_TRUE(bOpenResultsFile(f, name, "w"));
  vWriteResultsHeader(f, ResultsLayout::Results, kTitleWarpageResults, "/jobs/a b/plate");
  vWriteStyleBlock(f, "0");
  vWriteBlockStart(f, kBlockWarp, BlockHeadForm::Results, 2, ItemLineForm::Results,
                   {{kItemWarpX, 1, kWarpNodeValues}, {kItemWarpSinkDepth, 1, kWarpNodeValues}});
  vResultsPrintf(f, "%8d    %-6.3le     %-6.3le\n", 1, 0.5, -1.25e-3);
  vResultsPrintf(f, "%8d    %-6.3le     %-6.3le\n", 2, 0.0, 3.0e7);
  vWriteBlockEnd(f);
  vWriteBlockStart(f, kBlockFibre, BlockHeadForm::Results, 1, ItemLineForm::Fibre,
                   {{kItemFibreV1, 3, kElementVector, -1}, {kItemFibreV2, 3, kElementVector, -1}});
  vResultsPrintf(f, "%8d %-+8.5le %-+8.5le %-+8.5le %-+8.5le %-+8.5le %-+8.5le\n", 7, 1.0, -2.0,
                 0.5, 0.0, 1e-3, -4.5e2);
  vWriteBlockEnd(f);
  ASSERT_TRUE(bCloseResultsFile(f));

  ResultsContent c;
  std::string error;
  ASSERT_TRUE(bReadResultsFile(name, c, error)) << error;
  EXPECT_EQ(sCheckResults(c), "");
  EXPECT_EQ(c.nDashes, kResultsDashes);
  EXPECT_EQ(c.title, kTitleWarpageResults);
  EXPECT_EQ(c.date_text, "Sun Mar  5 07:08:09 2017");
  EXPECT_EQ(c.job_path, "/jobs/a b/plate");
  EXPECT_TRUE(c.bHasStyle);
  EXPECT_EQ(c.style_code, kStyleSurface);
  EXPECT_EQ(c.style_extra, std::vector<std::string>{"0"});
  ASSERT_EQ(c.blocks.size(), 2u);

  const ResultsBlock* warp = pFindBlock(c, kBlockWarp);
  ASSERT_NE(warp, nullptr);
  EXPECT_EQ(warp->nGlength, 2);
  EXPECT_EQ(warp->nNpen, 1);
  EXPECT_TRUE(warp->bEnded);
  ASSERT_EQ(warp->items.size(), 2u);
  EXPECT_EQ(warp->items[1].iStrIndx, kItemWarpSinkDepth);
  EXPECT_EQ(warp->items[1].sNodElm, kWarpNodeValues);
  EXPECT_EQ(warp->items[1].nLong, 2);
  ASSERT_EQ(warp->rows.size(), 2u);
  EXPECT_EQ(warp->rows[1].iLabel, 2);
  EXPECT_EQ(warp->rows[0].values, (std::vector<double>{0.5, -1.25e-3}));
  EXPECT_EQ(warp->rows[1].values, (std::vector<double>{0.0, 3.0e7}));

  const ResultsBlock* fibre = pFindBlock(c, kBlockFibre);
  ASSERT_NE(fibre, nullptr);
  EXPECT_EQ(fibre->items[0].nWide, 3);
  EXPECT_EQ(fibre->items[0].iColor, -1);
  ASSERT_EQ(fibre->rows.size(), 1u);
  EXPECT_EQ(fibre->rows[0].iLabel, 7);
  EXPECT_EQ(fibre->rows[0].values, (std::vector<double>{1.0, -2.0, 0.5, 0.0, 1e-3, -4.5e2}));

  // The same text with CRLF line ends reads the same.
  std::string crlf;
  for (char ch : harness::readFile(name))
    crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  ResultsContent c2;
  ASSERT_TRUE(bParseResults(crlf, c2, error)) << error;
  EXPECT_EQ(c2.job_path, c.job_path);
  ASSERT_EQ(c2.blocks.size(), 2u);
  EXPECT_EQ(c2.blocks[1].rows[0].values, fibre->rows[0].values);
}

TEST_F(ResultsTest, RoundTripXYData) {
  const std::string text = sWrite([](ResultsFile& f) {
    vWriteResultsHeader(f, ResultsLayout::XYData, kTitleNodalXYData, "job");
    vWriteBlockStart(f, kBlockTime, BlockHeadForm::XYLater, 2, ItemLineForm::XYTimeLater,
                     {{kItemTime, 1, kXYSeries, -1}});
    vResultsPrintf(f, " %5d %7.3lf\n", 1, 0.0);
    vResultsPrintf(f, " %5d %7.3lf\n", 2, 1.5);
    vWriteBlockEnd(f, true);
    vWriteBlockStart(f, kBlockNodalPressureXY, BlockHeadForm::XYLater, 3,
                     ItemLineForm::XYSeriesLater, {{kItemNodalPressure, 2, kNodeScalar, -1}});
    for (int i = 1; i <= 3; ++i) vResultsPrintf(f, "   %d  %7.3lf  %7.3lf\n", i, 0.25 * i, 0.5 * i);
    vWriteBlockEnd(f, true);
  });
  ResultsContent c;
  std::string error;
  ASSERT_TRUE(bParseResults(text, c, error)) << error;
  EXPECT_EQ(sCheckResults(c), "");
  EXPECT_FALSE(c.bHasStyle);
  EXPECT_EQ(c.nDashes, kXYDataDashes);
  ASSERT_EQ(c.blocks.size(), 2u);
  EXPECT_EQ(c.blocks[0].name, kBlockTime);
  EXPECT_EQ(c.blocks[0].rows[1].values, std::vector<double>{1.5});
  EXPECT_EQ(c.blocks[1].nNpen, 3);
  EXPECT_EQ(c.blocks[1].items[0].nWide, 2);
  EXPECT_EQ(c.blocks[1].rows[2].values, (std::vector<double>{0.75, 1.5}));
}

TEST_F(ResultsTest, FailedOpenIsReportedAndNothingIsWritten) {
  const std::string name = (dir_.path() / "no such folder" / "job.FR1").string();
  ResultsFile f;
  EXPECT_FALSE(bOpenResultsFile(f, name, "w"));
  EXPECT_FALSE(bOpenResultsFile(f, name, "a", 3, 1));  // every retry fails as well
  EXPECT_EQ(f.stream, nullptr);
  vWriteResultsHeader(f, ResultsLayout::Results, kTitleFillingResults, "job");
  vWriteBlockStart(f, kBlockFlow, BlockHeadForm::Results, 1, ItemLineForm::Results,
                   {{kItemFillTime}});
  vWriteBlockEnd(f);
  EXPECT_TRUE(f.bWriteFailed);
  EXPECT_FALSE(bCloseResultsFile(f));
  EXPECT_FALSE(harness::fs::exists(name));
}

TEST_F(ResultsTest, FailedWriteIsReportedAtClose) {
  ResultsFile f;
  ASSERT_TRUE(bOpenResultsFile(f, "/dev/full", "w"));
  for (int i = 0; i < 2000; ++i) vResultsPrintf(f, "%8d %le\n", i, 1.0);
  EXPECT_FALSE(bCloseResultsFile(f));
}

TEST(ResultsReader, MissingFile) {
  ResultsContent c;
  std::string error;
  EXPECT_FALSE(bReadResultsFile("/nonexistent/job.FR1", c, error));
  EXPECT_NE(error.find("/nonexistent/job.FR1"), std::string::npos) << error;
}

TEST(ResultsReader, TextThatDoesNotFitTheLayout) {
  const std::string head =
      sRule(69) + " ** T **\n\n Date/time : x\n File path : p\n" + sRule(69) + " \n \n";
  const std::string style = "[Type_ofStyleStr]\n00002\n[EOF]\n\n";
  const std::string block_head = "[B]\n   Glength= 1   |   Npen= 1   |   Item= 1\n";
  const std::string item =
      "   StrIndx= 21001  |  Long= 1  |  Wide= 1  |  NodElm= 0101  |  Color= 0\n";
  struct Case {
    std::string text;
    const char* expected;  // part of the message
  } cases[] = {
      {"", "line 1"},
      {"garbage\n", "line 1: the header"},
      {sRule(69) + " ** T **\n", "line 3"},
      {sRule(69) + " ** T **\n\n Date/time : x\n" + sRule(69), "line 5: the File path"},
      {sRule(69) + " ** T **\n\n Date/time : x\n File path : p\n" + sRule(71), "line 6"},
      {head + "[Type_ofStyleStr]\n00002\n", "no [EOF]"},
      {head + style + "stray text\n", "line 13: a block tag"},
      {head + style + "[B]\n", "line 14: [B]: the line \"Glength"},
      {head + style + "[B]\n   Glength= x   |   Npen= 1   |   Item= 1\n", "line 14"},
      {head + style + block_head +
           "   StrIndx= 21001  |  Long= 1  |  Wide= w  |  NodElm= 0101"
           "  |  Color= 0\n",
       "line 15: [B]: the item line"},
      {head + style + block_head + "   StrIndx= 21001  |  Long= 1\n", "the item line"},
      {head + style + block_head + item + "       1 1.0e+00abc\n",
       "line 16: [B]: the value \"1.0e+00abc\""},
      {head + style + block_head + item + "     one 1.0\n", "the row label \"one\""},
  };
  for (const Case& c : cases) {
    ResultsContent content;
    std::string error;
    EXPECT_FALSE(bParseResults(c.text, content, error)) << c.text;
    EXPECT_NE(error.find(c.expected), std::string::npos) << "message: " << error;
  }
}

// The consistency check on whole files, and a block that the next tag ends without "[EOF]".
TEST(ResultsReader, ConsistencyCheck) {
  const std::string head =
      sRule(69) + " ** T **\n\n Date/time : x\n File path : p\n" + sRule(69) + " \n \n";
  const std::string style = "[Type_ofStyleStr]\n00002\n[EOF]\n\n";
  const std::string items =
      "   StrIndx= 23001  |  Long= 2  |  Wide= 1  |  NodElm= 0101  |  Color= 0\n"
      "   StrIndx= 23007  |  Long= 2  |  Wide= 2  |  NodElm= 2102  |  Color= 0\n";
  const std::string good_head = "[B]\n   Glength= 2   |   Npen= 1   |   Item= 2\n";
  const std::string rows = "  1 1 2 3\n  2 4 5 6\n";
  struct Case {
    std::string text;
    const char* problem;  // empty: consistent
  } cases[] = {
      {head + style + good_head + items + rows + "[EOF]\n", ""},
      {head + style + good_head + items + "  1 1 2 3\n[EOF]\n", "Glength= 2 but 1 rows"},
      {head + style + good_head + items + rows, "not ended by [EOF]"},
      {head + style + good_head + items + "  1 1 2 3\n  2 4 5\n[EOF]\n", "row 2 has 2 values"},
      {head + style + "[B]\n   Glength= 2   |   Npen= 1   |   Item= 3\n" + items + rows + "[EOF]\n",
       "Item= 3 but 2 item lines"},
      {head + style + good_head +
           "   StrIndx= 23001  |  Long= 3  |  Wide= 1  |  NodElm= 0101  |  Color= 0\n"
           "   StrIndx= 23007  |  Long= 2  |  Wide= 2  |  NodElm= 2102  |  Color= 0\n" +
           rows + "[EOF]\n",
       "item 23001 has Long= 3"},
      {head + "[Type_ofStyleStr]\n00001\n[EOF]\n\n" + good_head + items + rows + "[EOF]\n",
       "style code"},
      {head + style + "[B]\n   Glength= 2   |   Npen= 2   |   Item= 2\n" + items + rows + "[EOF]\n",
       "Npen= 2"},
  };
  for (const Case& c : cases) {
    ResultsContent content;
    std::string error;
    ASSERT_TRUE(bParseResults(c.text, content, error)) << error;
    const std::string problem = sCheckResults(content);
    if (*c.problem == '\0')
      EXPECT_EQ(problem, "");
    else
      EXPECT_NE(problem.find(c.problem), std::string::npos) << "problem: " << problem;
  }

  // An XY file whose first node block is ended by the next tag instead of "[EOF]".
  const std::string xy = sRule(71) + " ** T **\n\n Date/time : x\n File path : p\n" + sRule(71) +
                         " \n\n"
                         "[P]\n Glength= 1   |   Npen= 1   |   Item= 1\n"
                         " StrIndx= 12001  |  Long= 1   |   Wide= 1   |   NodElm= 0101   |   "
                         "Color= -1\n"
                         "     1     2.000\n"
                         "[T]\n Glength= 1   |   Npen= 1   |   Item= 1\n"
                         " StrIndx= 12002  |  Long= 1   |   Wide= 1   |   NodElm= 0101   |   "
                         "Color= -1\n"
                         "     1    25.000\n";
  ResultsContent content;
  std::string error;
  ASSERT_TRUE(bParseResults(xy, content, error)) << error;
  ASSERT_EQ(content.blocks.size(), 2u);
  EXPECT_FALSE(content.blocks[0].bEnded);
  EXPECT_EQ(content.blocks[0].rows.size(), 1u);
  EXPECT_EQ(content.blocks[1].rows[0].values, std::vector<double>{25.0});
  EXPECT_NE(sCheckResults(content).find("[P]: not ended"), std::string::npos);
}

}  // namespace

TEST(ResultsWriter, NonFiniteValuesFailTheFile) {
  harness::TempDir dir;
  struct Case {
    const char* format;
    double value;
    bool non_finite;
  };
  const Case cases[] = {
      {"%12.4e\n", std::nan(""), true},        {"%12.4e\n", -std::nan(""), true},
      {"%10.3f\n", HUGE_VAL, true},            {"%10.3f\n", -HUGE_VAL, true},
      {"%G\n", HUGE_VAL, true},                {"%d %12.4le\n", 0.0, false},
      {"%12.4e\n", 1e300, false},              {"%10.3f\n", -0.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    ResultsFile f;
    ASSERT_TRUE(bOpenResultsFile(f, (dir.path() / "a.FR1").string(), "w"));
    // A header whose job path holds the words "nan" and "inf" is no failed value.
    vWriteResultsHeader(f, ResultsLayout::Results, "Title", "/tmp/inf nan/job");
    if (std::string(c.format).rfind("%d", 0) == 0) vResultsPrintf(f, c.format, 7, c.value);
    else vResultsPrintf(f, c.format, c.value);
    EXPECT_EQ(bCloseResultsFile(f), !c.non_finite);
    EXPECT_EQ(f.bNonFinite, c.non_finite);
    // Never written: the failed file is gone, a sound one is complete.
    EXPECT_EQ(std::filesystem::exists(dir.path() / "a.FR1"), !c.non_finite);
  }
}

// Rows printed into a text away from the file and written later give the file that printing them
// directly gives: the same bytes, a piece longer than the first room taken whole, and with a value
// that is not finite the pieces before it written, nothing from it on, the file marked failed.
TEST(ResultsWriter, TextPrintedAwayIsWrittenAsPrintedDirectly) {
  harness::TempDir dir;
  const std::vector<double> sound{1.5, -2.25e-7, 1e300, -0.0}, failing{1.5, 2.5, std::nan(""), 4.5};
  for (const auto* values : {&sound, &failing}) {
    SCOPED_TRACE(values == &sound ? "sound" : "failing");
    ResultsFile direct, later;
    ASSERT_TRUE(bOpenResultsFile(direct, (dir.path() / "direct.FR1").string(), "w"));
    ASSERT_TRUE(bOpenResultsFile(later, (dir.path() / "later.FR1").string(), "w"));
    ResultsText text;
    for (double v : *values) {
      vResultsPrintf(direct, "%8d %le ", 7, v);
      vTextPrintf(text, "%8d %le ", 7, v);
    }
    vResultsPrintf(direct, "%300.3f\n", 1.0);
    vTextPrintf(text, "%300.3f\n", 1.0);
    vResultsWriteText(later, text);
    EXPECT_EQ(later.bNonFinite, direct.bNonFinite);
    EXPECT_EQ(direct.bNonFinite, values == &failing);
    std::fflush(direct.stream);
    std::fflush(later.stream);
    const std::string written = harness::readFile(dir.path() / "later.FR1");
    EXPECT_EQ(written, harness::readFile(dir.path() / "direct.FR1"));
    EXPECT_EQ(written.size() > 300, values == &sound);
    bCloseResultsFile(direct);
    bCloseResultsFile(later);
  }
}
