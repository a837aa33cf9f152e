// The threaded supernodal numeric factorisation (supernodal.h). CHOLMOD's layout of a supernode
// s: columns super[s] .. super[s+1]-1, its rows ls[pi[s]] .. ls[pi[s+1]-1] ascending (the first
// ones its own columns), its dense block at x[px[s]], column by column with the row count as
// leading dimension.
#include "linsolve/supernodal.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

using Index = SuiteSparse_long;

// Columns of a supernode that take their updates together (one matrix product per descendant).
constexpr int kColumnChunk = 64;
// Rows of a supernode's off-diagonal block solved together against its diagonal block.
constexpr int kRowBlock = 256;
// A subtree with less work runs on one thread in one task (a task costs about a microsecond).
constexpr double kSerialSubtreeFlops = 2e7;
// A supernode with more work shares its chunks and row blocks out as tasks.
constexpr double kSharedSupernodeFlops = 5e7;
// A subtree of fewer factor entries is solved on one thread in one task.
constexpr double kSerialSubtreeEntries = 2e5;

extern "C" {
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc);
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m,
            const int* n, const double* alpha, const double* a, const int* lda, double* b,
            const int* ldb);
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info);
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y,
            const int* incy);
void dtrsv_(const char* uplo, const char* trans, const char* diag, const int* n, const double* a,
            const int* lda, double* x, const int* incx);
}

// The factor being computed and the plan it follows.
struct Run {
  const SupernodalPlan& plan;
  const double* values;
  const Index* super;
  const Index* pi;
  const Index* px;
  const Index* ls;
  double* x;
  // The lowest column found so far whose pivot was not positive, -1 while there is none.
  std::atomic<long> failedColumn{-1};

  int nColumns(int s) const { return static_cast<int>(super[s + 1] - super[s]); }
  int nRows(int s) const { return static_cast<int>(pi[s + 1] - pi[s]); }
  // s is not worth computing once a column before its own has failed: the factorisation stops
  // there. A failure in a later column does not stop s, which may hold a lower failing column
  // still (supernodes run in any order), so the column reported is the lowest one, the same on
  // every schedule.
  bool bSkip(int s) const {
    const long failed = failedColumn.load(std::memory_order_relaxed);
    return failed >= 0 && failed < static_cast<long>(super[s]);
  }
};

// rowMap[r] = position of row r in supernode s's row list.
void vMapRows(const Run& run, int s, int* rowMap) {
  const Index* rows = run.ls + run.pi[s];
  for (int i = 0; i < run.nRows(s); ++i) rowMap[rows[i]] = i;
}

// Columns c0 .. c1-1 (local) of supernode s: their entries of P A P', less the updates of every
// descendant in ascending order. Writes only those columns of s's block.
void vColumnChunk(const Run& run, int s, int c0, int c1, const int* rowMap) {
  const SupernodalPlan& p = run.plan;
  const Index k1 = run.super[s];
  const int nsrow = run.nRows(s);
  double* block = run.x + run.px[s];
  std::fill(block + static_cast<Index>(c0) * nsrow, block + static_cast<Index>(c1) * nsrow, 0.0);
  for (Index k = k1 + c0; k < k1 + c1; ++k) {
    double* column = block + (k - k1) * nsrow;
    for (Index e = p.columnStart[k]; e < p.columnStart[k + 1]; ++e)
      column[rowMap[p.row[e]]] += run.values[p.source[e]];
  }
  thread_local std::vector<double> product;
  const double one = 1.0, zero = 0.0;
  for (Index u = p.updateStart[s]; u < p.updateStart[s + 1]; ++u) {
    const SupernodalPlan::Update& up = p.updates[u];
    const Index* rowsD = run.ls + run.pi[up.d];
    // The descendant's rows that fall in this chunk's columns.
    const int q0 = static_cast<int>(std::lower_bound(rowsD + up.p1, rowsD + up.p2, k1 + c0) - rowsD);
    const int q1 = static_cast<int>(std::lower_bound(rowsD + q0, rowsD + up.p2, k1 + c1) - rowsD);
    if (q0 == q1) continue;
    int ldd = run.nRows(up.d), m = ldd - q0, nc = q1 - q0, kd = run.nColumns(up.d);
    const double* ld = run.x + run.px[up.d] + q0;
    product.resize(static_cast<size_t>(m) * nc);
    // product = L_d(q0:end, :) * L_d(q0:q1, :)^T; its upper triangle is not used.
    dgemm_("N", "T", &m, &nc, &kd, &one, ld, &ldd, ld, &ldd, &zero, product.data(), &m);
    for (int j = 0; j < nc; ++j) {
      double* target = block + (rowsD[q0 + j] - k1) * nsrow;
      const double* pj = product.data() + static_cast<size_t>(j) * m;
      for (int i = j; i < m; ++i) target[rowMap[rowsD[q0 + i]]] -= pj[i];
    }
  }
}

