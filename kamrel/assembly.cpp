// Structure, assembly and direct solve of the warpage system (assembly.h). The structure is
// built once from the node neighbourhoods; a column is found by walking the row node's neighbour
// list, so no search structure is kept. The stiffness is the same in every pass, so it is
// assembled and factored once and each pass costs one solve.
#include "kamrel/assembly.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <numeric>
#include <utility>

#include <omp.h>
#include <unistd.h>

int nFreeDofs(int code) {
  switch (code) {
    case 1: return 3;
    case -2: return 1;
    case -3: return 2;
    default: return 0;
  }
}

void vBuildWarpSystem(int nNodes, const std::vector<WedgeTriangle>& triangles,
                      const std::vector<int>& codes, WarpSystem& sys) {
  sys = WarpSystem{};
  sys.nNodes = nNodes;
  // Node -> triangle lists in element order (compressed rows), then the neighbour lists (each
  // node once), node by node on the threads.
  const int nTriangles = static_cast<int>(triangles.size());
  std::vector<int> firstTriangle(nNodes + 2, 0), nodeTriangles(6 * triangles.size());
  for (int e = 0; e < nTriangles; ++e)
    for (int k = 1; k <= 6; ++k) ++firstTriangle[triangles[e][k] + 1];
  for (int j = 1; j <= nNodes + 1; ++j) firstTriangle[j] += firstTriangle[j - 1];
  {
    std::vector<int> at(firstTriangle.begin(), firstTriangle.end() - 1);
    for (int e = 0; e < nTriangles; ++e)
      for (int k = 1; k <= 6; ++k) nodeTriangles[at[triangles[e][k]]++] = e;
  }
  sys.neighbours.assign(nNodes + 1, {});
#pragma omp parallel for schedule(static)
  for (int j = 1; j <= nNodes; ++j) {
    std::vector<int>& list = sys.neighbours[j];
    list.push_back(j);
    for (int t = firstTriangle[j]; t < firstTriangle[j + 1]; ++t)
      for (int k = 1; k <= 6; ++k) {
        const int node = triangles[nodeTriangles[t]][k];
        if (std::find(list.begin(), list.end(), node) == list.end()) list.push_back(node);
      }
  }

  // Equation numbers and DOFs.
  sys.firstEquation.assign(nNodes + 1, 0);
  sys.equationDof.assign(1, 0);
  sys.iu.assign(1, 0);
  sys.ip.assign(1, 0);
  int point = 0;
  for (int j = 1; j <= nNodes; ++j) {
    const int free = nFreeDofs(codes[j]);
    if (free == 0) continue;
    ++point;
    sys.firstEquation[j] = sys.nEquations + 1;
    for (int r = 0; r < free; ++r) {
      sys.equationDof.push_back(3 * (j - 1) + 1 + r);
      sys.iu.push_back(r + 1);
      sys.ip.push_back(point);
    }
    sys.nEquations += free;
  }

  // Rows: for every free DOF of a node, the equations of its neighbours with free DOFs (the
  // row lengths first, then the columns node by node on the threads).
  sys.ia.assign(sys.nEquations + 2, 0);
  sys.ia[1] = 1;
  for (int j = 1; j <= nNodes; ++j) {
    if (sys.firstEquation[j] == 0) continue;
    int length = 0;
    for (int node : sys.neighbours[j]) length += nFreeDofs(codes[node]);
    for (int r = 0; r < nFreeDofs(codes[j]); ++r)
      sys.ia[sys.firstEquation[j] + r + 1] = length;
  }
  for (int row = 1; row <= sys.nEquations; ++row) sys.ia[row + 1] += sys.ia[row];
  sys.ja.assign(sys.ia[sys.nEquations + 1], 0);
#pragma omp parallel for schedule(static)
  for (int j = 1; j <= nNodes; ++j) {
    for (int r = 0; r < nFreeDofs(codes[j]); ++r) {
      int at = sys.ia[sys.firstEquation[j] + r];
      for (int node : sys.neighbours[j])
        for (int c = 0; c < nFreeDofs(codes[node]); ++c) sys.ja[at++] = sys.firstEquation[node] + c;
    }
  }
  sys.a.assign(sys.ja.size(), 0.0);
}

namespace {

// Position in row `row` (of node a) of node b's first column, or 0 when b is no neighbour.
int nColumnOf(const WarpSystem& sys, const std::vector<int>& codes, int row, int nodeA,
              int nodeB) {
  int offset = 0;
  for (int node : sys.neighbours[nodeA]) {
    if (node == nodeB) return sys.ia[row] + offset;
    offset += nFreeDofs(codes[node]);
  }
  return 0;
}

}  // namespace

