// Pressure solve. The unknowns are the filled nodes (numbered in ascending node order, front nodes
// after them and held at 0). Row j of the system is node j's control-volume balance over its
// active elements: sum_e kappa_e (w p)_j, plus the compressibility once the cavity is full, equals
// the gate's share of Q under flow-rate control. Under pressure control the gate nodes are held at
// the inlet pressure and their rows are turned into identity rows whose solution is the gate flow
// rate. The system is non-linear through the viscosity: a relaxed fixed-point iteration recomputes
// the conductances, assembles and solves with the SAMG layer until the pressures settle. A step
// whose iteration overshoots lowers its own relaxation (StepRelaxation); a converged step keeps the
// last solve's pressures, which balance the flows; a step without a usable solve, or ten steps in a
// row that end at the iteration limit far from the tolerance, end the run as an error.
//
// Each unconverged iteration mixes its last few iterates (IterateMixing), which takes a fraction of
// the plain relaxed iteration's count to the same converged pressures.
//
// Both element loops run on the thread count of the run. The conductance loop writes each
// element's own kappa; the assembly loop computes each element's entries in parallel and adds them
// into the shared arrays afterwards in the order of the active list, so that the result is the
// same for any thread count.
#include "fenvaro/pressure.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "fenvaro/conductance.h"
#include "fenvaro/fill.h"
#include "linsolve/csr.h"
#include "linsolve/samg.h"
#include "model/material.h"
#include "fenvaro/records.h"
#include "runtime/message.h"
#include "fenvaro/timestep.h"
#include "model/units.h"

PressureSolveStats gPressureStats;
PressureIterationSettings gPressureIteration;
ParallelLoopSizes gParallelLoopSizes;

