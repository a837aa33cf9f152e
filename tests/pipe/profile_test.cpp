// The profile Cholesky solve of the node balances and the reverse Cuthill-McKee order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "pipe/profile.h"

namespace {

TEST(PipeProfile, SolvesASymmetricPositiveDefiniteSystem) {
  // A = [4 -1 0 -1; -1 4 -1 0; 0 -1 4 -1; -1 0 -1 4] (a ring with one far coupling), x = 1, 2, 3, 4.
  ProfileSystem s;
  vSetProfile(s, 4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}});
  for (int i = 0; i < 4; ++i) vAddToProfile(s, i, i, 4.0);
  vAddToProfile(s, 0, 1, -1.0);
  vAddToProfile(s, 1, 2, -1.0);
  vAddToProfile(s, 2, 3, -1.0);
  vAddToProfile(s, 3, 0, -1.0);
  const double x[4] = {1, 2, 3, 4};
  const double b[4] = {4 * 1 - 2 - 4, 4 * 2 - 1 - 3, 4 * 3 - 2 - 4, 4 * 4 - 3 - 1};
  for (int i = 0; i < 4; ++i) s.rhs[static_cast<size_t>(i)] = b[i];
  ASSERT_TRUE(bSolveProfile(s));
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(s.rhs[static_cast<size_t>(i)], x[i], 1e-12);

  // Cleared and filled again, the same profile solves another system.
  vClearProfile(s);
  for (int i = 0; i < 4; ++i) vAddToProfile(s, i, i, 2.0);
  for (int i = 0; i < 4; ++i) s.rhs[static_cast<size_t>(i)] = 2.0 * (i + 1);
  ASSERT_TRUE(bSolveProfile(s));
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(s.rhs[static_cast<size_t>(i)], i + 1.0, 1e-12);
}

TEST(PipeProfile, ReportsAMatrixThatIsNotPositiveDefinite) {
  // A floating pair of nodes (no held pressure): singular.
  ProfileSystem s;
  vSetProfile(s, 2, {{0, 1}});
  vAddToProfile(s, 0, 0, 1.0);
  vAddToProfile(s, 1, 1, 1.0);
  vAddToProfile(s, 0, 1, -1.0);
  s.rhs = {1.0, -1.0};
  EXPECT_FALSE(bSolveProfile(s));
  ProfileSystem empty;
  vSetProfile(empty, 0, {});
  EXPECT_TRUE(bSolveProfile(empty));
}

TEST(PipeProfile, ReverseCuthillMcKeeNumbersEveryVertexOnceAndKeepsALineNarrow) {
  // A line numbered from the middle outwards (3-1-0-2-4), plus a separate pair 5-6.
  const std::vector<std::vector<int>> adjacency = {{1, 2}, {0, 3}, {0, 4}, {1}, {2}, {6}, {5}};
  const std::vector<int> order = ReverseCuthillMcKee(adjacency);
  ASSERT_EQ(order.size(), adjacency.size());
  std::vector<int> position(order.size());
  for (size_t k = 0; k < order.size(); ++k) position[static_cast<size_t>(order[k])] = static_cast<int>(k);
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  for (size_t k = 0; k < sorted.size(); ++k) EXPECT_EQ(sorted[k], static_cast<int>(k));
  // Neighbours end up next to each other: bandwidth 1.
  for (size_t v = 0; v < adjacency.size(); ++v) {
    for (int w : adjacency[v]) EXPECT_LE(std::abs(position[v] - position[static_cast<size_t>(w)]), 1);
  }
}

}  // namespace