namespace {

// Element node p's rows: when k is given, its stiffness rows (all six nodes' columns) into the
// values a of sys's structure; its entries of the load vectors f into their right-hand sides.
void vAddNodeRows(const WedgeTriangle& tri, const std::vector<int>& codes, int p,
                  const std::array<std::array<double, 19>, 19>* k,
                  std::initializer_list<std::pair<const std::array<double, 19>*, std::vector<double>*>> loads,
                  const WarpSystem& sys, std::vector<double>& a) {
  const int nodeA = tri[p];
  const int freeA = nFreeDofs(codes[nodeA]);
  for (int r = 0; r < freeA; ++r) {
    const int row = sys.firstEquation[nodeA] + r;
    const int localRow = 3 * (p - 1) + 1 + r;
    for (const auto& [f, rhs] : loads) (*rhs)[row] += (*f)[localRow];
    if (k == nullptr) continue;
    for (int q = 1; q <= 6; ++q) {
      const int nodeB = tri[q];
      const int freeB = nFreeDofs(codes[nodeB]);
      if (freeB == 0) continue;
      const int at = nColumnOf(sys, codes, row, nodeA, nodeB);
      for (int c = 0; c < freeB; ++c) a[at + c] += (*k)[localRow][3 * (q - 1) + 1 + c];
    }
  }
}

}  // namespace

void vAddElementLoad(const WedgeTriangle& tri, const std::vector<int>& codes,
                     const std::array<double, 19>& f, const WarpSystem& sys,
                     std::vector<double>& rhs) {
  std::vector<double> unused;   // loads alone leave the matrix as it is
  for (int p = 1; p <= 6; ++p) vAddNodeRows(tri, codes, p, nullptr, {{&f, &rhs}}, sys, unused);
}

void vAddElement(const WedgeTriangle& tri, const std::vector<int>& codes,
                 const std::array<std::array<double, 19>, 19>& k, const std::array<double, 19>* f,
                 WarpSystem& sys, std::vector<double>* rhs) {
  for (int p = 1; p <= 6; ++p) {
    if (f != nullptr && rhs != nullptr) vAddNodeRows(tri, codes, p, &k, {{f, rhs}}, sys, sys.a);
    else vAddNodeRows(tri, codes, p, &k, {}, sys, sys.a);
  }
}

int nAssembleWarpSystem(const std::vector<WedgeTriangle>& triangles, const std::vector<int>& codes,
                        const std::function<void(int, WedgeElement&)>& form, WarpSystem& sys,
                        std::vector<double>& rhsResidual, std::vector<double>& rhsThermal) {
  rhsResidual.assign(sys.nEquations + 1, 0.0);
  rhsThermal.assign(sys.nEquations + 1, 0.0);
  constexpr int kChunk = 8192;   // elements formed between two additions (about 3 kB each)
  std::vector<WedgeElement> buffer(kChunk);
  const int nTriangles = static_cast<int>(triangles.size());
  int nBad = 0;
#pragma omp parallel
  {
    // Each thread adds the rows of its own nodes (blocks of kNodeBlock consecutive nodes dealt
    // round, so that the few nodes of one chunk of elements are shared out), every element in
    // element order: each entry takes the same additions in the same order on any thread count.
    const int nThreads = omp_get_num_threads(), t = omp_get_thread_num();
    constexpr int kNodeBlock = 16;
    auto bMine = [&](int node) { return (node / kNodeBlock) % nThreads == t; };
    for (int first = 0; first < nTriangles; first += kChunk) {
      const int count = std::min(kChunk, nTriangles - first);
#pragma omp for schedule(dynamic, 64) reduction(+ : nBad)
      for (int i = 0; i < count; ++i) {
        form(first + i, buffer[i]);
        if (buffer[i].nBadPoints > 0) ++nBad;
      }
      for (int i = 0; i < count; ++i) {
        const WedgeTriangle& tri = triangles[first + i];
        for (int p = 1; p <= 6; ++p) {
          if (!bMine(tri[p])) continue;
          vAddNodeRows(tri, codes, p, &buffer[i].k,
                       {{&buffer[i].fResidual, &rhsResidual}, {&buffer[i].fThermal, &rhsThermal}}, sys, sys.a);
        }
      }
#pragma omp barrier
    }
  }
  return nBad;
}

