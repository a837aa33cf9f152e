// Cooling-time estimate at the end of filling (and after a short shot): how long each node of the
// part needs to cool to the ejection temperature, and the temperature the part has reached after
// the mean of those times. Each element cools on its own as a column across its half thickness
// (triangle: mid-surface to wall) or radius (runner: axis to wall), from the mean bulk temperature
// of its nodes, with its wall held at the mean of its two wall temperatures.
//
// The march takes implicit steps of Fourier number 1/4 in every layer, dt_i = dz^2 rho c_p / (4 k)
// (dz the layer spacing, density at pressure 0 and the layer's temperature); the elapsed time
// advances by the wall layer's dt. The march stops on the column mean (trapezoid mean across the
// slab, area mean across the cylinder), so a plate of constant properties follows the
// mean-temperature series of the slab, t = h^2 / (pi^2 a) ln(8 / (pi^2 theta)) for its first term,
// and a runner that of the cylinder, t = R^2 / (b1^2 a) ln(4 / (b1^2 theta)), b1 = 2.4048, with
// a = k / (rho c_p) and theta = (T_e - T_w) / (T0 - T_w).
//
// The node cooling time is the mean of its elements' times, plus the end-of-filling time where it
// is not 0; it is capped at the 90 % volume percentile of the node times and smoothed by three
// surface-weighted averaging passes. The cooling-end temperature of a node is the mean over its
// elements of the column mean after the mean node cooling time.
#pragma once

#include <span>

constexpr int kCoolingMaxSteps = 999;          // steps of one column march at most
constexpr double kCoolingCapShare = 0.9;       // of the total nodal volume weight: the cap
constexpr int kCoolingSmoothingPasses = 3;

// The cap of the node cooling times: the smallest time S of times[1..count] at which the nodes
// whose times are at or below S hold at least `share` of the total of weights[1..count]; 0 when
// the total is not positive. Independent of the numbering of the nodes (one sort).
double dCoolingTimeCap(std::span<const float> times, std::span<const double> weights, int count, double share);

// What one element's march gives: `time` (s) the time to the column mean at or below the target,
// and `mean` (K) the column mean where the march stopped. `finite` false when a layer has no
// positive conductivity, density or specific heat (the march is then not made); `cooled` false
// when a march to the target ended at its step limit above it (the time is then a lower bound).
struct ColumnCooling {
  double time = 0.0;
  double mean = 0.0;
  int steps = 0;
  bool finite = true;
  bool cooled = true;
};

// Marches element e's column from the mean bulk temperature of its nodes: until the column mean
// is at or below `target` (time k dt after k steps, 1000 dt when 999 steps do not get there), or,
// with `until` at 0 or above, until the elapsed time exceeds `until` or 999 steps are made.
ColumnCooling CoolElementColumn(int element, double target, double until);

// Work figures of the estimates of the run (for the benchmarks).
struct CoolingEstimateStats {
  double ms = 0.0;           // wall time in vEstimateCoolingTimes
  long long steps = 0;       // column steps of all marches
};
extern CoolingEstimateStats gCoolingEstimateStats;

// The figures back to 0 (with the records, vResetRecords).
void vResetCoolingEstimateState();

// The whole estimate over the records: the nodal cooling time and the cooling-end temperature.
void vEstimateCoolingTimes();
