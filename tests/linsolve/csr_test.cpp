// The structure checks and the symmetry test that decide how both solver layers treat a matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "linsolve/csr.h"
#include "linsolve/multigrid.h"

namespace {

// A 3 x 3 matrix in 1-based rows: [[4, a12, 0], [a21, 4, a23], [0, a32, 4]] with the off-diagonal
// entries present as given (a missing entry is left out of the structure).
struct Small {
  std::vector<int> ia{1};
  std::vector<int> ja;
  std::vector<double> a;
  void row(std::initializer_list<std::pair<int, double>> entries) {
    for (const auto& [c, v] : entries) {
      ja.push_back(c);
      a.push_back(v);
    }
    ia.push_back(static_cast<int>(ja.size()) + 1);
  }
  // All three tests (the one over a transposed copy, the mirror search of diagonal-first rows and
  // the bisection of the same rows sorted ascending) must give the same verdict.
  bool symmetric(double tol = 1e-10) const {
    const bool bTransposed = bCsrSymmetric(3, ia.data(), ja.data(), a.data(), tol);
    EXPECT_EQ(bCsrSymmetricDiagonalFirst(3, ia.data(), ja.data(), a.data(), tol, 2), bTransposed);
    std::vector<int> jaSorted = ja;
    std::vector<double> aSorted = a;
    for (int r = 0; r < 3; ++r) {
      std::vector<std::pair<int, double>> entries;
      for (int k = ia[r] - 1; k < ia[r + 1] - 1; ++k) entries.emplace_back(ja[k], a[k]);
      std::sort(entries.begin(), entries.end());
      for (size_t i = 0; i < entries.size(); ++i) {
        jaSorted[ia[r] - 1 + i] = entries[i].first;
        aSorted[ia[r] - 1 + i] = entries[i].second;
      }
    }
    EXPECT_EQ(bCsrSymmetricAscending(3, ia.data(), jaSorted.data(), aSorted.data(), tol, 2), bTransposed);
    return bTransposed;
  }
};

TEST(Csr, SymmetryTest) {
  Small s;
  s.row({{1, 4.0}, {2, -1.0}});
  s.row({{2, 4.0}, {1, -1.0}, {3, -2.0}});
  s.row({{3, 4.0}, {2, -2.0}});
  EXPECT_TRUE(s.symmetric());

  // A stored zero, or a filler of 1e-30 against a missing mirror, is still symmetric.
  Small filler;
  filler.row({{1, 4.0}, {2, -1.0}, {3, 1e-30}});
  filler.row({{2, 4.0}, {1, -1.0}});
  filler.row({{3, 4.0}});
  EXPECT_TRUE(filler.symmetric());

  // A real value against a missing mirror is not.
  Small oneSided;
  oneSided.row({{1, 4.0}, {3, -0.5}});
  oneSided.row({{2, 4.0}});
  oneSided.row({{3, 4.0}});
  EXPECT_FALSE(oneSided.symmetric());

  // Mirror values differing by 1e-12 of the diagonal pass, by 1e-6 do not.
  for (double d : {1e-12, 1e-6}) {
    Small near;
    near.row({{1, 4.0}, {2, -1.0}});
    near.row({{2, 4.0}, {1, -1.0 + 4.0 * d}});
    near.row({{3, 4.0}});
    EXPECT_EQ(near.symmetric(), d < 1e-10) << d;
  }
}

// A chain of n nodes whose node 1 is also joined to nodes 2..hub+1 (a gate node joined to a ring:
// one row far longer than the others), diagonal first; spoil(rows) may change it. Both symmetry
// tests must agree on it, on one thread and on several.
bool bHubSymmetric(int n, int hub, const std::function<void(std::vector<std::vector<std::pair<int, double>>>&)>& spoil) {
  std::vector<std::vector<std::pair<int, double>>> rows(n + 1);
  for (int r = 1; r <= n; ++r) rows[r].push_back({r, 4.0});
  auto vJoin = [&](int r, int c, double v) {
    for (auto& e : rows[r]) {
      if (e.first == c) return;
    }
    rows[r].push_back({c, v});
    rows[c].push_back({r, v});
  };
  for (int r = 1; r < n; ++r) vJoin(r, r + 1, -1.0);
  for (int c = 3; c <= hub + 1; ++c) vJoin(1, c, -0.01 * c);
  spoil(rows);
  std::vector<int> ia{1}, ja;
  std::vector<double> a;
  for (int r = 1; r <= n; ++r) {
    for (const auto& [c, v] : rows[r]) {
      ja.push_back(c);
      a.push_back(v);
    }
    ia.push_back(static_cast<int>(ja.size()) + 1);
  }
  const bool bTransposed = bCsrSymmetric(n, ia.data(), ja.data(), a.data(), 1e-10);
  for (int threads : {1, 4}) {
    EXPECT_EQ(bCsrSymmetricDiagonalFirst(n, ia.data(), ja.data(), a.data(), 1e-10, threads), bTransposed)
        << threads << " threads";
  }
  return bTransposed;
}

TEST(Csr, SymmetryTestWithALongRow) {
  using Rows = std::vector<std::vector<std::pair<int, double>>>;
  for (int n : {400, 3 * kMgTeamFrom}) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(bHubSymmetric(n, 300, [](Rows&) {}));
    // One coupling of the long row differs from its mirror.
    EXPECT_FALSE(bHubSymmetric(n, 300, [](Rows& rows) { rows[1][150].second *= 1.5; }));
    // The mirror of a long row's coupling differs, in the short row.
    EXPECT_FALSE(bHubSymmetric(n, 300, [](Rows& rows) { rows[200].back().second *= 1.5; }));
    // A short row couples to the long row's node, which has no entry for it.
    EXPECT_FALSE(bHubSymmetric(n, 300, [](Rows& rows) { rows[350].push_back({1, -0.2}); }));
    // A chain coupling near the end (past the rows searched first) differs from its mirror.
    EXPECT_FALSE(bHubSymmetric(n, 300, [](Rows& rows) { rows[rows.size() - 5][1].second *= 1.5; }));
  }
}

