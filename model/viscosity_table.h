// The shear-thinning ratio of the Cross viscosity forms by table.
//
// The Cross forms give the viscosity as eta = w eta0, where the ratio w solves
//     w + u1 w^n = 1,        u1 = (tau / tau*)^(1 - n)   (u1: the shear term at w = 1)
// In logarithms, y = ln w and x = ln u1, the root y(x) of e^y + e^(x + n y) = 1 is a smooth,
// falling function of x alone for each flow index n: y -> 0 as x -> -inf (y ~ -e^x) and
// y -> -x/n as x -> +inf. Its slope is y' = -(1 - w) / (w + n (1 - w)), between -1/n and 0.
//
// A table holds y, y' and y'' (y'' = w y' / (n + (1 - n) w)^2) at evenly spaced x for one n and
// evaluates y between them by quintic Hermite interpolation; beyond its ends it takes the two
// asymptotic forms, whose error there is below the rounding of a double. Over 0.1 <= n < 1 the
// relative error of w = e^y stays below 1e-10 (the ratio iteration it replaces stops at a relative
// change of 1e-5). Outside that range of n there is no table: the callers keep their iteration.
//
// Tables are built on first use for each flow index and kept for the run. Building and finding
// them is safe from many threads at once; a table never changes once built, and its values do not
// depend on which thread built it.
#pragma once

#include <vector>

class CrossRatioTable {
 public:
  explicit CrossRatioTable(double n);

  double dFlowIndex() const { return n_; }

  // ln w of the root of w + e^x w^n = 1.
  double dLogRatio(double x) const {
    if (x <= kLowestX) return dBelowTable(x);
    if (x >= kHighestX) return dAboveTable(x);
    const double t = (x - kLowestX) * kIntervalsPerUnit;
    const int i = static_cast<int>(t);
    const double a = t - i, b = 1.0 - a;
    const Node& p = nodes_[i];
    const Node& q = nodes_[i + 1];
    // Quintic Hermite interpolation on [0, 1], the derivatives stored times the spacing's powers:
    // the basis of the far node is that of the near one mirrored (a <-> b, odd derivatives negated).
    const double a3 = a * a * a, b3 = b * b * b;
    const double v0 = a3 * (10.0 - a * (15.0 - 6.0 * a)), v1 = b3 * (10.0 - b * (15.0 - 6.0 * b));
    const double d0 = b3 * a * (1.0 + 3.0 * a), d1 = a3 * b * (1.0 + 3.0 * b);
    const double s0 = 0.5 * b3 * a * a, s1 = 0.5 * a3 * b * b;
    return v1 * p.value + v0 * q.value + d0 * p.slope - d1 * q.slope + s0 * p.curvature + s1 * q.curvature;
  }

  // Range of the table in x = ln u1 and its spacing.
  static constexpr double kLowestX = -40.0;
  static constexpr double kHighestX = 60.0;
  static constexpr double kIntervalsPerUnit = 64.0;
  // Flow indices a table serves.
  static constexpr double kLowestIndex = 0.1;
  static constexpr double kHighestIndex = 1.0;   // exclusive

 private:
  // Below the table u1 < 5e-18: w = 1 - u1 to double precision.
  static double dBelowTable(double x);
  // Above it u1 > 1e26 and w < e^-60: y = (ln(1 - e^y) - x) / n, taken once from y = -x/n.
  double dAboveTable(double x) const;

  // y, y' and y'' at x_i = kLowestX + i h (h = 1 / kIntervalsPerUnit): y, h y', h^2 y''.
  struct Node {
    double value, slope, curvature;
  };
  double n_;
  std::vector<Node> nodes_;
};

// The table of flow index n, built on first use; nullptr for an n outside [0.1, 1) (or when the
// run already holds the largest number of tables kept).
const CrossRatioTable* pCrossRatioTable(double n);

// ln w of the root of w + e^x w^n = 1 to the rounding of a double (n > 0), by Newton steps on the
// convex ln(e^y + e^(x + n y)) from a point right of the root: the reference the tables are built
// from.
double dExactCrossLogRatio(double x, double n);
