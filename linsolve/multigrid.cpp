// The multigrid solve phase: hybrid Gauss-Seidel smoothing over fixed blocks, the V-cycle, and
// conjugate gradients and GMRES preconditioned by it, all summed in an order fixed by the vector
// lengths (see multigrid.h).
//
// Parallel layout: each Krylov solve is one parallel region. Every thread runs the same scalar
// code (step lengths, Givens rotations, stopping tests) on the same values, so all take the same
// branches; the vector kernels share out the blocks (orphaned `omp for`, each ending in a
// barrier), and a sum is formed from per-block partial sums that every thread adds up in block
// order after the barrier. A cycle passes a few dozen barriers, microseconds apart: the team
// waits at a barrier of its own that spins a while before it sleeps, since the programs run
// OpenMP with a passive wait policy (its barriers put the threads to sleep at once, and waking
// them costs more than the work between two barriers). A level below gTeamFrom rows is left to
// one thread of the team.
#include "linsolve/multigrid.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "runtime/teambarrier.h"

namespace {

// Levels (and systems) below this many unknowns stay on one thread: the barriers would cost more.
int gTeamFrom = kMgTeamFrom;
// The coarsest level is factored densely up to this size, else smoothed.
constexpr int kDenseLimit = 1000;
// A pivot below this share of the largest entry is taken as lost to round-off (singular matrix).
constexpr double kPivotShare = 1e-13;

TeamBarrier gBarrier;

void vSync() { gBarrier.vWait(); }

int nBlocks(int n) { return (n + kRowsPerBlock - 1) / kRowsPerBlock; }
int iBlockEnd(int blk, int n) { return std::min(n, (blk + 1) * kRowsPerBlock); }

// Work space kept from solve to solve (the layer is not re-entrant): no page faults per call.
struct Workspace {
  std::vector<double> r, z, p, q;
  std::vector<std::vector<double>> V, Z;   // GMRES bases
  std::vector<double> partial[2];          // per-block sums, the two used in turn
};
Workspace gWork;

// Which of the two partial-sum arrays a thread's next sum writes. All threads form the same sums
// in the same order, and between two sums into one array lies at least one barrier that every
// thread reaches only after reading the first: no second barrier is needed after a sum.
thread_local int tlPartialSide = 0;

void vEnsure(std::vector<double>& v, int n) {
  if (static_cast<int>(v.size()) < n) v.resize(n);
}

void vSizePartials(int n) {
  for (std::vector<double>& p : gWork.partial) vEnsure(p, nBlocks(n));
}

double dRowTimes(const MgCsrView& A, int i, const double* x) {
  const int b = A.base;
  double s = 0.0;
  for (int k = A.ia[i] - b; k < A.ia[i + 1] - b; ++k) s += A.a[k] * x[A.ja[k] - b];
  return s;
}

// ---- kernels: `bTeam` shares the blocks out among the region's threads (every thread must call,
// a barrier follows); otherwise the calling thread does all blocks ----

// body(lo, hi, blk) for every block of n rows.
template <class Body>
void vForBlocks(int n, bool bTeam, Body body) {
  const int nb = nBlocks(n);
  if (!bTeam) {
    for (int blk = 0; blk < nb; ++blk) body(blk * kRowsPerBlock, iBlockEnd(blk, n), blk);
    return;
  }
#pragma omp for schedule(static) nowait
  for (int blk = 0; blk < nb; ++blk) body(blk * kRowsPerBlock, iBlockEnd(blk, n), blk);
  vSync();
}

// sum over blocks of body(lo, hi) (each block's own sum in row order), then over the blocks in
// their order.
template <class Body>
double dSumBlocks(int n, bool bTeam, Body body) {
  std::vector<double>& partial = gWork.partial[tlPartialSide];
  tlPartialSide ^= 1;
  vForBlocks(n, bTeam, [&](int lo, int hi, int blk) { partial[blk] = body(lo, hi); });
  double s = 0.0;
  for (int blk = 0, nb = nBlocks(n); blk < nb; ++blk) s += partial[blk];
  return s;
}

double dDot(int n, const double* x, const double* y, bool bTeam) {
  return dSumBlocks(n, bTeam, [&](int lo, int hi) {
    double s = 0.0;
    for (int i = lo; i < hi; ++i) s += x[i] * y[i];
    return s;
  });
}

// y = A x
void vMultiply(const MgCsrView& A, const double* x, double* y, bool bTeam) {
  vForBlocks(A.rows, bTeam, [&](int lo, int hi, int) {
    for (int i = lo; i < hi; ++i) y[i] = dRowTimes(A, i, x);
  });
}

// y = A x; returns (x, y).
double dMultiplyDot(const MgCsrView& A, const double* x, double* y, bool bTeam) {
  return dSumBlocks(A.rows, bTeam, [&](int lo, int hi) {
    double s = 0.0;
    for (int i = lo; i < hi; ++i) {
      y[i] = dRowTimes(A, i, x);
      s += x[i] * y[i];
    }
    return s;
  });
}

// r = b - A x; returns ||r||^2.
double dResidual(const MgCsrView& A, const double* b, const double* x, double* r, bool bTeam) {
  return dSumBlocks(A.rows, bTeam, [&](int lo, int hi) {
    double s = 0.0;
    for (int i = lo; i < hi; ++i) {
      r[i] = b[i] - dRowTimes(A, i, x);
      s += r[i] * r[i];
    }
    return s;
  });
}

void vResidual(const MgCsrView& A, const double* b, const double* x, double* r, bool bTeam) {
  vForBlocks(A.rows, bTeam, [&](int lo, int hi, int) {
    for (int i = lo; i < hi; ++i) r[i] = b[i] - dRowTimes(A, i, x);
  });
}

// Forward sweep from x = 0: inside a block the new values of the rows before, elsewhere 0.
void vSweepDownFromZero(const MgCsrView& A, const double* invDiag, const double* b, double* x, bool bTeam) {
  const int base = A.base;
  vForBlocks(A.rows, bTeam, [&](int lo, int hi, int) {
    for (int i = lo; i < hi; ++i) {
      double s = b[i];
      for (int k = A.ia[i] - base; k < A.ia[i + 1] - base; ++k) {
        const int j = A.ja[k] - base;
        if (j >= lo && j < i) s -= A.a[k] * x[j];
      }
      x[i] = s * invDiag[i];
    }
  });
}

// Backward sweep: inside a block the current values, elsewhere those from before the sweep (xOld).
void vSweepUp(const MgCsrView& A, const double* invDiag, const double* b, double* x,
              const double* xOld, bool bTeam) {
  const int base = A.base;
  vForBlocks(A.rows, bTeam, [&](int lo, int hi, int) {
    for (int i = hi - 1; i >= lo; --i) {
      double s = b[i];
      for (int k = A.ia[i] - base; k < A.ia[i + 1] - base; ++k) {
        const int j = A.ja[k] - base;
        s -= A.a[k] * (j >= lo && j < hi ? x[j] : xOld[j]);
      }
      x[i] += s * invDiag[i];
    }
  });
}

// x += P e (interpolated coarse correction); xOld takes the new x for the sweep that follows.
void vInterpolateAdd(const MgCsrView& P, const double* e, double* x, double* xOld, bool bTeam) {
  vForBlocks(P.rows, bTeam, [&](int lo, int hi, int) {
    for (int i = lo; i < hi; ++i) {
      x[i] += dRowTimes(P, i, e);
      xOld[i] = x[i];
    }
  });
}

void vCopy(int n, const double* from, double* to, bool bTeam) {
  vForBlocks(n, bTeam, [&](int lo, int hi, int) { std::copy(from + lo, from + hi, to + lo); });
}

void vDenseSolve(const MgHierarchy& h, const double* b, double* x) {
  // In place in x (never the same storage as b): permuted copy, forward and back substitution.
  const int n = h.nDense;
  std::copy(b, b + n, x);
  for (int k = 0; k < n; ++k) std::swap(x[k], x[h.pivot[k]]);
  for (int k = 0; k < n; ++k) {
    if (h.dropped[k]) continue;
    for (int i = k + 1; i < n; ++i) x[i] -= h.lu[i * n + k] * x[k];
  }
  for (int k = n - 1; k >= 0; --k) {
    if (h.dropped[k]) {
      x[k] = 0.0;
      continue;
    }
    double s = x[k];
    for (int j = k + 1; j < n; ++j) s -= h.lu[k * n + j] * x[j];
    x[k] = s / h.lu[k * n + k];
  }
}

void vCoarsest(MgHierarchy& h, MgLevel& L, const MgCsrView& A, const double* b, double* x, bool bTeam) {
  if (h.bDenseCoarsest) {
    if (!bTeam || omp_get_thread_num() == 0) vDenseSolve(h, b, x);
    if (bTeam) vSync();
    return;
  }
  // One symmetric sweep (forward from zero, then backward).
  vSweepDownFromZero(A, L.invDiag.data(), b, x, bTeam);
  vCopy(A.rows, x, L.xOld.data(), bTeam);
  vSweepUp(A, L.invDiag.data(), b, x, L.xOld.data(), bTeam);
}

// x = M b: one V-cycle from zero, forward sweep down, backward sweep up (a symmetric operator for
// a symmetric matrix, since the restriction is the interpolation's transpose). A level below
// gTeamFrom rows and all below it are done by one thread while the others wait: there a barrier
// costs more than the work it separates.
void vCycle(MgHierarchy& h, const MgCsrView& A0, size_t l, const double* b, double* x, bool bTeam) {
  MgLevel& L = h.levels[l];
  const MgCsrView A = l == 0 ? A0 : L.A.view();
  if (bTeam && A.rows < gTeamFrom) {
    if (omp_get_thread_num() == 0) vCycle(h, A0, l, b, x, false);
    vSync();
    return;
  }
  if (l + 1 == h.levels.size()) {
    vCoarsest(h, L, A, b, x, bTeam);
    return;
  }
  MgLevel& C = h.levels[l + 1];
  vSweepDownFromZero(A, L.invDiag.data(), b, x, bTeam);
  vResidual(A, b, x, L.r.data(), bTeam);
  vMultiply(L.R.view(), L.r.data(), C.b.data(), bTeam);
  vCycle(h, A0, l + 1, C.b.data(), C.x.data(), bTeam);
  vInterpolateAdd(L.P.view(), C.x.data(), x, L.xOld.data(), bTeam);
  vSweepUp(A, L.invDiag.data(), b, x, L.xOld.data(), bTeam);
}

// 1 / (a_ii + sum over the other blocks' columns of |a_ij|), 0 for a zero diagonal (invDiag
// sized by the caller).
void vSmootherDiagonal(const MgCsrView& A, std::vector<double>& invDiag, bool bTeam) {
  const int base = A.base;
  vForBlocks(A.rows, bTeam, [&](int lo, int hi, int) {
    for (int i = lo; i < hi; ++i) {
      double diag = 0.0, outside = 0.0;
      for (int k = A.ia[i] - base; k < A.ia[i + 1] - base; ++k) {
        const int j = A.ja[k] - base;
        if (j == i) diag = A.a[k];
        else if (j < lo || j >= hi) outside += std::fabs(A.a[k]);
      }
      const double d = diag + std::copysign(outside, diag);
      invDiag[i] = d != 0.0 ? 1.0 / d : 0.0;
    }
  });
}

// The team size of the solves (runtime/teambarrier.h): the thread count asked for, halved while
// the machine has no processors to spare for it.
TeamSizer gTeamSize;

void vJudgeTeam(int nUsed) { gTeamSize.vJudge(nUsed, gBarrier); }

// Runs body(bTeam) on up to nThreads threads for a system of n unknowns (one below gTeamFrom).
template <class Body>
void vInTeam(int n, int nThreads, Body body) {
  vSizePartials(n);
  const int nUsed = n >= gTeamFrom ? gTeamSize.nTeam(nThreads) : 1;
  if (nUsed == 1) {
    tlPartialSide = 0;
    body(false);
    if (n >= gTeamFrom && nThreads > 1) vJudgeTeam(1);
    return;
  }
#pragma omp parallel num_threads(nUsed)
  {
#pragma omp single
    gBarrier.vReset(omp_get_num_threads());
    tlPartialSide = 0;
    body(omp_get_num_threads() > 1);
  }
  vJudgeTeam(nUsed);
}

void vFactorDense(MgHierarchy& h, const MgCsrView& A) {
  const int n = A.rows;
  h.nDense = n;
  h.lu.assign(static_cast<size_t>(n) * n, 0.0);
  h.pivot.assign(n, 0);
  h.dropped.assign(n, 0);
  double largest = 0.0;
  for (int i = 0; i < n; ++i) {
    for (int k = A.ia[i] - A.base; k < A.ia[i + 1] - A.base; ++k) {
      h.lu[static_cast<size_t>(i) * n + (A.ja[k] - A.base)] = A.a[k];
      largest = std::max(largest, std::fabs(A.a[k]));
    }
  }
  double* lu = h.lu.data();
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i) {
      if (std::fabs(lu[i * n + k]) > std::fabs(lu[p * n + k])) p = i;
    }
    h.pivot[k] = p;
    if (p != k) std::swap_ranges(lu + k * n, lu + (k + 1) * n, lu + p * n);
    if (!(std::fabs(lu[k * n + k]) > kPivotShare * largest)) {
      h.dropped[k] = 1;
      for (int i = k + 1; i < n; ++i) lu[i * n + k] = 0.0;
      continue;
    }
    for (int i = k + 1; i < n; ++i) {
      const double m = lu[i * n + k] / lu[k * n + k];
      lu[i * n + k] = m;
      if (m == 0.0) continue;
      for (int j = k + 1; j < n; ++j) lu[i * n + j] -= m * lu[k * n + j];
    }
  }
}

}  // namespace