namespace {

constexpr double kTinyConductance = 1e-30;
constexpr double kHugeConductance = 1e30;
constexpr double kNoConductance = 1e-29;         // kappa_max below it: no flow yet
constexpr double kFallbackConductance = 1e-4;
constexpr double kLinkFactorQuickFill = 10.0;    // link elements in QuickFill: 10 kappa_max
constexpr double kClosedValveFactor = 1e-10;
constexpr double kValvePressureMargin = 0.01;    // dyn/cm2
constexpr double kMinRelaxation = 0.1;
constexpr double kNegligibleSolution = 1e-20;    // |u| at or below it: no relative change
constexpr double kReleaseFlow = 1e-10;           // Q and mass flow after the gates are released
constexpr double kReleaseError = 1e-5;
constexpr double kEmptyMatrixValue = 1e-30;
constexpr int kSwitchedOffGate = 5;              // |gate flag| above it: switched off or joined
constexpr int kIncompressible = 1;               // pvT code of a constant density
constexpr double kGapHalves = 2.0;               // the gap integrals run over one half of the gap
// A power-law melt's viscosity grows without bound as the shear stress falls: an element whose
// nodes all start a step at the same pressure (the ring between a newly filled ring and the new
// front, all at 0) would get a conductance of ~1e-28 and leave the system nearly singular. In the
// first iteration of a step the full kernel takes every gradient at least at this share of the
// largest over the active elements; the later iterations take the gradients as they are, so the
// converged pressures do not depend on it.
constexpr double kStartingGradientShare = 0.05;

// The kit's settings as the pressure solve passes them.
constexpr int kSamgMessageMode = -3;
constexpr int kSamgGalerkin = 6;
constexpr int kSamgMatrix = 12;
constexpr int kSamgStrategy = 10;
// Each linear solve starts from the iterate it improves (the pressures of the last iteration, or
// of the last step for the first): near the fixed point most of the answer is already there. An
// iterate whose residual is no smaller than that of zero (the first iteration of a power-law melt
// can throw the pressures far off) starts from zero instead, as every solve once did: the kit
// makes that choice from the start residual it measures anyway.
constexpr int kSamgStartFromIterate = 0;
constexpr int kSamgZeroStart = 1;
// The kit stops on ||f - A u|| <= eps ||f||. Under flow-rate control while filling f holds the gate
// flow rates, so eps bounds the flow imbalance of the nodes as a share of the injected flow. Under
// pressure control f holds the inlet-pressure terms (the inlet pressure times the conductances to
// the gates) and, with the cavity full, the compressibility sources (the previous pressure times the
// capacitances): each is a large offset that the terms of the matrix cancel, up to a million times
// the flows of a packing step, and a residual measured against them can leave the step's
// compression flows unbalanced (melt that enters the gates and is stored nowhere). There the bound
// is measured against the step's flows: the norm of the element flows through the nodes at the
// iterate (dFlowScaledTolerance). A thousandth of the fixed-point tolerance keeps the imbalance far
// below what the iteration's stop test can see, with the tightest and loosest bounds below.
constexpr double kLinearShareOfTolerance = 1e-3;
constexpr double kTightestSamgEps = 1e-12;
constexpr double kLoosestSamgEps = 1e-5;
constexpr double kLoosestInexactEps = 1e-4;   // of a solve far from the fixed point
constexpr double kNearFixedPoint = 4.0;        // changes below it times the tolerance: tight solves
// Against the flows through the nodes (each element's flow counted at every node it touches, so
// several times a node's net flow) a bound ten times that against the gate flow rates: a hundredth
// of the tolerance of the step's flows, far below what the stop test can see, and as many linear
// iterations as the packing solves took before.
constexpr double kFlowScaleShare = 10.0;
// The least eps measured against ||f|| that the flow-scaled bound may ask for: the rounding of the
// matrix products in double precision is about 1e-15 of the offsets, so a bound below about 1e-12
// may never be met; at the end of a hold, when nothing flows any more, the bound stops here.
constexpr double kLeastScaledSamgEps = 1e-10;
constexpr int kSamgCycles = 110100;
constexpr int kSamgSwitch = 5112;

// Outcome of the last linear solve of the iteration.
struct SolveOutcome {
  bool usable = true;   // u holds a finite solution of the system
  int ierr = 0;
  bool finite = true;   // u holds finite numbers
  bool tight = true;    // solved to dLinearTolerance (see dInexactTolerance)
};
SolveOutcome gOutcome;

// The flows of the step at the iterate, measured by the assembly where f holds offsets (pressure
// control, the full cavity's compressibility): per unknown the sum of |kappa (w p)| over its active
// elements, and their Euclidean norm. Off while filling under flow-rate control.
struct FlowScale {
  bool on = false;
  std::vector<double> through;   // per unknown, cm3/s
  double norm = 0.0;
};
FlowScale gFlowScale;

// The relaxation of the step's iteration. The fixed-point map of a shear-thinning melt overshoots:
// the conductances follow the gradients of the last iterate, so where the flow index n is below 1
// the map's slope is g = 1 - 1/n (about -2.5 at n = 0.285), and the change u - p of an iteration is
// lambda = 1 - omega (1 - g) times that of the last one. Beyond omega = 2 / (1 - g) the change
// grows with alternating sign, and at the limit of iterations the pressures are far from any
// solution. lambda is measured as the projection of the change on the last one, from the second
// change on (the first runs from the step's start and holds the change of the step itself). A step
// whose change flips sign and grows (lambda < -1), or flips sign without shrinking to a third
// (lambda < -1/3: halving omega gives (1 + lambda) / 2, which is faster from there on) in two
// iterations in a row, halves its factor for the rest of the step, down to kLeastRelaxation; the
// next step starts again from the factor of the compute data. A change that grows without
// flipping is not an overshoot (a smaller factor only slows it down). A Newtonian melt (g = 0)
// converges at 1.0 with one solve and one confirming iteration and never halves.
constexpr double kLeastRelaxation = 0.05;
constexpr double kSlowFlip = -1.0 / 3.0;
struct StepRelaxation {
  double share = 1.0;               // of the compute data's factor, kept in this step
  double last_error = -1.0;         // ErP of the last iteration (below 0: none yet)
  std::vector<double> last_change;  // per unknown: (u - p) / |u| of the last iteration
  std::vector<double> change;       // per unknown: this iteration's (swapped with last_change)
  int slow_flips = 0;               // iterations in a row whose change flipped without shrinking
};
StepRelaxation gRelaxation;

// Secant mixing of the step's iterates. Near its fixed point the map from an iterate p to the
// solve's u is close to linear, u - p ~ J (p - p*), and the relaxed step alone contracts the
// change by |1 - omega (1 - g)| per iteration: at omega 0.5 a melt whose conductances hardly
// follow the pressures (g ~ 0) halves its change per iteration and takes about ten to reach the
// tolerance. The last few iterates show J along the directions they moved in: the next iterate
// takes the combination of them whose predicted change is the least (in the weighted norm below),
// then the relaxed step from there (Anderson mixing):
//   p+ = p + omega r - sum_j gamma_j (dp_j + omega dr_j),   gamma = argmin || r - sum_j gamma_j dr_j ||
// with r = u - p and dp_j, dr_j the differences of consecutive iterates and changes. For a linear
// map this is exact once the differences span the error (a Newtonian step: three iterations at any
// factor), and for a shear-thinning melt it takes the overshooting slope into account instead of
// only halving the factor. The norm weights each pressure by 1 / |u| (the relative change that the
// stop test measures). Far from the fixed point of a strongly shear-thinning melt the map is not
// linear enough for the differences to predict it (measured on packing steps of a cooling Cross
// melt: a mixed step that misses costs more than the mixing gains there): a mixed step whose
// change is not smaller than the last one's ends the mixing of the step, which goes on with the
// plain relaxed step and its halving rule (judged on plain steps only: a mixed step's change is
// not the relaxation's). gPressureIteration.mixing_depth differences are kept (0: the plain
// relaxed step only). Once the cavity is full the iteration does not mix (unless
// gPressureIteration.mix_when_full): on the packing steps of a 102k-element disk of a cooling
// Cross melt mixing saved no iterations and cost a sixth more linear ones (the solves of the
// mixed iterates need more, and their kept hierarchies serve less often), while the filling steps
// of the same run took a third fewer iterations. Every sum runs over the unknowns in their order
// on the calling thread, so the iterates are the same on any thread count.
//
// The gate unknowns of pressure control hold the gate flow rates, which every solve computes anew
// from the pressures: their iterate never enters the system (only the start of the next solve),
// so they take the solve's values as they stand. Relaxed (gPressureIteration.relax_gate_rates),
// their change shrinks only by the relaxation, iteration by iteration, however well the pressures
// have settled: a packing step of the 102k disk took 11.7 iterations instead of 9.3 for it. Taken
// as they stand, their change is that of the gate flow between two solves.
constexpr double kLeastMixingPivot = 1e-10;   // of its diagonal: a difference that adds nothing
constexpr double kLeastWeightShare = 1e-6;    // of the largest |u|: the weight of smaller values
struct IterateMixing {
  bool have_last = false;            // last_p, last_r hold the last iteration's
  bool last_mixed = false;           // the last step was a mixed one
  double last_norm = 0.0;            // weighted norm of the last change
  std::vector<double> last_p, last_r;
  std::vector<std::vector<double>> dp, dr;   // oldest first
  std::vector<double> weight, r;     // per unknown, this iteration's
  bool floored_start = false;        // the step's first iteration took a starting gradient floor
  bool off = false;                  // a mixed step did not reduce the change: plain steps only
};
IterateMixing gMixing;

bool bOpenGateUnderPressureControl(int node);
bool bCavityFull();

double dWeightedDot(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& w) {
  double sum = 0.0;
  for (size_t k = 1; k < w.size(); ++k) sum += w[k] * w[k] * x[k] * y[k];
  return sum;
}

// gamma of the least-squares problem over the kept differences (normal equations by Cholesky);
// a difference whose pivot shows that it adds nothing to the others drops the oldest ones. Returns
// the number of differences used, counted from the newest (0: none).
int nMixingCoefficients(std::vector<double>& gamma) {
  IterateMixing& x = gMixing;
  for (;;) {
    const int m = static_cast<int>(x.dr.size());
    if (m == 0) return 0;
    std::vector<double> M(static_cast<size_t>(m * m)), b(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
      b[i] = dWeightedDot(x.dr[i], x.r, x.weight);
      for (int j = 0; j <= i; ++j) M[i * m + j] = M[j * m + i] = dWeightedDot(x.dr[i], x.dr[j], x.weight);
    }
    bool sound = true;
    for (int i = 0; i < m && sound; ++i) {   // M = L L^T in the lower triangle
      const double diagonal = M[i * m + i];
      double d = diagonal;
      for (int k = 0; k < i; ++k) d -= M[i * m + k] * M[i * m + k];
      if (!(d > kLeastMixingPivot * diagonal) || !std::isfinite(d)) {
        sound = false;
        break;
      }
      const double l = std::sqrt(d);
      M[i * m + i] = l;
      for (int j = i + 1; j < m; ++j) {
        double s = M[j * m + i];
        for (int k = 0; k < i; ++k) s -= M[j * m + k] * M[i * m + k];
        M[j * m + i] = s / l;
      }
    }
    if (!sound) {
      x.dp.erase(x.dp.begin());
      x.dr.erase(x.dr.begin());
      continue;
    }
    gamma.assign(static_cast<size_t>(m), 0.0);
    for (int i = 0; i < m; ++i) {
      double s = b[i];
      for (int k = 0; k < i; ++k) s -= M[i * m + k] * gamma[k];
      gamma[i] = s / M[i * m + i];
    }
    for (int i = m - 1; i >= 0; --i) {
      double s = gamma[i];
      for (int k = i + 1; k < m; ++k) s -= M[k * m + i] * gamma[k];
      gamma[i] = s / M[i * m + i];
    }
    for (double g : gamma)
      if (!std::isfinite(g)) return 0;
    return m;
  }
}

// The next iterate of an unconverged iteration from its iterate p and the solve's u (the filled
// unknowns with |u| above kNegligibleSolution move, the others keep p). `mixable`: the iterate
// was made by the same map as the last one (not the first iteration of a step with a starting
// gradient floor).
void vNextIterate(double relaxation, bool mixable) {
  NodeFlowState& f = gFlow;
  IterateMixing& x = gMixing;
  const int nodes = gCounts.working_node_count;
  const size_t size = static_cast<size_t>(f.unknown_count) + 1;
  x.weight.assign(size, 0.0);
  x.r.assign(size, 0.0);
  double largest = 0.0;
  for (int i = 1; i <= nodes; ++i) {
    if (f.fill_state[i] == kNodeFilled) largest = std::max(largest, std::fabs(f.solution[f.unknown_number[i]]));
  }
  enum Move : char { kKeeps, kRelaxed, kTakesSolution };
  std::vector<char> moves(size, kKeeps);
  for (int i = 1; i <= nodes; ++i) {
    if (f.fill_state[i] != kNodeFilled) continue;
    const int k = f.unknown_number[i];
    const double u = f.solution[k];
    if (std::fabs(u) <= kNegligibleSolution) continue;
    if (bOpenGateUnderPressureControl(i) && !gPressureIteration.relax_gate_rates) {
      moves[k] = kTakesSolution;
      continue;
    }
    moves[k] = kRelaxed;
    x.r[k] = u - f.pressure[k];
    if (!bOpenGateUnderPressureControl(i)) x.weight[k] = 1.0 / std::max(std::fabs(u), kLeastWeightShare * largest);
  }
  const double norm = std::sqrt(dWeightedDot(x.r, x.r, x.weight));

  if (x.last_mixed && !(norm < x.last_norm)) x.off = true;   // a mixed step that did not serve
  const bool mixing = gPressureIteration.mixing_depth > 0 && (!bCavityFull() || gPressureIteration.mix_when_full);
  if (x.off || !mixing || !mixable || !x.have_last || x.last_p.size() != size) {
    x.dp.clear();
    x.dr.clear();
  } else {
    std::vector<double> dp(size), dr(size);
    for (size_t k = 1; k < size; ++k) {
      dp[k] = f.pressure[k] - x.last_p[k];
      dr[k] = x.r[k] - x.last_r[k];
    }
    while (!x.dp.empty() && static_cast<int>(x.dp.size()) >= gPressureIteration.mixing_depth) {
      x.dp.erase(x.dp.begin());
      x.dr.erase(x.dr.begin());
    }
    x.dp.push_back(std::move(dp));
    x.dr.push_back(std::move(dr));
  }
  x.last_p.assign(f.pressure.begin(), f.pressure.begin() + static_cast<long>(size));
  x.last_r = x.r;
  x.last_norm = norm;
  x.have_last = mixable;

  std::vector<double> gamma;
  const int m = nMixingCoefficients(gamma);
  x.last_mixed = m > 0;
  for (size_t k = 1; k < size; ++k) {
    if (moves[k] == kKeeps) continue;
    if (moves[k] == kTakesSolution) {
      f.pressure[k] = f.solution[k];
      continue;
    }
    double step = relaxation * x.r[k];
    for (int j = 0; j < m; ++j) step -= gamma[j] * (x.dp[j][k] + relaxation * x.dr[j][k]);
    f.pressure[k] += step;
  }
}

double dStepRelaxation() {
  const double factor = gCompute.relaxation_factor;
  return std::max(factor * gRelaxation.share, std::min(factor, kLeastRelaxation));
}

// The projection lambda of this iteration's change on the last one's (0 without a last one).
double dChangeRatio(const std::vector<double>& change) {
  const StepRelaxation& r = gRelaxation;
  if (r.last_error < 0.0 || r.last_change.size() != change.size()) return 0.0;
  double along = 0.0, last = 0.0;
  for (size_t k = 1; k < change.size(); ++k) {
    along += change[k] * r.last_change[k];
    last += r.last_change[k] * r.last_change[k];
  }
  return last > 0.0 ? along / last : 0.0;
}

// Whether the factor is to be halved now: the change flips sign and grows, or flips sign without
// shrinking to a third for the second time in a row (a single such flip is often the way of the
// first iterations from a start far off).
bool bOvershooting(const std::vector<double>& change) {
  StepRelaxation& r = gRelaxation;
  const double lambda = dChangeRatio(change);
  const bool slow_flip = lambda < kSlowFlip;
  const bool halve = lambda < -1.0 || (slow_flip && r.slow_flips > 0);
  r.slow_flips = slow_flip && !halve ? r.slow_flips + 1 : 0;
  return halve;
}

// A step whose iteration ends at its limit says so; so many of them in a row this far from the
// tolerance end the run: their pressures are no solution of the flow.
constexpr double kFarFromTolerance = 100.0;
constexpr int kUnconvergedStepLimit = 10;

// The multigrid hierarchy of a step's first solve preconditions its later solves: the pattern is
// the step's, and near the fixed point the conductances change little, so a fresh hierarchy
// (about half of a solve's time) buys next to nothing. A reused solve that takes more than
// kReuseSlack iterations over the step's last fresh one has the next solve build anew. Only the
// iteration counts decide, so the solves are the same on any thread count.
struct HierarchyReuse {
  int step = -1;              // of the last solve
  int last_iterations = -1;   // of the last solve
  bool last_reused = false;
  int fresh_iterations = 0;   // of the step's last solve with a fresh hierarchy
};
HierarchyReuse gReuse;
constexpr int kReuseSlack = 1;

// In packing the first solve of a step takes the pressures of the last step to the new step's
// compression, and the second system differs too much from the first for the first's hierarchy to
// serve (its reused attempt runs out of iterations and the solve builds anew after all): there
// the second solve builds its own, which the later ones share. Since a fresh set-up costs some
// twenty iterations of the packing system, a reused solve there may also take up to half the
// fresh one's iterations more before the next solve builds anew.
int iFirstReusingIteration() { return bCavityFull() ? 2 : 1; }
int iReuseSlack(int fresh_iterations) {
  return bCavityFull() ? std::max(kReuseSlack, fresh_iterations / 2) : kReuseSlack;
}

double dLinearTolerance() {
  return std::clamp(kLinearShareOfTolerance * gCompute.relative_tolerance, kTightestSamgEps, kLoosestSamgEps);
}

// The tolerance of an iteration's linear solve: far from the fixed point a close solve buys
// nothing (the next iteration moves the pressures by far more), so while the last iteration's
// change is above kNearFixedPoint times the fixed-point tolerance the solve stops at a thousandth
// of that change (at most kLoosestInexactEps); nearer, and in a step's first solve, at
// dLinearTolerance as ever. Only a solve at dLinearTolerance can end the iteration (a loose solve
// may return its start unchanged: its residual can be within reach while unknowns of small
// values, e.g. the gate flow rates, are far off), so the converged state is solved as closely as
// before; a loose solve whose change is already within the tolerance is solved again at
// dLinearTolerance (vSolveSamgSystem's `again_tight`), its system unchanged, before the
// iteration's stop test (so a Newtonian melt at relaxation 1.0 stops in its second iteration).
double dInexactTolerance() {
  const double tight = dLinearTolerance();
  const double change = gStep.pressure_error;
  if (gStep.iterations <= 1 || !std::isfinite(change) || change < kNearFixedPoint * gCompute.relative_tolerance) return tight;
  return std::clamp(kLinearShareOfTolerance * change, tight, std::max(tight, kLoosestInexactEps));
}

// eps of the kit (measured against ||f||) for a bound `eps` measured against the flows of the step
// where f holds offsets (see kLinearShareOfTolerance); never looser than `eps` itself.
double dFlowScaledTolerance(double eps, double f_norm) {
  if (!gFlowScale.on || !(f_norm > 0.0)) return eps;
  return std::clamp(kFlowScaleShare * eps * gFlowScale.norm / f_norm, std::min(kLeastScaledSamgEps, eps), eps);
}

double dMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

bool bTwoNode(int e) { return gMesh.node3[e] == 0; }

bool bCavityFull() { return gStep.unfilled_count <= 0; }
bool bQuickFilling() { return gSwitches.quick_fill_switch == 1 && !bCavityFull(); }
bool bCompressible() { return bCavityFull() && gStep.filling_step >= 1; }

// Density of the melt at the gates for the mass flow rate.
double dGateDensity(double p) {
  const bool second = gSwitches.coinjection_switch == 1 && gStep.second_material_flag == 1;
  const int m = second ? 2 : 1;
  const double T = second ? gProcess.melt_temperature2 : gProcess.melt_temperature;
  double rho = 0.0, drho = 0.0, transition = 0.0;
  vDensity(m, p, T, gMaterial.pvt[m].code, rho, drho, transition);
  return rho;
}

double dRelativeError(double difference, double reference) {
  if (reference != 0.0) return std::fabs(difference / reference);
  return difference == 0.0 ? 0.0 : 1.0;
}

template <typename F>
void vForOpenGates(F&& visit) {
  const int nodes = gCounts.working_node_count;
  for (int i = 1; i <= nodes; ++i)
    if (gMesh.gate_flag[i] > 0) visit(i);
}

// Conductance bounds over the active flowing elements; link elements take the largest.
void vSetLinkAndValveConductances() {
  MeshArrays& m = gMesh;
  const int count = m.active_elements[0];
  double kmax = kTinyConductance, kmin = kHugeConductance;
  for (int s = 1; s <= count; ++s) {
    const int e = m.active_elements[s];
    if (m.working_code[e] < 0) continue;
    kmax = std::max(kmax, m.conductance[e]);
    kmin = std::min(kmin, m.conductance[e]);
  }
  if (kmax < kNoConductance) kmax = kFallbackConductance;
  const double link = gSwitches.quick_fill_switch == 1 ? kLinkFactorQuickFill * kmax : kmax;
  for (int s = 1; s <= count; ++s) {
    const int e = m.active_elements[s];
    if (m.working_code[e] == kConnectorCode) m.conductance[e] = link;
  }

  // Valve elements: a runner whose lower-pressure end is a gate switched off or joined to the
  // common inlet opens and closes with that gate's windows.
  const double fill = gStep.filled_fraction * 100.0;
  for (int s = 1; s <= count; ++s) {
    const int e = m.active_elements[s];
    if (m.code[e] < 0 || m.code[e] == 1) continue;
    const int a = std::abs(m.node1[e]), b = std::abs(m.node2[e]);
    const int d = dNodePressure(a) > dNodePressure(b) + kValvePressureMargin ? b : a;
    if (std::abs(m.gate_flag[d]) <= kSwitchedOffGate) continue;
    // Inside a window: from its opening bound up to, not including, its closing bound.
    const bool open = (m.window_open1[d] <= fill && fill < m.window_close1[d]) ||
                      (m.window_open2[d] <= fill && fill < m.window_close2[d]);
    double kappa;
    if (open) {
      kappa = kmax;
    } else {
      kappa = kmax * kClosedValveFactor;
      if (kmin < 1e10 && kmax > kmin + 1e-20) {
        const double M = kmin + 1e-40;
        if (kappa > M) {
          kappa = kmin * 0.01;
        } else {
          const double r = std::fabs(kappa / M);
          if (r >= 0.1) kappa = r * 0.01;
        }
      }
    }
    m.conductance[e] = kappa;
    m.valve_conductance[e] = kappa;
  }
}

// The layer sums of the compressibility terms, per node (index = node), for all the node's
// elements; empty while the terms are off. They depend on the start pressure of the step and the
// layer temperatures alone, which the iterations of a pressure solve leave as they are, so the
// first assembly of a solve evaluates them and the later ones take them as they stand (see
// vNoteAssemblyOfSolve).
std::vector<NodeCompressibilitySums> gNodeCompressibility;
bool gNodeCompressibilityHolds = false;   // the sums are those of the pressure solve under way

// The element slots of the assembly's parts are those of the pressure solve under way (its pattern
// and active elements), for `gPatternElements` active elements.
bool gPatternHeld = false;
int gPatternElements = 0;

// The step and iteration of the last assembly: an assembly in the next iteration of the same
// step belongs to the same pressure solve (a solve counts its iterations from 1), any other
// (the first of a solve, or one outside the iterations) finds everything afresh.
int gAssemblyStep = 0, gAssemblyIteration = 0;

void vForgetSolveInvariants() {
  gNodeCompressibilityHolds = false;
  gPatternHeld = false;
}

void vNoteAssemblyOfSolve() {
  const TimeStepState& s = gStep;
  if (!(s.iterations > 1 && s.step == gAssemblyStep && s.iterations == gAssemblyIteration + 1)) vForgetSolveInvariants();
  gAssemblyStep = s.step;
  gAssemblyIteration = s.iterations;
}

void vNodeCompressibilitySumsOf(int node, NodeCompressibilitySums& sums) {
  const int layers = std::min(gCounts.layer_count, kMaxLayers);
  std::array<float, kMaxLayers + 1> T{}, T0{};
  std::array<int, kMaxLayers + 1> material;
  material.fill(1);
  const bool second = gSwitches.coinjection_switch == 1 && gStep.second_material_flag == 1;
  for (int k = 1; k <= layers; ++k) {
    T[k] = gLayers.layerTemperature[k][node];
    T0[k] = gLayers.layerTemperatureStepStart[k][node];
    if (second && gLayers.layerSecondFractionNew[k][node] >= kFillThreshold) material[k] = 2;
  }
  const double p = gFlow.previous_pressure[gFlow.unknown_number[node]];
  vNodeCompressibilitySums(layers, p, T, T0, material, sums);
}

void vPrepareNodeCompressibility(bool on) {
  if (!on) {
    gNodeCompressibility.clear();
    gNodeCompressibilityHolds = false;
    return;
  }
  if (gNodeCompressibilityHolds) return;
  gNodeCompressibilityHolds = true;
  const int nodes = gCounts.working_node_count;
  gNodeCompressibility.assign(static_cast<size_t>(nodes) + 1, NodeCompressibilitySums{});
  const int parallel_from = gParallelLoopSizes.conductance;
#pragma omp parallel for num_threads(std::max(gSwitches.thread_count, 1)) schedule(static) if (nodes >= parallel_from)
  for (int i = 1; i <= nodes; ++i) {
    if (gFlow.fill_state[i] == kNodeFilled) vNodeCompressibilitySumsOf(i, gNodeCompressibility[i]);
  }
}

// The compressibility terms of one element node.
void vNodeCompressibility(int e, int node, double& c, double& s) {
  NodeCompressibilitySums own;
  const NodeCompressibilitySums* sums = &own;
  if (node < static_cast<int>(gNodeCompressibility.size()) && gFlow.fill_state[node] == kNodeFilled) {
    sums = &gNodeCompressibility[node];
  } else {
    vNodeCompressibilitySumsOf(node, own);
  }
  const int layers = std::min(gCounts.layer_count, kMaxLayers);
  vElementCompressibilityTerms(!bTwoNode(e), gMesh.thickness[e], gMesh.area[e], layers, gStep.dt, *sums, c, s);
  // The terms integrate from the middle of the gap to one wall; the node's share of the element
  // holds both halves (as the flow weights count both halves of the conductance).
  c *= kGapHalves;
  s *= kGapHalves;
}

// Elements assembled into each open gate's row (pressure control): its diagonal is shared
// among them so that the row becomes an identity row.
std::vector<int> gGateRowElements;

void vCountGateRowElements() {
  gGateRowElements.assign(gMesh.gate_flag.size(), 0);
  const int count = gMesh.active_elements[0];
  for (int s = 1; s <= count; ++s) {
    const int e = gMesh.active_elements[s];
    int en[3];
    const int n = nElementNodes(e, en);
    for (int k = 0; k < n; ++k)
      if (gMesh.gate_flag[en[k]] > 0) ++gGateRowElements[en[k]];
  }
}

// A linear solve that did not converge, or gave no usable solution, is noted in the log.
void vLogSolveOutcome(int ierr, bool finite, bool usable, const char* after) {
  const char* what = finite ? sSamgErrorText(ierr) : "the solution is not finite";
  if (!usable) ++gStep.failed_solves;
  vMessage(kConsoleLog, " ** Pressure solve of step %d, iteration %d%s: %s (ierr= %d)%s\n", gStep.step + 1,
           gStep.iterations, usable ? "" : " failed", what, ierr, after);
}

// A failure that another start may mend: the iteration got nowhere from the iterate, or met NaN
// or Inf on its way. A system that the kit refuses as it stands (structure, NaN or Inf in it, a
// zero diagonal) fails from any start.
bool bWorthAnotherStart(int ierr, bool finite) {
  if (!finite) return ierr <= 0 || ierr == kSamgNonFiniteResult;
  return ierr == kSamgDiverged || ierr == kSamgSolverFailure || ierr == kSamgNonFiniteResult;
}

// The start of a filling step's iteration. The converged pressures of the last two steps give
// each node's trend: a node filled in both starts from the straight-line continuation of its two
// values (by step count: a filling step moves the front by about one row of nodes, whatever its
// length), a node that was the front two steps ago (held at 0) from twice its last value, and a
// node filled only now (at 0 in the system last step) from the mean of its active neighbours,
// front nodes at 0 included (a few sweeps in node order: near the discrete harmonic interpolant
// between the region behind it and the front). The relaxed iteration takes about one iteration
// per halving of its start's largest relative error: a start of 0 at the nodes just behind the
// front, or of last step's value at a node whose pressure doubles, costs ten. Only the start
// changes: the iteration and its stop test are those of any other start. Steps that did not
// converge, QuickFill, the full cavity and a change of the control mode start the record anew.
struct PressureHistory {
  std::vector<double> last, before;   // per node: converged pressure of the last two steps (0 off
                                      // the filled region)
  std::vector<int> last_state, before_state;   // fill state of each node in those steps
  int steps = 0;                      // converged filling steps recorded in a row (0, 1 or 2)
  int control_mode = -1;              // of the recorded steps
};
PressureHistory gHistory;

constexpr int kNewNodeSweeps = 3;

bool bRecordableStep() { return !bCavityFull() && !bQuickFilling() && gCompute.solve_switch > 0; }

bool bOpenGateUnderPressureControl(int node) {
  return gStep.control_mode == kPressureControl && gMesh.gate_flag[node] > 0;
}

void vRecordStepPressures() {
  PressureHistory& h = gHistory;
  const NodeFlowState& f = gFlow;
  const int nodes = gCounts.working_node_count;
  const size_t size = static_cast<size_t>(nodes) + 1;
  const bool usable = gStep.converged == 1 && bRecordableStep();
  if (!usable || h.control_mode != gStep.control_mode || h.last.size() != size) h.steps = 0;
  if (!usable) return;
  if (h.last.size() != size) {
    h.last.assign(size, 0.0);
    h.before.assign(size, 0.0);
    h.last_state.assign(size, 0);
    h.before_state.assign(size, 0);
  }
  std::swap(h.last, h.before);
  std::swap(h.last_state, h.before_state);
  for (int i = 1; i <= nodes; ++i) {
    h.last_state[i] = f.fill_state[i];
    h.last[i] = f.fill_state[i] == kNodeFilled ? dNodePressure(i) : 0.0;
  }
  h.steps = std::min(h.steps + 1, 2);
  h.control_mode = gStep.control_mode;
}

void vExtrapolateStartPressures() {
  const PressureHistory& h = gHistory;
  NodeFlowState& f = gFlow;
  const int nodes = gCounts.working_node_count;
  if (h.steps < 2 || !bRecordableStep() || gStep.control_mode != h.control_mode ||
      h.last.size() != static_cast<size_t>(nodes) + 1) {
    return;
  }
  auto set = [&](int i, double p) {
    const int k = f.unknown_number[i];
    f.pressure[k] = f.solution[k] = p;
  };
  bool any_new = false;
  for (int i = 1; i <= nodes; ++i) {
    if (f.fill_state[i] != kNodeFilled || bOpenGateUnderPressureControl(i)) continue;
    if (h.last_state[i] != kNodeFilled) {
      set(i, 0.0);
      any_new = true;
      continue;
    }
    const double p1 = h.last[i];
    const int before = h.before_state[i];
    if (before != kNodeFilled && before != kNodeFront) continue;   // no trend: last step's value
    const double p2 = h.before[i];
    const double p = 2.0 * p1 - p2;
    if (!std::isfinite(p)) continue;
    // A falling pressure is not taken below 0 where both values were at or above it.
    set(i, p1 >= 0.0 && p2 >= 0.0 ? std::max(p, 0.0) : p);
  }
  if (!any_new) return;
  const MeshArrays& m = gMesh;
  for (int sweep = 0; sweep < kNewNodeSweeps; ++sweep) {
    for (int i = 1; i <= nodes; ++i) {
      if (f.fill_state[i] != kNodeFilled || h.last_state[i] == kNodeFilled || bOpenGateUnderPressureControl(i)) continue;
      if (i >= static_cast<int>(m.node_nodes.size()) || m.node_nodes[i].empty()) continue;
      const std::vector<int>& list = m.node_nodes[i];
      double sum = 0.0;
      int count = 0;
      for (int s = 1; s <= list[0]; ++s) {
        const int j = list[s];
        if (j == i) continue;
        if (f.fill_state[j] == kNodeFilled) {
          sum += dNodePressure(j);
          ++count;
        } else if (f.fill_state[j] == kNodeFront) {
          ++count;
        }
      }
      if (count > 0) set(i, sum / count);
    }
  }
}

}  // namespace

