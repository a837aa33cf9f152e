// Support for the results-stage tests: a small model put straight into the records (no input
// files): a strip of squares in the xy plane, each split into two triangles, with optional extra
// two-node elements, its node -> element lists and nodal weights as the set-up forms them.
#pragma once

#include <vector>

namespace restest {

struct Element {
  int n1, n2, n3;           // n3 0: two-node element
  int code = 1;             // 1 triangle, 2 runner, -1 connector
  double thickness = 0.2;   // cm (diameter of a two-node element)
};

struct Node {
  double x, y, z = 0.0;
};

// Nodes of a strip of `squares` unit squares of side h along x: node 2i + 1 at (i h, 0), node
// 2i + 2 at (i h, h), i = 0..squares. Square i gives triangles (2i+1, 2i+3, 2i+4) and
// (2i+1, 2i+4, 2i+2).
std::vector<Node> StripNodes(int squares, double h = 1.0);
std::vector<Element> StripTriangles(int squares);

// Allocates the records for the model (layer count 3) and fills element nodes, codes, thickness and
// coordinates; the set-up's own routines then give areas, lengths, normals, the nodal volume and
// surface weights and the node -> element lists. Every node filled (state 2) with unknown number =
// node number and fill time = node number / 10 s; melt 503.15 K, mould 323.15 K.
void vLoadModel(const std::vector<Element>& elements, const std::vector<Node>& nodes);

}  // namespace restest
