// Computation stage of the warpage program: node neighbourhoods and the sparse structure, the
// stiffness and both loads of every wedge (formed in parallel, added in element order), then one
// pass (cooling) or two (in-mould: residual stresses alone; demoulding: residual stresses and
// cooling). Each pass turns its solution back into displacements per DOF in global axes: boundary
// nodes 2 and 3 solved along e1, e2, n of the boundary frame. The first of two passes leaves the
// in-mould displacement, the last the final one.
//
// A solve that gives no usable displacement stops the run with its message, a key wait and exit
// code 1, before any results are written: a failed call of the direct layer (with the call and
// the layer's status text), a multigrid failure (ierr > 0; ierr < 0, the iteration limit, stays a
// warning that says the displacements are not converged) and a displacement that is no finite number.
#include "kamrel/compute.h"

#include <cmath>

#include "kamrel/records.h"
#include "kamrel/wedge.h"
#include "linsolve/direct_sparse.h"
#include "linsolve/samg.h"
#include "runtime/message.h"
#include "runtime/platform.h"

WarpEquations gWarpEquations;

namespace {

constexpr int kSamgSystems = 3;           // x, y, z unknowns per point
constexpr int kSamgMatrixCode = 21;
constexpr int kSamgStrategy = 20;
constexpr double kSamgEps = 1e-8;
constexpr int kSamgCycleCode = 1300000;   // plus the iteration limit
constexpr int kSamgSwitch = 5120;

std::vector<WedgeTriangle> Wedges() {
  std::vector<WedgeTriangle> wedges(gWarp.triangle_count);
  for (int e = 1; e <= gWarp.triangle_count; ++e)
    for (int k = 1; k <= 6; ++k) wedges[e - 1][k] = gWarp.node[k][e];
  return wedges;
}

// Solution per equation -> final displacement per DOF in global axes.
void vStoreDisplacement() {
  WarpModel& w = gWarp;
  const WarpEquations& q = gWarpEquations;
  for (int d = 1; d <= w.dof_count; ++d) w.displacement[d] = 0.0;
  for (int r = 1; r <= q.sys.nEquations; ++r) w.displacement[q.sys.equationDof[r]] = q.x[r];
  for (int i = 2; i <= 3; ++i) {
    const int base = w.first_dof[gBoundary.node[i]];
    const double u1 = w.displacement[base], u2 = w.displacement[base + 1], u3 = w.displacement[base + 2];
    for (int a = 0; a < 3; ++a)
      w.displacement[base + a] = u1 * gBoundary.e1[a] + u2 * gBoundary.e2[a] + u3 * gBoundary.n[a];
  }
}

void vCheckFinite() {
  const WarpEquations& q = gWarpEquations;
  for (int r = 1; r <= q.sys.nEquations; ++r)
    if (!std::isfinite(q.x[r])) {
      vMessage(kConsoleReport, "\n !! Error !!  The solution of equation %d is not a finite number: no warpage results.\n", r);
      vStopAfterKey();
    }
}

}  // namespace

void vSolveDirectSparse(bool last) {
  WarpEquations& q = gWarpEquations;
  if (q.direct.ia0.empty()) iFactorWarpSystem(q.sys, nMemoryLimitMegabytes(), q.direct);
  if (q.direct.nStatus == 0) iSolveWarpSystem(q.direct, q.rhs, q.x);
  if (q.direct.nStatus == 0 && last) {
    const int status = iDirectSparseDelete(q.direct.handle, kDirectSparseDefaults);
    if (status != kDirectSparseSuccess) {
      q.direct.nStatus = status;
      q.direct.sFailedCall = "delete";
    }
  }
  if (q.direct.nStatus != 0) {
    vMessage(kConsoleReport, "\n !! Error !!  Direct sparse solver: the %s call failed with status %d (%s).\n",
             q.direct.sFailedCall.c_str(), q.direct.nStatus, sDirectSparseStatusText(q.direct.nStatus));
    vStopAfterKey();
  }
}