void vResetPressureState() {
  gOutcome = SolveOutcome{};
  gFlowScale = FlowScale{};
  gRelaxation = StepRelaxation{};
  gMixing = IterateMixing{};
  gReuse = HierarchyReuse{};
  gGateRowElements.clear();
  gPressureStats = PressureSolveStats{};
  gHistory = PressureHistory{};
  gNodeCompressibility.clear();
  vForgetSolveInvariants();
  gAssemblyStep = gAssemblyIteration = 0;
}

void vRenumberUnknowns() {
  NodeFlowState& f = gFlow;
  const int nodes = gCounts.working_node_count;
  const std::vector<double> pressure = f.pressure;
  const std::vector<double> previous = f.previous_pressure;
  int k = 0;
  for (int i = 1; i <= nodes; ++i) {
    if (f.fill_state[i] != kNodeFilled) continue;
    const int old = f.unknown_number[i];
    f.unknown_number[i] = ++k;
    f.pressure[k] = pressure[old];
    f.previous_pressure[k] = previous[old];
    f.solution[k] = pressure[old];
  }
  f.unknown_count = k;
  for (int i = 1; i <= nodes; ++i) {
    if (f.fill_state[i] != kNodeFront) continue;
    f.unknown_number[i] = ++k;
    f.pressure[k] = 0.0;
    f.solution[k] = 0.0;
  }
}

