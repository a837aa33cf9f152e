// The mould/melt analysis (see analysis.h): its state and, per outer iteration, the part cooling,
// the mould solve between the line-element scaling and its undoing, the convergence test with
// under-relaxation, the coolant temperature rise and the results stage.
#include "cool/analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cool/input.h"
#include "cool/integration.h"
#include "cool/mouldsolvers.h"
#include "cool/partcooling.h"
#include "cool/records.h"
#include "cool/results.h"
#include "runtime/message.h"

CoolAnalysisState gCoolState;

void vAllocateCoolState() {
  const CoolModel& m = gCool;
  CoolAnalysisState& st = gCoolState;
  st = CoolAnalysisState{};
  const size_t ne = static_cast<size_t>(m.element_bound) + 1;
  for (auto* v : {&st.cooling_time, &st.part_temperature1, &st.part_temperature2, &st.saved_radius, &st.saved_h1})
    v->assign(ne, 0.0f);
  st.heat_flux.assign(static_cast<size_t>(m.unknown_bound) + 1, 0.0f);
  st.node_wall_temperature.assign(static_cast<size_t>(m.part_nodes + m.cooling_nodes) + 1, 0.0f);
}

bool bScaleRunner(double length, double& radius, double& coefficient) {
  if (!(radius > 0.0)) return false;
  const double s = (length / 2.0) / radius;
  if (!(s <= kRunnerHalfLengthRadii) || !(s > 0.0)) return false;
  coefficient *= kRunnerHalfLengthRadii / s;
  radius = length * 0.5 / kRunnerHalfLengthRadii;
  return true;
}

bool bRelaxWallTemperatures(int n, std::span<float> wall, std::span<const float> solver, double w, double tolerance,
                            double& largest) {
  bool converged = true;
  largest = 0.0;
  const float tol = static_cast<float>(tolerance);
  const float keep = static_cast<float>(1.0 - w), take = static_cast<float>(w);
  for (int k = 1; k <= n; ++k) {
    const size_t u = static_cast<size_t>(k);
    const float ts = solver[u];
    if (std::fabs(ts) >= kSmallestSolverTemperature) {
      const float e = std::fabs((ts - wall[u]) / ts);
      largest = std::max(largest, static_cast<double>(e));
      if (e > tol) converged = false;
    }
    wall[u] = wall[u] * keep + ts * take;
  }
  return converged;
}

namespace {

bool bLineElement(int kind) { return kind == kRunner || kind == kCoolingElement; }

}  // namespace

void vSaveLineRadii() {
  const CoolModel& m = gCool;
  CoolAnalysisState& st = gCoolState;
  for (int e = 1; e <= m.element_total; ++e) {
    const size_t i = static_cast<size_t>(e);
    if (!bLineElement(m.kind[i])) continue;
    st.saved_radius[i] = m.thickness[i];
  }
}

void vScaleLineElements() {
  CoolModel& m = gCool;
  CoolAnalysisState& st = gCoolState;
  for (int e = 1; e <= m.element_total; ++e) {
    const size_t i = static_cast<size_t>(e);
    // The coefficient as the part cooling of this iteration left it, for the undoing.
    if (bLineElement(m.kind[i])) st.saved_h1[i] = m.h1[i];
    if (m.kind[i] == kRunner) {
      double radius = m.thickness[i], h = m.h1[i];
      if (bScaleRunner(m.size[i], radius, h)) {
        m.thickness[i] = static_cast<float>(radius);
        m.h1[i] = static_cast<float>(h);
      }
    } else if (m.kind[i] == kCoolingElement && m.thickness[i] > kLargestChannelRadius) {
      m.thickness[i] = static_cast<float>(kLargestChannelRadius);
    }
  }
}

void vRestoreLineElements() {
  CoolModel& m = gCool;
  const CoolAnalysisState& st = gCoolState;
  // The saved values themselves (dividing the coefficient by 8/s again would leave a rounding).
  for (int e = 1; e <= m.element_total; ++e) {
    const size_t i = static_cast<size_t>(e);
    if (!bLineElement(m.kind[i])) continue;
    m.thickness[i] = st.saved_radius[i];
    m.h1[i] = st.saved_h1[i];
  }
}

