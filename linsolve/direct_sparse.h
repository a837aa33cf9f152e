// The direct sparse solver of the warpage solve: a handle that is created, given the sparse
// structure, reordered, factored, used to solve and deleted, in this order. Our own layer over
// SuiteSparse CHOLMOD (supernodal Cholesky; the better of METIS nested dissection and AMD by fill),
// for symmetric positive-definite matrices only.
//
// The matrix: n x n compressed sparse rows whose arrays start at position 0 while the numbers in
// them stay 1-based (a caller with 1-based arrays moves them down one slot, or passes &ia[1]):
// row r's entries stand at positions ia[r-1]-1 .. ia[r]-2 with strictly ascending columns 1..n.
// Either every entry of each row is given (kDirectSparseNonSymmetric: the matrix must still be
// symmetric; it is checked when the values come) or only the upper triangle, diagonal included
// (kDirectSparseUpperTriangle).
//
// Every call returns a status, kDirectSparseSuccess (0) or one of the codes below; a later call
// of the sequence is meant to be made only when the earlier ones returned 0 (a call out of order
// returns kDirectSparseBadSequence). The handle owns everything the solver holds and releases it
// when it goes out of scope, also when a failed call ended the sequence before the delete.
// Threads: while the layer is in CHOLMOD, no other OpenMP thread runs or spins for it (its own
// parallel regions and its BLAS on the calling thread); the reordering finds its two orderings on
// two of the caller's threads at once when the caller has two, and the numeric factorisation and
// the solves run on the caller's OpenMP threads (omp_get_max_threads), their results the same bit
// for bit on any thread count. The caller's OpenMP thread count and nesting settings stand again when a call
// returns.
#pragma once

#include <memory>

// Statuses.
inline constexpr int kDirectSparseSuccess = 0;
inline constexpr int kDirectSparseBadSequence = 1;       // handle not created, or step missing
inline constexpr int kDirectSparseBadOption = 2;         // an option value the layer does not know
inline constexpr int kDirectSparseBadArgument = 3;       // null array, n < 1, not square, nRhs < 1
inline constexpr int kDirectSparseBadStructure = 4;      // row pointers, column range or order
inline constexpr int kDirectSparseNotSymmetric = 5;      // full rows whose values are not symmetric
inline constexpr int kDirectSparseNotPositiveDefinite = 6;   // a pivot <= 0 (also exactly singular)
inline constexpr int kDirectSparseSingular = 7;          // numerically singular: a pivot below
                                                         // 1e-14 of its diagonal entry
inline constexpr int kDirectSparseOutOfMemory = 8;       // also: factor above the memory limit
inline constexpr int kDirectSparseNonFinite = 9;         // NaN or Inf in values, rhs or solution
inline constexpr int kDirectSparseFailure = 10;          // library failure or inaccurate solution

// Option values.
inline constexpr int kDirectSparseDefaults = 0;
inline constexpr int kDirectSparseOutOfCoreVariable = 1024;   // create: out-of-core storage as the
                                                              // solver chooses (CHOLMOD works in
                                                              // core; the memory limit applies)
inline constexpr int kDirectSparseNonSymmetric = 536871104;   // define: full rows given
inline constexpr int kDirectSparseUpperTriangle = 536870913;  // define: upper triangle given
inline constexpr int kDirectSparsePositiveDefinite = 134217792;   // factor (also the default 0)

struct DirectSparseSolver;   // the solver's state, private to the layer

struct DirectSparseHandle {
  DirectSparseHandle();
  ~DirectSparseHandle();
  DirectSparseHandle(DirectSparseHandle&&) noexcept;
  DirectSparseHandle& operator=(DirectSparseHandle&&) noexcept;
  std::unique_ptr<DirectSparseSolver> pSolver;
};

// Creates the solver in `handle` (a handle already in use is released first).
// iOption: kDirectSparseDefaults or kDirectSparseOutOfCoreVariable.
int iDirectSparseCreate(DirectSparseHandle& handle, int iOption);

// Takes the structure: ia (nRows + 1 entries), ja (nNonZeros entries); copied, the caller's
// arrays are not kept. iOption: kDirectSparseNonSymmetric or kDirectSparseUpperTriangle.
int iDirectSparseDefineStructure(DirectSparseHandle& handle, int iOption, const int* ia,
                                 int nRows, int nCols, const int* ja, int nNonZeros);

// Fill-reducing ordering and symbolic analysis. iOption: kDirectSparseDefaults (the layer's
// ordering); pPermutation is not read.
int iDirectSparseReorder(DirectSparseHandle& handle, int iOption, const int* pPermutation);

// Memory limit of the factor in megabytes (0: none, the default). Checked against the factor's
// size known from the reordering: a factor that would exceed it returns kDirectSparseOutOfMemory
// from the factor call instead of being attempted.
int iDirectSparseSetMemoryLimit(DirectSparseHandle& handle, long long nMegabytes);

// Numeric factorisation with the values a (nNonZeros entries, in the order of ja).
// iOption: kDirectSparsePositiveDefinite or kDirectSparseDefaults. May be repeated with new values
// of the same structure.
int iDirectSparseFactorReal(DirectSparseHandle& handle, int iOption, const double* a);

// Solves for nRhs right-hand sides stored one after the other (n entries each) in rhs, into
// solution (same layout). iOption: kDirectSparseDefaults. The solution is written only on success.
int iDirectSparseSolveReal(DirectSparseHandle& handle, int iOption, const double* rhs, int nRhs,
                           double* solution);

// Releases the solver. iOption: kDirectSparseDefaults.
int iDirectSparseDelete(DirectSparseHandle& handle, int iOption);

// Text for a status, for messages.
const char* sDirectSparseStatusText(int status);
