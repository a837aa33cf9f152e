// The direct sparse solver over CHOLMOD. The caller's rows become the lower triangle in
// compressed columns (row r's entries with column >= r are column r's entries with row >= r);
// CHOLMOD orders and analyses it, our supernodal factorisation (supernodal.h) factors it on the
// caller's threads as P A P' = L L' into CHOLMOD's factor and solves with it.
#include "linsolve/direct_sparse.h"

#include <cholmod.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <vector>

#include "linsolve/csr.h"
#include "linsolve/supernodal.h"

namespace {

using Index = SuiteSparse_long;

// Relative tolerance of the symmetry test of full rows (against the diagonal scale of each pair).
constexpr double kSymmetryTolerance = 1e-10;
// A pivot L_kk^2 below this fraction of its diagonal entry A_kk means the scaled matrix has a
// condition number of at least 1e14: numerically singular.
constexpr double kSingularPivotRatio = 1e-14;
// Largest accepted normwise backward error ||b - A x|| / (||A|| ||x|| + ||b||) (infinity norms);
// a sound Cholesky solve stays near the rounding unit.
constexpr double kBackwardErrorLimit = 1e-8;
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

enum class Stage { kCreated, kStructured, kOrdered, kFactored };

// CHOLMOD and its BLAS run on the calling thread alone while the layer is in them (the numeric
// factorisation is our own, on the caller's threads: supernodal.h). CHOLMOD's own
// parallel regions (clearing and filling each supernode) ask for four threads whatever the run
// was given, and the BLAS (OpenBLAS, OpenMP build) follows the OpenMP thread count; between the
// many small regions of a factorisation their idle workers spin, so that 55 % of all samples of
// a 5e5-dof factorisation fell in the OpenMP run time, and on a loaded machine they tripled its
// time. Measured on 5e5 dof: one thread, no spinning, factors as fast as the four-thread regions
// on an idle machine (3.8 s); a passive wait doubled it, since the regions are too short to wake
// threads for; a threaded BLAS was slower at every size from 2e4 to 5e5 dof (the supernodes of a
// thin shell are small), and by an order of magnitude on a machine with fewer free cores than
// threads. With no active parallel level every region of the library runs on the calling
// thread; the settings of the caller come back when the call returns.
class CallingThreadOnly {
 public:
  CallingThreadOnly() : threads_(omp_get_max_threads()), levels_(omp_get_max_active_levels()) {
    omp_set_num_threads(1);
    omp_set_max_active_levels(0);
  }
  ~CallingThreadOnly() {
    omp_set_max_active_levels(levels_);
    omp_set_num_threads(threads_);
  }
  CallingThreadOnly(const CallingThreadOnly&) = delete;
  CallingThreadOnly& operator=(const CallingThreadOnly&) = delete;

 private:
  int threads_;
  int levels_;
};

// The two orderings side by side: one active level, so that the library's own regions inside
// each stay on its thread; two threads when the caller has them (one METIS at a time: its random
// numbers are shared by all its callers). The caller's setting comes back.
class OrderingThreads {
 public:
  OrderingThreads() : levels_(omp_get_max_active_levels()) { omp_set_max_active_levels(1); }
  ~OrderingThreads() { omp_set_max_active_levels(levels_); }
  OrderingThreads(const OrderingThreads&) = delete;
  OrderingThreads& operator=(const OrderingThreads&) = delete;
  int threads() const { return std::min(2, omp_get_max_threads()); }

 private:
  int levels_;
};

}  // namespace

// The fill-reducing orderings tried, each with its own CHOLMOD common: the analysis keeps the one
// with the fewer nonzeros in the factor, METIS on a tie, as CHOLMOD's own choice between the two.
// Both order the graph of the groups of unknowns (below); CHOLMOD's analysis then takes the
// expanded order as given.
enum Ordering { kMetis = 0, kAmd = 1, kOrderings = 2 };

