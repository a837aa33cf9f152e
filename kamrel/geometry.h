// The part geometry file as the warpage program reads it: a title block, the header (element
// count, node count, thickness factor, coordinate factor), one line per element (number, three node
// numbers, thickness, code, two reals, an optional thickness divisor) and one line per node
// (number, x, y, z, code, five more reals when the code is above 0). The file is read four times:
// the pre-scan and the full read of the input stage, and the two re-reads of the exchanged-file
// reader (element renumbering, runner elements).
#pragma once

#include <cstdio>

// One element line. The numbers are checked against the header's counts when the line is read:
// element number 1..E, node numbers 1..N, the third 0 for a two-node (runner) element.
struct ElementLine {
  int number = 0;
  int node1 = 0, node2 = 0, node3 = 0;
  double thickness = 0.0;   // as the file gives it (not multiplied by the thickness factor)
  int code = 0;             // 1 triangle, 2 and 3 runners, -1 connector
  bool has_divisor = false; // a ninth value stands on the line
};

struct GeometryHeader {
  int element_count = 0;
  int node_count = 0;
  double thickness_factor = 0.0;
  double coordinate_factor = 0.0;
};

// Opens the part geometry file (with the open retries or once), checks its title block and reads
// its header. A file that does not open stops the run with D1020.
FILE* pOpenPartGeometry(bool retries, GeometryHeader& header);

// Reads element line k of E; a line that is missing, short or holds numbers outside the counts
// stops the run as an input error.
void vReadElementLine(FILE* in, const GeometryHeader& header, int k, ElementLine& line);

// Reads node line k of N: its number (1..N) and coordinates as the file gives them.
void vReadNodeLine(FILE* in, const GeometryHeader& header, int k, int& number, double& x, double& y,
                   double& z);

void vScanPartGeometry();   // pre-scan: counts, every element and node line read and checked
void vReadPartGeometry();   // full read: counts checked, arrays allocated, elements and nodes kept
void vCheckModelCounts();   // D4002 to D4005
void vCountWarpAspectRatios();
void vPrintWarpStatistics();