// Dense Cholesky of s's diagonal block; false (and the column noted) when a pivot is not positive.
bool bFactorDiagonal(Run& run, int s) {
  int nscol = run.nColumns(s), nsrow = run.nRows(s), info = 0;
  dpotrf_("L", &nscol, run.x + run.px[s], &nsrow, &info);
  if (info == 0) return true;
  const long column = static_cast<long>(run.super[s]) + std::max(info, 1) - 1;
  long known = run.failedColumn.load(std::memory_order_relaxed);
  while ((known < 0 || column < known) &&
         !run.failedColumn.compare_exchange_weak(known, column, std::memory_order_relaxed)) {
  }
  return false;
}

// Rows r0 .. r1-1 below s's diagonal block: X L_ss^T = B.
void vSolveRows(const Run& run, int s, int r0, int r1) {
  int m = r1 - r0, nscol = run.nColumns(s), nsrow = run.nRows(s);
  const double one = 1.0;
  double* block = run.x + run.px[s];
  dtrsm_("R", "L", "T", "N", &m, &nscol, &one, block, &nsrow, block + r0, &nsrow);
}

// Supernode s on this thread alone.
void vSupernodeHere(Run& run, int s) {
  if (run.bSkip(s)) return;
  thread_local std::vector<int> rowMap;
  rowMap.resize(run.plan.n);
  vMapRows(run, s, rowMap.data());
  const int nscol = run.nColumns(s), nsrow = run.nRows(s);
  for (int c0 = 0; c0 < nscol; c0 += kColumnChunk)
    vColumnChunk(run, s, c0, std::min(nscol, c0 + kColumnChunk), rowMap.data());
  if (!bFactorDiagonal(run, s)) return;
  for (int r0 = nscol; r0 < nsrow; r0 += kRowBlock) vSolveRows(run, s, r0, std::min(nsrow, r0 + kRowBlock));
}

// Supernode s with its chunks and row blocks as tasks: the same pieces as vSupernodeHere.
void vSupernodeShared(Run& run, int s) {
  if (run.bSkip(s)) return;
  // Its own row map: the thread may run other supernodes while it waits for the chunks.
  const std::unique_ptr<int[]> rowMap = std::make_unique_for_overwrite<int[]>(run.plan.n);
  vMapRows(run, s, rowMap.get());
  const int nscol = run.nColumns(s), nsrow = run.nRows(s);
  const int* map = rowMap.get();
  for (int c0 = 0; c0 < nscol; c0 += kColumnChunk) {
#pragma omp task default(none) firstprivate(c0, s, nscol, map) shared(run)
    vColumnChunk(run, s, c0, std::min(nscol, c0 + kColumnChunk), map);
  }
#pragma omp taskwait
  if (!bFactorDiagonal(run, s)) return;
  for (int r0 = nscol; r0 < nsrow; r0 += kRowBlock) {
#pragma omp task default(none) firstprivate(r0, s, nsrow) shared(run)
    vSolveRows(run, s, r0, std::min(nsrow, r0 + kRowBlock));
  }
#pragma omp taskwait
}

