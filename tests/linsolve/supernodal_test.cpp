// The threaded supernodal factorisation against CHOLMOD's own on the same analysis.
#include <cholmod.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

#include "linsolve/supernodal.h"
#include "tools/models/sparse_models.h"

namespace {

using Index = SuiteSparse_long;

// The lower triangle of a symmetric system in compressed columns, 0-based; each column starts
// with its diagonal entry.
struct LowerTriangle {
  int n = 0;
  std::vector<Index> start{0}, row;
  std::vector<double> value;

  explicit LowerTriangle(const models::SparseSystem& s) : n(s.n) {
    for (int r = 1; r <= s.n; ++r) {
      for (int k = s.ia[r - 1] - 1; k < s.ia[r] - 1; ++k) {
        if (s.ja[k] < r) continue;
        row.push_back(s.ja[k] - 1);
        value.push_back(s.a[k]);
      }
      start.push_back(static_cast<Index>(row.size()));
    }
  }
  cholmod_sparse view(std::vector<double>& x) {
    cholmod_sparse A{};
    A.nrow = A.ncol = n;
    A.nzmax = row.size();
    A.p = start.data();
    A.i = row.data();
    A.x = x.data();
    A.stype = -1;
    A.itype = CHOLMOD_LONG;
    A.xtype = CHOLMOD_REAL;
    A.dtype = CHOLMOD_DOUBLE;
    A.sorted = 1;
    A.packed = 1;
    return A;
  }
};

TEST(Supernodal, FirstFailingColumnIsTheSameOnAnySchedule) {
  // Two pivots made negative in two sibling subtrees below the root: the top of the lower
  // subtree (reached late) and a leaf of the higher one (reached at once). The column reported
  // is the one a column-by-column factorisation stops at, CHOLMOD's minor, whatever the threads.
  const models::SparseSystem s = models::elasticity3d(15, 15, 15, 1.0, 1.0, 1.0, 1.0e10, 0.3);
  LowerTriangle lower(s);
  cholmod_common c;
  cholmod_l_start(&c);
  c.supernodal = CHOLMOD_SUPERNODAL;
  c.nmethods = 1;
  c.method[0].ordering = CHOLMOD_AMD;
  c.postorder = 1;
  c.print = 0;
  c.error_handler = nullptr;
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  cholmod_sparse A = lower.view(lower.value);
  cholmod_factor* symbolic = cholmod_l_analyze(&A, &c);
  ASSERT_NE(symbolic, nullptr);
  SupernodalPlan plan;
  vPlanSupernodal(*symbolic, lower.n, lower.start.data(), lower.row.data(), plan);
  ASSERT_TRUE(plan.bReady);
  ASSERT_EQ(plan.roots.size(), 1u);
  const int root = plan.roots[0];
  ASSERT_GE(plan.childStart[root + 1] - plan.childStart[root], 2);
  const int low = plan.child[plan.childStart[root]], high = plan.child[plan.childStart[root + 1] - 1];
  const Index* super = static_cast<const Index*>(symbolic->super);
  const Index* perm = static_cast<const Index*>(symbolic->Perm);
  const Index lowColumn = super[low], highColumn = super[plan.first[high]];
  ASSERT_LT(lowColumn, highColumn);

  struct Case {
    const char* name;
    std::vector<Index> planted;   // columns of P A P' whose diagonal is negated
    Index failed;
  };
  const Case cases[] = {
      {"lower subtree only", {lowColumn}, lowColumn},
      {"higher subtree only", {highColumn}, highColumn},
      {"both", {lowColumn, highColumn}, lowColumn},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<double> values = lower.value;
    for (const Index column : k.planted) values[lower.start[perm[column]]] *= -1.0;
    cholmod_sparse planted = lower.view(values);
    cholmod_factor* reference = cholmod_l_copy_factor(symbolic, &c);
    cholmod_l_factorize(&planted, reference, &c);
    EXPECT_EQ(c.status, CHOLMOD_NOT_POSDEF);
    EXPECT_EQ(static_cast<Index>(reference->minor), k.failed);
    for (int repeat = 0; repeat < 3; ++repeat) {
      for (const int t : {1, 3, 8}) {
        cholmod_factor* L = cholmod_l_copy_factor(symbolic, &c);
        ASSERT_TRUE(cholmod_l_change_factor(CHOLMOD_REAL, true, true, true, true, L, &c));
        EXPECT_EQ(nFactorSupernodal(plan, values.data(), *L, t), static_cast<long>(reference->minor))
            << t << " threads, run " << repeat;
        cholmod_l_free_factor(&L, &c);
      }
    }
    cholmod_l_free_factor(&reference, &c);
  }
  cholmod_l_free_factor(&symbolic, &c);
  cholmod_l_finish(&c);
  omp_set_num_threads(threads);
}

}  // namespace
