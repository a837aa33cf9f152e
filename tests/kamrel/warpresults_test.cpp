// The warpage results file: the text of a small job (date line masked), the parsed blocks
// (residual + thermal = total per row, rows without a node all zero) and the summary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "kamrel/warpresults.h"
#include "runtime/results.h"
#include "tests/support/harness.h"

namespace {

// Rows 1 and 3 on bottom nodes 1 and 2 (top partners 3 and 4); row 2 on no part triangle.
WarpResultsInput smallJob(bool residual) {
  WarpResultsInput in;
  in.nRows = 3;
  in.nodeLayerMap = {0, 1, 0, 2};
  in.partner = {0, 3, 4, 1, 2};
  in.finalDisp.assign(13, 0.0);
  in.inMouldDisp.assign(13, 0.0);
  const double bottom1[3] = {0.01, -0.02, 0.03}, top1[3] = {0.03, -0.02, 0.01};
  const double bottom2[3] = {-0.05, 0.0, 0.002}, top2[3] = {-0.05, 0.0, 0.004};
  for (int c = 0; c < 3; ++c) {
    in.finalDisp[1 + c] = bottom1[c];
    in.finalDisp[7 + c] = top1[c];
    in.finalDisp[4 + c] = bottom2[c];
    in.finalDisp[10 + c] = top2[c];
    if (residual)
      for (int dof : {1, 4, 7, 10}) in.inMouldDisp[dof + c] = 0.25 * in.finalDisp[dof + c];
  }
  in.sinkDepth = {0, 0.0, 0.001};
  in.bResidual = residual;
  return in;
}

std::string slurp(const std::string& name) {
  std::ifstream file(name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(WarpResults, SmallJobTextBlocksAndSummary) {
  harness::TempDir dir;
  const std::string path = dir.str() + "/job.WR1";
  WarpSummary s;
  ASSERT_TRUE(bWriteWarpResultsFile(path, dir.str() + "/job", smallJob(true), s));
  std::string text = slurp(path);
  const size_t date = text.find(" Date/time : ");
  ASSERT_NE(date, std::string::npos);
  text.erase(date, text.find('\n', date) - date);
  const std::string dashes = " " + std::string(69, '-');
  const std::string expected =
      dashes + "\n ** WARP/Surface Warpage Results File **\n\n\n File path : " + dir.str() +
      "/job\n" + dashes + "\n \n \n" +
      "[Type_ofStyleStr]\n00002\n1\n[EOF]\n\n"
      "[Warp_ResultsStr]\n"
      "   Glength= 3   |   Npen= 1   |   Item= 5\n"
      "   StrIndx= 24001  |  Long= 3  |  Wide= 1  |  NodElm= 1108  |  Color= 0\n"
      "   StrIndx= 24002  |  Long= 3  |  Wide= 1  |  NodElm= 1108  |  Color= 0\n"
      "   StrIndx= 24003  |  Long= 3  |  Wide= 1  |  NodElm= 1108  |  Color= 0\n"
      "   StrIndx= 24005  |  Long= 3  |  Wide= 1  |  NodElm= 1108  |  Color= 0\n"
      "   StrIndx= 24004  |  Long= 3  |  Wide= 1  |  NodElm= 1108  |  Color= 0\n"
      "       1    2.000e-01     -2.000e-01     2.000e-01    3.464e-01    0.000e+00\n"
      "       2    0.000e+00     0.000e+00     0.000e+00    0.000e+00    0.000e+00\n"
      "       3    -5.000e-01     0.000e+00     3.000e-02    5.009e-01    1.000e-02\n"
      "[EOF]\n"
      "[Warp_Residual_ResultsStr]\n"
      "   Glength= 3    |   Npen= 1   |  Item= 4\n"
      "   StrIndx= 24301  |  Long= 3  |  Wide= 1  |  NodElm= 1108  |  Color= 0\n"
      "   StrIndx= 24302  |  Long= 3  |  Wide= 1  |  NodElm= 1108  |  Color= 0\n"
      "   StrIndx= 24303  |  Long= 3  |  Wide= 1  |  NodElm= 1108  |  Color= 0\n"
      "   StrIndx= 24305  |  Long= 3  |  Wide= 1  |  NodElm= 1108  |  Color= 0\n"
      "       1    5.000e-02   -5.000e-02   5.000e-02  8.660e-02\n"
      "       2    0.000e+00   0.000e+00   0.000e+00  0.000e+00\n"
      "       3    -1.250e-01   0.000e+00   7.500e-03  1.252e-01\n"
      "[EOF]\n"
      "[Warp_Thermal_ResultsStr]\n"
      "   Glength= 3    |   Npen= 1   |  Item= 4\n"
      "   StrIndx= 24601  |  Long= 3  |  Wide= 1  |  NodElm= 1108  |  Color= 0\n"
      "   StrIndx= 24602  |  Long= 3  |  Wide= 1  |  NodElm= 1108  |  Color= 0\n"
      "   StrIndx= 24603  |  Long= 3  |  Wide= 1  |  NodElm= 1108  |  Color= 0\n"
      "   StrIndx= 24605  |  Long= 3  |  Wide= 1  |  NodElm= 1108  |  Color= 0\n"
      "       1    1.500e-01   -1.500e-01   1.500e-01  2.598e-01\n"
      "       2    0.000e+00   0.000e+00   0.000e+00  0.000e+00\n"
      "       3    -3.750e-01   0.000e+00   2.250e-02  3.757e-01\n"
      "[EOF]\n";
  EXPECT_EQ(text, expected);

  ResultsContent content;
  std::string error;
  ASSERT_TRUE(bReadResultsFile(path, content, error)) << error;
  EXPECT_EQ(sCheckResults(content), "");
  const ResultsBlock* total = pFindBlock(content, "Warp_ResultsStr");
  const ResultsBlock* residual = pFindBlock(content, "Warp_Residual_ResultsStr");
  const ResultsBlock* thermal = pFindBlock(content, "Warp_Thermal_ResultsStr");
  ASSERT_TRUE(total && residual && thermal);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(residual->rows[r].values[c] + thermal->rows[r].values[c],
                  total->rows[r].values[c], 1e-3 * std::fabs(total->rows[r].values[c]) + 1e-12);

  // Summary: the rows' extremes (row 2's zeros included), mm and inches.
  const auto lines = vecWarpSummaryLines(s);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[3].second, "   25201 : X direction displacement= 0.7000 mm (0.0276 in)\n");
  EXPECT_EQ(lines[5].second, "   25203 : Z direction displacement= 0.2000 mm (0.0079 in)\n");
  EXPECT_EQ(lines[6].second, "   25204 : Max. total  displacement= 0.5009 mm (0.0197 in)\n");
  EXPECT_EQ(lines[7].second,
            "   25205 : Sink mark range         = 0.0000 ~ 0.0100 mm (0.0000 ~ 0.0004 in)\n");
  EXPECT_EQ(lines[2].second, " " + std::string(96, '-') + "\n");
}

TEST(WarpResults, OnePassHasNoResidualBlockAndThermalEqualsTotal) {
  harness::TempDir dir;
  const std::string path = dir.str() + "/job.WR1";
  WarpSummary s;
  ASSERT_TRUE(bWriteWarpResultsFile(path, dir.str() + "/job", smallJob(false), s));
  ResultsContent content;
  std::string error;
  ASSERT_TRUE(bReadResultsFile(path, content, error)) << error;
  EXPECT_EQ(content.style_extra, std::vector<std::string>{"0"});
  EXPECT_EQ(pFindBlock(content, "Warp_Residual_ResultsStr"), nullptr);
  const ResultsBlock* total = pFindBlock(content, "Warp_ResultsStr");
  const ResultsBlock* thermal = pFindBlock(content, "Warp_Thermal_ResultsStr");
  ASSERT_TRUE(total && thermal);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(thermal->rows[r].values[c], total->rows[r].values[c]);
}

TEST(WarpResults, FileThatCannotBeCreatedIsReported) {
  WarpSummary s;
  EXPECT_FALSE(bWriteWarpResultsFile("/nonexistent-folder/job.WR1", "job", smallJob(false), s));
}

}  // namespace
