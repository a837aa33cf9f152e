// End-of-packing files of a thermoplastic run: the packing results file (job + ".PR1", results
// layout of runtime/results.h, block [Pack_ResultsStr] of nodal values) with the post-filling
// summary of the report; the post-filling part temperature file (".PT1") and, with the
// post-filling flag, the residual stress file (".RS1"), which the warpage program reads; and the
// post-filling state file (".FS1").
//
// The three exchange files hold one line per element of the part geometry file, in its order
// (the connectors the set-up adds are not written: the warpage program counts the lines):
//   .PT1  " /* DEDI-DEDE Post-filling end part temperature */", then "e  T" with the mean bulk
//         temperature of the element's nodes in degC (K - 273.15);
//   .RS1  " /* DEDI-DEDE Residual Stress Result Profile */", then per element: number, sigma1,
//         sigma2 (dyn/cm2, along e1 and e2), fibre switch, skin fraction (1 without co-injection),
//         the share of the orientation along e1 (0.5 + f, the tensor's larger principal value;
//         1 without fibres and for two-node elements), e1, e2 = n x e1 and the unit normal n.
//         Without fibres e1 is the flow direction; with fibres the principal fibre direction.
//         Two-node elements write zero vectors;
//   .FS1  no header; per element: number, the mean holding-snapshot mean temperature (K) and
//         pressure (dyn/cm2) of its nodes, the pressure 0 where the melt is above the transition
//         temperature of the element's material.
// The records are written through the one description of their layout (model/exchange.h) that
// the warpage program reads them with. Every open goes through outputfile.h (a file that cannot
// be written stops the run).
#pragma once

#include "model/exchange.h"

// What the thermoplastic and the thermoset residual stress files differ in: the end-of-filling
// pressure below which a triangle's corners count as unreached (its flow frame then comes from the
// fill order), and the thermoset's fixed fields (fibre switch 0, skin fraction and orientation 1).
struct ResidualStressForm {
  double unreached_pressure = 1e-5;   // dyn/cm2
  bool thermoset = false;
};
constexpr ResidualStressForm kThermosetResidualStress{1e-10, true};

// The residual stress record of `element` (stresses from gResults.elementStress1/2; kp the
// smallest end-of-filling pressure above 1e-5 dyn/cm2, for the flow frame of a triangle the
// pressure did not reach). Two-node elements get zero vectors.
ResidualStressRecord ResidualStressRecordOf(int element, double kp, const ResidualStressForm& form = {});

void vWritePackingResults();
void vWritePartTemperature();
void vWriteResidualStress();

// Thermoset run: the packing results file (".PR1", nine items, the conversion in place of the
// shrinkage and the frozen fraction) with its report summary, and the residual stress file in the
// thermoset form.
void vWriteThermosetPackingResults();
void vWriteThermosetResidualStress();
