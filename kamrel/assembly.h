// The linear system of the warpage model over plain arguments: node neighbourhoods, equation
// numbers, the compressed-sparse-row structure (each row starts with its own node's columns),
// assembly of element matrices and loads, diagonal first and positive, and the direct solve that
// factors once and solves for as many load vectors as the passes need.
//
// Nodes are the layered nodes 1..L; a node's code says its free DOFs: 1 three (x, y, z), -2 one
// (along e1 of its boundary frame), -3 two (e1, e2), -1 none. Triangles list their six nodes
// (1-based, slots 1..6). Equations and CSR arrays are 1-based (slot 0 unused); ia[r]..ia[r+1]-1
// are row r's entries.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "kamrel/element.h"
#include "linsolve/direct_sparse.h"

// Free DOFs of a node code (0 for -1 and anything unknown).
int nFreeDofs(int code);

struct WarpSystem {
  int nNodes = 0;
  std::vector<std::vector<int>> neighbours;   // per node: itself first, then its triangles' nodes
  std::vector<int> firstEquation;             // per node, 0 without free DOFs
  std::vector<int> equationDof;               // per equation: global DOF 3k - 2 + rank
  int nEquations = 0;
  std::vector<int> ia, ja;                    // 1-based rows and entries
  std::vector<double> a;
  std::vector<int> iu, ip;                    // component rank 1..3 and point number per equation
};

// Neighbour lists, equation numbers, CSR structure with zero values, iu and ip.
void vBuildWarpSystem(int nNodes, const std::vector<WedgeTriangle>& triangles,
                      const std::vector<int>& codes, WarpSystem& sys);

// Adds one element's stiffness (and, when rhs is given, its load) at its nodes' equations.
void vAddElement(const WedgeTriangle& tri, const std::vector<int>& codes,
                 const std::array<std::array<double, 19>, 19>& k, const std::array<double, 19>* f,
                 WarpSystem& sys, std::vector<double>* rhs);

// Adds an element load alone.
void vAddElementLoad(const WedgeTriangle& tri, const std::vector<int>& codes,
                     const std::array<double, 19>& f, const WarpSystem& sys,
                     std::vector<double>& rhs);

// Forms every element with `form` (in parallel, in chunks of fixed buffers) and adds them in
// element order, each thread the rows of its own nodes, so the result does not depend on the
// thread count: the stiffness into sys,
// the residual-stress and the thermal loads into their own right-hand sides (1-based, sized
// n + 1 here). Returns the number of elements with a point of non-positive det J.
int nAssembleWarpSystem(const std::vector<WedgeTriangle>& triangles, const std::vector<int>& codes,
                        const std::function<void(int, WedgeElement&)>& form, WarpSystem& sys,
                        std::vector<double>& rhsResidual, std::vector<double>& rhsThermal);

// Each row's own equation first (the node's own columns rotated), then rows with a negative
// diagonal turned with their right-hand side entries (signs recorded for later load vectors).
void vFinishRows(WarpSystem& sys, std::vector<int>& rowSign);

// Factor once, solve for each load vector. Every step's status is kept so a caller can report
// the call that failed and the layer's text.
struct WarpDirectSolve {
  DirectSparseHandle handle;
  std::vector<int> ia0, ja0;   // sorted rows, positions from 0, numbers 1-based
  std::vector<double> a0;
  int nStatus = 0;             // 0, or the status of the failed call
  std::string sFailedCall;     // its name
};

// Create, define (full rows), reorder, memory limit (megabytes, 0 none) and factor. The factor
// and the solves run on the caller's OpenMP threads, the same bits on any count.
int iFactorWarpSystem(const WarpSystem& sys, long long nMemoryLimitMb, WarpDirectSolve& solve);

// Solve for one right-hand side (1-based, rhs[1..n]) into x[1..n]; the status of the call.
int iSolveWarpSystem(WarpDirectSolve& solve, const std::vector<double>& rhs,
                     std::vector<double>& x);

// 90 % of the available physical memory in megabytes (0 when it cannot be read).
long long nMemoryLimitMegabytes();
