// Stage routines and result writers that later stages of the filling program supply: the
// cooling-time estimate, the packing results file, the part temperature and residual stress files,
// the nodal XY data and flow-rate history files. The step output and the short-shot path call them
// where the run needs them; until a stage exists its routines here do nothing. A stage that is built deletes its stubs from pending.cpp and its
// declarations from this file (a stub left beside the real routine fails the link).
#pragma once

// Cooling-time estimate, before the filling results at the switch from filling.
void vEstimateCoolingTimes();

// End of packing: packing results, post-filling part temperature and state files, residual
// stresses (with the post-filling flag).
void vWritePackingResults();
void vWritePartTemperature();
void vWriteResidualStress();

// Nodal XY data file (one more time column per call) and one line of the flow-rate history.
void vWriteNodalXYData();
void vWriteFlowRateHistory();
