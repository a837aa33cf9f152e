// Gapwise temperature solve: once per time step, after the pressure solve, every element that holds
// a filled node solves for each node it feeds one implicit heat step across its half thickness
// (triangle) or radius (runner), with conduction, viscous heating, convection along the flow and,
// for thermosets, heat of reaction. A node's new column is the weighted mean of the columns its
// elements solved for it; the node results (shear stress and rate, frozen fraction, bulk, mean and
// centre temperature, mean velocity and density) come with it.
//
// The column steps themselves are those of runtime/column.h and the per-layer terms those of
// temperature_columns.h; this file evaluates the material models per layer and drives them over
// the model's records.
#pragma once

#include <span>

#include "model/column.h"
#include "model/units.h"

constexpr double kHeatOfReaction = 2e8;         // erg/cm³ released by full cure (thermosets)
constexpr double kFrozenMargin = 20.0;          // K above the transition that counts as frozen
constexpr double kMinLayerTemperature = kCelsiusToKelvin; // K: a colder column value is taken as melt
constexpr double kCoreViscosity = 0.1;          // poise: a co-injection layer this thin is core melt
constexpr double kMinPressureGradient = 1e-15;  // dyn/cm³
constexpr double kMaxPressureGradient = 2e8;    // dyn/cm³, cap in QuickFill (triangles) and in
                                                // packing (runners)
constexpr double kLinkShare = 1e-16;            // weight a connector gives its filled ends
constexpr double kMinDensityPressure = 1e6;     // dyn/cm², pressure floor of the gap-mean density

// The column the last column solve produced (K), layers 1..N (N = the layer count).
extern thread_local ColumnArray gElementLayerColumn;   // one per thread: elements are solved in parallel

// That column back to a fresh process's (zeros); vResetRecords calls it.
void vResetTemperatureState();

// True when the specific heat and the conductivity of every material in use are constant-property
// lines (code 1 or above): a layer then takes its material's first coefficients without the shared
// property slots, so columns may be solved on several threads at once.
bool bConstantThermalProperties();

// The whole solve over the records; no arguments, no result.
void vSolveTemperature();

// Time spent in the solves of the run (for the benchmarks).
struct TemperatureSolveStats {
  double solve_ms = 0.0;
};
extern TemperatureSolveStats gTemperatureStats;

// The triangle and the runner kernel of one element.
void vSolvePartElementTemperature(int element);
void vSolveRunnerElementTemperature(int element);

// One column of an element (1-based arrays over the layers): the half-slab column of a triangle
// with the mirror at the mid-surface, and the cylinder of a runner; the wall layer N is held at
// the mean of the element's two wall temperatures. The result goes to gElementLayerColumn; a
// column that cannot be solved (only non-finite coefficients do that) leaves rhs, the old time
// level with the terms of the step, in its place.
void vSolveLayerTemperaturesPart(int element, std::span<const double> s, std::span<const double> lower,
                                 std::span<const double> upper, std::span<const double> rhs);
void vSolveLayerTemperaturesRunner(int element, std::span<const double> s,
                                   std::span<const double> lower, std::span<const double> upper,
                                   std::span<const double> diag, std::span<const double> rhs);
