// Stage routines that later stages of the filling program supply: the solver stages of the time
// loop still to come (core-material transport, cure solve) and the thermoset step output. The time
// loop and the step output call them where the run needs them; until a stage exists its routines
// here do nothing (the thermoset step output keeps only what ends the run, see below). A stage that
// is built deletes its stubs from pending.cpp and its declarations from this file (a stub left
// beside the real routine fails the link).
#pragma once

// Solver stages of the time loop.
void vUpdateCoreFraction();        // co-injection core-material transport
void vSolveThermosetStep();        // cure solve of a thermoset (runs the temperature solve itself)

// Step output of a thermoset run. Until it exists its stand-in counts the step as the step
// control needs it and raises the stop flag in the step in which the cavity is full, so that a
// thermoset job still ends.
void vOutputThermosetStep();