struct DirectSparseSolver {
  cholmod_common common[kOrderings];
  int active = kMetis;          // the common of the kept ordering: it factors and solves
  Stage stage = Stage::kCreated;
  bool bFullRows = false;
  int n = 0;
  int nnz = 0;
  std::vector<int> ia, ja;      // the caller's structure (full rows: for the symmetry test)
  std::vector<Index> colStart;  // lower triangle in compressed columns
  std::vector<Index> rowIndex;
  std::vector<Index> source;    // position in the caller's values of each lower-triangle entry
  std::vector<Index> diagonal;  // position in rowIndex of each column's diagonal, -1 when absent
  std::vector<double> values;   // lower-triangle values of the last factorisation
  cholmod_factor* L = nullptr;
  SupernodalPlan plan;          // the threaded numeric factorisation over L's supernodes
  std::vector<double> solveWork;   // the forward solve's contributions (plan.contributionStart)
  long long nMemoryLimitMb = 0;

  DirectSparseSolver() {
    for (int k = 0; k < kOrderings; ++k) {
      cholmod_common& c = common[k];
      cholmod_l_start(&c);
      c.print = 0;   // failures come back as statuses, nothing is printed
      c.error_handler = nullptr;
      c.supernodal = CHOLMOD_SUPERNODAL;
      c.nmethods = 1;
      c.method[0].ordering = CHOLMOD_GIVEN;
      c.postorder = 1;
      c.quick_return_if_not_posdef = 1;
    }
  }
  ~DirectSparseSolver() {
    if (L) cholmod_l_free_factor(&L, &cc());
    for (cholmod_common& c : common) cholmod_l_finish(&c);
  }
  cholmod_common& cc() { return common[active]; }
  DirectSparseSolver(const DirectSparseSolver&) = delete;
  DirectSparseSolver& operator=(const DirectSparseSolver&) = delete;

  // A view of the lower triangle for CHOLMOD; pattern only until values are given.
  cholmod_sparse view(bool bWithValues) {
    cholmod_sparse A{};
    A.nrow = A.ncol = static_cast<size_t>(n);
    A.nzmax = rowIndex.size();
    A.p = colStart.data();
    A.i = rowIndex.data();
    A.x = bWithValues ? values.data() : nullptr;
    A.stype = -1;
    A.itype = CHOLMOD_LONG;
    A.xtype = bWithValues ? CHOLMOD_REAL : CHOLMOD_PATTERN;
    A.dtype = CHOLMOD_DOUBLE;
    A.sorted = 1;
    A.packed = 1;
    return A;
  }
};

DirectSparseHandle::DirectSparseHandle() = default;
DirectSparseHandle::~DirectSparseHandle() = default;
DirectSparseHandle::DirectSparseHandle(DirectSparseHandle&&) noexcept = default;
DirectSparseHandle& DirectSparseHandle::operator=(DirectSparseHandle&&) noexcept = default;

namespace {

// The solver when it has reached `stage`, else null.
DirectSparseSolver* pReached(DirectSparseHandle& handle, Stage stage) {
  DirectSparseSolver* s = handle.pSolver.get();
  return s && s->stage >= stage ? s : nullptr;
}

// Diagonal entries of L (column k of the factor of P A P').
std::vector<double> factorDiagonal(const cholmod_factor* L) {
  const size_t n = L->n;
  std::vector<double> d(n);
  const double* x = static_cast<const double*>(L->x);
  if (L->is_super) {
    const Index* super = static_cast<const Index*>(L->super);
    const Index* pi = static_cast<const Index*>(L->pi);
    const Index* px = static_cast<const Index*>(L->px);
    for (size_t s = 0; s < L->nsuper; ++s) {
      const Index nsrow = pi[s + 1] - pi[s];
      for (Index j = 0; j < super[s + 1] - super[s]; ++j) {
        d[super[s] + j] = x[px[s] + j + j * nsrow];
      }
    }
  } else {
    const Index* p = static_cast<const Index*>(L->p);
    for (size_t k = 0; k < n; ++k) {
      // LDL' keeps D on the diagonal; L L' keeps L_kk.
      d[k] = L->is_ll ? x[p[k]] : std::sqrt(std::fabs(x[p[k]]));
    }
  }
  return d;
}

// Groups of consecutive unknowns whose rows have the same columns, each row its own group's
// columns included: the displacement components of one node. They are indistinguishable to an
// ordering, which therefore orders the graph of the groups (for three unknowns a node, a third of
// the vertices and a ninth of the couplings: METIS took 0.8 s and AMD 0.4 s on the unknowns of a
// 5e5-dof shell) and keeps each group's unknowns together.
struct GroupGraph {
  std::vector<Index> groupStart;   // first unknown of each group, then n
  std::vector<Index> colStart;     // lower triangle of the group graph in compressed columns
  std::vector<Index> rowIndex;

