// Structure checks, symmetry test and products on 1-based compressed sparse rows.
#include "linsolve/csr.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "linsolve/multigrid.h"

CsrFault iCheckCsr(int n, int nnz, const int* ia, const int* ja, const CsrRules& rules) {
  if (ia[0] != 1 || ia[n] != nnz + 1) return CsrFault::kRowPointers;
  for (int r = 1; r <= n; ++r) {
    if (ia[r] < ia[r - 1]) return CsrFault::kRowPointers;
  }
  // seen[c - 1] holds the last row in which column c stood, so a repeat is found in one pass.
  std::vector<int> seen(n, 0);
  for (int r = 1; r <= n; ++r) {
    const int first = ia[r - 1] - 1, end = ia[r] - 1;
    for (int k = first; k < end; ++k) {
      const int c = ja[k];
      if (c < 1 || c > n) return CsrFault::kColumnRange;
      if (seen[c - 1] == r) return CsrFault::kDuplicateColumn;
      seen[c - 1] = r;
      if (rules.bAscending && k > first && c <= ja[k - 1]) return CsrFault::kNotAscending;
      if (rules.bUpperOnly && c < r) return CsrFault::kBelowDiagonal;
    }
    // An empty row has no diagonal either.
    if (rules.bDiagonalFirst && (first == end || ja[first] != r)) return CsrFault::kDiagonalNotFirst;
  }
  return CsrFault::kNone;
}

bool bAllFinite(const double* v, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

namespace {
// The share (1 / this) of the rows that the threaded symmetry test searches on the calling thread
// before it starts the team.
constexpr int kSerialShare = 8;

// a[r][c] = x and a[c][r] = y agree within dTolerance of the pair's scale.
bool bMirrorsAgree(double dRR, double dCC, double x, double y, double dTolerance) {
  const double scale = std::max({std::sqrt(std::fabs(dRR * dCC)), std::fabs(x), std::fabs(y)});
  return std::fabs(x - y) <= dTolerance * scale;
}
}  // namespace

bool bCsrSymmetric(int n, const int* ia, const int* ja, const double* a, double dTolerance) {
  const int nnz = ia[n] - 1;
  std::vector<double> diag(n + 1, 0.0);
  for (int r = 1; r <= n; ++r) {
    for (int k = ia[r - 1] - 1; k < ia[r] - 1; ++k) {
      if (ja[k] == r) diag[r] = a[k];
    }
  }
  // Transpose by counting: row c of the transpose lists (r, a[r][c]) for every r.
  std::vector<int> start(n + 2, 0);
  for (int k = 0; k < nnz; ++k) ++start[ja[k] + 1];
  for (int c = 1; c <= n + 1; ++c) start[c] += start[c - 1];
  std::vector<int> tRow(nnz);
  std::vector<double> tVal(nnz);
  {
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int r = 1; r <= n; ++r) {
      for (int k = ia[r - 1] - 1; k < ia[r] - 1; ++k) {
        const int slot = fill[ja[k]]++;
        tRow[slot] = r;
        tVal[slot] = a[k];
      }
    }
  }
  auto bAgree = [&](int r, int c, double x, double y) {
    return bMirrorsAgree(diag[r], diag[c], x, y, dTolerance);
  };
  // Row r of A scattered into a dense work row, compared with row r of the transpose.
  std::vector<double> work(n + 1, 0.0);
  std::vector<int> mark(n + 1, 0);
  for (int r = 1; r <= n; ++r) {
    for (int k = ia[r - 1] - 1; k < ia[r] - 1; ++k) {
      work[ja[k]] = a[k];
      mark[ja[k]] = r;
    }
    for (int s = start[r]; s < start[r + 1]; ++s) {
      const int c = tRow[s];
      const double x = mark[c] == r ? work[c] : 0.0;
      if (!bAgree(r, c, x, tVal[s])) return false;
      mark[c] = -r;   // matched
    }
    for (int k = ia[r - 1] - 1; k < ia[r] - 1; ++k) {
      // An entry of row r whose mirror is not stored must be zero.
      if (mark[ja[k]] == r && !bAgree(r, ja[k], a[k], 0.0)) return false;
    }
  }
  return true;
}

