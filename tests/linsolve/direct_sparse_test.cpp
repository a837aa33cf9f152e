// The direct sparse solver: the warpage solve's call sequence on known solutions, both storage
// forms, refactoring, and every failure that must come back as a status.
#include <gtest/gtest.h>
#include <omp.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "linsolve/direct_sparse.h"
#include "tools/models/sparse_models.h"

namespace {

using models::SparseSystem;

struct DirectRun {
  int failedStep = 0;   // 0 none, else 1 create .. 6 delete
  int status = kDirectSparseSuccess;
  std::vector<double> x;
};

// The six calls in order, each only when the earlier ones returned 0; the solution is untouched
// (zero) after a failure.
DirectRun solveDirect(const SparseSystem& s, const std::vector<double>& b,
                      int structure = kDirectSparseNonSymmetric, int nRhs = 1,
                      long long memoryMb = 0) {
  DirectRun run;
  run.x.assign(b.size(), 0.0);
  DirectSparseHandle h;
  const std::function<int()> steps[] = {
      [&] { return iDirectSparseCreate(h, kDirectSparseOutOfCoreVariable); },
      [&] {
        return iDirectSparseDefineStructure(h, structure, s.ia.data(), s.n, s.n, s.ja.data(),
                                            s.nnz());
      },
      [&] {
        const int st = iDirectSparseReorder(h, kDirectSparseDefaults, nullptr);
        return st != 0 ? st : iDirectSparseSetMemoryLimit(h, memoryMb);
      },
      [&] { return iDirectSparseFactorReal(h, kDirectSparsePositiveDefinite, s.a.data()); },
      [&] { return iDirectSparseSolveReal(h, kDirectSparseDefaults, b.data(), nRhs, run.x.data()); },
      [&] { return iDirectSparseDelete(h, kDirectSparseDefaults); },
  };
  for (int i = 0; i < 6; ++i) {
    run.status = steps[i]();
    if (run.status != kDirectSparseSuccess) {
      run.failedStep = i + 1;
      break;
    }
  }
  return run;
}

TEST(DirectSparse, KnownSolutionsInBothStorageForms) {
  struct Case {
    const char* name;
    SparseSystem s;
  };
  const Case cases[] = {
      {"Poisson with jumps", models::poisson2d(24, 24, [](int i, int j) { return (i / 6 + j / 6) % 2 ? 1000.0 : 1.0; })},
      {"elastic block", models::elasticity3d(6, 3, 3, 3.0, 1.5, 1.5, 2.1e10, 0.3)},
      {"thin elastic plate", models::elasticity3d(16, 16, 1, 10.0, 10.0, 0.2, 3.0e10, 0.35)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> exact = models::smoothField(c.s.n);
    const std::vector<double> b = models::multiply(c.s, exact);
    DirectRun run = solveDirect(c.s, b);
    EXPECT_EQ(run.failedStep, 0) << sDirectSparseStatusText(run.status);
    EXPECT_LT(models::maxRelativeError(run.x, exact), 1e-9);
    run = solveDirect(models::upperTriangle(c.s), b, kDirectSparseUpperTriangle);
    EXPECT_EQ(run.failedStep, 0) << sDirectSparseStatusText(run.status);
    EXPECT_LT(models::maxRelativeError(run.x, exact), 1e-9);
  }
}

TEST(DirectSparse, SmallestSystemsAndSeveralRightHandSides) {
  // 1 x 1, and a diagonal matrix (no off-diagonal entry to order).
  SparseSystem one;
  one.n = 1;
  one.ia = {1, 2};
  one.ja = {1};
  one.a = {4.0};
  DirectRun run = solveDirect(one, {2.0});
  ASSERT_EQ(run.failedStep, 0);
  EXPECT_DOUBLE_EQ(run.x[0], 0.5);
  SparseSystem diag;
  diag.n = 5;
  for (int r = 1; r <= 5; ++r) {
    diag.ja.push_back(r);
    diag.a.push_back(r);
    diag.ia.push_back(r + 1);
  }
  run = solveDirect(diag, {1, 2, 3, 4, 5});
  ASSERT_EQ(run.failedStep, 0);
  for (double v : run.x) EXPECT_DOUBLE_EQ(v, 1.0);

  // Two right-hand sides, one after the other.
  const SparseSystem s = models::poisson2d(12, 12, [](int, int) { return 1.0; });
  const std::vector<double> x1 = models::smoothField(s.n);
  std::vector<double> x2(s.n);
  for (int i = 0; i < s.n; ++i) x2[i] = 1.0 + i;
  std::vector<double> b = models::multiply(s, x1), b2 = models::multiply(s, x2);
  b.insert(b.end(), b2.begin(), b2.end());
  run = solveDirect(s, b, kDirectSparseNonSymmetric, 2);
  ASSERT_EQ(run.failedStep, 0);
  EXPECT_LT(models::maxRelativeError({run.x.begin(), run.x.begin() + s.n}, x1), 1e-10);
  EXPECT_LT(models::maxRelativeError({run.x.begin() + s.n, run.x.end()}, x2), 1e-10);
}

TEST(DirectSparse, RefactorWithNewValues) {
  SparseSystem s = models::elasticity3d(4, 2, 2, 2.0, 1.0, 1.0, 1.0e10, 0.3);
  const std::vector<double> exact = models::smoothField(s.n);
  const std::vector<double> b = models::multiply(s, exact);
  DirectSparseHandle h;
  ASSERT_EQ(iDirectSparseCreate(h, kDirectSparseDefaults), 0);
  ASSERT_EQ(iDirectSparseDefineStructure(h, kDirectSparseNonSymmetric, s.ia.data(), s.n, s.n,
                                         s.ja.data(), s.nnz()), 0);
  ASSERT_EQ(iDirectSparseReorder(h, kDirectSparseDefaults, nullptr), 0);
  std::vector<double> x(s.n);
  for (double scale : {1.0, 2.0}) {
    std::vector<double> a = s.a;
    for (double& v : a) v *= scale;
    ASSERT_EQ(iDirectSparseFactorReal(h, kDirectSparseDefaults, a.data()), 0);
    ASSERT_EQ(iDirectSparseSolveReal(h, kDirectSparseDefaults, b.data(), 1, x.data()), 0);
    std::vector<double> expected = exact;
    for (double& v : expected) v /= scale;
    EXPECT_LT(models::maxRelativeError(x, expected), 1e-9);
  }
  EXPECT_EQ(iDirectSparseDelete(h, kDirectSparseDefaults), 0);
  EXPECT_EQ(iDirectSparseDelete(h, kDirectSparseDefaults), kDirectSparseBadSequence);
}

// A 1-D chain -d2/dx2 with free ends (rows sum to zero): positive semi-definite, singular.
SparseSystem neumannChain(int n, double scale) {
  SparseSystem s;
  s.n = n;
  for (int r = 1; r <= n; ++r) {
    if (r > 1) {
      s.ja.push_back(r - 1);
      s.a.push_back(-scale);
    }
    s.ja.push_back(r);
    s.a.push_back((r == 1 || r == n ? 1.0 : 2.0) * scale);
    if (r < n) {
      s.ja.push_back(r + 1);
      s.a.push_back(-scale);
    }
    s.ia.push_back(s.nnz() + 1);
  }
  return s;
}

TEST(DirectSparse, MatricesItCannotFactorAreReported) {
  const SparseSystem poisson = models::poisson2d(10, 10, [](int, int) { return 1.0; });
  const std::vector<double> b(poisson.n, 1.0);

  // Symmetric indefinite: the Laplacian shifted past its smallest eigenvalues.
  SparseSystem indefinite = poisson;
  for (int r = 1; r <= indefinite.n; ++r) {
    for (int k = indefinite.ia[r - 1] - 1; k < indefinite.ia[r] - 1; ++k) {
      if (indefinite.ja[k] == r) indefinite.a[k] -= 2.0;
    }
  }
  DirectRun run = solveDirect(indefinite, b);
  EXPECT_EQ(run.failedStep, 4);
  EXPECT_EQ(run.status, kDirectSparseNotPositiveDefinite);
  EXPECT_EQ(run.x, std::vector<double>(b.size(), 0.0));

  // Singular: the free chain with integer entries (a zero pivot) and with entries that round
  // (a pivot of rounding size), and a zero row.
  for (double scale : {1.0, 0.1}) {
    SCOPED_TRACE(scale);
    const SparseSystem chain = neumannChain(40, scale);
    run = solveDirect(chain, std::vector<double>(chain.n, 1.0));
    EXPECT_EQ(run.failedStep, 4);
    EXPECT_TRUE(run.status == kDirectSparseNotPositiveDefinite ||
                run.status == kDirectSparseSingular)
        << sDirectSparseStatusText(run.status);
  }
  // Nearly singular 2 x 2 [[1, 1], [1, 1 + d]]: a positive pivot d. Below 1e-14 of the diagonal
  // it is numerically singular; at 1e-12 (condition 4e12) the answer still has a few digits.
  for (double d : {4e-15, 1e-12}) {
    SCOPED_TRACE(d);
    SparseSystem pair;
    pair.n = 2;
    pair.ia = {1, 3, 5};
    pair.ja = {1, 2, 1, 2};
    pair.a = {1.0, 1.0, 1.0, 1.0 + d};
    run = solveDirect(pair, models::multiply(pair, {1.0, 2.0}));
    if (d < 1e-14) {
      EXPECT_EQ(run.failedStep, 4);
      EXPECT_EQ(run.status, kDirectSparseSingular);
    } else {
      EXPECT_EQ(run.failedStep, 0) << sDirectSparseStatusText(run.status);
      EXPECT_NEAR(run.x[0], 1.0, 1e-2);
      EXPECT_NEAR(run.x[1], 2.0, 1e-2);
    }
  }
  SparseSystem zeroRow = poisson;
  for (int k = zeroRow.ia[4] - 1; k < zeroRow.ia[5] - 1; ++k) zeroRow.a[k] = 0.0;
  for (int r = 1; r <= zeroRow.n; ++r) {
    for (int k = zeroRow.ia[r - 1] - 1; k < zeroRow.ia[r] - 1; ++k) {
      if (zeroRow.ja[k] == 5) zeroRow.a[k] = 0.0;
    }
  }
  run = solveDirect(zeroRow, b);
  EXPECT_EQ(run.failedStep, 4);
  EXPECT_NE(run.status, kDirectSparseSuccess);

  // Full rows whose values are not symmetric: the layer would otherwise read half of them.
  SparseSystem unsymmetric = poisson;
  unsymmetric.a[1] *= 1.5;
  run = solveDirect(unsymmetric, b);
  EXPECT_EQ(run.failedStep, 4);
  EXPECT_EQ(run.status, kDirectSparseNotSymmetric);

  // NaN in the values or the right-hand side.
  SparseSystem nanValue = poisson;
  nanValue.a[0] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(solveDirect(nanValue, b).status, kDirectSparseNonFinite);
  std::vector<double> nanRhs = b;
  nanRhs[2] = std::numeric_limits<double>::infinity();
  run = solveDirect(poisson, nanRhs);
  EXPECT_EQ(run.failedStep, 5);
  EXPECT_EQ(run.status, kDirectSparseNonFinite);
}

TEST(DirectSparse, BadStructureAndOptions) {
  const SparseSystem good = models::poisson2d(6, 6, [](int, int) { return 1.0; });
  const std::vector<double> b(good.n, 1.0);
  struct Case {
    const char* name;
    std::function<void(SparseSystem&)> spoil;
    int structure;
  };
  const Case cases[] = {
      {"columns not ascending", [](SparseSystem& s) { std::swap(s.ja[0], s.ja[1]); }, kDirectSparseNonSymmetric},
      {"column out of range", [](SparseSystem& s) { s.ja.back() = s.n + 1; }, kDirectSparseNonSymmetric},
      {"first row pointer", [](SparseSystem& s) { s.ia[0] = 0; }, kDirectSparseNonSymmetric},
      {"last row pointer", [](SparseSystem& s) { s.ia.back() += 1; }, kDirectSparseNonSymmetric},
      {"lower entry in upper storage", [](SparseSystem&) {}, kDirectSparseUpperTriangle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SparseSystem s = good;
    c.spoil(s);
    const DirectRun run = solveDirect(s, b, c.structure);
    EXPECT_EQ(run.failedStep, 2);
    EXPECT_EQ(run.status, kDirectSparseBadStructure);
  }
  EXPECT_EQ(solveDirect(good, b, 12345).status, kDirectSparseBadOption);
  EXPECT_EQ(solveDirect(good, b, kDirectSparseNonSymmetric, 0).status, kDirectSparseBadArgument);

  DirectSparseHandle h;
  EXPECT_EQ(iDirectSparseCreate(h, 7), kDirectSparseBadOption);
  ASSERT_EQ(iDirectSparseCreate(h, kDirectSparseDefaults), 0);
  EXPECT_EQ(iDirectSparseDefineStructure(h, kDirectSparseNonSymmetric, good.ia.data(), good.n,
                                         good.n + 1, good.ja.data(), good.nnz()),
            kDirectSparseBadArgument);
  ASSERT_EQ(iDirectSparseDefineStructure(h, kDirectSparseNonSymmetric, good.ia.data(), good.n,
                                         good.n, good.ja.data(), good.nnz()), 0);
  EXPECT_EQ(iDirectSparseReorder(h, 1, nullptr), kDirectSparseBadOption);
  EXPECT_EQ(iDirectSparseSetMemoryLimit(h, -1), kDirectSparseBadArgument);
  ASSERT_EQ(iDirectSparseReorder(h, kDirectSparseDefaults, nullptr), 0);
  EXPECT_EQ(iDirectSparseFactorReal(h, 134217856, good.a.data()), kDirectSparseBadOption);
  ASSERT_EQ(iDirectSparseFactorReal(h, kDirectSparsePositiveDefinite, good.a.data()), 0);
  std::vector<double> x(good.n);
  EXPECT_EQ(iDirectSparseSolveReal(h, 1, b.data(), 1, x.data()), kDirectSparseBadOption);
  EXPECT_EQ(iDirectSparseDelete(h, 3), kDirectSparseBadOption);
  // The handle is released when it goes, without a delete.
}

TEST(DirectSparse, CallsOutOfSequence) {
  const SparseSystem s = models::poisson2d(6, 6, [](int, int) { return 1.0; });
  std::vector<double> b(s.n, 1.0), x(s.n, 0.0);
  DirectSparseHandle h;
  EXPECT_EQ(iDirectSparseDefineStructure(h, kDirectSparseNonSymmetric, s.ia.data(), s.n, s.n,
                                         s.ja.data(), s.nnz()), kDirectSparseBadSequence);
  ASSERT_EQ(iDirectSparseCreate(h, kDirectSparseDefaults), 0);
  EXPECT_EQ(iDirectSparseReorder(h, kDirectSparseDefaults, nullptr), kDirectSparseBadSequence);
  ASSERT_EQ(iDirectSparseDefineStructure(h, kDirectSparseNonSymmetric, s.ia.data(), s.n, s.n,
                                         s.ja.data(), s.nnz()), 0);
  EXPECT_EQ(iDirectSparseFactorReal(h, kDirectSparseDefaults, s.a.data()), kDirectSparseBadSequence);
  ASSERT_EQ(iDirectSparseReorder(h, kDirectSparseDefaults, nullptr), 0);
  EXPECT_EQ(iDirectSparseSolveReal(h, kDirectSparseDefaults, b.data(), 1, x.data()),
            kDirectSparseBadSequence);
  // A failed factorisation leaves nothing to solve with.
  std::vector<double> negative = s.a;
  for (double& v : negative) v = -v;
  EXPECT_EQ(iDirectSparseFactorReal(h, kDirectSparseDefaults, negative.data()),
            kDirectSparseNotPositiveDefinite);
  EXPECT_EQ(iDirectSparseSolveReal(h, kDirectSparseDefaults, b.data(), 1, x.data()),
            kDirectSparseBadSequence);
  EXPECT_EQ(x, std::vector<double>(s.n, 0.0));
}

// Runs f on a thread of its own whose stack holds `bytes`.
void vOnThreadWithStack(size_t bytes, const std::function<void()>& f) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  const auto start = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, start, const_cast<std::function<void()>*>(&f)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(DirectSparse, DeepEliminationTreeOnASmallStack) {
  // A long slender beam clamped at one end: its elimination tree is a chain of about a thousand
  // supernodes, each below the next. Factor and solve run from a thread with a small stack, on
  // that thread alone and with a team, and must not need stack in proportion to the depth.
  const SparseSystem beam = models::elasticity3d(2000, 1, 1, 200.0, 0.1, 0.1, 2.1e10, 0.3);
  const std::vector<double> exact = models::smoothField(beam.n);
  const std::vector<double> b = models::multiply(beam, exact);
  double bMax = 0.0;
  for (const double v : b) bMax = std::max(bMax, std::fabs(v));
  std::vector<std::vector<double>> solutions;
  for (const int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    DirectRun run;
    vOnThreadWithStack(256 * 1024, [&] {
      omp_set_num_threads(threads);
      run = solveDirect(beam, b);
    });
    ASSERT_EQ(run.failedStep, 0) << sDirectSparseStatusText(run.status);
    const std::vector<double> ax = models::multiply(beam, run.x);
    double residual = 0.0;
    for (int i = 0; i < beam.n; ++i) residual = std::max(residual, std::fabs(ax[i] - b[i]));
    EXPECT_LT(residual, 1e-10 * bMax);
    solutions.push_back(run.x);
  }
  EXPECT_EQ(solutions[0], solutions[1]);
}

TEST(DirectSparse, MemoryLimitStopsAnOversizedFactor) {
  const SparseSystem s = models::elasticity3d(20, 20, 3, 5.0, 5.0, 1.0, 2.0e10, 0.3);
  const std::vector<double> exact = models::smoothField(s.n);
  const std::vector<double> b = models::multiply(s, exact);
  DirectRun run = solveDirect(s, b, kDirectSparseNonSymmetric, 1, 1);   // 1 MB: too small
  EXPECT_EQ(run.failedStep, 4);
  EXPECT_EQ(run.status, kDirectSparseOutOfMemory);
  run = solveDirect(s, b, kDirectSparseNonSymmetric, 1, 4096);
  EXPECT_EQ(run.failedStep, 0);
  EXPECT_LT(models::maxRelativeError(run.x, exact), 1e-9);
}

}  // namespace

TEST(DirectSparse, LeavesTheCallersThreadSettingsAndResultsAlone) {
  // Large enough for subtrees factored as tasks of their own and for supernodes near the root
  // whose column chunks and row blocks are shared out. Whatever OpenMP settings the caller has
  // (one thread, a few, more threads than the machine may spare, no active level left), the
  // factor and the solution are the same bits, and the caller's thread count and nesting level
  // stand again after every call, failed ones too.
  const SparseSystem s = models::elasticity3d(15, 15, 15, 1.0, 1.0, 1.0, 1.0e10, 0.3);
  const std::vector<double> exact = models::smoothField(s.n);
  const std::vector<double> b = models::multiply(s, exact);
  const int threads = omp_get_max_threads(), levels = omp_get_max_active_levels();
  std::vector<std::vector<double>> solutions;
  for (const auto& [callerThreads, callerLevels] :
       {std::pair{1, 1}, std::pair{3, 2}, std::pair{8, 1}, std::pair{5, 0}}) {
    omp_set_num_threads(callerThreads);
    omp_set_max_active_levels(callerLevels);
    auto expectCallerSettings = [&](const char* call) {
      EXPECT_EQ(omp_get_max_threads(), callerThreads) << call;
      EXPECT_EQ(omp_get_max_active_levels(), callerLevels) << call;
    };
    DirectSparseHandle h;
    ASSERT_EQ(iDirectSparseCreate(h, kDirectSparseDefaults), 0);
    ASSERT_EQ(iDirectSparseDefineStructure(h, kDirectSparseNonSymmetric, s.ia.data(), s.n, s.n, s.ja.data(), s.nnz()),
              0);
    ASSERT_EQ(iDirectSparseReorder(h, kDirectSparseDefaults, nullptr), 0);
    expectCallerSettings("reorder");
    std::vector<double> negative = s.a;
    for (double& v : negative) v = -v;
    EXPECT_EQ(iDirectSparseFactorReal(h, kDirectSparseDefaults, negative.data()), kDirectSparseNotPositiveDefinite);
    expectCallerSettings("failed factor");
    ASSERT_EQ(iDirectSparseFactorReal(h, kDirectSparseDefaults, s.a.data()), 0);
    expectCallerSettings("factor");
    std::vector<double> x(s.n);
    ASSERT_EQ(iDirectSparseSolveReal(h, kDirectSparseDefaults, b.data(), 1, x.data()), 0);
    expectCallerSettings("solve");
    EXPECT_LT(models::maxRelativeError(x, exact), 1e-9);
    solutions.push_back(x);
  }
  for (size_t k = 1; k < solutions.size(); ++k) EXPECT_EQ(solutions[0], solutions[k]) << k;
  omp_set_num_threads(threads);
  omp_set_max_active_levels(levels);
}
