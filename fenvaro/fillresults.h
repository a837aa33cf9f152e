// Filling results: the filling results file (job + ".FR1", results layout of runtime/results.h)
// with its main block [Flow_ResultsStr] of nodal results, the air traps, the flow velocity with the
// element classes and, with fibres, the fibre orientation; the filling part temperature file
// (".FT1"); and the filling summary of the report. The thermoplastic writer also appends a frame to
// the frame file. While the cavity fills the file is rewritten at every further tenth of the nodes
// reached; its last writing is the one at the switch from filling (or after a short shot).
//
// Callers run the writers in the order vWriteFillingResults (or the thermoset writer),
// vWriteAirTraps, vWriteVelocityResults, vWriteFiberResults: the last three append their blocks to
// the file the first one created. Every open is checked; a file that cannot be opened within a
// few seconds stops the run with exit code 1 (outputfile.h).
//
// The formulas that need no records (shrinkage values, the element gate number and pressure class,
// the summary window, the principal direction) are plain functions, tested on their own.
#pragma once

#include <array>
#include <span>

#include "fenvaro/conductance.h"

// ---- Principal direction of an in-plane fibre orientation tensor -------------------------------

// What vPrincipalDirection leaves: the unit principal direction (e1, e2) in the writer's frame
// (e1 along the element's cross-flow direction t, e2 along the flow direction u, so that the
// eigenvector of the tensor in its own axes (flow, cross-flow) is (e2, e1)), and 2 (lambda1 -
// lambda2), twice the difference of its eigenvalues.
struct PrincipalDirection {
  double e1 = 0.0;
  double e2 = 0.0;
  double anisotropy = 0.0;
};
extern PrincipalDirection gPrincipal;

// The principal direction back to a fresh process's (zeros); vResetRecords calls it.
void vResetFillResultsState();

void vPrincipalDirection(double a11, double a12, double a22);
PrincipalDirection PrincipalDirectionOf(double a11, double a12, double a22);   // the same, returned

// ---- Flow frame of a triangle -------------------------------------------------------------------

// The frame the fibre directions are drawn in: the flow direction u (against the gradient of the
// corner values p over the triangle; when all three lie below 1e-5 dyn/cm2 they are first replaced
// by fill order: the node filled last takes kp, the one filled before it kp / 2), the element's
// unit normal n and the cross-flow direction t = n x u. u is 0 when the values give no gradient.
// The thermoset residual stress file takes `floor` 1e-10 dyn/cm2 in place of 1e-5.
struct FlowFrame {
  Vector3 u{}, t{}, n{};
};
constexpr double kFlowFramePressureFloor = 1e-5;   // dyn/cm2
FlowFrame ElementFlowFrame(int element, std::array<double, 3> p, double kp, double floor = kFlowFramePressureFloor);

// ---- Nodal values --------------------------------------------------------------------------------

// Volumetric shrinkage (v - vr) / v and the linear shrinkage value ve^(1/3) (ve - vr) / ve / 3,
// from the specific volumes at the node's state v, at the reference state vr (1 MPa, 298 K) and at
// the end of cooling ve (cm3/g).
double dVolumetricShrinkage(double v, double vr);
double dLinearShrinkage(double ve, double vr);

// Specific volume (cm3/g) of the melt at p, T: 1 / (f rho1 + (1 - f) rho2), f the first-material
// share; without co-injection the melt is material 1 alone.
double dMixedSpecificVolume(double p, double T, double first_share, bool coinjection);

// ---- Element classes of the second velocity block -----------------------------------------------

// Gate number of an element from its nodes' gate numbers (g3 = 0 and triangle false for a two-node
// element): a triangle whose three nodes all carry one takes the second's when it equals the
// third's, else the first's; one with none takes 0; otherwise the third's, the second's or the
// first's, the first positive in that order. A two-node element takes the second's or the first's.
int iElementGateNumber(int g1, int g2, int g3, bool triangle);

// Pressure class of an element whose mean pressure lies `difference` below the largest element
// mean: 2 below 0.7 of the maximum injection pressure, 1 from 0.7 up to 0.85 of it, else 0.
int iPressureClass(double difference, double max_injection_pressure);

// ---- Filling summary -----------------------------------------------------------------------------

// The per-step series the summary reads (1-based, entries 1..recorded; forces in tonnes).
struct ClampSeriesView {
  std::span<const float> time, force_x, force_y, force_z, force_machine;
  int recorded = 0;
};

struct ClampMaxima {
  double x = 0.0, y = 0.0, z = 0.0, machine = 0.0;
};

// Maxima of the four force series over steps 1..k, k the first step whose time exceeds 0.98 of
// the largest fill time (all recorded steps when there is none).
ClampMaxima ClampWindowMaxima(const ClampSeriesView& series, double largest_fill_time);

// ---- Record-based writers ------------------------------------------------------------------------

// Whether [ClampForce_Info] gives a machine direction (a direction other than 0, 0, 0).
bool bMachineDirection();

// The filling results file, the frame, the filling part temperature file and, at the switch from
// filling, the filling summary.
void vWriteFillingResults();

// Air-trap block: `final` 1 at the switch from filling (isolated marks are dropped), else 0.
void vWriteAirTraps(int final);

// Flow velocity per element and the element gate numbers and pressure classes.
void vWriteVelocityResults();

// Fibre orientation per element (fibre switch 1): `final` 1 at the switch from filling (triangles
// without an orientation first take their neighbours'), else 0.
void vWriteFiberResults(int final);

// The filling results of a thermoset run; `final` 1 at the switch from filling adds the summary.
void vWriteThermosetFillingResults(int final);