void vMoldMeltConvergence() {
  CoolModel& m = gCool;
  double largest = 0.0;
  gCoolState.converged = bRelaxWallTemperatures(m.unknowns, m.wall_temperature, m.solver_temperature,
                                                gCoolCompute.outer_relaxation, gCoolCompute.outer_tolerance, largest)
                             ? 1
                             : 0;
  gCoolState.largest_change = largest;
  vMessage(kConsoleLog, " Mold/Melt Iteration Convergence Factor      = %lf\n\n", largest);
}

void vIterationBanner() {
  const int iteration = gCoolState.iteration;
  if (iteration == 1) {
    vMessage(kConsoleLog, "\n # Beginning of geometric processing ..........\n");
    vGeometricIntegration();
    vMessage(kConsoleLog, "\n   Mold/Melt Iteration Number %2d ..........\n\n", iteration);
  } else {
    vMessage(kConsoleLog, "\n   Mold/Melt Iteration Number %2d ..........\n\n", iteration);
    vUpdateRightHandSide();
  }
}

bool bMouldSolveSettled(const MouldSolveResult& r, int unknowns) {
  if (r.status == MouldSolveStatus::kConverged) return true;
  return r.status == MouldSolveStatus::kIterationLimit &&
         r.change_sum <= kSettledChange * kSettledChange * std::max(unknowns, 1);
}

namespace {

[[noreturn]] void vAnalysisFailed() {
  vMessage(kConsoleReport, " No cooling results: the mould temperatures of the job cannot be trusted.\n");
  std::exit(1);
}

// A mould solve that broke down leaves no temperatures to go on from.
void vCheckMouldSolve(int iteration) {
  const MouldSolveResult& last = gMouldSolve.last;
  if (last.status != MouldSolveStatus::kNoDivisor && last.status != MouldSolveStatus::kBreakdown) return;
  vMessage(kConsoleReport, "\n !! Error !!  The mould temperature solve of mould/melt iteration %d broke down after"
           " %d iterations.\n", iteration, last.iterations);
  vAnalysisFailed();
}

// The solver values lie between the coolant and the melt temperature, so the wall temperatures
// relaxed towards them can change by less than their own size in kelvin: a larger change (or one
// that is no number) means the iteration runs away.
void vCheckDivergence(int iteration, double largest) {
  if (largest <= kDivergedChange) return;
  vMessage(kConsoleReport, "\n !! Error !!  The mould/melt iteration diverges: convergence factor %le in iteration"
           " %d.\n", largest, iteration);
  vAnalysisFailed();
}

}  // namespace

void vCoolAnalysis() {
  vMessage(kConsole, "\n # Surface COOL V2017 analysis is beginning ......\n");
  vAllocateCoolState();
  CoolAnalysisState& st = gCoolState;
  for (int iteration = 1; iteration <= gCoolCompute.outer_iterations; ++iteration) {
    st.iteration = iteration;
    vSaveLineRadii();
    vCoolingTimeAndHistory();
    vScaleLineElements();
    vIterationBanner();
    if (gCoolCompute.solver_choice == kSolverIterative)
      vSolveMoldIterative();
    else
      vSolveMoldGaussSeidel();
    vCheckMouldSolve(iteration);
    vRestoreLineElements();
    if (iteration >= kLateToleranceFrom) gCoolCompute.outer_tolerance = kLateTolerance;
    vMoldMeltConvergence();
    vCheckDivergence(iteration, st.largest_change);
    // Wall temperatures that settled on a mould solve still moving at its limit are no solution yet.
    if (!bMouldSolveSettled(gMouldSolve.last, gCool.unknowns)) st.converged = 0;
    vCoolantTemperatureRise();
    vWriteCoolResults();
    if (st.converged) break;
  }
  if (!st.converged) {
    vMessage(kConsoleReport, "\n !! Error !!  The mould/melt iteration did not converge within %d iterations.\n",
             gCoolCompute.outer_iterations);
    vAnalysisFailed();
  }
}
