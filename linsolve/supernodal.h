// Numeric supernodal Cholesky factorisation on the caller's threads, over the symbolic supernodal
// factor that CHOLMOD's analysis built (its supernodes, their row lists and the place of each
// supernode's dense block in L->x); CHOLMOD's own solve then uses the factor as it stands.
// Private to the direct sparse layer.
//
// Left-looking, supernode by supernode: a supernode's block takes its columns of P A P', then the
// update of every descendant that has rows in its columns (ascending descendant order), then its
// dense Cholesky and the triangular solve of the rows below. A supernode needs only finished
// descendants, so independent subtrees run as tasks at once; the few large supernodes near the
// root also share their work out, in column chunks (each chunk takes all its updates in the fixed
// order) and row blocks of the triangular solve. Chunks and blocks depend only on the supernode's
// size, and every BLAS call runs on one thread, so the factor is the same bit for bit on any
// thread count: threads only decide who computes which piece.
#pragma once

#include <cholmod.h>

#include <vector>

struct SupernodalPlan {
  bool bReady = false;                 // false: the structure was not as assumed; use CHOLMOD's
  int n = 0;
  int nSuper = 0;
  // Columns of the lower triangle of P A P' (the caller's values reached by position).
  std::vector<SuiteSparse_long> columnStart;   // n + 1
  std::vector<int> row;                        // permuted row of each entry (>= its column)
  std::vector<SuiteSparse_long> source;        // position of its value among the layer's values
  // The supernodal tree (postordered: a subtree is the range first[s] .. s).
  std::vector<int> childStart, child;          // children of each supernode
  std::vector<int> parent;                     // -1 for a root
  std::vector<int> roots;
  std::vector<int> first;
  std::vector<double> ownFlops, subtreeFlops;  // estimated work of a supernode, of its subtree
  std::vector<double> subtreeEntries;          // entries of the factor in a subtree
  // Where each supernode's contribution to the rows below its diagonal block stands in the
  // forward solve's work array (nSuper + 1; the last is the array's size).
  std::vector<SuiteSparse_long> contributionStart;
  // Updates each supernode receives: descendant d's rows at positions p1 .. p2-1 of its row list
  // lie in the supernode's columns; ascending in d.
  struct Update {
    int d, p1, p2;
  };
  std::vector<SuiteSparse_long> updateStart;   // nSuper + 1
  std::vector<Update> updates;
};

// The plan for the symbolic supernodal factor L of the n x n matrix whose lower triangle is given
// in compressed columns (original numbering, 0-based). Pattern only: it serves every factorisation
// with this analysis.
void vPlanSupernodal(const cholmod_factor& L, int n, const SuiteSparse_long* colStart,
                     const SuiteSparse_long* rowIndex, SupernodalPlan& plan);

// Factors into L (numeric supernodal L L', values already allocated) with the lower-triangle
// values `values` (in rowIndex order) on nThreads threads. Returns -1 on success, else the first
// column of P A P' whose pivot was not positive, as a factorisation column by column would stop
// at (the factor is then unusable).
long nFactorSupernodal(const SupernodalPlan& plan, const double* values, cholmod_factor& L,
                       int nThreads);

// Solves L L' w = y in place (x: y in, w out, n entries in the order of P A P') on nThreads
// threads, with work of contributionStart[nSuper] entries: the forward solve supernode by
// supernode from the leaves (each gathers its descendants' contributions in ascending order),
// the backward one from the roots; the same bits on any thread count.
void vSolveSupernodal(const SupernodalPlan& plan, const cholmod_factor& L, double* x, double* work,
                      int nThreads);