bool bCsrSymmetricDiagonalFirst(int n, const int* ia, const int* ja, const double* a,
                                double dTolerance, int nThreads) {
  // Each entry's search scans its mirror's row: for a symmetric pattern the work is the sum of the
  // squared row lengths. A few long rows (an inlet node joined to a whole ring) cost little;
  // many make the transposed copy the cheaper way.
  long long searchWork = 0;
  for (int r = 1; r <= n; ++r) {
    const long long length = ia[r] - ia[r - 1];
    searchWork += length * length;
  }
  if (searchWork > static_cast<long long>(kShortRowEntries) * (ia[n] - 1)) {
    return bCsrSymmetric(n, ia, ja, a, dTolerance);
  }
  // One pair that disagrees decides: the rows after it are skipped (by every thread once it is
  // seen). Rows replaced for prescribed values usually show it within the first rows, so those
  // are searched on the calling thread before the team starts on the rest.
  std::atomic<bool> bSymmetric{true};
  auto vSearchRow = [&](int r) {
    if (!bSymmetric.load(std::memory_order_relaxed)) return;
    const double dRR = a[ia[r - 1] - 1];
    for (int k = ia[r - 1]; k < ia[r] - 1; ++k) {
      const int c = ja[k];
      double mirror = 0.0;   // an entry missing from the structure counts as 0
      for (int m = ia[c - 1] - 1; m < ia[c] - 1; ++m) {
        if (ja[m] == r) {
          mirror = a[m];
          break;
        }
      }
      if (!bMirrorsAgree(dRR, a[ia[c - 1] - 1], a[k], mirror, dTolerance)) {
        bSymmetric.store(false, std::memory_order_relaxed);
        return;
      }
    }
  };
  const int threads = n >= kMgTeamFrom ? std::max(nThreads, 1) : 1;
  const int nFirst = threads > 1 ? n / kSerialShare : n;
  for (int r = 1; r <= nFirst && bSymmetric.load(std::memory_order_relaxed); ++r) vSearchRow(r);
  if (nFirst < n && bSymmetric.load(std::memory_order_relaxed)) {
#pragma omp parallel for num_threads(threads) schedule(static)
    for (int r = nFirst + 1; r <= n; ++r) vSearchRow(r);
  }
  return bSymmetric.load();
}

namespace {
// The stored value of (r, c) in a row with ascending columns, 0 when the structure has none.
double dEntryOfAscendingRow(int r, int c, const int* ia, const int* ja, const double* a) {
  const int* begin = ja + ia[r - 1] - 1;
  const int* end = ja + ia[r] - 1;
  const int* at = std::lower_bound(begin, end, c);
  return at != end && *at == c ? a[at - ja] : 0.0;
}
}  // namespace

bool bCsrSymmetricAscending(int n, const int* ia, const int* ja, const double* a, double dTolerance,
                            int nThreads) {
  bool bSymmetric = true;
  const int threads = n >= kMgTeamFrom ? std::max(nThreads, 1) : 1;
#pragma omp parallel for num_threads(threads) schedule(static) reduction(&& : bSymmetric)
  for (int r = 1; r <= n; ++r) {
    const double dRR = dEntryOfAscendingRow(r, r, ia, ja, a);
    for (int k = ia[r - 1] - 1; k < ia[r] - 1; ++k) {
      const int c = ja[k];
      if (c == r) continue;
      const double dCC = dEntryOfAscendingRow(c, c, ia, ja, a);
      if (!bMirrorsAgree(dRR, dCC, a[k], dEntryOfAscendingRow(c, r, ia, ja, a), dTolerance)) bSymmetric = false;
    }
  }
  return bSymmetric;
}

bool bAllFinite(const double* v, size_t n, int nThreads) {
  bool bFinite = true;
  const long long count = static_cast<long long>(n);
#pragma omp parallel for num_threads(std::max(nThreads, 1)) schedule(static) reduction(&& : bFinite)
  for (long long i = 0; i < count; ++i) bFinite = bFinite && std::isfinite(v[i]);
  return bFinite;
}

double dNorm2(const double* v, size_t n) {
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) sum += v[i] * v[i];
  return std::sqrt(sum);
}
