// Fill steps of the filling program: the melt front advances node by node over the control
// volumes of the nodes. A step takes the inflow of every front node from the last pressure solve,
// chooses its length so that the first front node just fills, fills, and prepares the next step
// (active elements, newly reached nodes and their initial state). Under pressure control it also
// detects a short shot.
#pragma once

#include <cstdlib>
#include <vector>

#include "fenvaro/records.h"

// Node fill states.
constexpr int kNodeNotReached = -1;
constexpr int kNodeFront = 1;
constexpr int kNodeFilled = 2;
constexpr int kNodeReached = 100;   // reached by an active element in this step, not yet initialised


void vFlowRateControlStep();
void vPressureControlStep();
void vUpdateActiveElements();
void vInitializeFrontNodes();
void vQuickFillFlowRates();

// The weights of one node of an element in the element's flow into that node:
// flow = conductance x (w_this p_this + w_next p_next + w_prev p_prev), with `next` and `prev` the
// positions (1 to 3) of the other two nodes in the element (3 is absent in a two-node element).
struct ElementNodeWeights {
  int found = 0;   // 0: the node is not in the element
  double w_this = 0.0, w_next = 0.0, w_prev = 0.0;
  int next = 0, prev = 0;
};
void vElementNodeWeights(int node, int element, ElementNodeWeights& w);

// Flow (cm3/s) from `element` into its node `node` with the current conductance and pressures;
// 0 when the node is not in the element.
double dElementInflow(int node, int element);

// The nodes of an element (absolute numbers) into nodes[0..]; returns 2 or 3.
int nElementNodes(int element, int nodes[3]);

// Calls visit(e) for the elements of a node that lie within the working element count, in
// ascending element order (the node's element list; entries made negative still count).
template <typename F>
void vForNodeElements(int node, F&& visit) {
  const MeshArrays& m = gMesh;
  if (node >= static_cast<int>(m.node_elements.size())) return;
  const std::vector<int>& list = m.node_elements[node];
  if (list.empty()) return;
  const int elements = gCounts.working_element_count;
  for (int s = 1; s <= list[0]; ++s) {
    const int e = std::abs(list[s]);
    if (e >= 1 && e <= elements) visit(e);
  }
}

// Pressure (dyn/cm2) of a node through its unknown number.
double dNodePressure(int node);

// Q shared among the open gates (0 when no gate is open).
double dGateFlowRate();

// The short-shot stop: working counts back to the model's, the results reached so far, C2005 with
// its detail lines, the CPU time, exit code 1.
[[noreturn]] void vStopShortShot();

// A pressure solve that met values that are no finite numbers in `steps` steps in a row (a
// material or temperature no real job has): the message, the filling results reached so far
// (while the cavity is not full) and exit code 1, never a completed analysis.
[[noreturn]] void vStopFailedSolve(int steps);
