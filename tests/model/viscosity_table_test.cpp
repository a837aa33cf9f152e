// The tabulated Cross ratio against the closed form of n = 1/2 and against the exact root over
// the whole range of the table and beyond its ends.
#include "model/viscosity_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

// n = 1/2: w + u1 sqrt(w) = 1 gives sqrt(w) = (sqrt(u1^2 + 4) - u1) / 2.
double dHalfIndexRatio(double u1) {
  const double s = 2.0 / (std::sqrt(u1 * u1 + 4.0) + u1);   // the same root without cancellation
  return s * s;
}

TEST(CrossRatioTable, MatchesTheClosedFormOfIndexOneHalf) {
  const CrossRatioTable* t = pCrossRatioTable(0.5);
  ASSERT_NE(t, nullptr);
  for (double x = -50.0; x <= 70.0; x += 0.0137) {
    const double expected = dHalfIndexRatio(std::exp(x));
    EXPECT_NEAR(std::exp(t->dLogRatio(x)) / expected, 1.0, 1e-10) << "x " << x;
  }
}

TEST(CrossRatioTable, SolvesTheRatioEquationForEveryIndexItServes) {
  for (double n : {0.1, 0.2, 0.285, 0.5, 0.7, 0.9, 0.99, 0.9999}) {
    const CrossRatioTable* t = pCrossRatioTable(n);
    ASSERT_NE(t, nullptr) << n;
    double worst = 0.0;
    // Points between the table's nodes and beyond both ends.
    for (double x = -45.0; x <= 65.0; x += 0.00731) {
      const double exact = dExactCrossLogRatio(x, n);
      const double w = std::exp(exact);
      // The reference solves the equation: the residual relative to its larger term.
      const double u = std::exp(x + n * exact);
      ASSERT_LE(std::fabs(w + u - 1.0), 1e-14) << "n " << n << " x " << x;
      worst = std::max(worst, std::fabs(std::expm1(t->dLogRatio(x) - exact)));
    }
    EXPECT_LT(worst, 1e-10) << "n " << n;
  }
}

TEST(CrossRatioTable, CoversOnlyShearThinningIndicesAboveATenth) {
  for (double n : {-0.5, 0.0, 0.05, 0.0999, 1.0, 1.5}) EXPECT_EQ(pCrossRatioTable(n), nullptr) << n;
  EXPECT_NE(pCrossRatioTable(0.1), nullptr);
}

TEST(CrossRatioTable, IsBuiltOnceWhenManyThreadsAskAtOnce) {
  constexpr int kThreads = 8;
  std::vector<const CrossRatioTable*> found(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&found, i] { found[i] = pCrossRatioTable(0.3141); });
  for (std::thread& t : threads) t.join();
  for (const CrossRatioTable* t : found) EXPECT_EQ(t, found[0]);
  EXPECT_EQ(pCrossRatioTable(0.3141), found[0]);
}

}  // namespace
