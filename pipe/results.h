// Pipe results file (".PI3"): flow rate, pressure drop and coolant properties of every element,
// read by the cooling program.
#pragma once

void vWritePipeResults();
