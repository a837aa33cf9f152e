// The input stage of the warpage program (input.cpp, polymer.cpp, geometry.cpp). An input error
// stops the run with its message, a key wait and exit code 1.
#pragma once

void vReadWarpInputData();     // the whole stage, in its fixed order
void vCheckResultFiles();      // D1025 when none of the exchanged files exists
void vReadWarpPolymerData();   // [First_Kind], [Second_Kind] of the polymer property file
