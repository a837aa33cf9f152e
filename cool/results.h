// The cooling program's results stage, run after every outer iteration: the part temperatures at
// the end of the cooling time, the heat fluxes through the mould unknowns, the cooling results
// file ".CR1" (nodal values, runtime/results layout, items 23001-23008), the report summary of the
// converged iteration, and the two exchanged profiles: the wall temperatures ".WL1" (read by the
// filling program) and the part temperatures ".CT1" (read by the warpage program), both in
// model/exchange's layout, one line per element of the part geometry file (".CT1" without the
// connectors).
//
// Every output is rewritten in every iteration; a file that cannot be created or written stops
// the run with a message and exit code 1.
#pragma once

#include <vector>

#include "runtime/results.h"

constexpr double kJoulePerErg = 1e-7;
constexpr double kBtuPerJoule = 0.000948;
constexpr double kKbtuPerInch2PerJoulePerCm2 = 6.805;   // J/(cm^2 s) -> kBtu/(in^2 s), as printed
constexpr int kSummaryRule = 124;                        // dashes of the summary's rules

// Per result node: the ten values of a ".CR1" row in item order (23001..23006, then the two face
// values of 23007 and of 23008).
struct NodeCoolResult {
  double cooling_time = 0.0;      // s
  double part_temperature = 0.0;  // degC
  double wall_temperature = 0.0;  // degC
  double wall_difference = 0.0;   // K
  double heat_flux = 0.0;         // J/(cm^2 s)
  double flux_difference = 0.0;
  double face1_temperature = 0.0, face2_temperature = 0.0;   // degC
  double face1_flux = 0.0, face2_flux = 0.0;                 // J/(cm^2 s)
};

void vWriteCoolResults();          // the whole stage, in this order:
void vComputePartTemperatures();   // part temperatures 1 and 2 of every element
void vComputeHeatFluxes();         // heat flux per unknown, heat rate of the cooling elements
void vWriteCoolResultsFile(ResultsFile& f);   // ".CR1" rows and, once converged, the summary
void vWriteWallAndPartTemperature();          // ".WL1" and ".CT1"

// The nodal values of a result node from the elements of kind 1, 2 or 20 that touch it, listed in
// element order (zeros when there are none).
NodeCoolResult sNodeCoolResult(const std::vector<int>& elements);