TEST(Csr, StructureRules) {
  // Rows: 1: (1, 2); 2: (2, 1, 3); 3: (3, 2) -- diagonal first, not ascending.
  const std::vector<int> ia{1, 3, 6, 8};
  std::vector<int> ja{1, 2, 2, 1, 3, 3, 2};
  CsrRules diagonalFirst;
  diagonalFirst.bDiagonalFirst = true;
  CsrRules ascending;
  ascending.bAscending = true;
  EXPECT_EQ(iCheckCsr(3, 7, ia.data(), ja.data(), diagonalFirst), CsrFault::kNone);
  EXPECT_EQ(iCheckCsr(3, 7, ia.data(), ja.data(), ascending), CsrFault::kNotAscending);
  const std::vector<int> sorted{1, 2, 1, 2, 3, 2, 3};
  EXPECT_EQ(iCheckCsr(3, 7, ia.data(), sorted.data(), ascending), CsrFault::kNone);
  CsrRules upper = ascending;
  upper.bUpperOnly = true;
  EXPECT_EQ(iCheckCsr(3, 7, ia.data(), sorted.data(), upper), CsrFault::kBelowDiagonal);

  // An empty row has no diagonal.
  const std::vector<int> iaEmpty{1, 3, 3, 4};
  const std::vector<int> jaEmpty{1, 3, 3};
  EXPECT_EQ(iCheckCsr(3, 3, iaEmpty.data(), jaEmpty.data(), diagonalFirst),
            CsrFault::kDiagonalNotFirst);
  EXPECT_EQ(iCheckCsr(3, 3, iaEmpty.data(), jaEmpty.data(), CsrRules{}), CsrFault::kNone);

  ja[4] = 1;   // row 2 now (2, 1, 1)
  EXPECT_EQ(iCheckCsr(3, 7, ia.data(), ja.data(), diagonalFirst), CsrFault::kDuplicateColumn);
  ja[4] = 0;
  EXPECT_EQ(iCheckCsr(3, 7, ia.data(), ja.data(), diagonalFirst), CsrFault::kColumnRange);
  EXPECT_EQ(iCheckCsr(3, 6, ia.data(), ja.data(), diagonalFirst), CsrFault::kRowPointers);
}

}  // namespace
