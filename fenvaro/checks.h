// The checks of the filling program's pre-processing: the value ranges of the process conditions,
// the material data and the model counts; the mesh checks with the overlap correction and the
// rewrite of the part geometry file; the element shape counts; the connectivity from the gates;
// and the mould wall temperatures of the cooling program.
#pragma once

#include <string>

void vCheckDataStructure();
void vCheckMesh();                 // calls vCorrectElementOverlap when elements overlap
void vCorrectElementOverlap();     // console dialogue, removal, rewrite of the part geometry file
void vCountAspectRatios();
void vCheckIsolatedNodes();
void vReadWallTemperature();

// Removes every later element on the node set of an earlier one, moving every per-element field
// of the model (and the clamp-force exclusion list) with its element. Returns the number removed.
int nRemoveOverlappingElements();

// Writes the model as read (after the overlap removal) in the part geometry layout.
void vWritePartGeometry(const std::string& name);

// The answer to a console question: an integer read from standard input after blanks and line
// ends; 0 when none can be read (end of input or no digits).
int iReadConsoleAnswer();

constexpr double kCoincidentTolerance = 1e-5;   // cm: nodes closer in x, y and z are reported