  cholmod_sparse view() {
    cholmod_sparse G{};
    G.nrow = G.ncol = groupStart.size() - 1;
    G.nzmax = rowIndex.size();
    G.p = colStart.data();
    G.i = rowIndex.data();
    G.stype = -1;
    G.itype = CHOLMOD_LONG;
    G.xtype = CHOLMOD_PATTERN;
    G.dtype = CHOLMOD_DOUBLE;
    G.sorted = 1;
    G.packed = 1;
    return G;
  }
};

// The full rows of the solver's structure as the caller gives them (1-based numbers in arrays
// from 0), from the lower triangle when only the upper one was given.
void vFullRows(const DirectSparseSolver& s, std::vector<int>& ia, std::vector<int>& ja) {
  const int n = s.n;
  std::vector<int> count(n + 1, 0);
  for (int j = 0; j < n; ++j)
    for (Index e = s.colStart[j]; e < s.colStart[j + 1]; ++e) {
      ++count[j];
      if (s.rowIndex[e] != j) ++count[s.rowIndex[e]];
    }
  ia.assign(n + 1, 1);
  for (int r = 0; r < n; ++r) ia[r + 1] = ia[r] + count[r];
  ja.resize(ia[n] - 1);
  // Row r: the columns below r (entries (r, j) of earlier columns j, ascending), then column r's
  // own lower entries (ascending, from r).
  std::vector<int> at(ia.begin(), ia.end() - 1);
  for (int j = 0; j < n; ++j)
    for (Index e = s.colStart[j]; e < s.colStart[j + 1]; ++e)
      if (s.rowIndex[e] != j) ja[at[s.rowIndex[e]]++ - 1] = j + 1;
  for (int j = 0; j < n; ++j)
    for (Index e = s.colStart[j]; e < s.colStart[j + 1]; ++e) ja[at[j]++ - 1] = static_cast<int>(s.rowIndex[e]) + 1;
}

void vGroupGraph(const DirectSparseSolver& s, GroupGraph& g) {
  std::vector<int> iaBuilt, jaBuilt;
  if (!s.bFullRows) vFullRows(s, iaBuilt, jaBuilt);
  const int* ia = s.bFullRows ? s.ia.data() : iaBuilt.data();
  const int* ja = s.bFullRows ? s.ja.data() : jaBuilt.data();
  auto rowBegin = [&](int r) { return ja + ia[r] - 1; };
  auto rowEnd = [&](int r) { return ja + ia[r + 1] - 1; };
  const int n = s.n;
  std::vector<Index> groupOf(n);
  g.groupStart.assign(1, 0);
  for (int r = 0; r < n; ++r) {
    // r joins the group of r - 1 when their rows agree and couple them (numbers 1-based).
    const bool bSame = r > 0 && std::equal(rowBegin(r - 1), rowEnd(r - 1), rowBegin(r), rowEnd(r)) &&
                       std::binary_search(rowBegin(r), rowEnd(r), r) &&
                       std::binary_search(rowBegin(r), rowEnd(r), r + 1);
    if (!bSame && r > 0) g.groupStart.push_back(r);
    groupOf[r] = static_cast<Index>(g.groupStart.size()) - 1;
  }
  g.groupStart.push_back(n);
  const Index nGroups = static_cast<Index>(g.groupStart.size()) - 1;
  g.colStart.assign(1, 0);
  g.rowIndex.clear();
  for (Index k = 0; k < nGroups; ++k) {
    // The groups of the first member's columns, ascending since the groups are consecutive.
    const int r = static_cast<int>(g.groupStart[k]);
    for (const int* c = rowBegin(r); c != rowEnd(r); ++c) {
      const Index group = groupOf[*c - 1];
      if (group >= k && (g.rowIndex.size() == static_cast<size_t>(g.colStart.back()) || g.rowIndex.back() != group))
        g.rowIndex.push_back(group);
    }
    g.colStart.push_back(static_cast<Index>(g.rowIndex.size()));
  }
}

// Ordering k of the group graph; false when the library failed.
bool bOrderGroups(GroupGraph& g, int k, cholmod_common& c, std::vector<Index>& order) {
  cholmod_sparse G = g.view();
  order.resize(G.nrow);
  return k == kMetis ? cholmod_l_metis(&G, nullptr, 0, false, order.data(), &c)
                     : cholmod_l_amd(&G, nullptr, 0, order.data(), &c);
}

// Nonzeros of the Cholesky factor of the group graph in that order: what the two orderings are
// judged by (a ninth of the unknowns' fill for three unknowns a group); -1 when the library failed.
double dGroupFill(GroupGraph& g, std::vector<Index>& order, cholmod_common& c) {
  cholmod_sparse G = g.view();
  c.supernodal = CHOLMOD_SIMPLICIAL;
  cholmod_factor* F = cholmod_l_analyze_p(&G, order.data(), nullptr, 0, &c);
  c.supernodal = CHOLMOD_SUPERNODAL;
  if (F == nullptr) return -1.0;
  cholmod_l_free_factor(&F, &c);
  return c.lnz;
}

// The symbolic factor of the unknowns in the group order (each group's unknowns together).
cholmod_factor* pAnalyseInGroupOrder(DirectSparseSolver& s, const GroupGraph& g,
                                     const std::vector<Index>& order, cholmod_common& c) {
  std::vector<Index> perm;
  perm.reserve(s.n);
  for (const Index group : order)
    for (Index r = g.groupStart[group]; r < g.groupStart[group + 1]; ++r) perm.push_back(r);
  cholmod_sparse A = s.view(false);
  return cholmod_l_analyze_p(&A, perm.data(), nullptr, 0, &c);
}

int iStatusOfCholmod(const cholmod_common& c) {
  if (c.status == CHOLMOD_OUT_OF_MEMORY) return kDirectSparseOutOfMemory;
  if (c.status == CHOLMOD_NOT_POSDEF) return kDirectSparseNotPositiveDefinite;
  return c.status < 0 ? kDirectSparseFailure : kDirectSparseSuccess;
}

// The numeric factorisation: on the caller's threads over the plan when the analysis gave one,
// else CHOLMOD's own on the calling thread. A failed factorisation leaves L's minor below n.
int iFactorNumeric(DirectSparseSolver& s) {
  if (!s.plan.bReady) {
    cholmod_sparse A = s.view(true);
    const CallingThreadOnly one;
    cholmod_l_factorize(&A, s.L, &s.cc());
    return iStatusOfCholmod(s.cc());
  }
  const int nThreads = omp_get_max_threads();
  if (s.L->xtype == CHOLMOD_PATTERN) {
    const CallingThreadOnly one;
    if (!cholmod_l_change_factor(CHOLMOD_REAL, true, true, true, true, s.L, &s.cc())) {
      const int status = iStatusOfCholmod(s.cc());
      return status == kDirectSparseSuccess ? kDirectSparseFailure : status;
    }
  }
  s.L->is_ll = true;
  const long failed = nFactorSupernodal(s.plan, s.values.data(), *s.L, nThreads);
  s.L->minor = failed >= 0 ? static_cast<size_t>(failed) : s.L->n;
  return kDirectSparseSuccess;
}

// X = A^-1 B: on the caller's threads with the factor of our own factorisation, else CHOLMOD's
// solve on the calling thread. Null when the library failed.
cholmod_dense* pSolve(DirectSparseSolver& s, cholmod_dense& B) {
  if (!s.plan.bReady) {
    const CallingThreadOnly one;
    return cholmod_l_solve(CHOLMOD_A, s.L, &B, &s.cc());
  }
  const int nThreads = omp_get_max_threads();
  cholmod_dense* X = nullptr;
  {
    const CallingThreadOnly one;
    X = cholmod_l_allocate_dense(B.nrow, B.ncol, B.nrow, CHOLMOD_REAL, &s.cc());
  }
  if (!X) return nullptr;
  const Index* perm = static_cast<const Index*>(s.L->Perm);
  std::vector<double> w(B.nrow);
  s.solveWork.resize(s.plan.contributionStart.back());
  for (size_t j = 0; j < B.ncol; ++j) {
    const double* b = static_cast<const double*>(B.x) + j * B.d;
    double* x = static_cast<double*>(X->x) + j * X->d;
    // x = P' L'^-1 L^-1 P b, the k-th pivot being unknown perm[k].
    for (size_t k = 0; k < B.nrow; ++k) w[k] = b[perm[k]];
    vSolveSupernodal(s.plan, *s.L, w.data(), s.solveWork.data(), nThreads);
    for (size_t k = 0; k < B.nrow; ++k) x[perm[k]] = w[k];
  }
  return X;
}

}  // namespace