void vConductanceLoopBody(double gradient_floor) {
  const MeshArrays& m = gMesh;
  const int count = m.active_elements[0];
  const bool quick = bQuickFilling();
  const int parallel_from = gParallelLoopSizes.conductance;
  ConductanceMaterials materials = ConductanceMaterialsOfJob();
  const bool parallel = count >= parallel_from;
  // On many elements the nodes' zero-shear viscosities first, in the same team.
  const bool node_terms = !quick && parallel;
  if (node_terms) vSizeNodeZeroShear(materials, gCounts.working_node_count);
#pragma omp parallel num_threads(std::max(gSwitches.thread_count, 1)) if (parallel)
  {
    if (node_terms) vFindNodeZeroShear(materials);
#pragma omp for schedule(static)
    for (int s = 1; s <= count; ++s) {
      const int e = m.active_elements[s];
      if (quick) vElementConductanceQuickFill(e);
      else vElementConductance(e, gradient_floor, materials);
    }
  }
}

double dStartingGradientFloor() {
  // Only a power law (codes 3 and 4 below index 1) has no finite viscosity at zero stress.
  const bool second = gSwitches.coinjection_switch == 1;
  bool unbounded = false;
  for (int m = 1; m <= (second ? 2 : 1); ++m) {
    const int code = gMaterial.viscosity[m].code;
    if ((code == 3 || code == 4) && dFlowIndex(m, code) < 1.0) unbounded = true;
  }
  if (!unbounded || gSwitches.material_kind != kThermoplastic || bQuickFilling()) return 0.0;
  const MeshArrays& m = gMesh;
  const int count = m.active_elements[0];
  double largest = 0.0;
  for (int s = 1; s <= count; ++s) {
    const int e = m.active_elements[s];
    if (m.working_code[e] >= 0) largest = std::max(largest, dElementPressureGradient(e));
  }
  return kStartingGradientShare * largest;
}