void vFinishRows(WarpSystem& sys, std::vector<int>& rowSign) {
  rowSign.assign(sys.nEquations + 1, 1);
  for (int j = 1; j <= sys.nNodes; ++j) {
    if (sys.firstEquation[j] == 0) continue;
    // The node's own columns stand first in each of its rows; the r-th row rotates them left
    // by r so that its own equation leads (only the node's own columns move, so a node with two
    // DOFs and no free neighbour stays within its row).
    int free = 0;
    for (int eq = sys.firstEquation[j]; eq <= sys.nEquations; ++eq) {
      if (sys.ip[eq] != sys.ip[sys.firstEquation[j]]) break;
      ++free;
    }
    for (int r = 1; r < free; ++r) {
      const int row = sys.firstEquation[j] + r;
      const int start = sys.ia[row];
      std::rotate(sys.ja.begin() + start, sys.ja.begin() + start + r,
                  sys.ja.begin() + start + free);
      std::rotate(sys.a.begin() + start, sys.a.begin() + start + r, sys.a.begin() + start + free);
    }
  }
  for (int row = 1; row <= sys.nEquations; ++row) {
    if (sys.a[sys.ia[row]] >= 0.0) continue;
    rowSign[row] = -1;
    for (int at = sys.ia[row]; at < sys.ia[row + 1]; ++at) sys.a[at] = -sys.a[at];
  }
}

namespace {

// Ascending columns in each row of the solver's copy, values along; each row by one thread.
void vSortRowColumns(WarpDirectSolve& solve) {
  const int n = static_cast<int>(solve.ia0.size()) - 1;
#pragma omp parallel
  {
    std::vector<int> order;
    std::vector<int> jaRow;
    std::vector<double> aRow;
#pragma omp for schedule(static)
    for (int r = 0; r < n; ++r) {
      const int begin = solve.ia0[r] - 1, end = solve.ia0[r + 1] - 1;
      order.resize(end - begin);
      std::iota(order.begin(), order.end(), begin);
      std::sort(order.begin(), order.end(), [&](int x, int y) { return solve.ja0[x] < solve.ja0[y]; });
      jaRow.clear();
      aRow.clear();
      for (int at : order) {
        jaRow.push_back(solve.ja0[at]);
        aRow.push_back(solve.a0[at]);
      }
      std::copy(jaRow.begin(), jaRow.end(), solve.ja0.begin() + begin);
      std::copy(aRow.begin(), aRow.end(), solve.a0.begin() + begin);
    }
  }
}

}  // namespace

int iFactorWarpSystem(const WarpSystem& sys, long long nMemoryLimitMb, WarpDirectSolve& solve) {
  const int n = sys.nEquations;
  const int nna = sys.ia[n + 1] - 1;
  solve.ia0.assign(sys.ia.begin() + 1, sys.ia.begin() + n + 2);
  solve.ja0.assign(sys.ja.begin() + 1, sys.ja.begin() + nna + 1);
  solve.a0.assign(sys.a.begin() + 1, sys.a.begin() + nna + 1);
  vSortRowColumns(solve);
  auto check = [&](int status, const char* call) {
    if (status != kDirectSparseSuccess && solve.nStatus == 0) {
      solve.nStatus = status;
      solve.sFailedCall = call;
    }
    return status == kDirectSparseSuccess;
  };
  solve.nStatus = 0;
  solve.sFailedCall.clear();
  if (!check(iDirectSparseCreate(solve.handle, kDirectSparseOutOfCoreVariable), "create") ||
      !check(iDirectSparseDefineStructure(solve.handle, kDirectSparseNonSymmetric,
                                          solve.ia0.data(), n, n, solve.ja0.data(), nna),
             "define structure") ||
      !check(iDirectSparseReorder(solve.handle, kDirectSparseDefaults, nullptr), "reorder") ||
      !check(iDirectSparseSetMemoryLimit(solve.handle, nMemoryLimitMb), "memory limit") ||
      !check(iDirectSparseFactorReal(solve.handle, kDirectSparsePositiveDefinite, solve.a0.data()),
             "factor"))
    return solve.nStatus;
  return 0;
}

int iSolveWarpSystem(WarpDirectSolve& solve, const std::vector<double>& rhs,
                     std::vector<double>& x) {
  if (solve.nStatus != 0) return solve.nStatus;
  const int n = static_cast<int>(solve.ia0.size()) - 1;
  x.assign(n + 1, 0.0);
  const int status =
      iDirectSparseSolveReal(solve.handle, kDirectSparseDefaults, rhs.data() + 1, 1, x.data() + 1);
  if (status != kDirectSparseSuccess) {
    solve.nStatus = status;
    solve.sFailedCall = "solve";
    std::fill(x.begin(), x.end(), 0.0);
  }
  return status;
}

long long nMemoryLimitMegabytes() {
  // MemAvailable (kB): what can be had without swapping, page cache included.
  std::FILE* file = std::fopen("/proc/meminfo", "r");
  long long kb = -1;
  if (file != nullptr) {
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr)
      if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) break;
    std::fclose(file);
  }
  if (kb < 0) {
    const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return 0;
    kb = static_cast<long long>(pages) * size / 1024;
  }
  return static_cast<long long>((kb >> 10) * 0.9);
}
