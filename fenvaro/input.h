// The input stage of the filling program: the readers of the compute data, process condition,
// polymer property, part geometry and boundary condition files, run in a fixed order by
// vReadInputData. Each is an adapter over the shared reader in model/ (computedata, processdata,
// polymer, partgeometry) that fills the program's records and makes its own checks. An input
// error stops the run with its message, a key wait and exit code 1.
#pragma once

void vReadInputData();        // the input stage (input.cpp)
void vPrintOpeningBanner();   // first step of the input stage (input.cpp)
void vReadComputeData();      // [Flpk_ComputeData] (compute.cpp)
void vReadProcessData();      // [Flpk_ProcessData] and the profile blocks (process.cpp)
void vReadMaterialData();     // [First_Kind], [Second_Kind] (polymer.cpp)
void vReadGeometryData();     // part geometry and boundary conditions (geometry.cpp)

// The power-law exponent of material 1 at 473 K (the plain power law, also in QuickFill mode):
// the QuickFill exponent of the input stage and the model set-up.
double dQuickFillExponent();

constexpr int kComputeValueCount = 22;       // value lines of [Flpk_ComputeData]