// Every supernode, children before parents. A small subtree (work below dSerialWork) is one task
// that visits its supernodes in order on its thread (visit(t, false) for each); a larger
// supernode without children starts a task of its own (visit(s, true)). A task then goes on up
// the tree for as long as it finished the last unfinished child of the supernode above, so no
// thread ever waits for a child and the stack stays flat however deep the tree is. Called on a
// team's single thread (or with no team at all); returns when every supernode is done.
template <class Visit>
void vBottomUp(const SupernodalPlan& p, double dSerialWork, const std::vector<double>& work,
               const Visit& visit) {
  const int nSuper = p.nSuper;
  const std::unique_ptr<std::atomic<int>[]> pending = std::make_unique<std::atomic<int>[]>(nSuper);
  for (int s = 0; s < nSuper; ++s)
    pending[s].store(p.childStart[s + 1] - p.childStart[s], std::memory_order_relaxed);
  std::atomic<int>* unfinished = pending.get();
  const auto climb = [&p, &work, dSerialWork, &visit, unfinished](int s) {
    if (work[s] < dSerialWork) {
      for (int t = p.first[s]; t <= s; ++t) visit(t, false);
    } else {
      visit(s, true);
    }
    // The last child to finish takes its parent: its release and the others' reach it here.
    for (int a = p.parent[s]; a >= 0; a = p.parent[a]) {
      if (unfinished[a].fetch_sub(1, std::memory_order_acq_rel) != 1) return;
      visit(a, true);
    }
  };
  for (int s = 0; s < nSuper; ++s) {
    const bool bSmall = work[s] < dSerialWork;
    const bool bStart = bSmall ? p.parent[s] < 0 || work[p.parent[s]] >= dSerialWork
                               : p.childStart[s] == p.childStart[s + 1];
    if (!bStart) continue;
#pragma omp task default(none) firstprivate(s) shared(climb)
    climb(s);
  }
#pragma omp taskwait
}

// The subtree of s, parents before children: visit(s), then a small subtree on in descending
// order on this thread, else every child but the one with the most work as a task of its own,
// and this task goes on with that one. A task run at once where it is made (the runtime does so
// when its queue is full) nests on the stack only through a lighter child, with at most half the
// work of its parent, so the nesting stays within the logarithm of the work. Returns without
// waiting for the tasks it made: the caller's task group does.
template <class Visit>
void vTopDown(const SupernodalPlan& p, int s, double dSerialWork, const std::vector<double>& work,
              const Visit& visit) {
  for (;;) {
    visit(s);
    if (work[s] < dSerialWork) {
      for (int t = s - 1; t >= p.first[s]; --t) visit(t);
      return;
    }
    int heaviest = -1;
    for (int c = p.childStart[s]; c < p.childStart[s + 1]; ++c)
      if (heaviest < 0 || work[p.child[c]] > work[heaviest]) heaviest = p.child[c];
    if (heaviest < 0) return;
    for (int c = p.childStart[s]; c < p.childStart[s + 1]; ++c) {
      const int sub = p.child[c];
      if (sub == heaviest) continue;
#pragma omp task default(none) firstprivate(sub, dSerialWork) shared(p, work, visit)
      vTopDown(p, sub, dSerialWork, work, visit);
    }
    s = heaviest;
  }
}