void vAssembleElement(int e, const std::vector<int>& ia, const std::vector<int>& ja, ElementContribution& out,
                      bool pattern_held) {
  const MeshArrays& m = gMesh;
  const NodeFlowState& f = gFlow;
  const TimeStepState& st = gStep;
  if (!pattern_held) out.entries = 0;
  out.rhs_entries = 0;
  out.flow_entries = 0;
  int en[3];
  const int n = nElementNodes(e, en);
  const double kappa = m.conductance[e];
  double A[3][3];
  if (n == 3) {
    const double w[3][3] = {{m.w11[e], m.w12[e], m.w13[e]}, {m.w12[e], m.w22[e], m.w23[e]}, {m.w13[e], m.w23[e], m.w33[e]}};
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) A[j][k] = kappa * w[j][k];
  } else {
    A[0][0] = A[1][1] = kappa * m.w11[e];
    A[0][1] = A[1][0] = kappa * m.w22[e];
  }

  // The flows of the element into its filled nodes at the iterate (gates under pressure control at
  // the inlet pressure, front nodes at 0), for the linear bound.
  if (gFlowScale.on) {
    auto iterate = [&](int node) {
      if (bOpenGateUnderPressureControl(node)) return st.inlet_pressure;
      return f.fill_state[node] == kNodeFilled ? f.pressure[f.unknown_number[node]] : 0.0;
    };
    double p[3];
    for (int k = 0; k < n; ++k) p[k] = iterate(en[k]);
    for (int j = 0; j < n; ++j) {
      if (f.fill_state[en[j]] != kNodeFilled) continue;
      double q = 0.0;
      for (int k = 0; k < n; ++k) q += A[j][k] * p[k];
      out.flow_row[out.flow_entries] = f.unknown_number[en[j]];
      out.flow[out.flow_entries] = std::fabs(q);
      ++out.flow_entries;
    }
  }

  auto add_rhs = [&](int node, double v) {
    if (f.fill_state[node] != kNodeFilled) return;
    out.row[out.rhs_entries] = f.unknown_number[node];
    out.rhs[out.rhs_entries] = v;
    ++out.rhs_entries;
  };
  double rhs[3] = {};

  // Compressibility once the cavity is full (not for link elements).
  if (bCompressible() && m.working_code[e] != kConnectorCode) {
    for (int j = 0; j < n; ++j) {
      double c = 0.0, s = 0.0;
      vNodeCompressibility(e, en[j], c, s);
      A[j][j] -= c;
      rhs[j] += s;
    }
  }

  // Pressure control: the gate columns go to the right-hand side; a gate row keeps its share of
  // the identity.
  if (st.control_mode == kPressureControl) {
    for (int k = 0; k < n; ++k) {
      if (m.gate_flag[en[k]] <= 0) continue;
      for (int j = 0; j < n; ++j) {
        rhs[j] -= st.inlet_pressure * A[j][k];
        A[j][k] = 0.0;
      }
    }
    for (int j = 0; j < n; ++j) {
      if (m.gate_flag[en[j]] > 0 && gGateRowElements[en[j]] > 0) A[j][j] = 1.0 / gGateRowElements[en[j]];
    }
  }

  for (int j = 0; j < n; ++j)
    if (rhs[j] != 0.0) add_rhs(en[j], rhs[j]);
  if (pattern_held) {
    for (int i = 0; i < out.entries; ++i) out.value[i] = A[out.pair[i] / 3][out.pair[i] % 3];
    return;
  }
  for (int j = 0; j < n; ++j) {
    if (f.fill_state[en[j]] != kNodeFilled) continue;
    const int row = f.unknown_number[en[j]];
    for (int k = 0; k < n; ++k) {
      if (f.fill_state[en[k]] != kNodeFilled) continue;
      const int column = f.unknown_number[en[k]];
      for (int slot = ia[row]; slot < ia[row + 1]; ++slot) {
        if (ja[slot] == column) {
          out.slot[out.entries] = slot;
          out.pair[out.entries] = static_cast<unsigned char>(3 * j + k);
          out.value[out.entries] = A[j][k];
          ++out.entries;
          break;
        }
      }
    }
  }
}

