// Stage routines and result writers that later stages of the filling program supply: the
// packing results file, the part temperature and residual stress files,
// and the solver stages of the time loop that are
// still to come (core-material transport, cure solve and thermoset step output, fibre orientation,
// packing stresses). The time loop, the step output and the short-shot path call them where the run
// needs them; until a stage exists its routines here do nothing (the thermoset step output keeps
// only what ends the run, see below). A stage that is built deletes its stubs from pending.cpp and
// its declarations from this file (a stub left beside the real routine fails the link).
#pragma once

// End of packing: packing results, post-filling part temperature and state files, residual
// stresses (with the post-filling flag).
void vWritePackingResults();
void vWritePartTemperature();
void vWriteResidualStress();

// Solver stages of the time loop.
void vUpdateCoreFraction();        // co-injection core-material transport
void vSolveThermosetStep();        // cure solve of a thermoset (runs the temperature solve itself)
void vComputeFiberOrientation();   // fibre orientation while nodes are unfilled
void vUpdatePackingState();        // packing thermal stresses once the cavity is full

// Step output of a thermoset run. Until it exists its stand-in counts the step as the step
// control needs it and raises the stop flag in the step in which the cavity is full, so that a
// thermoset job still ends.
void vOutputThermosetStep();