int iDirectSparseCreate(DirectSparseHandle& handle, int iOption) {
  handle.pSolver.reset();
  if (iOption != kDirectSparseDefaults && iOption != kDirectSparseOutOfCoreVariable) {
    return kDirectSparseBadOption;
  }
  handle.pSolver = std::make_unique<DirectSparseSolver>();
  return kDirectSparseSuccess;
}

int iDirectSparseDefineStructure(DirectSparseHandle& handle, int iOption, const int* ia,
                                 int nRows, int nCols, const int* ja, int nNonZeros) {
  DirectSparseSolver* s = pReached(handle, Stage::kCreated);
  if (!s) return kDirectSparseBadSequence;
  if (iOption != kDirectSparseNonSymmetric && iOption != kDirectSparseUpperTriangle) {
    return kDirectSparseBadOption;
  }
  if (!ia || !ja || nRows < 1 || nRows != nCols || nNonZeros < 0) return kDirectSparseBadArgument;
  CsrRules rules;
  rules.bAscending = true;
  rules.bUpperOnly = iOption == kDirectSparseUpperTriangle;
  if (iCheckCsr(nRows, nNonZeros, ia, ja, rules) != CsrFault::kNone) {
    return kDirectSparseBadStructure;
  }
  if (s->L) cholmod_l_free_factor(&s->L, &s->cc());
  s->stage = Stage::kCreated;
  s->bFullRows = iOption == kDirectSparseNonSymmetric;
  s->n = nRows;
  s->nnz = nNonZeros;
  s->ia.assign(ia, ia + nRows + 1);
  s->ja.assign(ja, ja + nNonZeros);
  // Row r's entries from column r on (ascending columns: one bisection finds the first), copied
  // row by row on the caller's threads.
  std::vector<int> firstUpper(nRows);
  s->colStart.assign(nRows + 1, 0);
  const int nThreads = omp_get_max_threads();
#pragma omp parallel for num_threads(nThreads) schedule(static)
  for (int r = 1; r <= nRows; ++r) {
    firstUpper[r - 1] = static_cast<int>(std::lower_bound(ja + ia[r - 1] - 1, ja + ia[r] - 1, r) - ja);
    s->colStart[r] = ia[r] - 1 - firstUpper[r - 1];
  }
  for (int r = 1; r <= nRows; ++r) s->colStart[r] += s->colStart[r - 1];
  s->rowIndex.resize(s->colStart[nRows]);
  s->source.resize(s->colStart[nRows]);
  s->diagonal.assign(nRows, -1);
#pragma omp parallel for num_threads(nThreads) schedule(static)
  for (int r = 1; r <= nRows; ++r) {
    Index at = s->colStart[r - 1];
    for (int k = firstUpper[r - 1]; k < ia[r] - 1; ++k, ++at) {
      if (ja[k] == r) s->diagonal[r - 1] = at;
      s->rowIndex[at] = ja[k] - 1;
      s->source[at] = k;
    }
  }
  s->values.assign(s->rowIndex.size(), 0.0);
  s->stage = Stage::kStructured;
  return kDirectSparseSuccess;
}

