// Conduction columns: one implicit (backward Euler) step of the one-dimensional heat equation
// across a column of points. The filling program uses them for the gapwise melt temperatures and
// the cooling-time estimate, the cooling program for the part cooling across the thickness and the
// radial cooling of runners.
//
// Three column shapes:
//   half slab   point 1 on the mid-surface (a mirror plane), point n on the wall;
//   cylinder    point 1 on the axis, point n on the wall;
//   full slab   points 1 and n on the two walls.
// The wall points are fixed (Dirichlet); only the points inside are solved.
//
// Arrays are 1-based (slot 0 unused) and must hold at least n + 1 slots. Everything is computed in
// double. Row k of a system reads
//     -lower[k]·T[k-1] + diag[k]·T[k] - upper[k]·T[k+1] = rhs[k].
// Every routine returns false, leaving its output untouched, when n lies outside the column sizes
// it accepts, an array is too short, or the system gives a zero pivot or a value that is not finite
// (only bad coefficients do that: the steps below are diagonally dominant for Fourier numbers >= 0).
#pragma once

#include <array>
#include <span>

constexpr int kColumnMaxPoints = 64;   // the largest column (fixed work arrays, no allocation)

using ColumnArray = std::array<double, kColumnMaxPoints + 1>;   // one column, 1-based

// Thomas algorithm for rows 1..n (lower[1] and upper[n] are not used). `rhs` and `x` may be the
// same array. n in 1..kColumnMaxPoints.
bool bSolveTridiagonal(int n, std::span<const double> lower, std::span<const double> diag,
                       std::span<const double> upper, std::span<const double> rhs,
                       std::span<double> x);

// Half slab of n points (2..kColumnMaxPoints). Solves rows 1..n-1 of
//     -lower[k]·T[k-1] + (1 + 2·lower[k] + s[k])·T[k] - upper[k]·T[k+1] = rhs[k]
// where row 1 mirrors its upper neighbour (no lower term, upper coefficient doubled) and T[n] is
// the wall temperature. s is the implicit convection coefficient per point. Writes column[1..n]
// (column[n] = wall).
bool bSolveHalfSlabColumn(int n, std::span<const double> s, std::span<const double> lower,
                          std::span<const double> upper, std::span<const double> rhs, double wall,
                          std::span<double> column);

// Cylinder of n points (2..kColumnMaxPoints). Solves rows 1..n-1 of
//     -lower[k]·T[k-1] + (diag[k] + s[k])·T[k] - upper[k]·T[k+1] = rhs[k]
// where the axis row 1 has no lower term and the upper coefficient upper[1] + lower[1], and T[n] is
// the wall temperature. Writes column[1..n] (column[n] = wall).
bool bSolveRadialColumn(int n, std::span<const double> s, std::span<const double> lower,
                        std::span<const double> upper, std::span<const double> diag,
                        std::span<const double> rhs, double wall, std::span<double> column);

// The cylinder coefficients from the Fourier number r[k] = λ·dt/(ρ·c_p·Δr²) of each point: on the
// axis diag 1 + 4r and 2r toward the neighbour (lower[1] = upper[1] = 2r, which bSolveRadialColumn
// adds up to 4r); at point k >= 2, with g = 1/(2(k-1)), diag 1 + 2r, lower (1 - g)·r toward the
// axis, upper (1 + g)·r toward the wall. Fills points 1..n-1 (nothing when n lies outside
// 2..kColumnMaxPoints or an array is too short).
void vRadialCoefficients(int n, std::span<const double> r, std::span<double> lower,
                         std::span<double> upper, std::span<double> diag);

// One column's data for an implicit heat step with properties per point (1-based, points 1..n).
// Point k gets the Fourier number r = conductivity·dt/(rho_cp·spacing²) toward both neighbours and
// the right-hand side start + convection·upwind + (dt/rho_cp)·source: conduction, heat generated in
// the point (viscous heating, heat of reaction) and, as an implicit upwind term, the heat the flow
// carries in from a point at the upwind temperature.
struct ColumnHeatStep {
  int points = 0;             // n: from the mid-surface or axis (1) to the wall (n)
  double spacing = 0.0;       // distance between neighbouring points (cm)
  double dt = 0.0;            // time step (s)
  double wall = 0.0;          // wall temperature (K), point n
  ColumnArray start{};        // temperature at the old time level (K)
  ColumnArray conductivity{}; // λ (erg/(s·cm·K))
  ColumnArray rho_cp{};       // ρ·c_p (erg/(cm³·K)), > 0
  ColumnArray source{};       // heat generated (erg/(cm³·s))
  ColumnArray convection{};   // implicit convection coefficient s (dimensionless, >= 0)
  ColumnArray upwind{};       // temperature the flow carries in (K)
};

// The step over a half slab (mid-surface to wall) and over a cylinder (axis to wall). n in
// 2..kColumnMaxPoints; false also when a rho_cp is not positive or the spacing is zero.
bool bHalfSlabHeatStep(const ColumnHeatStep& step, std::span<double> column);
bool bRadialHeatStep(const ColumnHeatStep& step, std::span<double> column);

// The part-cooling steps with one Fourier number fo = λ·dt/(ρ·c_p·Δx²) for the whole column.
// `profile` holds the old temperatures on entry and the new ones on return.
// Full slab (n in 3..kColumnMaxPoints): profile[1] := wall1, profile[n] := wall2, the points inside
// solved, then every inside value below the colder wall raised to it.
bool bSlabStepBetweenWalls(int n, double fo, double wall1, double wall2, std::span<double> profile);
// Cylinder (n in 2..kColumnMaxPoints): profile[n] := wall, points 1..n-1 solved, then every value
// below the wall temperature raised to it.
bool bCylinderStep(int n, double fo, double wall, std::span<double> profile);

// Column means over n points (2..kColumnMaxPoints; 0 otherwise). Slab: trapezoid mean across the
// thickness, the end points weighted 1/2. Cylinder (point 1 on the axis): the area mean
// (2/R²)·∫T·r dr by the trapezoid rule, = 2/(n-1)²·Σ w_k·(k-1)·T[k].
double dSlabColumnMean(int n, std::span<const double> values);
double dRadialColumnMean(int n, std::span<const double> values);
