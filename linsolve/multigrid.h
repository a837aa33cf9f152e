// The solve phase of the multigrid call: a V-cycle over a kept hierarchy (the levels' matrices
// and interpolations, taken from the set-up) as preconditioner of conjugate gradients or of
// restarted GMRES, on the threads the caller gives.
//
// Results do not depend on the thread count, bit for bit: every vector is cut into blocks of
// kRowsPerBlock rows that depend only on its length; a smoothing sweep runs Gauss-Seidel inside
// each block and Jacobi across blocks (the values of the other blocks from before the sweep, their
// couplings added to the diagonal: the l1 hybrid smoother, convergent for symmetric positive
// definite matrices), and every sum over a vector is summed block by block, then over the blocks
// in their order. Threads only decide who computes which block, so the team may also be smaller
// than asked: when the barriers show that the machine has no processors to spare (most waits end
// asleep), the next solves run on half the threads, and later ones try more again.
#pragma once

#include <vector>

inline constexpr int kRowsPerBlock = 512;
// Systems and levels of fewer rows run on one thread (the barriers would cost more than the work).
inline constexpr int kMgTeamFrom = 16 * kRowsPerBlock;

// Sets that row count (tests send small systems through the threaded path with 1).
void vMgSetTeamFrom(int nRows);

// A square or rectangular matrix in compressed sparse rows. `base` 0 (our own copies) or 1 (the
// caller's 1-based numbers, arrays from position 0): row i's entries at ia[i]-base .. ia[i+1]-base-1,
// columns ja[k]-base.
struct MgCsrView {
  int rows = 0, cols = 0, base = 0;
  const int* ia = nullptr;
  const int* ja = nullptr;
  const double* a = nullptr;
};

struct MgCsr {
  int rows = 0, cols = 0;
  std::vector<int> ia, ja;   // 0-based
  std::vector<double> a;
  MgCsrView view() const { return {rows, cols, 0, ia.data(), ja.data(), a.data()}; }
};

// Transpose (restriction from interpolation).
MgCsr mgTranspose(const MgCsr& p);

// One level of the hierarchy. Level 0's matrix is the caller's (passed to each solve); the
// coarser ones are kept here, with the interpolation from the next coarser level.
struct MgLevel {
  MgCsr A;                        // levels >= 1
  MgCsr P, R;                     // to this level from the next coarser one, and its transpose
  std::vector<double> invDiag;    // smoother: 1 / (a_ii + sum of |a_ij| over other blocks)
  std::vector<double> b, x, xOld, r;   // work vectors (levels >= 1 use b and x; all use r, xOld)
};

struct MgHierarchy {
  std::vector<MgLevel> levels;   // finest first; at least one
  // The coarsest level: dense LU factors with row pivots; a pivot lost to round-off (singular
  // coarsest matrix) gives 0 for its unknown.
  int nDense = 0;
  std::vector<double> lu;
  std::vector<int> pivot;
  std::vector<char> dropped;
  bool bDenseCoarsest = false;   // else the coarsest level is smoothed only
};

// Sets the smoother of level 0 for the matrix A0 and makes the work vectors; factors the
// coarsest level (once: bCoarse). Returns false when the sizes do not fit.
bool bMgPrepare(MgHierarchy& h, const MgCsrView& A0, int nThreads, bool bCoarse);

struct MgKrylovResult {
  bool bRan = false;         // no breakdown
  bool bConverged = false;
  int nIterations = 0;
  double dResidual = 0.0;    // ||f - A x|| of the returned x, computed from x
};

// Preconditioned conjugate gradients from x (in/out) to ||f - A x|| <= eps ||f||, at most nLimit
// iterations. bRan is false when a search direction has no positive curvature.
MgKrylovResult mgConjugateGradients(MgHierarchy& h, const MgCsrView& A, const double* f, double* x,
                                    double eps, int nLimit, int nThreads);

// Right-preconditioned restarted GMRES (flexible form: the preconditioned basis is kept), the
// same stopping test; the restart length is nRestart.
MgKrylovResult mgGmres(MgHierarchy& h, const MgCsrView& A, const double* f, double* x, double eps,
                       int nLimit, int nRestart, int nThreads);

// ||f - A x|| with the block-fixed sums, on nThreads threads.
double dMgResidualNorm(const MgCsrView& A, const double* f, const double* x, int nThreads);