int iDirectSparseReorder(DirectSparseHandle& handle, int iOption, const int* /*pPermutation*/) {
  DirectSparseSolver* s = pReached(handle, Stage::kStructured);
  if (!s) return kDirectSparseBadSequence;
  if (iOption != kDirectSparseDefaults) return kDirectSparseBadOption;
  if (s->L) cholmod_l_free_factor(&s->L, &s->cc());
  s->stage = Stage::kStructured;
  GroupGraph groups;
  vGroupGraph(*s, groups);
  // Both orderings at once, on the caller's threads when it has them. METIS takes several times
  // as long as AMD, so AMD's analysis of the unknowns is made meanwhile: it is the one kept
  // unless METIS's order fills less (METIS on a tie), which then has its own analysis, at once
  // when AMD's fill is known by then.
  std::vector<Index> order[kOrderings];
  double fill[kOrderings] = {-1.0, -1.0};
  cholmod_factor* L[kOrderings] = {nullptr, nullptr};
  bool bAnalysed[kOrderings] = {false, false};
  std::atomic<bool> bAmdJudged{false};   // fill[kAmd] is final
  auto bMetisKept = [&] { return fill[kMetis] >= 0.0 && (fill[kAmd] < 0.0 || fill[kMetis] <= fill[kAmd]); };
  auto vAnalyse = [&](int k) {
    L[k] = pAnalyseInGroupOrder(*s, groups, order[k], s->common[k]);
    bAnalysed[k] = true;
  };
  {
    const OrderingThreads team;
#pragma omp parallel num_threads(team.threads())
#pragma omp single
    for (int k = 0; k < kOrderings; ++k) {
#pragma omp task default(none) firstprivate(k) shared(s, groups, order, fill, bAmdJudged, bMetisKept, vAnalyse)
      {
        if (bOrderGroups(groups, k, s->common[k], order[k])) fill[k] = dGroupFill(groups, order[k], s->common[k]);
        if (k == kAmd) {
          bAmdJudged.store(true, std::memory_order_release);
          if (fill[k] >= 0.0) vAnalyse(k);
        } else if (bAmdJudged.load(std::memory_order_acquire) && bMetisKept()) {
          vAnalyse(k);   // METIS has won: its analysis at once
        }
      }
    }
  }
  if (bMetisKept() && !bAnalysed[kMetis]) {
    const CallingThreadOnly one;
    vAnalyse(kMetis);
  }
  const int kept = L[kMetis] ? kMetis : L[kAmd] ? kAmd : -1;
  for (int k = 0; k < kOrderings; ++k) {
    if (k != kept && L[k]) cholmod_l_free_factor(&L[k], &s->common[k]);
  }
  if (kept < 0) {
    // The worse of the two failures, as CHOLMOD reports when every ordering fails.
    const int worse = s->common[kMetis].status <= s->common[kAmd].status ? kMetis : kAmd;
    const int status = iStatusOfCholmod(s->common[worse]);
    return status == kDirectSparseSuccess ? kDirectSparseFailure : status;
  }
  s->active = kept;
  s->L = L[kept];
  vPlanSupernodal(*s->L, s->n, s->colStart.data(), s->rowIndex.data(), s->plan);
  s->stage = Stage::kOrdered;
  return kDirectSparseSuccess;
}

