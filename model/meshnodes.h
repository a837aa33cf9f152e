// Node and element helpers over plain 1-based element arrays (node1, node2, node3 per element;
// node3 0 for a two-node element): the node list of an element, one node's weights in an
// element's flow matrix, the node -> element adjacency, and the walk over a node's element list. A node number may carry a sign
// (a mark of the set-up); every helper takes its magnitude. A program hands in its own arrays
// (the filling program's adapters are in fenvaro/fill.h).
#pragma once

#include <cstdlib>
#include <span>
#include <vector>

#include "model/elementshape.h"

// The nodes of an element (magnitudes) into nodes[0..]; returns 2 (n3 == 0) or 3.
inline int nElementNodesOf(int n1, int n2, int n3, int nodes[3]) {
  nodes[0] = std::abs(n1);
  nodes[1] = std::abs(n2);
  nodes[2] = std::abs(n3);
  return n3 == 0 ? 2 : 3;
}

// The distinct node numbers of an element as they stand (0 and repeats left out) into nodes[0..];
// returns how many (2 or 3 for a sound element).
int nDistinctElementNodes(int n1, int n2, int n3, int nodes[3]);

// Node -> element adjacency of elements 1..element_count over nodes 1..node_count as compressed
// rows: node n holds elements[start[n] .. start[n + 1] - 1], ascending; an element counts once per
// distinct node. Node numbers must lie in 1..node_count.
struct NodeElementRows {
  std::vector<int> start;     // node_count + 2 entries
  std::vector<int> elements;
};
NodeElementRows BuildNodeElementRows(int node_count, int element_count, std::span<const int> n1,
                                     std::span<const int> n2, std::span<const int> n3);

// The weights of one node of an element in the element's flow into that node:
// flow = conductance x (w_this p_this + w_next p_next + w_prev p_prev), with `next` and `prev` the
// positions (1 to 3) of the other two nodes in the element (3 is absent in a two-node element).
struct ElementNodeWeights {
  int found = 0;   // 0: the node is not in the element
  double w_this = 0.0, w_next = 0.0, w_prev = 0.0;
  int next = 0, prev = 0;
};

// The weights of `node` in the element n1 n2 n3 with flow-weight matrix w (a two-node element
// uses w11 alone: +w11 to itself, -w11 to the other node; a node on both ends takes the second).
void vElementNodeWeightsOf(int node, int n1, int n2, int n3, const FlowWeights& w, ElementNodeWeights& out);

// Calls visit(e) for the elements of a node's element list (slot 0 the count c, slots 1..c the
// elements; an entry made negative still counts) that lie within 1..bound, in list order.
template <typename F>
void vForListedElements(const std::vector<int>& list, int bound, F&& visit) {
  if (list.empty()) return;
  for (int s = 1; s <= list[0]; ++s) {
    const int e = std::abs(list[s]);
    if (e >= 1 && e <= bound) visit(e);
  }
}
