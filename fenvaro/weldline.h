// Start of the outside weld-line program at the switch from filling.
#pragma once

#include <string>

// The weld-line program's path: the installation's weld-line folder + "/Weld/Vetrel.exe".
std::string sWeldLineProgram();

// Starts the weld-line program with its two argument words (a single blank and the part geometry
// path) and waits for it. A missing program is skipped silently; any other failure to start is
// logged and the run goes on. Its exit code and output are not looked at.
void vStartWeldLineProgram();
