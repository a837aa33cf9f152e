// The part geometry file as the warpage program reads it, through the shared reader
// (model/partgeometry.h): four reads in a run, the pre-scan and the full read of the input stage
// and the two re-reads of the exchanged-file reader (element renumbering, runner elements). The
// warpage program has no numbering checks of its own (D4006 to D4008 belong to the other
// programs); it requires every element line to carry a number in 1..E, every node number of an
// element line to lie in 1..N (the third 0 for a two-node element) and every node line a number in
// 1..N, and stops otherwise.
#pragma once

#include <functional>

#include "model/partgeometry.h"

// The coordinates of node n of the warpage model (cm).
Vector3 WarpNodePoint(int n);

void vScanPartGeometry();       // pre-scan: the file read through, nothing kept, no messages
void vReadWarpGeometry();       // full read: counts checked, arrays allocated, elements and nodes kept
void vCheckModelCounts();       // D4002 to D4005
void vCountWarpAspectRatios();
void vPrintWarpStatistics();

// One more read of the element lines, in file order, without messages; the counts must still be
// those of the full read.
void vReadWarpElementLines(const std::function<void(const PartElementLine&)>& each);
