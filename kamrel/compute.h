// Computation stage of the warpage program (compute.cpp): the equation system of the wedge model
// and its one or two passes.
#pragma once

#include <vector>

#include "kamrel/assembly.h"

// The equation system. The stiffness is the same in both passes, so it is assembled once and
// (direct layer) factored once; each pass solves for its own load: the residual stresses alone
// in the first of two passes, residual stresses and cooling in the last.
struct WarpEquations {
  WarpSystem sys;                     // structure, values, iu, ip, equation DOF list
  std::vector<double> rhsResidual;    // per equation (1-based), row signs applied
  std::vector<double> rhsThermal;
  std::vector<int> rowSign;           // -1 for a row turned to make its diagonal positive
  std::vector<double> rhs, x;         // the pass's load and solution, per equation
  WarpDirectSolve direct;             // the factor, kept for the second pass
};
extern WarpEquations gWarpEquations;

void vWarpCompute();

// Solves the pass's system (gWarpEquations.rhs) into gWarpEquations.x. The direct layer factors
// on its first call; `last` releases the factor after the solve. A failed call stops the run.
void vSolveDirectSparse(bool last);
// Returns the multigrid kit's ierr; a failure (ierr > 0) stops the run, ierr < 0 is a warning.
int vSolveWithSamg();