// Runs body() (which waits for the tasks it makes) on a team of nThreads with every BLAS call on
// its own thread: the OpenMP BLAS goes serial in an active parallel region, and with one thread
// (or no active level left) it sees one thread. With one thread, or work too small to share
// (bSmall), body() runs on the calling thread without a team: its tasks then run where they are
// made, in the same pieces, so the bits do not change. The caller's thread count comes back.
template <class Body>
void vOnTeam(int nThreads, bool bSmall, const Body& body) {
  const int callerThreads = omp_get_max_threads();
  omp_set_num_threads(1);
  if (nThreads <= 1 || bSmall) {
    body();
  } else {
#pragma omp parallel num_threads(nThreads) default(none) shared(body)
#pragma omp single
    body();
  }
  omp_set_num_threads(callerThreads);
}

// Work of the whole tree in the measure `work` (the roots' subtrees).
double dTreeWork(const SupernodalPlan& p, const std::vector<double>& work) {
  double total = 0.0;
  for (const int root : p.roots) total += work[root];
  return total;
}

// Forward solve L z = y for supernode s (z in y): its columns less the contributions of every
// descendant to them (ascending descendant order), then its diagonal block; last its own
// contribution to its ancestors' rows, L(rows below, s) z_s, kept in u at its place.
void vForward(const SupernodalPlan& p, const cholmod_factor& L, int s, double* z, double* u) {
  const Index* super = static_cast<const Index*>(L.super);
  const Index* pi = static_cast<const Index*>(L.pi);
  const Index* px = static_cast<const Index*>(L.px);
  const Index* ls = static_cast<const Index*>(L.s);
  for (Index e = p.updateStart[s]; e < p.updateStart[s + 1]; ++e) {
    const SupernodalPlan::Update& up = p.updates[e];
    const Index* rows = ls + pi[up.d];
    const double* contribution = u + p.contributionStart[up.d] - (super[up.d + 1] - super[up.d]);
    for (int q = up.p1; q < up.p2; ++q) z[rows[q]] -= contribution[q];
  }
  int nscol = static_cast<int>(super[s + 1] - super[s]), nsrow = static_cast<int>(pi[s + 1] - pi[s]);
  int nBelow = nsrow - nscol;
  const int one = 1;
  const double dOne = 1.0, dZero = 0.0;
  const double* block = static_cast<const double*>(L.x) + px[s];
  double* zs = z + super[s];
  dtrsv_("L", "N", "N", &nscol, block, &nsrow, zs, &one);
  if (nBelow > 0) {
    double* mine = u + p.contributionStart[s];
    dgemv_("N", &nBelow, &nscol, &dOne, block + nscol, &nsrow, zs, &one, &dZero, mine, &one);
  }
}

// Backward solve L' w = z for supernode s (w in z): its columns less the products of its rows
// below the diagonal block with their (ancestors') solution, then its diagonal block.
void vBackward(const cholmod_factor& L, int s, double* w) {
  const Index* super = static_cast<const Index*>(L.super);
  const Index* pi = static_cast<const Index*>(L.pi);
  const Index* px = static_cast<const Index*>(L.px);
  const Index* rows = static_cast<const Index*>(L.s) + pi[s];
  int nscol = static_cast<int>(super[s + 1] - super[s]), nsrow = static_cast<int>(pi[s + 1] - pi[s]);
  int nBelow = nsrow - nscol;
  const int one = 1;
  const double dOne = 1.0, dMinusOne = -1.0;
  const double* block = static_cast<const double*>(L.x) + px[s];
  double* ws = w + super[s];
  if (nBelow > 0) {
    thread_local std::vector<double> below;
    below.resize(nBelow);
    for (int q = 0; q < nBelow; ++q) below[q] = w[rows[nscol + q]];
    dgemv_("T", &nBelow, &nscol, &dMinusOne, block + nscol, &nsrow, below.data(), &one, &dOne, ws, &one);
  }
  dtrsv_("L", "T", "N", &nscol, block, &nsrow, ws, &one);
}

}  // namespace

