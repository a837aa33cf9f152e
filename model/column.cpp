#include "model/column.h"

#include <algorithm>
#include <cmath>

namespace {

bool bFits(std::span<const double> a, int n) { return a.size() > static_cast<size_t>(n); }
bool bFits(std::span<double> a, int n) { return a.size() > static_cast<size_t>(n); }

bool bColumnSize(int n, int smallest) { return n >= smallest && n <= kColumnMaxPoints; }

// The inside of a wall-bounded column: rows 1..m of a system whose last row m still couples to the
// wall point m + 1 with the coefficient `toward_wall`.
bool bSolveWithWall(int m, const ColumnArray& lower, const ColumnArray& diag,
                    const ColumnArray& upper, ColumnArray& rhs, double toward_wall, double wall,
                    std::span<double> column) {
  rhs[m] += toward_wall * wall;
  ColumnArray x;   // rows 1..m written by the solve (the work arrays here are not cleared: each
                   // entry is written before it is read, and the solves run per column and step)
  if (!bSolveTridiagonal(m, lower, diag, upper, rhs, x)) return false;
  std::copy(x.begin() + 1, x.begin() + m + 1, column.begin() + 1);
  column[m + 1] = wall;
  return true;
}

}  // namespace

bool bSolveTridiagonal(int n, std::span<const double> lower, std::span<const double> diag,
                       std::span<const double> upper, std::span<const double> rhs,
                       std::span<double> x) {
  if (!bColumnSize(n, 1) || !bFits(lower, n) || !bFits(diag, n) || !bFits(upper, n) ||
      !bFits(rhs, n) || !bFits(x, n))
    return false;
  // Forward elimination: row i becomes T[i] - e[i]·T[i+1] = d[i].
  ColumnArray e;   // entries 1..n, each written before it is read
  ColumnArray d;
  for (int i = 1; i <= n; ++i) {
    double below = i > 1 ? lower[i] : 0.0;
    double pivot = diag[i] - (i > 1 ? below * e[i - 1] : 0.0);
    if (pivot == 0.0 || !std::isfinite(pivot)) return false;
    e[i] = i < n ? upper[i] / pivot : 0.0;
    d[i] = (rhs[i] + (i > 1 ? below * d[i - 1] : 0.0)) / pivot;
  }
  // Back substitution.
  for (int i = n - 1; i >= 1; --i) d[i] += e[i] * d[i + 1];
  for (int i = 1; i <= n; ++i)
    if (!std::isfinite(d[i])) return false;
  std::copy(d.begin() + 1, d.begin() + n + 1, x.begin() + 1);
  return true;
}

bool bSolveHalfSlabColumn(int n, std::span<const double> s, std::span<const double> lower,
                          std::span<const double> upper, std::span<const double> rhs, double wall,
                          std::span<double> column) {
  if (!bColumnSize(n, 2) || !bFits(s, n - 1) || !bFits(lower, n - 1) || !bFits(upper, n - 1) ||
      !bFits(rhs, n - 1) || !bFits(column, n))
    return false;
  const int m = n - 1;
  ColumnArray a, b, c, r;   // rows 1..m, set below
  for (int k = 1; k <= m; ++k) {
    a[k] = k > 1 ? lower[k] : 0.0;
    b[k] = 1.0 + 2.0 * lower[k] + s[k];
    c[k] = k > 1 ? upper[k] : 2.0 * upper[k];   // the mirror point 0 equals point 2
    r[k] = rhs[k];
  }
  double toward_wall = c[m];
  c[m] = 0.0;
  return bSolveWithWall(m, a, b, c, r, toward_wall, wall, column);
}

bool bSolveRadialColumn(int n, std::span<const double> s, std::span<const double> lower,
                        std::span<const double> upper, std::span<const double> diag,
                        std::span<const double> rhs, double wall, std::span<double> column) {
  if (!bColumnSize(n, 2) || !bFits(s, n - 1) || !bFits(lower, n - 1) || !bFits(upper, n - 1) ||
      !bFits(diag, n - 1) || !bFits(rhs, n - 1) || !bFits(column, n))
    return false;
  const int m = n - 1;
  ColumnArray a, b, c, r;   // rows 1..m, set below
  for (int k = 1; k <= m; ++k) {
    a[k] = k > 1 ? lower[k] : 0.0;
    b[k] = diag[k] + s[k];
    c[k] = k > 1 ? upper[k] : upper[k] + lower[k];   // the axis couples to its ring only
    r[k] = rhs[k];
  }
  double toward_wall = c[m];
  c[m] = 0.0;
  return bSolveWithWall(m, a, b, c, r, toward_wall, wall, column);
}