int iDirectSparseSetMemoryLimit(DirectSparseHandle& handle, long long nMegabytes) {
  DirectSparseSolver* s = pReached(handle, Stage::kCreated);
  if (!s) return kDirectSparseBadSequence;
  if (nMegabytes < 0) return kDirectSparseBadArgument;
  s->nMemoryLimitMb = nMegabytes;
  return kDirectSparseSuccess;
}

int iDirectSparseFactorReal(DirectSparseHandle& handle, int iOption, const double* a) {
  DirectSparseSolver* s = pReached(handle, Stage::kOrdered);
  if (!s) return kDirectSparseBadSequence;
  if (iOption != kDirectSparseDefaults && iOption != kDirectSparsePositiveDefinite) {
    return kDirectSparseBadOption;
  }
  if (!a) return kDirectSparseBadArgument;
  s->stage = Stage::kOrdered;
  const int nThreads = omp_get_max_threads();
  if (!bAllFinite(a, s->nnz, nThreads)) return kDirectSparseNonFinite;
  if (s->bFullRows &&
      !bCsrSymmetricAscending(s->n, s->ia.data(), s->ja.data(), a, kSymmetryTolerance, nThreads)) {
    return kDirectSparseNotSymmetric;
  }
  if (s->nMemoryLimitMb > 0) {
    // Values of the supernodal factor plus its row indices, as the analysis sized them.
    const double entries = s->L->is_super ? static_cast<double>(s->L->xsize) : s->cc().lnz;
    const double bytes = entries * sizeof(double) + static_cast<double>(s->L->ssize) * sizeof(Index);
    if (bytes > static_cast<double>(s->nMemoryLimitMb) * kBytesPerMegabyte) {
      return kDirectSparseOutOfMemory;
    }
  }
  const long long nLower = static_cast<long long>(s->values.size());
#pragma omp parallel for num_threads(nThreads) schedule(static)
  for (long long k = 0; k < nLower; ++k) s->values[k] = a[s->source[k]];
  const int status = iFactorNumeric(*s);
  if (status != kDirectSparseSuccess) return status;
  if (s->L->minor < s->L->n) return kDirectSparseNotPositiveDefinite;

  // Scale-free pivot test: L_kk^2 / A_kk for the original index of each pivot.
  const std::vector<double> d = factorDiagonal(s->L);
  const Index* perm = static_cast<const Index*>(s->L->Perm);
  for (int k = 0; k < s->n; ++k) {
    const Index j = perm ? perm[k] : k;
    const Index pos = s->diagonal[j];
    const double ajj = pos >= 0 ? s->values[pos] : 0.0;
    if (!(ajj > 0.0) || !(d[k] * d[k] >= kSingularPivotRatio * ajj)) {
      return kDirectSparseSingular;
    }
  }
  s->stage = Stage::kFactored;
  return kDirectSparseSuccess;
}

