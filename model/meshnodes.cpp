// Node and element helpers over plain element arrays (meshnodes.h).
#include "model/meshnodes.h"

#include <algorithm>

void vElementNodeWeightsOf(int node, int n1, int n2, int n3, const FlowWeights& w, ElementNodeWeights& out) {
  out = ElementNodeWeights{};
  const int target = std::abs(node);
  if (n3 == 0) {
    int position = 0;
    if (std::abs(n1) == target) position = 1;
    if (std::abs(n2) == target) position = 2;   // both positions: the second wins
    if (position == 0) return;
    out = {1, w.w11, -w.w11, 0.0, position == 1 ? 2 : 1, 3};
    return;
  }
  if (std::abs(n1) == target) out = {1, w.w11, w.w12, w.w13, 2, 3};
  else if (std::abs(n2) == target) out = {1, w.w22, w.w23, w.w12, 3, 1};
  else if (std::abs(n3) == target) out = {1, w.w33, w.w13, w.w23, 1, 2};
}

int nDistinctElementNodes(int n1, int n2, int n3, int nodes[3]) {
  int count = 0;
  for (int n : {n1, n2, n3}) {
    if (n == 0 || std::find(nodes, nodes + count, n) != nodes + count) continue;
    nodes[count++] = n;
  }
  return count;
}

NodeElementRows BuildNodeElementRows(int node_count, int element_count, std::span<const int> n1,
                                     std::span<const int> n2, std::span<const int> n3) {
  NodeElementRows rows;
  rows.start.assign(static_cast<size_t>(node_count) + 2, 0);
  int nodes[3];
  for (int e = 1; e <= element_count; ++e)
    for (int k = 0, c = nDistinctElementNodes(n1[e], n2[e], n3[e], nodes); k < c; ++k) ++rows.start[nodes[k] + 1];
  for (int n = 1; n <= node_count; ++n) rows.start[n + 1] += rows.start[n];
  rows.elements.resize(static_cast<size_t>(rows.start[node_count + 1]));
  std::vector<int> fill(rows.start.begin(), rows.start.end());
  for (int e = 1; e <= element_count; ++e)
    for (int k = 0, c = nDistinctElementNodes(n1[e], n2[e], n3[e], nodes); k < c; ++k)
      rows.elements[fill[nodes[k]]++] = e;
  return rows;
}
