// Lagged couplings gathered by source block: exact for temperatures linear over each block, near
// blocks kept one by one.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "cool/laggedblocks.h"

namespace {

// A flat patch and a curved one of 200 unknowns each (mould-like, face kind 0), seen from a row
// far away and from one in the middle of the patches.
TEST(CoolLaggedBlocks, GatheredSumIsExactForLinearTemperatures) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int n = 400;
  std::vector<Vector3> point(n + 1);
  std::vector<double> size(n + 1);
  for (int u = 1; u <= n; ++u) {
    const double s = 10.0 * unit(random), t = 10.0 * unit(random);
    point[static_cast<size_t>(u)] = u <= 200 ? Vector3{s, t, 0.0} : Vector3{s, 5.0 * std::cos(0.3 * t), 5.0 * std::sin(0.3 * t)};
    size[static_cast<size_t>(u)] = 0.1 + unit(random);
  }
  LaggedBlocks lag;
  vBuildLaggedBlocks(n, point, size, std::vector<int>(n + 1, 0), std::vector<char>(n + 1, 1), lag);
  EXPECT_EQ(lag.finest, (n + kLagBlock - 1) / kLagBlock);
  // Row 1 far off, row 2 among the unknowns; each lags every other column with a smooth weight.
  // Rows 3 to 6 (near and far, lagging every third column) take the side-by-side sums through
  // rows of unequal lengths.
  const int row_count = 6;
  const std::vector<Vector3> at{{0, 0, 0}, {200.0, -150.0, 80.0}, {5.0, 5.0, 0.0},
                                {2.0, 3.0, 0.0}, {8.0, 1.0, 0.5}, {50.0, 50.0, 50.0}, {5.0, 2.0, 3.0}};
  std::vector<std::vector<std::pair<int, double>>> rows(row_count + 1);
  for (int r = 1; r <= row_count; ++r) {
    for (int k = 1 + r % 2; k <= n; k += r <= 2 ? 2 : 3) {
      const Vector3& p = point[static_cast<size_t>(k)];
      const double d = std::hypot(p[0] - at[static_cast<size_t>(r)][0], p[1] - at[static_cast<size_t>(r)][1],
                                  p[2] - at[static_cast<size_t>(r)][2]);
      rows[static_cast<size_t>(r)].emplace_back(k, -1e-3 * size[static_cast<size_t>(k)] / (d + 0.5));
    }
  }
  lag.near.vStart(row_count, true);
  lag.far.vStart(row_count, true);
  std::vector<LaggedRow> gathered_rows(row_count + 1);
  LaggedGatherWork work;   // one work space for all rows: each row leaves it clean
  for (int r = 1; r <= row_count; ++r) {
    vGatherLaggedRow(at[static_cast<size_t>(r)], rows[static_cast<size_t>(r)], lag, work, gathered_rows[static_cast<size_t>(r)]);
    vAppendLaggedRow(r, gathered_rows[static_cast<size_t>(r)], lag);
  }
  lag.near.vEndRows();
  lag.far.vEndRows();
  // The far row is all gathered, the near one keeps its neighbours one by one.
  EXPECT_EQ(lag.near.first[2] - lag.near.first[1], 0);
  EXPECT_GT(lag.near.first[3] - lag.near.first[2], 0);
  EXPECT_GT(lag.far.first[3] - lag.far.first[2], 0);
  for (const bool linear : {true, false}) {
    std::vector<double> y(n + 1);
    for (int u = 1; u <= n; ++u) {
      const Vector3& p = point[static_cast<size_t>(u)];
      y[static_cast<size_t>(u)] = 300.0 + 2.0 * p[0] - 1.5 * p[1] + 0.7 * p[2] + (linear ? 0.0 : 0.05 * p[0] * p[1]);
    }
    const auto moments = sBlockMoments(lag, y);
    // The rows side by side: each row's sum to the bit.
    for (int u = 1; u <= row_count; u += kRowsSideBySide) {
      double side[kRowsSideBySide];
      vLaggedSums(lag, u, y, moments, side);
      for (int r = u; r < u + kRowsSideBySide && r <= row_count; ++r)
        EXPECT_EQ(side[r - u], dLaggedSum(lag, r, y, moments)) << r;
    }
    for (int r = 1; r <= 2; ++r) {
      double exact = 0.0;
      for (const auto& [k, v] : rows[static_cast<size_t>(r)]) exact += v * y[static_cast<size_t>(k)];
      const double gathered = dLaggedSum(lag, r, y, moments);
      // The row as gathered, before it is stored, sums to the same bits.
      EXPECT_EQ(dLaggedSum(gathered_rows[static_cast<size_t>(r)], y, moments), gathered) << r;
      // Single-precision moments: a few 1e-7 of the sum; a curved field adds its bend over a block.
      EXPECT_NEAR(gathered, exact, (linear ? 1e-6 : 3e-3) * std::fabs(exact)) << r << " linear " << linear;
    }
  }
}

}  // namespace
