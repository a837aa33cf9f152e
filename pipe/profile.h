// A symmetric positive definite linear system in profile (skyline) storage, solved by Cholesky:
// the node balances of one coolant circuit. Channel networks are nearly one-dimensional, so in
// reverse Cuthill-McKee order their profile stays narrow and the direct solve is cheap.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

struct ProfileSystem {
  int size = 0;
  std::vector<int> first;          // row i holds columns first[i]..i of the lower triangle
  std::vector<size_t> row_start;   // offset of row i in `lower`; size + 1 entries
  std::vector<double> lower;       // the matrix, then its Cholesky factor
  std::vector<double> rhs;         // the right-hand side, then the solution
};

// Reverse Cuthill-McKee order of a graph of `adjacency.size()` vertices: order[k] is the vertex
// placed at position k. Every connected part is numbered, starting from a vertex of least degree.
std::vector<int> ReverseCuthillMcKee(const std::vector<std::vector<int>>& adjacency);

// The profile of `size` unknowns coupled by the pairs (i, j); every diagonal entry exists.
void vSetProfile(ProfileSystem& s, int size, const std::vector<std::pair<int, int>>& pairs);

// Zeroes matrix and right-hand side, keeping the profile.
void vClearProfile(ProfileSystem& s);

// Adds v to entry (i, j) and, through the symmetry, to (j, i); (i, j) must lie in the profile.
void vAddToProfile(ProfileSystem& s, int i, int j, double v);

// Factors the matrix and solves; the solution replaces the right-hand side. False when the matrix
// is not positive definite or a value is not finite.
bool bSolveProfile(ProfileSystem& s);