void vMgSetTeamFrom(int nRows) { gTeamFrom = std::max(nRows, 1); }

MgCsr mgTranspose(const MgCsr& p) {
  MgCsr t;
  t.rows = p.cols;
  t.cols = p.rows;
  t.ia.assign(t.rows + 1, 0);
  for (int k = 0; k < p.ia[p.rows]; ++k) ++t.ia[p.ja[k] + 1];
  for (int c = 0; c < t.rows; ++c) t.ia[c + 1] += t.ia[c];
  t.ja.resize(p.ia[p.rows]);
  t.a.resize(p.ia[p.rows]);
  std::vector<int> fill(t.ia.begin(), t.ia.end() - 1);
  for (int r = 0; r < p.rows; ++r) {
    for (int k = p.ia[r]; k < p.ia[r + 1]; ++k) {
      const int slot = fill[p.ja[k]]++;
      t.ja[slot] = r;
      t.a[slot] = p.a[k];
    }
  }
  return t;
}

bool bMgPrepare(MgHierarchy& h, const MgCsrView& A0, int nThreads, bool bCoarse) {
  if (h.levels.empty()) return false;
  for (size_t l = 0; l + 1 < h.levels.size(); ++l) {
    const MgLevel& L = h.levels[l];
    const int rows = l == 0 ? A0.rows : L.A.rows;
    if (L.P.rows != rows || L.P.cols != h.levels[l + 1].A.rows || L.R.rows != L.P.cols) return false;
  }
  for (size_t l = 0; l < h.levels.size(); ++l) {
    MgLevel& L = h.levels[l];
    const int n = l == 0 ? A0.rows : L.A.rows;
    L.r.resize(n);
    L.xOld.resize(n);
    L.invDiag.resize(n);
    if (l > 0) {
      L.b.resize(n);
      L.x.resize(n);
    }
  }
  vInTeam(A0.rows, nThreads, [&](bool bTeam) {
    vSmootherDiagonal(A0, h.levels[0].invDiag, bTeam);
    for (size_t l = 1; bCoarse && l < h.levels.size(); ++l) {
      vSmootherDiagonal(h.levels[l].A.view(), h.levels[l].invDiag, bTeam && h.levels[l].A.rows >= gTeamFrom);
    }
  });
  const size_t last = h.levels.size() - 1;
  const MgCsrView coarsest = last == 0 ? A0 : h.levels[last].A.view();
  if (bCoarse || last == 0) {
    h.bDenseCoarsest = coarsest.rows <= kDenseLimit;
    if (h.bDenseCoarsest) vFactorDense(h, coarsest);
  }
  return true;
}

