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
// The conductance loop; `gradient_floor` (dyn/cm³) is the least pressure gradient the kernel
// takes (see dStartingGradientFloor).
void vConductanceLoopBody(double gradient_floor = 0.0);
// The starting floor of the first iteration of a step: for a power-law melt (no zero-shear
// viscosity) a share of the largest element gradient, else 0.
double dStartingGradientFloor();
void vAssemblePressureSystem(std::vector<int>& ia, std::vector<int>& ja, std::vector<double>& a);
void vAddGateFlowRates();
// Solves the assembled system from the iterate at the iteration's tolerance, or with `again_tight`
// at the linear tolerance from the solution of a loose solve of it (a failure that another start
// may mend is solved once more from zero with a fresh hierarchy); returns the kit's error code.
int vSolveSamgSystem(std::vector<int>& ia, std::vector<int>& ja, std::vector<double>& a, bool again_tight = false);
// The kit call; `fresh`: from a zero start with a new hierarchy, whatever the iterate; `tight`: at
// the linear tolerance whatever the iteration's change.
int vCallSamg(std::vector<int>& ia, std::vector<int>& ja, std::vector<double>& a, bool fresh = false,
              bool tight = false);
void vCheckPressureConvergence();
void vFinishPressureStep();
// The end of a step: one whose iteration ended at its limit gets a warning line in the log and the
// report; ten such steps in a row with ErP above 100 times the tolerance stop the run (their
// pressures are no solution of the flow).
void vNoteUnconvergedStep(bool at_limit);
// A linear solve without a usable solution from either start: the step has no pressures, the run
// stops.
[[noreturn]] void vStopFailedSolve();
void vFrontInflow();
void vGateInflow();

// One element's part of the pressure system: its matrix entries with their slots in `a`, its
// right-hand side entries with their rows and, where the linear bound is measured against the
// flows of the step, the size of its flows into its filled nodes with their rows. Computed for the
// active elements in parallel and added in the order of the active list, so that the sums do not
// depend on the thread count.
struct ElementContribution {
  int entries = 0;
  int slot[9] = {};
  unsigned char pair[9] = {};   // 3 j + k of each entry: row j, column k of the element matrix
  double value[9] = {};
  int rhs_entries = 0;
  int row[3] = {};
  double rhs[3] = {};
  int flow_entries = 0;
  int flow_row[3] = {};
  double flow[3] = {};   // cm3/s
};
// With `pattern_held` the entries' slots are those `out` holds from the element's last call on the
// same pattern (the iterations of one pressure solve), and only their values are computed.
void vAssembleElement(int element, const std::vector<int>& ia, const std::vector<int>& ja,
                      ElementContribution& out, bool pattern_held = false);

// Active-element counts from which the element loops run on the run's threads (below them on one:
// waking the threads costs more than the loop). The assembly's element entries (with the slot
// search of the first iteration of a solve, and the compressibility terms of the full cavity) pay
// for the wake-up from about the size the conductance does.
struct ParallelLoopSizes {
  int conductance = 1000;
  int filling_assembly = 1000;
  int compressible_assembly = 1000;
};
extern ParallelLoopSizes gParallelLoopSizes;

// How the fixed-point iteration steps on; settings of speed only: the converged pressures are the
// same within the tolerance.
struct PressureIterationSettings {
  int mixing_depth = 3;             // the last iterates' differences the next iterate mixes (0: none)
  bool mix_when_full = false;       // mixing also once the cavity is full
  bool relax_gate_rates = false;    // the gate flow rates of pressure control relaxed like the
                                    // pressures instead of taken as solved
};
extern PressureIterationSettings gPressureIteration;

// Work figures of the pressure solves of the run (for the benchmarks).
struct PressureSolveStats {
  double conductance_ms = 0.0;
  double assembly_ms = 0.0;
  double linear_solve_ms = 0.0;
  long long linear_solves = 0;
  long long linear_iterations = 0;
  long long unknowns_solved = 0;   // sum of nnu over the solves
  double amg_setup_ms = 0.0;       // of linear_solve_ms: the kit's hierarchy set-up
  double solve_ms = 0.0;           // the whole pressure solves
  long long fixed_point_iterations = 0;
};
extern PressureSolveStats gPressureStats;
