// The lagged couplings of the boundary-element rows, gathered by source block.
//
// A row's couplings of at most 0.01 (after scaling) go to the right-hand side at the current wall
// temperatures (and the solvers take them at their own iterates), and they are most of each row: on a finely meshed block nearly every exterior
// coupling is lagged. Kept one by one they cost 8 bytes each (3 GB at 8k elements would be 40 GB
// at 30k); most of them are far from their row and vary smoothly over a patch of neighbours.
//
// The unknowns fall into blocks of kLagBlock neighbours of one face kind (a space-filling order of
// their elements' centres). With d = (x - c)/rho the offset of an element's centre x from its
// block's centre c in block radii and w the element's size, a row's lagged couplings v_k to the
// block are kept as the four numbers
//   a = M+ m,   m = sum_k v_k [1, d_k],   M = sum_(k in block) w_k [1, d_k][1, d_k]^T
// (M+ the pseudo-inverse), and their sum over unknowns y is taken as a . P(y) with the block's
// moments P(y) = sum_k w_k [1, d_k] y_k: exact whenever y is linear over the block, whichever of
// its columns the row lagged. Blocks are grouped again, kGroup at a time, into coarser ones
// (kLevels levels in all); a coupling is gathered into the coarsest of its blocks that lies
// farther from the row's point than kFarBlock of its radii, and kept one by one when even its
// finest block is nearer.
#pragma once

#include <array>
#include <vector>

#include "cool/mouldsolvers.h"
#include "cool/quadrature.h"

constexpr int kLagBlock = 16;
constexpr int kGroup = 8;
constexpr int kLevels = 4;
constexpr double kFarBlock = 2.0;

struct LaggedBlocks {
  int blocks = 0;                             // of all levels, numbered from 1
  int finest = 0;                             // blocks 1..finest are the finest level
  // Per unknown and level (finest first): its block (0: none, e.g. channel walls) and w [1, d].
  std::vector<std::array<int, kLevels>> block;
  std::vector<std::array<std::array<double, 4>, kLevels>> basis;
  std::vector<Vector3> centre;                // per block
  std::vector<double> radius;                 // per block (cm)
  std::vector<std::array<double, 16>> pinv;   // per block: M+, row-major
  MouldRows near;                             // couplings kept one by one (columns: unknowns)
  MouldRows far;                              // gathered: column = block, value = a[0]
  std::vector<std::array<float, 3>> far_slope;   // per slot of `far`: a[1..3]
};

// The blocks over unknowns 1..n: point, size and face kind of each unknown's element; `gathered`
// false keeps an unknown out of every block. Rows start empty.
void vBuildLaggedBlocks(int n, const std::vector<Vector3>& point, const std::vector<double>& size,
                        const std::vector<int>& face_kind, const std::vector<char>& gathered, LaggedBlocks& lag);

// One row's lagged couplings as they are stored: the ones kept one by one (column, value) in
// column order, and the gathered ones (block, a[0..3]) in block order.
struct LaggedRow {
  std::vector<std::pair<int, float>> near;
  std::vector<std::pair<int, std::array<float, 4>>> far;
};

// A thread's work space for gathering rows, kept from row to row: sized to the blocks at its first
// row, and left clean after each (only the entries a row touched are reset).
struct LaggedGatherWork {
  std::vector<std::pair<int, std::array<double, 4>>> touched;   // per block gathered into: m
  std::vector<int> slot;             // per block: its place in touched, -1 none
  std::vector<signed char> far;      // per block: -1 not yet known, 0 near, 1 far
  std::vector<int> judged;           // blocks whose far is known
};

// Gathers a row's lagged couplings (column, value; columns increasing) seen from `at` into
// `row`. Reads the blocks only, so rows can be gathered on several threads at once, each with
// its own work space.
void vGatherLaggedRow(const Vector3& at, const std::vector<std::pair<int, double>>& lagged, const LaggedBlocks& lag,
                      LaggedGatherWork& work, LaggedRow& row);

// Stores a gathered row as row u. Rows must come in increasing order.
void vAppendLaggedRow(int u, const LaggedRow& row, LaggedBlocks& lag);

// Rows whose lagged sums vLaggedSums takes side by side.
constexpr int kRowsSideBySide = 4;

// The moments P of every block for unknowns y (1..n).
std::vector<std::array<double, 4>> sBlockMoments(const LaggedBlocks& lag, const std::vector<double>& y);

// Sum of row u's lagged couplings times y, with the blocks' moments of y.
double dLaggedSum(const LaggedBlocks& lag, int u, const std::vector<double>& y,
                  const std::vector<std::array<double, 4>>& moments);
// dLaggedSum of rows u .. u + kRowsSideBySide - 1 (those up to the row count) into sum[row - u],
// each to the bit what dLaggedSum gives, the rows' sums taken side by side.
void vLaggedSums(const LaggedBlocks& lag, int u, const std::vector<double>& y,
                 const std::vector<std::array<double, 4>>& moments, double (&sum)[kRowsSideBySide]);
// The same sum for a gathered row, to the bit what dLaggedSum gives once the row is stored.
double dLaggedSum(const LaggedRow& row, const std::vector<double>& y, const std::vector<std::array<double, 4>>& moments);