double dMgResidualNorm(const MgCsrView& A, const double* f, const double* x, int nThreads) {
  vEnsure(gWork.r, A.rows);
  double sum = 0.0;
  vInTeam(A.rows, nThreads, [&](bool bTeam) {
    const double s = dResidual(A, f, x, gWork.r.data(), bTeam);
    if (!bTeam || omp_get_thread_num() == 0) sum = s;
  });
  return std::sqrt(sum);
}

MgKrylovResult mgConjugateGradients(MgHierarchy& h, const MgCsrView& A, const double* f, double* x,
                                    double eps, int nLimit, int nThreads) {
  const int n = A.rows;
  Workspace& w = gWork;
  vEnsure(w.r, n);
  vEnsure(w.z, n);
  vEnsure(w.p, n);
  vEnsure(w.q, n);
  double* r = w.r.data();
  double* z = w.z.data();
  double* p = w.p.data();
  double* q = w.q.data();
  MgKrylovResult out;
  vInTeam(n, nThreads, [&](bool bTeam) {
    const double tol = eps * std::sqrt(dDot(n, f, f, bTeam));
    double rNorm = std::sqrt(dResidual(A, f, x, r, bTeam));
    int it = 0;
    bool bRan = true, bConverged = rNorm <= tol;
    // Restarted from the true residual when the recursive one claims convergence too early.
    while (!bConverged && bRan && it < nLimit) {
      vCycle(h, A, 0, r, z, bTeam);
      vCopy(n, z, p, bTeam);
      double rho = dDot(n, r, z, bTeam);
      while (it < nLimit) {
        const double pq = dMultiplyDot(A, p, q, bTeam);
        if (!(pq > 0.0) || !(rho > 0.0)) {
          bRan = false;
          break;
        }
        const double alpha = rho / pq;
        const double rr = dSumBlocks(n, bTeam, [&](int lo, int hi) {
          double s = 0.0;
          for (int i = lo; i < hi; ++i) {
            x[i] += alpha * p[i];
            r[i] -= alpha * q[i];
            s += r[i] * r[i];
          }
          return s;
        });
        ++it;
        if (!std::isfinite(rr)) {
          bRan = false;
          break;
        }
        if (std::sqrt(rr) <= tol) break;
        vCycle(h, A, 0, r, z, bTeam);
        const double rhoNew = dDot(n, r, z, bTeam);
        const double beta = rhoNew / rho;
        rho = rhoNew;
        vForBlocks(n, bTeam, [&](int lo, int hi, int) {
          for (int i = lo; i < hi; ++i) p[i] = z[i] + beta * p[i];
        });
      }
      rNorm = std::sqrt(dResidual(A, f, x, r, bTeam));
      bConverged = rNorm <= tol;
    }
    if (!bTeam || omp_get_thread_num() == 0) {
      out.bRan = bRan;
      out.bConverged = bConverged;
      out.nIterations = it;
      out.dResidual = rNorm;
    }
  });
  return out;
}

