// Step output of a thermoplastic run: the step table on the console and in the log, the per-step
// global series with the clamping force, the intermediate filling results at every tenth of the
// nodes reached, the switch from filling to packing (filling results, cooling-time estimate,
// weld-line program, stop flag or packing start), the holding snapshot and the end of packing.
//
// The pieces that need no records (projected areas and force sums, the inner-pass letter, the
// step-line text, the progress percentage, the sampling steps, the series storage) are free
// functions below, so that the record-based routines stay thin and the numbers can be checked on
// their own.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "fenvaro/records.h"
#include "model/units.h"

// ---- Clamping force ------------------------------------------------------------------------------

// Forces of the melt on the mould, dyn: along X, Y, Z and along the machine direction.
struct ClampForces {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double machine = 0.0;
};

// Areas of the triangle a, b, c projected onto the yz, zx and xy planes (cm², >= 0).
void vProjectedAreas(const std::array<double, 3>& a, const std::array<double, 3>& b,
                     const std::array<double, 3>& c, double& area_yz, double& area_zx,
                     double& area_xy);

// What the force sum reads, as views of the model arrays (1-based, slot 0 unused).
struct ClampForceModel {
  int element_count = 0;                 // elements 1..element_count are looked at
  std::span<const int> node1, node2, node3;   // node3 0: a two-node element (skipped)
  std::span<const double> x, y, z;       // cm, per node
  std::span<const int> fill_state;       // per node: 2 filled
  std::span<const int> unknown_number;   // per node: index into `pressure`
  std::span<const double> pressure;      // dyn/cm², by unknown number
  std::span<const int> excluded;         // elements left out: slots 1..size-1 (slot 0 unused)
  std::array<double, 3> direction{};     // machine direction (mx, my, mz)
};

// Sums pm·A over the part triangles that hold at least one filled node and are not excluded, pm
// being the mean of the three node pressures and A the projected areas (the machine direction
// weighting A_yz, A_zx and A_xy). Elements or nodes outside the arrays contribute nothing.
void vSumClampForces(const ClampForceModel& model, ClampForces& forces);

// ---- Per-step global series (StepSeries of records.h) -------------------------------------------

// Sets entry `step` (>= 1; other values are ignored), growing the storage as needed.
void vRecordSeriesEntry(StepSeries& series, int step, double time, double max_pressure_mpa,
                        double flow_rate, const ClampForces& forces_tonne);

// ---- Step table ----------------------------------------------------------------------------------

constexpr int kStepTableEvery = 15;    // the table head before steps 1, 16, 31, ...
constexpr double kDynPerTonne = 1e9;

// Letter of the step line's FR column from the pass count of the last inner iteration (fibre
// orientation, core fraction or cure): Z E L K O N T for fewer than 6, 11, ..., 36 passes, then K
// at the iteration limit or beyond, else G.
char cInnerPassLetter(int passes, int iteration_limit);

// What one step line shows.
struct StepLineValues {
  int line = 0;                  // step number (the step counter + 1)
  double time = 0.0;             // s
  double max_pressure = 0.0;     // dyn/cm²
  double mass_flow_rate = 0.0;   // g/s
  double fill_fraction = 0.0;    // filled / total (+ 1e-10)
  int unfilled = 0;              // unfilled nodes
  double pressure_error = 0.0;   // largest relative pressure change of the step
  char letter = 'Z';             // cInnerPassLetter
  int iterations = 0;            // pressure iterations of the step
};

// The step line and the table head as printed (console and log).
std::string sStepLine(const StepLineValues& v);
extern const char* const kStepTableHead;   // "  I  Time(s) ..." (after an empty line)
std::string sStepTableRule();              // 72 "-" (no line end)

// Progress of the fill in tenths (0..10) at the next-tenth node count `next_tenth` of a model of
// `nodes` nodes: min(floor(next_tenth·10/nodes + 0.5), 10); 0 for a model without nodes.
int iProgressTenths(int next_tenth, int nodes);

// The step between two tenth-of-nodes writings, nodes/10, and between two nodal XY samples during
// filling, nodes/(40·factor) (the factor taken as at least 1): both at least 1, so that a small
// model samples once per node reached rather than at every step.
int nTenthStep(int nodes);
int nNodalXYStep(int nodes, int factor);
constexpr int kNodalXYSamplesPerFill = 40;
constexpr int kPackingXYSamples = 80;     // nodal XY samples over the total packing time

// ---- Record-based routines -----------------------------------------------------------------------

// Step output of a thermoplastic run; last call of every time step.
void vOutputThermoplasticStep();

// Clamping force of the step into series entry `step` (the step counter before it is raised);
// without a switch-over point the first flow-rate entry then takes the second's.
void vComputeClampForce();

// The clamping force and series entry alone (what vComputeClampForce records).
void vRecordClampForce();

// The holding snapshot that the packing results and the post-filling state file read: per node
// the shear stress, shear rate, centre, bulk and mean temperature, and the solver vector.
void vTakeHoldingSnapshot();

// ---- Thermoset run (thermosetoutput.cpp) ---------------------------------------------------------

// Step output of a thermoset run; last call of every time step. Ends the run through the stop flag.
void vOutputThermosetStep();

// Clamping force of the step into series entry `step`, the first flow-rate entry left as it is.
void vComputeClampForceThermoset();

// The step line of a thermoset run (printed for step counter s >= 1, with s) and its table head.
struct ThermosetStepLine {
  int step = 0;
  double time = 0.0;            // s
  double max_pressure = 0.0;    // dyn/cm2
  double min_conversion = 0.0;  // 0..1
  double mass_flow_rate = 0.0;  // g/s
  double fill_fraction = 0.0;
  int unfilled = 0;
  double pressure_error = 0.0;
  double flow_rate_error = 0.0;
  char letter = 'Z';
  int iterations = 0;
};
std::string sThermosetStepLine(const ThermosetStepLine& v);
extern const char* const kThermosetStepTableHead;
std::string sThermosetStepTableRule();   // 79 "-" (no line end)