void vAssemblePressureSystem(std::vector<int>& ia, std::vector<int>& ja, std::vector<double>& a) {
  NodeFlowState& f = gFlow;
  const MeshArrays& m = gMesh;
  const int nodes = gCounts.working_node_count;
  int entries = 0;
  ia[1] = 1;
  for (int i = 1; i <= nodes; ++i) {
    if (f.fill_state[i] != kNodeFilled) continue;
    const int row = f.unknown_number[i];
    const std::vector<int>& list = m.node_nodes[i];
    for (int s = 1; s <= list[0]; ++s) {
      const int k = list[s];
      if (f.fill_state[k] != kNodeFilled) continue;
      ja[++entries] = f.unknown_number[k];
    }
    ia[row + 1] = 1 + entries;
  }
  f.entry_count = entries;
  vNoteAssemblyOfSolve();

  if (gStep.control_mode == kPressureControl) vCountGateRowElements();
  vPrepareNodeCompressibility(bCompressible());
  FlowScale& scale = gFlowScale;
  scale.on = gStep.control_mode == kPressureControl || bCompressible();
  scale.norm = 0.0;
  if (scale.on) scale.through.assign(static_cast<size_t>(f.unknown_count) + 1, 0.0);
  const int count = m.active_elements[0];
  // The element parts, kept from call to call (each element's part is rewritten whole).
  static std::vector<ElementContribution> parts;
  if (parts.size() < static_cast<size_t>(count) + 1) parts.resize(static_cast<size_t>(count) + 1);
  const ParallelLoopSizes& sizes = gParallelLoopSizes;
  const int parallel_from = bCavityFull() ? sizes.compressible_assembly : sizes.filling_assembly;
  // The pattern and the active elements stay through the iterations of a solve: the later
  // assemblies keep each element's slots from the first.
  const bool held = gPatternHeld && gPatternElements == count;
#pragma omp parallel for num_threads(std::max(gSwitches.thread_count, 1)) schedule(static) if (count >= parallel_from)
  for (int s = 1; s <= count; ++s) vAssembleElement(m.active_elements[s], ia, ja, parts[s], held);
  gPatternHeld = true;
  gPatternElements = count;
  for (int s = 1; s <= count; ++s) {
    const ElementContribution& p = parts[s];
    for (int k = 0; k < p.entries; ++k) a[p.slot[k]] += p.value[k];
    for (int k = 0; k < p.rhs_entries; ++k) f.rhs[p.row[k]] += p.rhs[k];
    for (int k = 0; k < p.flow_entries; ++k) scale.through[p.flow_row[k]] += p.flow[k];
  }
  if (scale.on && f.unknown_count > 0) scale.norm = dNorm2(&scale.through[1], static_cast<size_t>(f.unknown_count));
}

void vAddGateFlowRates() {
  const double share = dGateFlowRate();
  vForOpenGates([&](int i) { gFlow.rhs[gFlow.unknown_number[i]] -= share; });
}

int vCallSamg(std::vector<int>& ia, std::vector<int>& ja, std::vector<double>& a, bool fresh, bool tight) {
  NodeFlowState& f = gFlow;
  SAMG_SET_OMP_NUM_THREADS_EXTERNAL(std::max(gSwitches.thread_count, 1));   // same result on any count
  SAMG_SET_MODE_MESS(kSamgMessageMode);
  SAMG_SET_NTYP_GALERKIN(kSamgGalerkin);
  HierarchyReuse& r = gReuse;
  const bool reuse = !fresh && r.step == gStep.step && gStep.iterations > iFirstReusingIteration() &&
                     r.last_iterations >= 0 &&
                     (!r.last_reused || r.last_iterations <= r.fresh_iterations + iReuseSlack(r.fresh_iterations));
  SAMG_SET_HIERARCHY_REUSE(reuse ? 1 : 0);
  const int iu[1] = {0}, ip[1] = {0}, iscale[1] = {0};
  double res_in = 0.0, res_out = 0.0;
  int cycles = 0, ierr = 0;
  const int n = f.unknown_count;
  const double f_norm = dNorm2(&f.rhs[1], n);
  const int start = fresh ? kSamgZeroStart : kSamgStartFromIterate;
  const double bound = tight ? dLinearTolerance() : dInexactTolerance();
  gOutcome.tight = bound <= dLinearTolerance();
  const double eps = dFlowScaledTolerance(bound, f_norm);
  // The arrays start at slot 1: passed from there, the kit sees them moved down one slot, and
  // the solution lands in u[1..nnu], which holds the start (vSolveSamgSystem) on entry.
  SAMG(f.unknown_count, f.entry_count, 1, &ia[1], &ja[1], &a[1], &f.rhs[1], &f.solution[1], iu, 1, ip, 1,
       kSamgMatrix, iscale, res_in, res_out, cycles, ierr, kSamgStrategy, start, eps,
       kSamgCycles, kSamgSwitch, 2.2, 1.7, 0.0, 2.4, -1.0, -2, -2);
  ++gPressureStats.linear_solves;
  gPressureStats.linear_iterations += cycles;
  r.step = gStep.step;
  r.last_iterations = cycles;
  r.last_reused = SamgLastCall().bReused;
  if (!r.last_reused) r.fresh_iterations = cycles;
  gPressureStats.amg_setup_ms += 1000.0 * SamgLastCall().dSetupSeconds;
  gPressureStats.unknowns_solved += f.unknown_count;
  return ierr;
}