MgKrylovResult mgGmres(MgHierarchy& h, const MgCsrView& A, const double* f, double* x, double eps,
                       int nLimit, int nRestart, int nThreads) {
  const int n = A.rows;
  const int m = std::max(1, std::min(nRestart, nLimit));
  Workspace& w = gWork;
  if (static_cast<int>(w.V.size()) < m + 1) w.V.resize(m + 1);
  if (static_cast<int>(w.Z.size()) < m) w.Z.resize(m);
  vEnsure(w.V[0], n);
  // Basis vectors already long enough from an earlier solve need no sizing (and no barrier).
  int nSized = 0;
  while (nSized < m && static_cast<int>(w.Z[nSized].size()) >= n && static_cast<int>(w.V[nSized + 1].size()) >= n)
    ++nSized;
  MgKrylovResult out;
  vInTeam(n, nThreads, [&](bool bTeam) {
    const bool bLead = !bTeam || omp_get_thread_num() == 0;
    // The Hessenberg matrix, rotations and right-hand side: each thread its own identical copy.
    std::vector<double> H((m + 1) * m, 0.0), cs(m), sn(m), g(m + 1), y(m);
    auto h_ = [&](int i, int j) -> double& { return H[i * m + j]; };
    const double tol = eps * std::sqrt(dDot(n, f, f, bTeam));
    int it = 0;
    bool bRan = true, bConverged = false;
    double beta = 0.0;
    for (;;) {
      double* v0 = w.V[0].data();
      beta = std::sqrt(dResidual(A, f, x, v0, bTeam));
      if (beta <= tol) {
        bConverged = true;
        break;
      }
      if (it >= nLimit || !bRan || !std::isfinite(beta)) break;
      const double scale0 = 1.0 / beta;
      vForBlocks(n, bTeam, [&](int lo, int hi, int) {
        for (int i = lo; i < hi; ++i) v0[i] *= scale0;
      });
      std::fill(g.begin(), g.end(), 0.0);
      g[0] = beta;
      int k = 0;   // basis vectors of this cycle
      while (k < m && it < nLimit) {
        const int j = k;
        if (j >= nSized) {
          if (bLead) {
            vEnsure(w.Z[j], n);
            vEnsure(w.V[j + 1], n);
          }
          if (bTeam) vSync();
        }
        double* zj = w.Z[j].data();
        double* wv = w.V[j + 1].data();
        vCycle(h, A, 0, w.V[j].data(), zj, bTeam);
        // w = A z_j and its product with v_0; then modified Gram-Schmidt, each subtraction fused
        // with the next product (the last one with |w|^2).
        const double* v0c = w.V[0].data();
        double dot = dSumBlocks(n, bTeam, [&](int lo, int hi) {
          double s = 0.0;
          for (int i = lo; i < hi; ++i) {
            wv[i] = dRowTimes(A, i, zj);
            s += wv[i] * v0c[i];
          }
          return s;
        });
        for (int i = 0; i <= j; ++i) {
          h_(i, j) = dot;
          const double* vi = w.V[i].data();
          const double* vNext = i < j ? w.V[i + 1].data() : wv;
          const double c = dot;
          dot = dSumBlocks(n, bTeam, [&](int lo, int hi) {
            double s = 0.0;
            for (int r = lo; r < hi; ++r) {
              wv[r] -= c * vi[r];
              s += wv[r] * vNext[r];
            }
            return s;
          });
        }
        const double hn = std::sqrt(dot);
        h_(j + 1, j) = hn;
        ++it;
        ++k;
        if (!std::isfinite(hn)) {
          bRan = false;
          break;
        }
        for (int i = 0; i < j; ++i) {
          const double a = h_(i, j), b = h_(i + 1, j);
          h_(i, j) = cs[i] * a + sn[i] * b;
          h_(i + 1, j) = -sn[i] * a + cs[i] * b;
        }
        const double a = h_(j, j), b = h_(j + 1, j);
        const double d = std::hypot(a, b);
        cs[j] = d > 0.0 ? a / d : 1.0;
        sn[j] = d > 0.0 ? b / d : 0.0;
        h_(j, j) = d;
        h_(j + 1, j) = 0.0;
        g[j + 1] = -sn[j] * g[j];
        g[j] = cs[j] * g[j];
        if (std::fabs(g[j + 1]) <= tol || hn == 0.0) break;
        const double scale = 1.0 / hn;
        vForBlocks(n, bTeam, [&](int lo, int hi, int) {
          for (int r = lo; r < hi; ++r) wv[r] *= scale;
        });
      }
      if (!bRan) break;
      // y from the triangle, x += Z y.
      for (int i = k - 1; i >= 0; --i) {
        double s = g[i];
        for (int c = i + 1; c < k; ++c) s -= h_(i, c) * y[c];
        y[i] = h_(i, i) != 0.0 ? s / h_(i, i) : 0.0;
      }
      vForBlocks(n, bTeam, [&](int lo, int hi, int) {
        for (int r = lo; r < hi; ++r) {
          double s = x[r];
          for (int c = 0; c < k; ++c) s += y[c] * w.Z[c][r];
          x[r] = s;
        }
      });
    }
    if (!bRan) beta = std::sqrt(dResidual(A, f, x, w.V[0].data(), bTeam));
    if (bLead) {
      out.bRan = bRan;
      out.bConverged = bConverged;
      out.nIterations = it;
      out.dResidual = beta;
    }
  });
  return out;
}