void vPlanSupernodal(const cholmod_factor& L, int n, const Index* colStart, const Index* rowIndex,
                     SupernodalPlan& plan) {
  plan = SupernodalPlan{};
  if (!L.is_super || L.Perm == nullptr || static_cast<int>(L.n) != n) return;
  const Index* perm = static_cast<const Index*>(L.Perm);
  const Index* super = static_cast<const Index*>(L.super);
  const Index* pi = static_cast<const Index*>(L.pi);
  const Index* px = static_cast<const Index*>(L.px);
  const Index* ls = static_cast<const Index*>(L.s);
  const int nSuper = static_cast<int>(L.nsuper);
  plan.n = n;
  plan.nSuper = nSuper;

  // The lower triangle of P A P' by columns: entry (i, j) of A lands at (max, min) of their
  // permuted numbers.
  std::vector<Index> inverse(n);
  for (int k = 0; k < n; ++k) inverse[perm[k]] = k;
  plan.columnStart.assign(n + 1, 0);
  for (int j = 0; j < n; ++j)
    for (Index e = colStart[j]; e < colStart[j + 1]; ++e)
      ++plan.columnStart[std::min(inverse[rowIndex[e]], inverse[j]) + 1];
  for (int k = 0; k < n; ++k) plan.columnStart[k + 1] += plan.columnStart[k];
  const Index nnz = plan.columnStart[n];
  plan.row.resize(nnz);
  plan.source.resize(nnz);
  std::vector<Index> next(plan.columnStart.begin(), plan.columnStart.end() - 1);
  for (int j = 0; j < n; ++j)
    for (Index e = colStart[j]; e < colStart[j + 1]; ++e) {
      const Index a = inverse[rowIndex[e]], b = inverse[j];
      const Index at = next[std::min(a, b)]++;
      plan.row[at] = static_cast<int>(std::max(a, b));
      plan.source[at] = e;
    }

  // Supernode of each column; each supernode's rows ascending, its own columns first.
  std::vector<int> superOf(n, -1);
  for (int s = 0; s < nSuper; ++s) {
    const Index nscol = super[s + 1] - super[s], nsrow = pi[s + 1] - pi[s];
    if (nscol < 1 || nsrow < nscol || px[s + 1] - px[s] < nscol * nsrow) return;
    for (Index k = super[s]; k < super[s + 1]; ++k) superOf[k] = s;
    for (Index i = 0; i < nsrow; ++i) {
      if (i < nscol ? ls[pi[s] + i] != super[s] + i : ls[pi[s] + i] <= ls[pi[s] + i - 1]) return;
      if (ls[pi[s] + i] >= n) return;
    }
  }
  if (super[nSuper] != n) return;

  // The tree: the parent is the supernode of the first row below the diagonal block.
  std::vector<int>& parent = plan.parent;
  parent.assign(nSuper, -1);
  plan.childStart.assign(nSuper + 1, 0);
  for (int s = 0; s < nSuper; ++s) {
    const Index nscol = super[s + 1] - super[s];
    if (pi[s + 1] - pi[s] > nscol) {
      parent[s] = superOf[ls[pi[s] + nscol]];
      ++plan.childStart[parent[s] + 1];
    } else {
      plan.roots.push_back(s);
    }
  }
  for (int s = 0; s < nSuper; ++s) plan.childStart[s + 1] += plan.childStart[s];
  plan.child.resize(plan.childStart[nSuper]);
  std::vector<int> fill(plan.childStart.begin(), plan.childStart.end() - 1);
  for (int s = 0; s < nSuper; ++s)
    if (parent[s] >= 0) plan.child[fill[parent[s]]++] = s;

  // Work of each column: the square of the rows from its diagonal down (its updates of later
  // columns and its own solve); subtrees postordered, else the plan is not used.
  plan.first.resize(nSuper);
  plan.ownFlops.assign(nSuper, 0.0);
  plan.subtreeFlops.assign(nSuper, 0.0);
  plan.subtreeEntries.assign(nSuper, 0.0);
  plan.contributionStart.assign(nSuper + 1, 0);
  std::vector<int> size(nSuper, 1);
  for (int s = 0; s < nSuper; ++s) {
    const Index nscol = super[s + 1] - super[s], nsrow = pi[s + 1] - pi[s];
    for (Index j = 0; j < nscol; ++j) plan.ownFlops[s] += static_cast<double>(nsrow - j) * (nsrow - j);
    plan.subtreeFlops[s] += plan.ownFlops[s];
    plan.subtreeEntries[s] += static_cast<double>(px[s + 1] - px[s]);
    plan.contributionStart[s + 1] = plan.contributionStart[s] + (nsrow - nscol);
    plan.first[s] = s;
    for (int c = plan.childStart[s]; c < plan.childStart[s + 1]; ++c) {
      const int ch = plan.child[c];
      plan.first[s] = std::min(plan.first[s], plan.first[ch]);
      size[s] += size[ch];
    }
    if (size[s] != s - plan.first[s] + 1) return;
    if (parent[s] >= 0) {
      plan.subtreeFlops[parent[s]] += plan.subtreeFlops[s];
      plan.subtreeEntries[parent[s]] += plan.subtreeEntries[s];
    }
  }

  // Updates: each run of descendant d's rows below its diagonal block that falls in one
  // supernode's columns.
  plan.updateStart.assign(nSuper + 1, 0);
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<Index> at;
    if (pass == 1) {
      for (int s = 0; s < nSuper; ++s) plan.updateStart[s + 1] += plan.updateStart[s];
      plan.updates.resize(plan.updateStart[nSuper]);
      at.assign(plan.updateStart.begin(), plan.updateStart.end() - 1);
    }
    for (int d = 0; d < nSuper; ++d) {
      const int nscol = static_cast<int>(super[d + 1] - super[d]);
      const int nsrow = static_cast<int>(pi[d + 1] - pi[d]);
      for (int p1 = nscol; p1 < nsrow;) {
        const int target = superOf[ls[pi[d] + p1]];
        int p2 = p1 + 1;
        while (p2 < nsrow && superOf[ls[pi[d] + p2]] == target) ++p2;
        if (pass == 0) ++plan.updateStart[target + 1];
        else plan.updates[at[target]++] = {d, p1, p2};
        p1 = p2;
      }
    }
  }
  plan.bReady = true;
}