int vSolveSamgSystem(std::vector<int>& ia, std::vector<int>& ja, std::vector<double>& a, bool again_tight) {
  NodeFlowState& f = gFlow;
  const int rows = f.unknown_count;
  for (int r = 1; r <= rows; ++r) {
    if (a[ia[r]] >= 0.0) continue;
    for (int s = ia[r]; s < ia[r + 1]; ++s) a[s] = -a[s];
    f.rhs[r] = -f.rhs[r];
  }
  // The start: the iterate (under pressure control the gate unknowns hold their flow rates), or
  // the solution of a loose solve of the same system; an entry that is no number starts from 0.
  if (!again_tight)
    for (int r = 1; r <= rows; ++r) f.solution[r] = std::isfinite(f.pressure[r]) ? f.pressure[r] : 0.0;
  auto finite_solution = [&] {
    for (int k = 1; k <= rows; ++k)
      if (!std::isfinite(f.solution[k])) return false;
    return true;
  };
  int ierr = vCallSamg(ia, ja, a, false, again_tight);
  bool finite = finite_solution();
  if (!(finite && ierr <= 0) && bWorthAnotherStart(ierr, finite)) {
    // Once more from zero with a fresh hierarchy before the step counts as failed.
    vLogSolveOutcome(ierr, finite, false, "; solved again from a zero start");
    ierr = vCallSamg(ia, ja, a, true, again_tight);
    finite = finite_solution();
  }
  gOutcome.ierr = ierr;
  gOutcome.finite = finite;
  gOutcome.usable = finite && ierr <= 0;
  if (ierr != 0 || !finite) vLogSolveOutcome(ierr, finite, gOutcome.usable, "");
  return ierr;
}

namespace {

// The relative change (u - p) / |u| of every filled unknown from the iterate p to the solve's u (0
// where |u| is negligible) into `change` (per unknown, when given); returns the largest.
double dRelativeChanges(std::vector<double>* change) {
  const NodeFlowState& f = gFlow;
  const int nodes = gCounts.working_node_count;
  double largest = 0.0;
  for (int i = 1; i <= nodes; ++i) {
    if (f.fill_state[i] != kNodeFilled) continue;
    const int k = f.unknown_number[i];
    const double u = f.solution[k];
    if (std::fabs(u) <= kNegligibleSolution) continue;
    const double r = (u - f.pressure[k]) / std::fabs(u);
    largest = std::max(largest, std::fabs(r));
    // The gate unknowns of pressure control are flow rates, which pass through 0 when the flow
    // turns: the overshoot is measured on the pressures.
    if (change && !bOpenGateUnderPressureControl(i)) (*change)[k] = r;
  }
  return largest;
}

}  // namespace

void vCheckPressureConvergence() {
  NodeFlowState& f = gFlow;
  TimeStepState& s = gStep;
  const int nodes = gCounts.working_node_count;
  s.converged = 1;
  if (!gOutcome.usable) {
    // No solution this iteration: the pressures stay as they were.
    s.converged = 0;
  } else {
    std::vector<double>& change = gRelaxation.change;   // per unknown, kept from iteration to iteration
    change.assign(static_cast<size_t>(nodes) + 1, 0.0);
    const double largest = dRelativeChanges(&change);
    if (!(largest < gCompute.relative_tolerance)) s.converged = 0;
    s.pressure_error = largest;
    // An unconverged or loose linear solve cannot end the iteration.
    if (gOutcome.ierr != 0 || !gOutcome.tight) s.converged = 0;
    if (s.converged == 1) {
      // The converged pressures are those of the last solve: they balance the flows of the
      // conductances they were solved with, to the linear bound, where the relaxed iterate stands
      // short of them by up to the tolerance times the pressure, whatever the relaxation (in
      // packing that shortfall would be taken up as melt entering the gates).
      for (int i = 1; i <= nodes; ++i) {
        if (f.fill_state[i] == kNodeFilled) f.pressure[f.unknown_number[i]] = f.solution[f.unknown_number[i]];
      }
    } else {
      StepRelaxation& r = gRelaxation;
      // A mixed step's change is not the relaxation's: only a plain step's overshoot halves it.
      if (bOvershooting(change) && !gMixing.last_mixed) r.share *= 0.5;
      vNextIterate(dStepRelaxation(), !gMixing.floored_start || s.iterations > 1);
      // The first change runs from the step's start (the last step's pressures or their trend),
      // which holds the change of the step itself: the overshoot is measured from the second on.
      if (s.iterations >= 2) {
        r.last_error = largest;
        r.last_change.swap(change);
      }
    }
  }
  for (int k = 1; k <= nodes; ++k) f.solution[k] = f.pressure[k];
}

void vFrontInflow() {
  NodeFlowState& f = gFlow;
  const int nodes = gCounts.working_node_count;
  double total = 0.0;
  for (int i = 1; i <= nodes; ++i) {
    if (f.fill_state[i] != kNodeFront) continue;
    double q = 0.0;
    vForNodeElements(i, [&](int e) {
      if (gMesh.working_code[e] >= 0) q += dElementInflow(i, e);
    });
    f.inflow_rate[i] = q;
    total += q;
  }
  gStep.front_inflow = total;
}

void vGateInflow() {
  NodeFlowState& f = gFlow;
  double total = 0.0;
  vForOpenGates([&](int i) {
    double q = 0.0;
    vForNodeElements(i, [&](int e) {
      if (gMesh.working_code[e] < kConnectorCode) return;
      vElementConductance(e);
      q += dElementInflow(i, e);
    });
    f.inflow_rate[i] = q;
    total += q;
  });
  gStep.flow_rate = -total;
}

void vFinishPressureStep() {
  TimeStepState& s = gStep;
  NodeFlowState& f = gFlow;
  const double share = dGateFlowRate();
  if (s.control_mode == kFlowRateControl) {
    vFrontInflow();
    s.flow_rate_error = dRelativeError(s.flow_rate - s.front_inflow, s.flow_rate);
    double mass = 0.0;
    vForOpenGates([&](int i) { mass += share * dGateDensity(dNodePressure(i)); });
    s.mass_flow_rate = mass;
  } else if (!bCavityFull()) {
    // The gate unknowns hold the gate flow rates: the front takes in what flows from the gates
    // at the inlet pressure.
    vForOpenGates([&](int i) {
      const int k = f.unknown_number[i];
      f.pressure[k] = f.solution[k] = s.inlet_pressure;
    });
    vFrontInflow();
    s.flow_rate_error = dRelativeError(s.flow_rate - s.front_inflow, s.flow_rate);
    double mass = 0.0;
    const double rho = dGateDensity(s.inlet_pressure);
    vForOpenGates([&](int) { mass += share * rho; });
    s.mass_flow_rate = mass;
  } else {
    vForOpenGates([&](int i) {
      const int k = f.unknown_number[i];
      f.pressure[k] = f.solution[k] = s.inlet_pressure;
    });
    vGateInflow();
    double mass = 0.0;
    vForOpenGates([&](int i) { mass -= f.inflow_rate[i] * dGateDensity(dNodePressure(i)); });
    s.mass_flow_rate = mass;
    s.flow_rate_error = dRelativeError(mass - s.previous_mass_flow_rate, mass);
    s.previous_mass_flow_rate = mass;
  }
}

