// Checks and products on the compressed sparse rows that both solver layers take: arrays that
// start at position 0 while the row pointers and column numbers in them are 1-based
// (ia[0] = 1, row r's entries at positions ia[r-1]-1 .. ia[r]-2, columns 1..n).
#pragma once

#include <cstddef>

// What a structure check found first.
enum class CsrFault {
  kNone,
  kRowPointers,        // ia[0] != 1, ia decreasing, or ia[n] != nnz + 1
  kColumnRange,        // a column number outside 1..n
  kDuplicateColumn,    // a column twice in one row
  kDiagonalNotFirst,   // (diagonal-first rule) a row whose first entry is not its own column
  kNotAscending,       // (ascending rule) columns of a row not strictly ascending
  kBelowDiagonal,      // (upper-triangle rule) a column number below the row number
};

struct CsrRules {
  bool bDiagonalFirst = false;   // every row non-empty, its first entry the diagonal
  bool bAscending = false;       // strictly ascending columns in every row
  bool bUpperOnly = false;       // no entry below the diagonal
};

// Checks the layout of an n x n matrix with nnz stored entries against the rules. Pointers must
// be valid for n + 1 (ia) and nnz (ja) entries.
CsrFault iCheckCsr(int n, int nnz, const int* ia, const int* ja, const CsrRules& rules);

// True when every value is finite.
bool bAllFinite(const double* v, size_t n);

// True when a[r][c] and a[c][r] agree for every pair within dTolerance relative to
// max(sqrt(|a[r][r] a[c][c]|), |a[r][c]|, |a[c][r]|); an entry missing from the structure counts
// as 0. The layout must have passed iCheckCsr (no duplicates).
bool bCsrSymmetric(int n, const int* ia, const int* ja, const double* a, double dTolerance);

// The same test for a matrix that has passed iCheckCsr with the diagonal-first rule, on nThreads
// threads: each stored entry against its mirror, found by a search of the mirror's row (no
// transposed copy). Long rows make the search dear: when the rows are on average (weighted by
// their entries) longer than kShortRowEntries, bCsrSymmetric.
// Matrices of fewer rows than the multigrid solve shares out (kMgTeamFrom, linsolve/multigrid.h)
// are tested on one thread.
inline constexpr int kShortRowEntries = 32;
bool bCsrSymmetricDiagonalFirst(int n, const int* ia, const int* ja, const double* a,
                                double dTolerance, int nThreads);

// The same test for a matrix that has passed iCheckCsr with the ascending rule, on nThreads
// threads: each stored entry against its mirror, found by bisection of the mirror's row.
bool bCsrSymmetricAscending(int n, const int* ia, const int* ja, const double* a, double dTolerance,
                            int nThreads);

// bAllFinite on nThreads threads.
bool bAllFinite(const double* v, size_t n, int nThreads);

double dNorm2(const double* v, size_t n);