long nFactorSupernodal(const SupernodalPlan& plan, const double* values, cholmod_factor& L,
                       int nThreads) {
  Run run{plan,
          values,
          static_cast<const Index*>(L.super),
          static_cast<const Index*>(L.pi),
          static_cast<const Index*>(L.px),
          static_cast<const Index*>(L.s),
          static_cast<double*>(L.x)};
  vOnTeam(nThreads, dTreeWork(plan, plan.subtreeFlops) < kSerialSubtreeFlops, [&] {
    const auto visit = [&](int t, bool bLarge) {
      if (bLarge && plan.ownFlops[t] >= kSharedSupernodeFlops) vSupernodeShared(run, t);
      else vSupernodeHere(run, t);
    };
    vBottomUp(plan, kSerialSubtreeFlops, plan.subtreeFlops, visit);
  });
  return run.failedColumn.load();
}

void vSolveSupernodal(const SupernodalPlan& plan, const cholmod_factor& L, double* x, double* work,
                      int nThreads) {
  vOnTeam(nThreads, dTreeWork(plan, plan.subtreeEntries) < kSerialSubtreeEntries, [&] {
    const auto forward = [&](int s, bool) { vForward(plan, L, s, x, work); };
    vBottomUp(plan, kSerialSubtreeEntries, plan.subtreeEntries, forward);
    const auto backward = [&](int s) { vBackward(L, s, x); };
#pragma omp taskgroup
    {
      for (const int root : plan.roots) {
#pragma omp task default(none) firstprivate(root) shared(plan, backward)
        vTopDown(plan, root, kSerialSubtreeEntries, plan.subtreeEntries, backward);
      }
    }
  });
}
