// Pressure solve of a step: nodal pressures of the filled region from the control-volume balance
// of the element conductances (and, once the cavity is full, the melt's compressibility), by a
// relaxed fixed-point iteration over conductance, assembly and the algebraic-multigrid solve.
#pragma once

#include <vector>

void vSolvePressure();

// The solve's own run state back to a fresh process's (the outcome of the last linear solve, the
// gate-row element counts, the work figures); vResetRecords calls it.
void vResetPressureState();

// Pieces of the iteration (called by vSolvePressure in this order).
void vRenumberUnknowns();
void vConductanceLoopBody();
void vAssemblePressureSystem(std::vector<int>& ia, std::vector<int>& ja, std::vector<double>& a);
void vAddGateFlowRates();
int vSolveSamgSystem(std::vector<int>& ia, std::vector<int>& ja, std::vector<double>& a);
int vCallSamg(std::vector<int>& ia, std::vector<int>& ja, std::vector<double>& a);
void vCheckPressureConvergence();
void vFinishPressureStep();
void vFrontInflow();
void vGateInflow();

// One element's part of the pressure system: its matrix entries with their slots in `a`, and its
// right-hand side entries with their rows. Computed for the active elements in parallel and added
// in the order of the active list, so that the sums do not depend on the thread count.
struct ElementContribution {
  int entries = 0;
  int slot[9] = {};
  double value[9] = {};
  int rhs_entries = 0;
  int row[3] = {};
  double rhs[3] = {};
};
void vAssembleElement(int element, const std::vector<int>& ia, const std::vector<int>& ja,
                      ElementContribution& out);

// Active-element counts from which the element loops run on the run's threads (below them on one:
// waking the threads costs more than the loop). An element's plain flow matrix costs about as much
// as the wake-up, so the filling assembly goes parallel on large models only; the compressibility
// terms of the full cavity (pvT evaluations per layer) make it as costly as the conductance.
struct ParallelLoopSizes {
  int conductance = 1000;
  int filling_assembly = 50000;
  int compressible_assembly = 1000;
};
extern ParallelLoopSizes gParallelLoopSizes;

// Work figures of the pressure solves of the run (for the benchmarks).
struct PressureSolveStats {
  double conductance_ms = 0.0;
  double assembly_ms = 0.0;
  double linear_solve_ms = 0.0;
  long long linear_solves = 0;
  long long linear_iterations = 0;
  long long unknowns_solved = 0;   // sum of nnu over the solves
};
extern PressureSolveStats gPressureStats;
