// Searches of the mesh checks over plain 1-based arrays (the filling program's data-structure and
// mesh checks; any program's element and node arrays): elements on the same node set, nodes at
// the same place, nodes reachable from the gates. Each gives what an all-pairs comparison (or a
// sweep of all elements once per node) gives, in the same order, in near-linear time.
#pragma once

#include <span>
#include <utility>
#include <vector>

using IndexPair = std::pair<int, int>;

// Ordered pairs (i, j), i != j, of elements 1..count whose node numbers n1, n2, n3 are the same
// three numbers in any order (a two-node element has n3 = 0), ordered by i and then j: each overlap
// appears as (i, j) and as (j, i).
std::vector<IndexPair> FindOverlappingElements(int count, std::span<const int> n1, std::span<const int> n2,
                                               std::span<const int> n3);

// Ordered pairs (i, j), i != j, of nodes 1..count whose x, y and z each differ by less than
// `tolerance`, ordered by i and then j (each pair twice).
std::vector<IndexPair> FindCoincidentNodes(int count, std::span<const double> x, std::span<const double> y,
                                           std::span<const double> z, double tolerance);

// Marks (1 in slots 1..node_count) every node whose gate flag is above 0 and every node that a chain
// of elements links to such a node. An element links all its node numbers (two when n3 is 0); node
// numbers outside 1..node_count are left out.
std::vector<char> MarkGateConnectedNodes(int node_count, int element_count, std::span<const int> n1,
                                         std::span<const int> n2, std::span<const int> n3,
                                         std::span<const int> gate_flag);
