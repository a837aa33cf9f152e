// Linear-solver figures: the multigrid call (BoomerAMG-CG to 1e-8) on 2-D P1 Poisson with 1000x
// coefficient jumps at 1e4, 1e5 and 1e6 unknowns, and the direct sparse solver (CHOLMOD) on thin
// 3-D elastic plates clamped along one edge. One summary line per size; figures only.
// Usage: bench_linsolve [largest Poisson unknown count, default 1000000 [multigrid threads, default 1,8
//        (comma-separated) [plates: 0 skips them]]]
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "linsolve/direct_sparse.h"
#include "linsolve/samg.h"
#include "tools/models/sparse_models.h"

namespace {

double dSeconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double dPeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;   // kB on Linux
}

void vPoissonRun(int nx, int threads) {
  const auto t0 = std::chrono::steady_clock::now();
  const models::SparseSystem s = models::diagonalFirst(models::poisson2d(nx, nx, [nx](int i, int j) {
    return ((8 * i / nx + 8 * j / nx) % 2) ? 1000.0 : 1.0;
  }));
  const std::vector<double> exact = models::smoothField(s.n);
  const std::vector<double> f = models::multiply(s, exact);
  const double generate = dSeconds(t0);
  std::vector<double> u(s.n, 0.0);
  int iu[1] = {0}, ip[1] = {0}, iscale[1] = {0};
  double resIn = 0, resOut = 0;
  int iterations = 0, ierr = 0;
  SAMG_SET_OMP_NUM_THREADS_EXTERNAL(threads);
  SAMG_SET_MODE_MESS(-3);
  SAMG_SET_NTYP_GALERKIN(6);
  SAMG(s.n, s.nnz(), 1, s.ia.data(), s.ja.data(), s.a.data(), f.data(), u.data(), iu, 1, ip, 1,
       12, iscale, resIn, resOut, iterations, ierr, 10, 1, 1e-8, 110100, 5112, 2.2, 1.7, 0.0, 2.4,
       -1.0, -2, -2);
  const SamgCallSummary last = SamgLastCall();
  std::printf("samg    poisson2d  unknowns %8d  entries %9d  generate %6.2f s  setup %6.2f s  "
              "solve %6.3f s  threads %2d  iterations %3d  residual %.1e  error %.1e  ierr %d  peak %6.0f MB\n",
              s.n, s.nnz(), generate, last.dSetupSeconds, last.dSolveSeconds, threads, iterations,
              last.dRelativeResidual, models::maxRelativeError(u, exact), ierr, dPeakMegabytes());
  std::fflush(stdout);
}

void vPlateRun(int nx) {
  const auto t0 = std::chrono::steady_clock::now();
  // A 10 cm x 10 cm x 2 mm plate, two elements through the thickness.
  const models::SparseSystem s = models::elasticity3d(nx, nx, 2, 10.0, 10.0, 0.2, 2.5e10, 0.38);
  const std::vector<double> exact = models::smoothField(s.n);
  const std::vector<double> b = models::multiply(s, exact);
  const double generate = dSeconds(t0);
  std::vector<double> x(s.n, 0.0);
  DirectSparseHandle h;
  double reorder = 0, factor = 0, solve = 0;
  auto t = std::chrono::steady_clock::now();
  int status = iDirectSparseCreate(h, kDirectSparseOutOfCoreVariable);
  if (status == 0) {
    status = iDirectSparseDefineStructure(h, kDirectSparseNonSymmetric, s.ia.data(), s.n, s.n,
                                          s.ja.data(), s.nnz());
  }
  if (status == 0) status = iDirectSparseReorder(h, kDirectSparseDefaults, nullptr);
  reorder = dSeconds(t);
  t = std::chrono::steady_clock::now();
  if (status == 0) status = iDirectSparseFactorReal(h, kDirectSparsePositiveDefinite, s.a.data());
  factor = dSeconds(t);
  t = std::chrono::steady_clock::now();
  if (status == 0) status = iDirectSparseSolveReal(h, kDirectSparseDefaults, b.data(), 1, x.data());
  solve = dSeconds(t);
  if (status == 0) status = iDirectSparseDelete(h, kDirectSparseDefaults);
  std::printf("direct  plate3d    unknowns %8d  entries %9d  generate %6.2f s  reorder %6.2f s  "
              "factor %6.2f s  solve %6.2f s  error %.1e  status %d  peak %6.0f MB\n",
              s.n, s.nnz(), generate, reorder, factor, solve, models::maxRelativeError(x, exact), status,
              dPeakMegabytes());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const long largest = argc > 1 ? std::atol(argv[1]) : 1000000;
  std::vector<int> threadCounts;
  for (const char* p = argc > 2 ? argv[2] : "1,8"; *p;) {
    char* end = nullptr;
    const long t = std::strtol(p, &end, 10);
    if (end == p) break;
    if (t > 0) threadCounts.push_back(static_cast<int>(t));
    p = *end == ',' ? end + 1 : end;
  }
  for (int nx : {51, 101, 317, 1001}) {
    if (static_cast<long>(nx - 1) * (nx - 1) > largest) continue;
    for (int threads : threadCounts) vPoissonRun(nx, threads);
  }
  if (argc > 3 && std::atoi(argv[3]) == 0) return 0;
  for (int nx : {30, 60, 90}) vPlateRun(nx);
  return 0;
}
