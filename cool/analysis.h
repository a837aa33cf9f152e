// The analysis stage of the cooling program: the outer iteration between the steady, cycle-averaged
// mould temperature and the transient cooling of the part. Each iteration computes the cooling time
// and the effective heat-transfer coefficients from the current wall temperatures, solves the mould
// equations for new wall temperatures (with the line elements scaled for the solve only), tests the
// change, under-relaxes, updates the coolant temperatures along the channels and rewrites the
// results.
#pragma once

#include <span>

constexpr double kLateTolerance = 0.05;       // the outer tolerance from iteration kLateToleranceFrom on
constexpr int kLateToleranceFrom = 6;
constexpr double kRunnerHalfLengthRadii = 8.0;  // a runner is solved at least this many radii half-long
constexpr double kLargestChannelRadius = 0.75;  // cm: a channel wider is integrated at this radius
constexpr double kSmallestSolverTemperature = 1e-5;   // K: a solver value below it is not tested
constexpr double kDivergedChange = 1.0;      // a larger relative change of a wall temperature: divergence
constexpr double kSettledChange = 1e-5;      // K: root mean square change of a mould solve's last iteration

// The outer iteration (exit code 1 from inside on C2008 or C2009). A mould solve that breaks down,
// an iteration that diverges, and no convergence within the iteration limit (the last mould solve
// settled, see below) end the run with a message and exit code 1.
void vCoolAnalysis();

struct MouldSolveResult;
// Whether a mould solve gives wall temperatures to test the outer iteration on: converged, or
// stopped at its iteration limit (C2003) with a last iteration that moved the temperatures by at
// most kSettledChange on the root mean square over the unknowns: single precision resolves about
// 3e-5 K at mould temperatures, so a tolerance below that ends there. A solve stopped at its limit
// while still moving is no solution, however small its steps: the outer iteration would take its
// slow progress for convergence.
bool bMouldSolveSettled(const MouldSolveResult& r, int unknowns);

// Steps of one iteration over the records.
void vSaveLineRadii();         // radius of every runner and cooling element
void vScaleLineElements();     // for the mould solve: short runners lengthened, wide channels narrowed
                               // (the coefficients they carry now are kept for the undoing)
void vIterationBanner();       // the iteration's log line and the integration or the refresh
void vRestoreLineElements();   // the saved radii and coefficients back
void vMoldMeltConvergence();   // the convergence test and the under-relaxation of the wall temperatures

// Runner of length L and radius r for the mould solve: when its half length is at most 8 radii, the
// radius becomes L/16 and the coefficient is multiplied by 8/s (s = (L/2)/r), so that h·r stays.
// Returns false when the runner is left as it is.
bool bScaleRunner(double length, double& radius, double& coefficient);

// Over unknowns 1..n: converged when every relative change |(Ts - Tw)/Ts| (single precision; Ts of
// magnitude below 1e-5 skipped) is at most `tolerance`; every Tw becomes Tw(1 - w) + Ts·w. The
// largest change goes to `largest`.
bool bRelaxWallTemperatures(int n, std::span<float> wall, std::span<const float> solver, double w, double tolerance,
                            double& largest);
