// Time series for the front end: the global XY data file (job + ".GX1": maximum pressure, flow
// rate and clamping forces per step), the nodal XY data file (job + ".PX1": pressure and
// temperature of every node, one time column per writing) with its working copy (".DP1"), and the
// flow-rate history (job + ".QX1": the flow through the nodes listed in the boundary conditions,
// one line per filling step). The two XY files follow the layout of runtime/results.h.
//
// Every writing rewrites the whole nodal XY data file; the columns of the earlier writings are read
// back from the working copy, which holds the same numbers in a reduced layout and is rewritten
// beside the nodal file. Only the numbers of the copy matter: each head field is read after the
// next "=", each row as its label and values. Every read is checked: a copy that is missing, cut
// short or does not match the record count stops the run with a message naming it (exit code 1),
// as an unwritable file does.
#pragma once

// The global XY data file: one row per recorded step entry (the series of the step output).
// Called by every writer of the filling and packing results before it writes its own file.
void vWriteGlobalXYData();

// Work figures of the nodal XY writings of the run (for the benchmarks).
struct NodalXYStats {
  double ms = 0.0;     // wall time in vWriteNodalXYData
  int writings = 0;
};
extern NodalXYStats gNodalXYStats;

// The figures back to 0 (with the records, vResetRecords).
void vResetXYDataState();

// One more time column in the nodal XY data file (the first call creates it and its copy with the
// column of time 0). The step output calls it at the moments it samples.
void vWriteNodalXYData();

// One line of the flow-rate history: the time, then per listed node its flow rate (cm3/s), 0 for a
// node not yet filled.
void vWriteFlowRateHistory();

// The flow rate through `node` (cm3/s): of the flows between the node and its elements (code above
// -2), the larger of the sum of those into it and the sum of those out of it; where the melt only
// passes through, both are half the sum of the magnitudes, and at a gate it is the flow the gate
// gives. Each element's conductance is computed afresh from the current pressures and temperatures
// for it (the stored conductances are left as they were).
double dNodeFlowRate(int node);
