// Stage-end result fields: before the filling or packing results are written, the per-node result
// fields are completed and smoothed in place. Nodes the melt never reached take values from their
// reached neighbours (or, failing that, from the nearest filled node), the two end nodes of every
// connector element get common values, and the node fields are smoothed by node -> element -> node
// averaging passes with surface or volume weights.
//
// The averaging pass, the neighbour gathering and the nearest-node search work on plain arrays
// (views of the model arrays, 1-based); the routines at the end apply them to the records.
#pragma once

#include <span>
#include <vector>

// What the passes read of the mesh: elements 1..element_count with their nodes (node3 0 for a
// two-node element), nodes 1..node_count with their fill state.
struct AveragingMesh {
  int element_count = 0;
  int node_count = 0;
  std::span<const int> node1, node2, node3;
  std::span<const int> fill_state;
};

// An element's share of the surface and of the volume at each of its nodes, whatever its code:
// a triangle's A / 3 and D A / 3 (A its area, D its thickness), a two-node element's half mantle
// pi D A / 2 and half cylinder pi D^2 A / 8 (A its length, D its diameter). The set-up's nodal
// weights, its total and runner volume, and the weights of the passes below all take them from here.
double dNodeSurfaceShare(bool triangle, double thickness, double area);
double dNodeVolumeShare(bool triangle, double thickness, double area);

// Element weights of the passes: the shares above, 0 for a connector (code below 0).
double dSurfaceWeight(int code, bool triangle, double thickness, double area);
double dVolumeWeight(int code, bool triangle, double thickness, double area);

// One averaging pass of the node field f (slots 1..node_count):
//   1. per element, e_f := the mean of f over its reached nodes (fill state above 0); an element
//      without a reached node takes no part, so a node never reached is never an input;
//   2. f := 0 at every node;
//   3. per element and reached node n of it: f(n) += e_f w_e / W(n).
// A reached node that no element of positive weight feeds (a node touched only by connectors,
// whose weight is 0) keeps its value instead of a division by zero. Nodes outside 1..node_count
// are left alone.
template <typename T>
void vAveragingPass(std::span<T> f, const AveragingMesh& mesh, std::span<const double> element_weight,
                    std::span<const double> node_weight);

// The same pass `passes` times.
template <typename T>
void vAveragingPasses(int passes, std::span<T> f, const AveragingMesh& mesh,
                      std::span<const double> element_weight, std::span<const double> node_weight);

// The passes over one mesh and one pair of weights, prepared once for any number of passes and
// fields: per element its reached nodes (in element order, a node twice in an element counts
// twice), its weight and theirs; per node the element shares that feed it, in element order, so
// that a pass on many threads adds them as one thread would. Nodes above `node_limit` (the last
// slot of the fields) are left alone.
struct AveragingPlan {
  struct Element {
    int sources = 0;                  // reached nodes; 0: the element takes no part
    int source[3] = {};
    double node_weight[3] = {};       // W(n) of each, 0 where it takes no share
    double weight = 0.0;              // w_e
  };
  int node_count = 0, element_count = 0;
  std::vector<Element> elements;      // 1..element_count
  std::vector<int> feed_start;        // node n's shares: feeds[feed_start[n] .. feed_start[n + 1])
  std::vector<int> feeds;             // 3 e + j: share j of element e
  std::vector<char> reached;          // 1..node_count
};
AveragingPlan AveragingPlanOf(const AveragingMesh& mesh, std::span<const double> element_weight,
                              std::span<const double> node_weight, int node_limit);
template <typename T>
void vAveragingPasses(int passes, std::span<T> f, const AveragingPlan& plan);

// Unit element weights and, per node, the number of elements 1..element_count that hold it: the
// weights of the conversion pass, whose node value is the sum of its elements' means divided by
// its element count.
void vCountWeights(const AveragingMesh& mesh, std::vector<double>& element_weight,
                   std::vector<double>& node_count_weight);

// The reached nodes (fill state above 0) of the elements around `node` that hold at least one of
// them, each node once per element (so a node shared by two such elements counts twice).
// `node_elements[node]` is the node's element list: slot 0 the count, then the elements.
void vReachedNeighbours(int node, const std::vector<std::vector<int>>& node_elements,
                        const AveragingMesh& mesh, std::vector<int>& occurrences);

// The node in fill state 2 nearest to `node` (Euclidean distance; on ties the lowest number), 0
// when there is none.
int iNearestFilledNode(int node, const AveragingMesh& mesh, std::span<const double> x,
                       std::span<const double> y, std::span<const double> z);

// ---- Record-based routines ----------------------------------------------------------------------

// The model's elements 1..E and nodes 1..N as the passes see them, and the element weights of the
// passes over them (surface weights, or volume weights with `volume`).
AveragingMesh ModelMesh();
std::vector<double> ElementWeights(bool volume);

// Completes and smooths the node results: stage 0 at the end of filling, 1 during holding and at
// the end of packing (pressure smoothing as well).
void vComputeStageEndFields(int stage);

// Gate nodes take the melt temperature across the gap (the gate-region wall temperature at the
// wall layer); the two end nodes of every connector element take the mean of their values.
void vEqualizeLinkedNodes();

// Four surface-weighted passes each on the bulk, mean and centre temperature, values of 273 K or
// less first replaced by the mould temperature (before each intermediate filling results writing).
void vSmoothNodalTemperatures();

// Thermoset, end of filling: nodes never reached take their reached neighbours' means and are put
// in fill state 100.
void vFillUnreachedNodeValues();

// Thermoset: one pass on the per-node conversion (element means over the node's element count).
void vAverageNodalConversion();
