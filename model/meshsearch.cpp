#include "model/meshsearch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

// The coincident-node grid: cells of two tolerances, so that rounding in the division cannot put two
// nodes closer than the tolerance more than one cell apart.
constexpr double kCellTolerances = 2.0;
using CellKey = std::array<int64_t, 3>;

// A coordinate's cell on the coincident-node grid of spacing h; far-out and non-finite values share
// clamped cells (the exact test still decides).
int64_t iCell(double v, double h) {
  constexpr double kLimit = 4.0e18;
  const double q = std::floor(v / h);
  if (std::isnan(q)) return static_cast<int64_t>(kLimit) + 2;
  if (q > kLimit) return static_cast<int64_t>(kLimit);
  if (q < -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(q);
}

}  // namespace

std::vector<IndexPair> FindOverlappingElements(int count, std::span<const int> n1, std::span<const int> n2,
                                               std::span<const int> n3) {
  // Elements sorted by their node numbers in ascending order: elements on one node set stand
  // together, in ascending element order.
  struct Element {
    std::array<int, 3> nodes;
    int number;
  };
  std::vector<Element> order(static_cast<size_t>(std::max(count, 0)));
  for (int e = 1; e <= count; ++e) {
    std::array<int, 3> nodes{n1[e], n2[e], n3[e]};
    std::sort(nodes.begin(), nodes.end());
    order[e - 1] = {nodes, e};
  }
  std::sort(order.begin(), order.end(), [](const Element& a, const Element& b) {
    return a.nodes != b.nodes ? a.nodes < b.nodes : a.number < b.number;
  });
  std::vector<IndexPair> pairs;
  for (size_t lo = 0, hi = 0; lo < order.size(); lo = hi) {
    for (hi = lo + 1; hi < order.size() && order[hi].nodes == order[lo].nodes; ++hi) {
    }
    for (size_t p = lo; p < hi; ++p)
      for (size_t q = lo; q < hi; ++q)
        if (p != q) pairs.emplace_back(order[p].number, order[q].number);
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

std::vector<IndexPair> FindCoincidentNodes(int count, std::span<const double> x, std::span<const double> y,
                                           std::span<const double> z, double tolerance) {
  std::vector<IndexPair> pairs;
  if (count < 2) return pairs;
  // Nodes sorted by grid cell; two nodes closer than the tolerance lie in the same or in
  // neighbouring cells. Each pair of neighbouring cells is visited once, from the lower one, with
  // one cursor per row of neighbours that only moves forward: the whole search reads the sorted
  // list a few times in order.
  const double h = kCellTolerances * tolerance;
  struct CellNode {
    CellKey cell;
    int node;
  };
  std::vector<CellNode> order(count);
  for (int i = 1; i <= count; ++i) order[i - 1] = {{iCell(x[i], h), iCell(y[i], h), iCell(z[i], h)}, i};
  std::sort(order.begin(), order.end(), [](const CellNode& a, const CellNode& b) {
    return a.cell != b.cell ? a.cell < b.cell : a.node < b.node;
  });
  std::vector<int> first{0};   // cell c holds order[first[c] .. first[c + 1] - 1]
  for (int k = 1; k < count; ++k)
    if (order[k].cell != order[k - 1].cell) first.push_back(k);
  const int cells = static_cast<int>(first.size());
  first.push_back(count);
  auto key = [&](int c) -> const CellKey& { return order[first[c]].cell; };

  auto close = [&](int i, int j) {
    return std::fabs(x[i] - x[j]) < tolerance && std::fabs(y[i] - y[j]) < tolerance &&
           std::fabs(z[i] - z[j]) < tolerance;
  };
  auto compare_cells = [&](int a, int b) {
    for (int p = first[a]; p < first[a + 1]; ++p)
      for (int q = (a == b ? p + 1 : first[b]); q < first[b + 1]; ++q) {
        const int i = order[p].node, j = order[q].node;
        if (close(i, j)) {
          pairs.emplace_back(i, j);
          pairs.emplace_back(j, i);
        }
      }
  };
  // The neighbour rows above a cell in sort order: (dx, dy) with the z range cz - 1 .. cz + 1.
  constexpr int kRows = 4;
  constexpr int kRowDx[kRows] = {0, 1, 1, 1}, kRowDy[kRows] = {1, -1, 0, 1};
  int cursor[kRows] = {0, 0, 0, 0};
  for (int c = 0; c < cells; ++c) {
    const CellKey& k = key(c);
    compare_cells(c, c);
    if (c + 1 < cells && key(c + 1) == CellKey{k[0], k[1], k[2] + 1}) compare_cells(c, c + 1);
    for (int r = 0; r < kRows; ++r) {
      const CellKey low{k[0] + kRowDx[r], k[1] + kRowDy[r], k[2] - 1};
      const CellKey high{low[0], low[1], k[2] + 1};
      while (cursor[r] < cells && key(cursor[r]) < low) ++cursor[r];
      for (int t = cursor[r]; t < cells && key(t) <= high; ++t) compare_cells(c, t);
    }
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

std::vector<char> MarkGateConnectedNodes(int node_count, int element_count, std::span<const int> n1,
                                         std::span<const int> n2, std::span<const int> n3,
                                         std::span<const int> gate_flag) {
  // The nodes that chains of elements link form the classes of a union-find over the nodes, built
  // in one pass over the elements in storage order; a node is marked when its class holds a gate.
  // The pass reads the element arrays in order and touches one int per node, so it stays near
  // linear on large models, where a search along the node -> element lists jumps through memory.
  std::vector<int> parent(static_cast<size_t>(std::max(node_count, 0)) + 1);
  for (int n = 0; n <= node_count; ++n) parent[n] = n;
  auto root = [&parent](int n) {
    while (parent[n] != n) {
      parent[n] = parent[parent[n]];   // path halving
      n = parent[n];
    }
    return n;
  };
  // Joining under the smaller root keeps the classes' trees shallow enough with path halving.
  auto join = [&](int a, int b) {
    a = root(a);
    b = root(b);
    if (a < b) parent[b] = a;
    else if (b < a) parent[a] = b;
  };
  auto valid = [node_count](int n) { return n >= 1 && n <= node_count; };
  for (int e = 1; e <= element_count; ++e) {
    int first = 0;
    for (int n : {n1[e], n2[e], n3[e] != 0 ? n3[e] : -1}) {
      if (!valid(n)) continue;
      if (first == 0) first = n;
      else join(first, n);
    }
  }
  std::vector<char> gated(parent.size(), 0);
  for (int n = 1; n <= node_count; ++n)
    if (gate_flag[n] > 0) gated[root(n)] = 1;
  std::vector<char> marked(parent.size(), 0);
  for (int n = 1; n <= node_count; ++n) marked[n] = gated[root(n)];
  return marked;
}
