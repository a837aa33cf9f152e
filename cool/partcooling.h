// Part cooling across the thickness: the transient conduction through each part triangle (between
// its two mould walls) and radially through each runner (axis to wall), started at the melt
// temperature, with the current mould wall temperatures held at the surfaces. It gives
//   - the cooling time of every part triangle and the cycle cooling time (eject-temperature
//     control): the time at which the thickness mean reaches the eject temperature;
//   - the cycle-mean heat flux into each face and runner wall, turned into the effective heat
//     transfer coefficient h = q̄/(T_melt - T_wall) that the mould equations use;
//   - the mould temperature history ".CX1": the wall temperature through one cycle, the steady
//     wall temperature plus the periodic part of a semi-infinite mould under the flux history,
//     (q(s) - q̄)·β·sqrt(|∫q dt / q(s)|), β = sqrt(6·α_m)/(2·k_m).
//
// The steps are implicit (backward Euler) with dt = dx²/(4α): Fourier number 1/4 for every column.
// For a slab of thickness s between walls at T_w from T_0 the thickness mean decays as
//     T̄ - T_w ≈ (8/π²)(T_0 - T_w) exp(-π²αt/s²),
// for a cylinder of radius R as Σ 4/λ_n² exp(-λ_n²αt/R²)(T_0 - T_w), λ_n the zeros of J0.
//
// The cores work on plain arguments; the stage routines below them read and write the program's
// records (gCool, gCoolProcess, gCoolMaterial, gCoolCompute, gCoolState).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/column.h"
#include "runtime/results.h"

constexpr int kMaxCoolingSteps = 1000;     // steps of one cooling-time search or one cycle history
constexpr int kFewestHistorySteps = 10;    // a cycle shorter than 11 base steps gets 10 steps
constexpr int kHistoryOutputs = 15;        // output stride = base steps div this, at least 2
constexpr int kSmallestStride = 2;
constexpr int kMaxPaddingCopies = 10;      // copies of the last value the history rows carry
constexpr double kEjectQuantile = 0.9;     // the cycle cooling time lets this share of triangles cool
constexpr double kShortestCycle = 0.1;     // s: the cycle cooling time when no triangle needs longer
constexpr double kStopFraction = 0.1;      // C2008 below this share of ejectable triangles
constexpr double kWarnFraction = 0.8;      // C2001 below this share

// The polymer across one column: N points, conductivity and heat capacity per volume.
struct PolymerColumn {
  int points = 0;           // N, nodes 1 and N on the surfaces (3..21)
  double conductivity = 0;  // k_p, erg/(s cm K)
  double rho_cp = 0;        // ρ_p·c_p, erg/(cm^3 K)
  double Diffusivity() const { return conductivity / rho_cp; }
};

// One implicit step of the profile (old values in, new values out; 1-based, N + 1 slots).
// Slab between walls wall1 (point 1) and wall2 (point N) at spacing dx; cylinder with the wall
// (point N) at spacing dr. Interior values below the colder wall are raised to it.
void vSlabStep(const PolymerColumn& c, double dt, double dx, double wall1, double wall2, std::span<double> profile);
void vCylinderStep(const PolymerColumn& c, double dt, double dr, double wall, std::span<double> profile);

// Clamps a wall temperature first to at most `upper`, then to at least `lower`.
double dClampWall(double wall, double upper, double lower);

// Cooling time of a part triangle of thickness `thickness` from `melt` (its element temperature)
// between walls wall1, wall2 (clamped here to [t_lo, eject]): 0 when the walls or the eject
// temperature are at or above the melt, `cycle_time` when both clamped walls stand at the eject
// temperature, otherwise the time of the first step whose thickness mean is at or below the eject
// temperature (kMaxCoolingSteps steps at most; a column still above it then takes the time of
// all the steps, and *pCooled, where given, is set false).
double dPartCoolingTime(const PolymerColumn& c, double thickness, double melt, double wall1, double wall2,
                        double eject, double t_lo, double cycle_time, bool* pCooled = nullptr);

// The new cycle cooling time from the part triangles' cooling times: the smallest time t for which
// (triangles with a time at or below t) / triangles >= 0.9, in single-precision comparisons; the
// largest time (at least 0.1 s) when there is no triangle.
double dCycleCoolingTime(std::span<const float> times);

// Share of ejectable triangles |(n - hot)/(n + 1e-5)|.
double dEjectableFraction(int triangles, int hot);

// The time steps of one cycle for a column of `size` (thickness or radius).
struct StepPlan {
  int steps = 0;           // n
  double dt = 0.0;         // s
  std::int64_t base = 0;   // n_0, base steps of dt0 in the cycle
  std::int64_t stride = 0; // output stride
  bool bOutput(int s) const { return s == 1 || s % stride == 0 || s == steps; }
};
StepPlan sStepPlan(const PolymerColumn& c, double size, double cycle_time);

// One element's cycle: the wall history at the output steps (index 0 = the cycle's end standing
// for its start) and the cycle-mean fluxes into the walls.
struct WallHistory {
  std::vector<double> wall1;   // part: face 1 (K, at least t_lo); runner: the wall (degC)
  std::vector<double> wall2;   // part: face 2 (K); runner: empty
  double mean_flux1 = 0.0;     // erg/(s cm^2) into the face (wall)
  double mean_flux2 = 0.0;
  int Count() const { return static_cast<int>(wall1.size()); }   // n_out + 1
};

// Mould-side values of the history.
struct MouldSide {
  double beta = 0.0;   // sqrt(6·α_m)/(2·k_m)
  double t_lo = 0.0;   // K, the lower clamp
  double t_up = 0.0;   // K, the upper clamp (the melt temperature)
};
double dMouldBeta(double conductivity, double density, double specific_heat);

// A part triangle: walls clamped to [t_lo, t_up]. A runner: radius `size`, wall clamped the same.
WallHistory sPartWallHistory(const PolymerColumn& c, const StepPlan& plan, double thickness, double melt,
                             double wall1, double wall2, const MouldSide& mould, double cycle_time);
WallHistory sRunnerWallHistory(const PolymerColumn& c, const StepPlan& plan, double radius, double melt,
                               double wall, const MouldSide& mould, double cycle_time);

// Effective heat-transfer coefficient q̄/(T_e - T_w); 0 when the wall stands at the element
// temperature.
double dEffectiveCoefficient(double mean_flux, double element_temperature, double wall);

// One element row of the history file: the number, then exactly `width` values (the history in
// turn, the last one repeated where the element has fewer); only the number when width <= 0.
void vWriteHistoryRow(ResultsFile& f, long number, const std::vector<double>& celsius, long width);

// ---- Stage routines over the records ------------------------------------------------------------
PolymerColumn sPolymerColumn();   // the melt's column: N of the compute data, its k and ρ·c_p
double dLowerClamp();             // K: the lower of the coolant and the ambient temperature
void vCoolingTimeAndHistory();   // cooling time (eject-temperature control), then the history
void vCoolingTime();             // the cycle cooling time of this iteration
void vCheckMoldTempFraction();   // C2008 ends the run, C2001 warns
bool bPartTemperature1D(int e);  // cooling time of part triangle e; false when it did not cool in time
void vWriteMoldTempVsTime();     // ".CX1" and the effective coefficients of part triangles and runners
void vPartWallHistory(int e, WallHistory& history);
void vRunnerWallHistory(int e, WallHistory& history);
