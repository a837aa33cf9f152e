// Fill steps of the filling program: the melt front advances node by node over the control
// volumes of the nodes. A step takes the inflow of every front node from the last pressure solve,
// chooses its length so that the first front node just fills, fills, and prepares the next step
// (active elements, newly reached nodes and their initial state). Under pressure control it also
// detects a short shot.
#pragma once

#include "fenvaro/records.h"
#include "model/meshnodes.h"
#include "model/units.h"

// The fill steps' own run state back to a fresh process's (the second-material crossing warning,
// given once per run); vResetRecords calls it.
void vResetFillState();

void vFlowRateControlStep();
void vPressureControlStep();
void vUpdateActiveElements();
void vInitializeFrontNodes();
void vQuickFillFlowRates();

// The weights of one node of an element of the model in the element's flow (vElementNodeWeightsOf
// over the mesh record).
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
  vForListedElements(m.node_elements[node], gCounts.working_element_count, visit);
}

// Waits until another writer has let go of the filling results file (up to 50 tries, two retry
// pauses apart); then goes on in any case. Returns at once when there is no such file yet.
void vWaitForFillingResults();

// Pressure (dyn/cm2) of a node through its unknown number.
double dNodePressure(int node);

// Q shared among the open gates (0 when no gate is open).
double dGateFlowRate();

// The short-shot stop: working counts back to the model's, the results reached so far, C2005 with
// its detail lines, the CPU time, exit code 1.
[[noreturn]] void vStopShortShot();

// A text for the log (with the console) and for the report ("<br>" first, as a kind 1 text).
void vLogAndReport(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A step whose pressures are no solution of the flow (a failed linear solve, an iteration far
// from its tolerance step after step): the message (console, report and log), the CPU time and
// exit code 1, never a completed analysis. No results are written: none would hold a solution.
[[noreturn]] void vStopUnsolvedPressure(const char* format, ...) __attribute__((format(printf, 1, 2)));