void vRadialCoefficients(int n, std::span<const double> r, std::span<double> lower,
                         std::span<double> upper, std::span<double> diag) {
  if (!bColumnSize(n, 2) || !bFits(r, n - 1) || !bFits(lower, n - 1) || !bFits(upper, n - 1) ||
      !bFits(diag, n - 1))
    return;
  diag[1] = 1.0 + 4.0 * r[1];
  lower[1] = 2.0 * r[1];
  upper[1] = 2.0 * r[1];
  for (int k = 2; k <= n - 1; ++k) {
    double g = 1.0 / (2.0 * (k - 1));
    diag[k] = 1.0 + 2.0 * r[k];
    lower[k] = (1.0 - g) * r[k];
    upper[k] = (1.0 + g) * r[k];
  }
}

namespace {

// Fourier numbers and right-hand side of a heat step; false on properties that give no step.
bool bHeatStepTerms(const ColumnHeatStep& step, ColumnArray& r, ColumnArray& rhs) {
  const int n = step.points;
  if (!bColumnSize(n, 2) || !(std::abs(step.spacing) > 0.0)) return false;
  const double spacing2 = step.spacing * step.spacing;
  for (int k = 1; k <= n - 1; ++k) {
    if (!(step.rho_cp[k] > 0.0)) return false;
    double f = step.dt / step.rho_cp[k];
    r[k] = step.conductivity[k] * f / spacing2;
    rhs[k] = step.start[k] + step.convection[k] * step.upwind[k] + f * step.source[k];
  }
  return true;
}

}  // namespace

bool bHalfSlabHeatStep(const ColumnHeatStep& step, std::span<double> column) {
  ColumnArray r{}, rhs{};
  if (!bHeatStepTerms(step, r, rhs)) return false;
  return bSolveHalfSlabColumn(step.points, step.convection, r, r, rhs, step.wall, column);
}

bool bRadialHeatStep(const ColumnHeatStep& step, std::span<double> column) {
  ColumnArray r{}, rhs{}, lower{}, upper{}, diag{};
  if (!bHeatStepTerms(step, r, rhs)) return false;
  vRadialCoefficients(step.points, r, lower, upper, diag);
  return bSolveRadialColumn(step.points, step.convection, lower, upper, diag, rhs, step.wall,
                            column);
}

bool bSlabStepBetweenWalls(int n, double fo, double wall1, double wall2,
                           std::span<double> profile) {
  if (!bColumnSize(n, 3) || !bFits(profile, n)) return false;
  // Unknowns 1..m are the points 2..n-1.
  const int m = n - 2;
  ColumnArray a{}, b{}, c{}, rhs{};
  for (int i = 1; i <= m; ++i) {
    a[i] = fo;
    b[i] = 1.0 + 2.0 * fo;
    c[i] = fo;
    rhs[i] = profile[i + 1];
  }
  rhs[1] += fo * wall1;
  rhs[m] += fo * wall2;
  ColumnArray x{};
  if (!bSolveTridiagonal(m, a, b, c, rhs, x)) return false;
  const double floor = std::min(wall1, wall2);
  profile[1] = wall1;
  profile[n] = wall2;
  for (int i = 1; i <= m; ++i) profile[i + 1] = std::max(x[i], floor);
  return true;
}

bool bCylinderStep(int n, double fo, double wall, std::span<double> profile) {
  if (!bColumnSize(n, 2) || !bFits(profile, n)) return false;
  ColumnArray r{}, lower{}, upper{}, diag{}, s{}, old{}, x{};
  for (int k = 1; k <= n - 1; ++k) {
    r[k] = fo;
    old[k] = profile[k];
  }
  vRadialCoefficients(n, r, lower, upper, diag);
  if (!bSolveRadialColumn(n, s, lower, upper, diag, old, wall, x)) return false;
  for (int k = 1; k <= n - 1; ++k) profile[k] = std::max(x[k], wall);
  profile[n] = wall;
  return true;
}

double dSlabColumnMean(int n, std::span<const double> values) {
  if (!bColumnSize(n, 2) || !bFits(values, n)) return 0.0;
  double sum = 0.5 * (values[1] + values[n]);
  for (int k = 2; k <= n - 1; ++k) sum += values[k];
  return sum / (n - 1);
}

double dRadialColumnMean(int n, std::span<const double> values) {
  if (!bColumnSize(n, 2) || !bFits(values, n)) return 0.0;
  double sum = 0.5 * (n - 1) * values[n];   // the axis point has radius 0
  for (int k = 2; k <= n - 1; ++k) sum += (k - 1) * values[k];
  return 2.0 * sum / ((n - 1.0) * (n - 1.0));
}
