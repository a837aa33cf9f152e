// The parts of the gapwise temperature solve that need no records: shear rate, velocity profile and
// the convection term of one layer column. The element kernels of temperature.cpp evaluate the
// material models per layer and hand the numbers to these routines and to the column steps of
// runtime/column.h.
//
// Layer k of a triangle lies at z = (k-1)·Δz from the mid-surface, layer k of a runner at radius
// r = (k-1)·Δr from the axis; layer n is the wall. Arrays are 1-based (slot 0 unused); the
// profiles leave u untouched when n lies outside 1..kColumnMaxPoints or an array is too short.
#pragma once

#include <array>
#include <span>

constexpr double kMaxLayerShearRate = 10000.0;   // cap of the layer shear rate (1/s)
constexpr double kMinConvectionSpread = 0.1;     // floor of the nodal temperature spread (K)
constexpr double kGradientGuard = 1e-40;         // keeps gradient denominators of flat elements finite

// γ = τ/η, at most kMaxLayerShearRate (a non-positive η counts as no resistance to shear).
double dLayerShearRate(double tau, double eta);

// Velocity across a half slab of n layers: u[j] = Σ_{i=j..n} z_i·G·Δz/η_i with the terms i = j
// and i = n halved (the trapezoid rule of the shear rate τ/η from the wall inwards), u[n] = 0.
// G is the pressure gradient (dyn/cm³), eta the layer viscosities (poise), u in cm/s.
void vSlabVelocityProfile(int n, double dz, double gradient, std::span<const double> eta,
                          std::span<double> u);

// Velocity across a runner of n layers: u[j] = ½·Σ_{i=j..n} (i-1)·G·Δr²/η_i with the terms i = j
// and i = n halved, u[n] = 0.
void vRadialVelocityProfile(int n, double dr, double gradient, std::span<const double> eta,
                            std::span<double> u);

// Temperature change that the flow of speed u (along -∇p) carries into a triangle's layer in dt:
//     C = -(∇T·∇p)·dt·u/G,
// with ∇T·∇p of the linear fields over the triangle from the nodal values, the squared edge
// lengths E11 = |e1|², E22 = |e2|² and E12 = e1·e2 (e1 = x1 - x3, e2 = x2 - x3) and the area
// (4A² in the denominator, guarded so that a flat triangle gives a finite value).
// C > 0: the flow brings in colder melt.
double dTriangleConvection(const std::array<double, 3>& p, const std::array<double, 3>& T,
                           double e11, double e12, double e22, double area, double gradient,
                           double dt, double u);

// The same along a runner of length L from node 1 to node 2: C = -(T2 - T1)(p2 - p1)·dt·u/(L²·G)
// (L² guarded as for triangles).
double dRunnerConvection(double t1, double t2, double p1, double p2, double length,
                         double gradient, double dt, double u);

// Implicit upwind form of C for a column step: coefficient s = |C|/max(T_max - T_min, 0.1) and the
// upwind temperature T_min when C > 0 (colder melt arrives), else T_max.
void vUpwindConvection(double c, double t_min, double t_max, double& s, double& t_upwind);

// Viscosity of the power law tau = K gamma^n at shear stress tau: K^(1/n) tau^(1 - 1/n), and K at
// tau = 0 (the limit of n = 1; a zero stress has no shear rate to take the power law at). What
// the QuickFill runs use as the layer viscosity in the fibre and core-material kernels.
double dPowerLawViscosity(double K, double n, double tau);
