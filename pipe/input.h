// Input stage of the channel network program: the channel geometry file (".CG3") and the
// [Pipes_ProcessData] section of the process condition file, read into gPipe and checked.
#pragma once

// The whole input stage: returns after the checks, or ends the run with exit code 1.
void vReadPipeInput();

// Its steps, in the order vReadPipeInput runs them.
void vReadPipeSizes();            // counts E, N (channel geometry header) and K (circuits)
void vAllocatePipeArrays();       // gPipe's arrays for the counts in gPipe
void vReadPipeProcessData();      // the circuit lines, echoed into the report
void vReadPipeChannelGeometry();  // element and node lines; equivalent diameters; D5006
void vCountChannelTypes();        // channel, baffle, bubbler counts; D5011
void vCheckChannelAspectRatio();  // element lengths; D4003
void vZeroPipeResults();          // flow, coolant copies, circuit numbers and pressures to 0

// Equivalent diameter of an element line: a baffle halves the bore's area, a bubbler leaves the
// annulus around its tube of `tube_ratio` times the bore (1/2 when the ratio is not given).
double dEquivalentDiameter(int code, double diameter, double tube_ratio);