int vSolveWithSamg() {
  WarpEquations& q = gWarpEquations;
  const WarpSystem& s = q.sys;
  SAMG_SET_OMP_NUM_THREADS_EXTERNAL(1);
  SAMG_SET_MODE_MESS(-2);
  SAMG_SET_NTYP_GALERKIN(2);
  const int iscale[3] = {0, 0, 0};
  const int n = s.nEquations, nna = s.ia[n + 1] - 1;
  q.x.assign(n + 1, 0.0);
  double resIn = 0.0, resOut = 0.0;
  int cycles = 0, ierr = 0;
  // Arrays from their first used slot: positions from 0, numbers 1-based.
  SAMG(n, nna, kSamgSystems, s.ia.data() + 1, s.ja.data() + 1, s.a.data() + 1, q.rhs.data() + 1,
       q.x.data() + 1, s.iu.data() + 1, n, s.ip.data() + 1, n, kSamgMatrixCode, iscale, resIn, resOut, cycles,
       ierr, kSamgStrategy, 0, kSamgEps, kSamgCycleCode + gWarpRun.multigrid_limit, kSamgSwitch, 2.2, 1.7, 0.0,
       2.4, -1.0, -1, -1);
  if (ierr > 0) {
    vMessage(kConsoleReport, "AMG terminated with error code **** %ld\n", static_cast<long>(ierr));
    vMessage(kConsoleReport, "\n !! Error !!  The multigrid solver found no solution (%s): no warpage results.\n",
             sSamgErrorText(ierr));
    vStopAfterKey();
  }
  if (ierr < 0) {
    // The last iterate is kept (the run goes on), but the user is told it is not the solution.
    vMessage(kConsoleReport, "AMG terminated with warning code **** %ld\n", static_cast<long>(ierr));
    vMessage(kConsoleReport,
             " ** Warning **  The multigrid solver stopped at its iteration limit after %d iterations with a relative"
             " residual of %.2le (tolerance %.2le): the displacements are not converged. Raise the multigrid"
             " iteration limit of the compute data or use the direct solver.\n",
             cycles, resIn > 0.0 ? resOut / resIn : resOut, kSamgEps);
  }
  return ierr;
}

void vWarpCompute() {
  WarpModel& w = gWarp;
  WarpEquations& q = gWarpEquations;
  q = WarpEquations{};
  vMessage(kConsoleReport, "\n   Searching processing ......\n");
  const std::vector<WedgeTriangle> wedges = Wedges();
  vMessage(kConsoleLog, "\n   Allocate processing ......\n");
  vMessage(kConsoleLog, "\n   Generating processing ......\n");
  vBuildWarpSystem(w.layered_node_count, wedges, w.node_code, q.sys);

  // Both loads of every wedge; the stiffness does not depend on the pass.
  nAssembleWarpSystem(wedges, w.node_code, [](int e, WedgeElement& out) { vElementStiffness(e + 1, 2, out); }, q.sys,
                      q.rhsResidual, q.rhsThermal);
  vFinishRows(q.sys, q.rowSign);
  for (int r = 1; r <= q.sys.nEquations; ++r) {
    q.rhsResidual[r] *= q.rowSign[r];
    q.rhsThermal[r] *= q.rowSign[r];
  }

  const int passes = gWarpRun.residual_stress_flag == 1 ? 2 : 1;
  for (int d = 1; d <= w.dof_count; ++d) w.in_mould[d] = 0.0;
  for (int pass = 1; pass <= passes; ++pass) {
    const bool last = pass == passes;
    if (!last) vMessage(kConsoleLog, "\n   Solving In-mold Residual Stress effect ......\n");
    else vMessage(kConsoleLog, "\n   Solving Demolding Residual Stress effect ......\n\n");
    q.rhs = q.rhsResidual;
    if (last)
      for (int r = 1; r <= q.sys.nEquations; ++r) q.rhs[r] += q.rhsThermal[r];
    q.x.assign(q.sys.nEquations + 1, 0.0);
    if (gWarpRun.direct_solver == 1) vSolveDirectSparse(last);
    else vSolveWithSamg();
    vCheckFinite();
    vStoreDisplacement();
    for (int d = 1; d <= w.dof_count; ++d) {
      w.solution[d] = w.displacement[d];
      if (!last) w.in_mould[d] = w.displacement[d];
    }
  }
}
