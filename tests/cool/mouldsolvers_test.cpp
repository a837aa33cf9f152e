// The mould solvers on small compressed systems with known solutions, their stops and clamping.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "cool/mouldsolvers.h"

namespace {

// Rows from a dense matrix (1-based n x n, zeros not stored).
MouldRows sRows(const std::vector<std::vector<double>>& a) {
  MouldRows rows;
  const int n = static_cast<int>(a.size());
  rows.vStart(n);
  for (int u = 1; u <= n; ++u) {
    for (int c = 1; c <= n; ++c) {
      if (a[u - 1][c - 1] != 0.0) rows.vAppend(u, c, static_cast<float>(a[u - 1][c - 1]));
    }
  }
  rows.vEndRows();
  return rows;
}

std::vector<float> sProduct(const std::vector<std::vector<double>>& a, const std::vector<double>& x) {
  std::vector<float> b(a.size() + 1, 0.0F);
  for (size_t u = 0; u < a.size(); ++u) {
    double s = 0.0;
    for (size_t c = 0; c < a.size(); ++c) s += a[u][c] * x[c];
    b[u + 1] = static_cast<float>(s);
  }
  return b;
}

struct Log {
  std::string text;
  MouldLog sink() {
    return [this](const std::string& line) { text += line; };
  }
};

MouldSolveSettings sSettings() {
  MouldSolveSettings s;
  s.relaxation = 1.0;
  s.max_iterations = 200;
  s.tolerance = 1e-10;
  s.t_lo = 250.0;
  s.t_hi = 600.0;
  return s;
}

// Rows side by side meet each row's slots in its own order, through rows of unequal runs, empty
// rows and a last group with fewer rows than lanes; vAppendRow finds the runs vAppend finds;
// columns kept slot by slot walk as the runs do.
TEST(CoolMouldSolvers, RowsSideBySideGiveEachRowItsSlotsInOrder) {
  const int n = 11;
  std::vector<std::vector<std::pair<int, float>>> slots(n + 1);
  for (int u = 1; u <= n; ++u) {
    if (u == 6) continue;   // an empty row
    for (int c = 1; c <= 40; ++c) {
      if ((c * u) % 7 < 3 + u % 3) slots[static_cast<size_t>(u)].emplace_back(c, static_cast<float>(100 * u + c));
    }
  }
  MouldRows one, whole;
  one.vStart(n);
  whole.vStart(n);
  for (int u = 1; u <= n; ++u) {
    for (const auto& [c, v] : slots[static_cast<size_t>(u)]) one.vAppend(u, c, v);
    whole.vAppendRow(u, slots[static_cast<size_t>(u)]);
  }
  one.vEndRows();
  whole.vEndRows();
  EXPECT_EQ(whole.first, one.first);
  EXPECT_EQ(whole.value, one.value);
  EXPECT_EQ(whole.run_first, one.run_first);
  EXPECT_EQ(whole.run_column, one.run_column);
  EXPECT_EQ(whole.run_slot, one.run_slot);
  using Walk = std::vector<std::vector<std::pair<int, int>>>;
  Walk plain(n + 1);
  for (int u = 1; u <= n; ++u) one.vForEach(u, [&](int col, int k) { plain[static_cast<size_t>(u)].emplace_back(col, k); });
  for (int u = 1; u <= n; ++u) ASSERT_EQ(plain[static_cast<size_t>(u)].size(), slots[static_cast<size_t>(u)].size()) << u;
  // Rows 2..n (a range not starting at 1), four lanes, each lane's row known when it is done.
  Walk side(n + 1);
  std::vector<int> done;
  std::vector<std::vector<std::pair<int, int>>> lane(4);
  one.vForRowsSideBySide<4>(
      2, n, [&](int l, int col, int k) { lane[static_cast<size_t>(l)].emplace_back(col, k); },
      [&](int l, int u) {
        side[static_cast<size_t>(u)] = lane[static_cast<size_t>(l)];
        lane[static_cast<size_t>(l)].clear();
        done.push_back(u);
      });
  side[1] = plain[1];
  EXPECT_EQ(side, plain);
  EXPECT_EQ(done.size(), static_cast<size_t>(n - 1));
  MouldRows expanded;
  expanded.vStart(n, true);
  for (int u = 1; u <= n; ++u) expanded.vAppendRow(u, slots[static_cast<size_t>(u)]);
  expanded.vEndRows();
  EXPECT_EQ(expanded.first, one.first);
  EXPECT_EQ(expanded.value, one.value);
  Walk flat(n + 1);
  for (int u = 1; u <= n; ++u) expanded.vForEach(u, [&](int col, int k) { flat[static_cast<size_t>(u)].emplace_back(col, k); });
  EXPECT_EQ(flat, plain);
  bool found = false;
  EXPECT_EQ(expanded.fCoefficient(3, slots[3][2].first, found), slots[3][2].second);
  EXPECT_TRUE(found);
}

TEST(CoolMouldSolvers, GaussSeidelSolvesForPartnerOrPivot) {
  // Rows 1 and 2 are a face pair whose largest coefficients sit in each other's column: mode 1
  // solves the pair together, mode 2 row 1 for x2 and row 2 for x1 (the pivots set so).
  const std::vector<std::vector<double>> a{{1, 4, 0.5}, {5, 1, 0}, {0.3, 0.2, 2}};
  const std::vector<double> want{300, 350, 320};
  const MouldRows rows = sRows(a);
  const std::vector<float> b = sProduct(a, want);
  for (const int start_mode : {1, 2}) {
    Log log;
    int mode = start_mode;
    std::vector<float> x{0, 290, 290, 290};
    const MouldSolveResult r = sSolveGaussSeidel(rows, b, {0, 2, 1, 3}, {0, 2, 1, 3}, sSettings(), mode, x, log.sink());
    EXPECT_EQ(r.status, MouldSolveStatus::kConverged);
    EXPECT_EQ(mode, start_mode);
    for (int u = 1; u <= 3; ++u) EXPECT_NEAR(x[u], want[u - 1], 1e-3) << u;
    EXPECT_NE(log.text.find(" Mold Iteration Convergence Temp.            = 76.85  oC\n"), std::string::npos) << log.text;
  }
}

TEST(CoolMouldSolvers, GaussSeidelSolvesAPartElementsFacesTogether) {
  // A part element's rows: the mean of its faces, and their difference (the hypersingular row).
  // Solved one at a time for the partner, the faces trade values every sweep at relaxation 1
  // and never settle.
  const std::vector<std::vector<double>> a{{-0.5, -0.5, 0.1}, {-0.3, 0.3, 0.05}, {0.1, 0.1, 1}};
  const std::vector<double> want{340, 310, 300};
  const MouldRows rows = sRows(a);
  const std::vector<float> b = sProduct(a, want);
  Log log;
  int mode = 1;
  std::vector<float> x{0, 300, 300, 300};
  const MouldSolveResult r = sSolveGaussSeidel(rows, b, {0, 2, 1, 3}, {0, 2, 1, 3}, sSettings(), mode, x, log.sink());
  EXPECT_EQ(r.status, MouldSolveStatus::kConverged);
  EXPECT_LT(r.iterations, 20);
  for (int u = 1; u <= 3; ++u) EXPECT_NEAR(x[u], want[u - 1], 1e-3) << u;
}

TEST(CoolMouldSolvers, GaussSeidelSwitchesToPivotsNearTheLimit) {
  // Two diagonal rows under relaxation 0.5: each sweep halves the distance to 400 K. With 10
  // sweeps allowed the eighth switches to the pivots at its second row and restarts the count:
  // 7 + 11 sweeps in all, then C2003.
  const MouldRows rows = sRows({{1, 0}, {0, 1}});
  MouldSolveSettings s = sSettings();
  s.relaxation = 0.5;
  s.max_iterations = 10;
  s.tolerance = 1e-20;
  int mode = 1;
  std::vector<float> x{0, 300, 300};
  Log log;
  const MouldSolveResult r = sSolveGaussSeidel(rows, {0, 400, 400}, {0, 1, 2}, {0, 1, 2}, s, mode, x, log.sink());
  EXPECT_EQ(r.status, MouldSolveStatus::kIterationLimit);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(r.iterations, 11);
  EXPECT_NEAR(x[1], 400.0 - 100.0 * std::pow(0.5, 18), 1e-4);
  EXPECT_NE(log.text.find(" ** Warning C2003 **  Number of mold-iterats. above MaxterT not converge.(iiter    11) \n"),
            std::string::npos)
      << log.text;
}

TEST(CoolMouldSolvers, GaussSeidelClampsBeforeRelaxing) {
  const MouldRows rows = sRows({{1, 0}, {0, 1}});
  MouldSolveSettings s = sSettings();
  s.relaxation = 0.5;
  s.tolerance = 1e30;   // one sweep
  int mode = 1;
  std::vector<float> x{0, 300, 300};
  Log log;
  sSolveGaussSeidel(rows, {0, 900, 100}, {0, 1, 2}, {0, 1, 2}, s, mode, x, log.sink());
  EXPECT_FLOAT_EQ(x[1], 300 + 0.5F * (600 - 300));   // the bound, then the relaxation
  EXPECT_FLOAT_EQ(x[2], 300 + 0.5F * (250 - 300));
}

TEST(CoolMouldSolvers, GaussSeidelStopsWhereTheSolvedForColumnHasNoCoefficient) {
  const MouldRows rows = sRows({{2, 0, 0}, {1, 0, 3}, {0, 0, 1}});
  int mode = 1;
  std::vector<float> x{0, 300, 300, 300};
  Log log;
  const MouldSolveResult r = sSolveGaussSeidel(rows, {0, 600, 1200, 300}, {0, 1, 2, 3}, {0, 1, 2, 3}, sSettings(),
                                               mode, x, log.sink());
  EXPECT_EQ(r.status, MouldSolveStatus::kNoDivisor);
  EXPECT_EQ(r.row, 2);
}

TEST(CoolMouldSolvers, IterativeSolvesAnUnsymmetricSystem) {
  const std::vector<std::vector<double>> a{
      {4, -1, 0, 0.5}, {-2, 5, 1, 0}, {0, 1.5, 6, -1}, {0.2, 0, -2, 3}};
  const std::vector<double> want{310, 330, 305, 290};
  MouldSolveSettings s = sSettings();
  s.mean_unknowns = 10;   // more than there are: the mean over the four
  std::vector<float> x{0, 300, 300, 300, 300};
  Log log;
  const MouldSolveResult r = sSolveIterative(sRows(a), sProduct(a, want), s, x, log.sink());
  EXPECT_EQ(r.status, MouldSolveStatus::kConverged);
  EXPECT_LE(r.iterations, 8);
  for (int u = 1; u <= 4; ++u) EXPECT_NEAR(x[u], want[u - 1], 2e-3) << u;
  EXPECT_NEAR(r.convergence_temperature, (310 + 330 + 305 + 290) / 4.0 - 273.15, 1e-3);
}

TEST(CoolMouldSolvers, IterativeBreakdownAndNonFiniteValuesStopWithTheLastFiniteValues) {
  struct Case {
    const char* what;
    std::vector<std::vector<double>> a;
    std::vector<float> b;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c : {Case{"sigma = 0", {{0, 1}, {1, 0}}, {0, 301, 300}},
                        Case{"NaN right-hand side", {{2, 0}, {0, 2}}, {0, nan, 600}},
                        Case{"overflow", {{1e-30, 0}, {0, 1}}, {0, 3e38F, 300}}}) {
    std::vector<float> x{0, 300, 300};
    Log log;
    const MouldSolveResult r = sSolveIterative(sRows(c.a), c.b, sSettings(), x, log.sink());
    EXPECT_EQ(r.status, MouldSolveStatus::kBreakdown) << c.what;
    EXPECT_TRUE(std::isfinite(x[1]) && std::isfinite(x[2])) << c.what;
    EXPECT_NE(log.text.find("Warning C2003"), std::string::npos) << c.what;
  }
}

TEST(CoolMouldSolvers, IterativeResultIsKeptWithinTheBounds) {
  // The solution lies above the upper bound: the values come back clamped.
  const std::vector<std::vector<double>> a{{2, 0.5}, {0.5, 2}};
  MouldSolveSettings s = sSettings();
  s.max_iterations = 5;
  std::vector<float> x{0, 300, 300};
  Log log;
  sSolveIterative(sRows(a), sProduct(a, {700, 710}), s, x, log.sink());
  EXPECT_FLOAT_EQ(x[1], 600.0F);
  EXPECT_FLOAT_EQ(x[2], 600.0F);
}

}  // namespace