void vSolvePressure() {
  const auto solve_started = std::chrono::steady_clock::now();
  struct Clock {
    std::chrono::steady_clock::time_point since;
    ~Clock() { gPressureStats.solve_ms += dMs(since); }
  } clock{solve_started};
  NodeFlowState& f = gFlow;
  TimeStepState& s = gStep;
  ComputeParameters& c = gCompute;
  const int nodes = gCounts.working_node_count;
  const double n = c.flow_index_cap;

  for (int k = 1; k <= nodes; ++k) f.previous_pressure[k] = f.pressure[k];

  if (s.filled_fraction >= gProcess.switch_over_fraction && s.step >= 1 && s.stage_flags[kStageSwitchOverMark] == 0) {
    for (int i = 1; i <= nodes; ++i) f.switch_over_pressure[i] = dNodePressure(i);
  }

  const bool incompressible = gMaterial.pvt[1].code == kIncompressible &&
                              (gSwitches.coinjection_switch != 1 || gMaterial.pvt[2].code == kIncompressible);
  if (bCavityFull() && (gSwitches.material_kind == kThermoset || incompressible)) {
    for (int k = 1; k <= nodes; ++k) f.pressure[k] = f.solution[k] = s.inlet_pressure;
    s.flow_rate = 0.0;
    s.mass_flow_rate = 0.0;
    return;
  }

  if (n < kMinRelaxation) c.relaxation_factor = n;
  gRelaxation = StepRelaxation{};
  gMixing = IterateMixing{};
  if (c.solve_switch > 0) vRenumberUnknowns();
  vExtrapolateStartPressures();   // the start from the last steps' trend

  // Work arrays of the compressed rows: room for every neighbour pair.
  long long neighbours = 0;
  for (int i = 1; i <= nodes; ++i)
    if (i < static_cast<int>(gMesh.node_nodes.size()) && !gMesh.node_nodes[i].empty()) neighbours += gMesh.node_nodes[i][0];
  const size_t entries = static_cast<size_t>(2 * (neighbours + 10) + 2);
  std::vector<int> ia(static_cast<size_t>(nodes) + 102), ja(entries);
  std::vector<double> a(entries);
  std::vector<std::pair<int, double>> saved_gates;   // gate node, value of its unknown

  s.iterations = 1;
  s.converged = 0;
  while (s.iterations <= c.max_iterations) {
    std::fill(ia.begin(), ia.end(), 0);
    std::fill(ja.begin(), ja.end(), 0);
    std::fill(a.begin(), a.end(), kEmptyMatrixValue);
    gOutcome = SolveOutcome{};

    if (gProcess.post_fill_present == 1 && bHoldingEnded()) {
      // The gates are released at the end of holding.
      s.flow_rate = kReleaseFlow;
      s.mass_flow_rate = kReleaseFlow;
      s.flow_rate_error = kReleaseError;
      s.pressure_error = kReleaseError;
      for (int k = 0; k <= nodes; ++k) f.pressure[k] = f.solution[k] = 0.0;
      break;
    }

    saved_gates.clear();
    if (s.control_mode == kPressureControl) {
      vForOpenGates([&](int i) {
        const int k = f.unknown_number[i];
        saved_gates.emplace_back(i, f.pressure[k]);
        f.pressure[k] = s.inlet_pressure;
      });
    }
    for (int k = 0; k <= nodes; ++k) f.rhs[k] = 0.0;

    auto started = std::chrono::steady_clock::now();
    const double floor = s.iterations == 1 ? dStartingGradientFloor() : 0.0;
    if (s.iterations == 1) gMixing.floored_start = floor > 0.0;
    vConductanceLoopBody(floor);
    vSetLinkAndValveConductances();
    gPressureStats.conductance_ms += dMs(started);

    if (s.control_mode == kFlowRateControl) vAddGateFlowRates();
    if (s.control_mode == kPressureControl) {
      const double start = dGateFlowRate();
      for (const auto& [i, value] : saved_gates) f.pressure[f.unknown_number[i]] = s.iterations == 1 ? start : value;
    }

    if (c.solve_switch > 0 && f.unknown_count > 0) {
      started = std::chrono::steady_clock::now();
      vAssemblePressureSystem(ia, ja, a);
      gPressureStats.assembly_ms += dMs(started);
      if (c.solve_switch == 1) {
        started = std::chrono::steady_clock::now();
        vSolveSamgSystem(ia, ja, a);
        if (!gOutcome.usable) vStopFailedSolve();
        if (!gOutcome.tight && gOutcome.ierr == 0 && dRelativeChanges(nullptr) < c.relative_tolerance) {
          vSolveSamgSystem(ia, ja, a, true);
          if (!gOutcome.usable) vStopFailedSolve();
        }
        gPressureStats.linear_solve_ms += dMs(started);
      }
    }
    vCheckPressureConvergence();

    if (s.control_mode == kPressureControl) {
      double q = 0.0;
      vForOpenGates([&](int i) { q += f.pressure[f.unknown_number[i]]; });
      s.flow_rate = q;
    }
    ++gPressureStats.fixed_point_iterations;
    if (s.converged == 1) break;
    c.relaxation_factor = std::max(c.relaxation_factor, kMinRelaxation);
    if (n < kMinRelaxation) c.relaxation_factor = n;
    if (bQuickFilling()) break;
    ++s.iterations;
  }

  // A gate that is switched off, closed or joined to the common inlet takes no suction.
  for (int i = 1; i <= nodes; ++i) {
    if (f.fill_state[i] != kNodeFilled || gMesh.gate_flag[i] >= 0) continue;
    const int k = f.unknown_number[i];
    if (f.solution[k] < 0.0) f.pressure[k] = f.solution[k] = 0.0;
  }
  if (gSwitches.material_kind == kThermoset && bCavityFull()) {
    for (int k = 1; k <= f.unknown_count; ++k) {
      f.solution[k] = std::min(f.solution[k], s.inlet_pressure);
      f.pressure[k] = f.solution[k];
    }
  }
  vFinishPressureStep();
  if (s.control_mode == kPressureControl) vForOpenGates([&](int i) { f.pressure[f.unknown_number[i]] = s.inlet_pressure; });
  vRecordStepPressures();
  vNoteUnconvergedStep(s.converged == 0 && s.iterations > c.max_iterations);
}

void vNoteUnconvergedStep(bool at_limit) {
  TimeStepState& s = gStep;
  const ComputeParameters& c = gCompute;
  if (!at_limit) {
    s.unconverged_steps = 0;
    return;
  }
  vLogAndReport(" ** Warning ** The pressure iteration of step %d has not converged in %d iterations: ErP= %.2le, "
                "tolerance %.2le\n",
                s.step + 1, c.max_iterations, s.pressure_error, c.relative_tolerance);
  const bool far = !(s.pressure_error <= kFarFromTolerance * std::fabs(c.relative_tolerance));
  s.unconverged_steps = far ? s.unconverged_steps + 1 : 0;
  if (s.unconverged_steps >= kUnconvergedStepLimit) {
    vStopUnsolvedPressure(
        "\n !! Error !!  The pressure iteration has not converged in %d steps in a row (step %d: ErP= %.2le after %d "
        "iterations, tolerance %.2le).\n The pressures are no solution of the flow: the analysis stops. Raise the "
        "maximum iterations or lower the pressure relaxation factor of the compute data.\n",
        s.unconverged_steps, s.step + 1, s.pressure_error, c.max_iterations, c.relative_tolerance);
  }
}

void vStopFailedSolve() {
  const SolveOutcome& o = gOutcome;
  vStopUnsolvedPressure(
      "\n !! Error !!  The pressure solve of step %d failed in iteration %d: %s (ierr= %d).\n The step has no "
      "pressures that balance its flows: the analysis stops. Check the model for elements without area or "
      "thickness, and the material data.\n",
      gStep.step + 1, gStep.iterations, o.finite ? sSamgErrorText(o.ierr) : "the solution is not finite", o.ierr);
}