int iDirectSparseSolveReal(DirectSparseHandle& handle, int iOption, const double* rhs, int nRhs,
                           double* solution) {
  DirectSparseSolver* s = pReached(handle, Stage::kFactored);
  if (!s) return kDirectSparseBadSequence;
  if (iOption != kDirectSparseDefaults) return kDirectSparseBadOption;
  if (!rhs || !solution || nRhs < 1) return kDirectSparseBadArgument;
  const size_t n = static_cast<size_t>(s->n);
  const size_t total = n * static_cast<size_t>(nRhs);
  if (!bAllFinite(rhs, total)) return kDirectSparseNonFinite;

  std::vector<double> b(rhs, rhs + total);
  cholmod_dense B{};
  B.nrow = n;
  B.ncol = static_cast<size_t>(nRhs);
  B.nzmax = total;
  B.d = n;
  B.x = b.data();
  B.xtype = CHOLMOD_REAL;
  B.dtype = CHOLMOD_DOUBLE;
  cholmod_dense* X = pSolve(*s, B);
  const CallingThreadOnly one;
  if (!X) {
    const int status = iStatusOfCholmod(s->cc());
    return status == kDirectSparseSuccess ? kDirectSparseFailure : status;
  }
  const double* x = static_cast<const double*>(X->x);
  int status = bAllFinite(x, total) ? kDirectSparseSuccess : kDirectSparseNonFinite;

  if (status == kDirectSparseSuccess) {
    // Backward error of every right-hand side: r = b - A x through the stored triangle.
    cholmod_sparse A = s->view(true);
    const double aNorm = cholmod_l_norm_sparse(&A, 0, &s->cc());
    double minusOne[2] = {-1.0, 0.0}, one[2] = {1.0, 0.0};
    cholmod_l_sdmult(&A, 0, minusOne, one, X, &B, &s->cc());   // B := b - A x
    for (int j = 0; j < nRhs && status == kDirectSparseSuccess; ++j) {
      double rMax = 0.0, xMax = 0.0, bMax = 0.0;
      for (size_t i = 0; i < n; ++i) {
        rMax = std::max(rMax, std::fabs(b[j * n + i]));
        xMax = std::max(xMax, std::fabs(x[j * n + i]));
        bMax = std::max(bMax, std::fabs(rhs[j * n + i]));
      }
      const double scale = aNorm * xMax + bMax;
      if (scale > 0.0 && !(rMax <= kBackwardErrorLimit * scale)) status = kDirectSparseFailure;
    }
  }
  if (status == kDirectSparseSuccess) std::copy(x, x + total, solution);
  cholmod_l_free_dense(&X, &s->cc());
  return status;
}

int iDirectSparseDelete(DirectSparseHandle& handle, int iOption) {
  if (!handle.pSolver) return kDirectSparseBadSequence;
  if (iOption != kDirectSparseDefaults) return kDirectSparseBadOption;
  handle.pSolver.reset();
  return kDirectSparseSuccess;
}

const char* sDirectSparseStatusText(int status) {
  switch (status) {
    case kDirectSparseSuccess: return "success";
    case kDirectSparseBadSequence: return "call out of sequence";
    case kDirectSparseBadOption: return "unknown option value";
    case kDirectSparseBadArgument: return "bad argument";
    case kDirectSparseBadStructure: return "bad matrix structure";
    case kDirectSparseNotSymmetric: return "matrix not symmetric";
    case kDirectSparseNotPositiveDefinite: return "matrix not positive definite";
    case kDirectSparseSingular: return "matrix numerically singular";
    case kDirectSparseOutOfMemory: return "out of memory";
    case kDirectSparseNonFinite: return "NaN or Inf";
    case kDirectSparseFailure: return "solver failure";
    default: return "unknown status";
  }
}
