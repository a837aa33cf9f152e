// The part geometry file (job + ".PG1") and the section search of the boundary condition file
// (job + ".BC1"), shared by the three programs that read the part: the filling program (one read,
// into its mesh record: fenvaro/geometry.cpp), the cooling program (a first pass and a loading
// pass) and the warpage program (four reads). The reader checks the layout and the numbering and
// hands every line to the program, or fills the plain PartModel record below.
//
// Layout (numbers separated by blanks; LF or CRLF):
//   a title block (runtime/labelled.h);
//   header: element count E, node count N, thickness factor, coordinate factor;
//   E element lines: number (must be its position k), three node numbers (the third 0 for a
//     two-node element: a runner or a connector), thickness (a two-node element's diameter), element
//     code (model/units.h), runner wall temperature (degC), one more real, optionally a thickness
//     divisor c (a line end right after the second real means none);
//   N node lines: number (must be k), x, y, z, node code; the rest of the line is ignored.
//
// Checks of the reader: D1020 (the file stays missing after its tries), the title block, lines that
// cannot be read or a file that ends early (input errors that stop the run), D4006 and D4007
// (element numbering), D4016 (a thickness or diameter of 1e-10 cm or less, connectors excepted),
// D4008 (node numbering; the run waits for a key at once); these four raise the error count and
// the reading goes on. A line whose number lies outside 1..E (1..N) has no slot and is handed on
// only as far as said below. After the nodes, a triangle that names a node twice or whose three
// nodes lie on one line has no area that any of the programs could use: D5015 for each, and the
// run stops (the triangle's nodes must be nodes of the file for the area test, D4012 is the
// callers' for those that are not; with a coordinate factor that is not above 0 the count checks
// report the factor, D4005, and the area is not tested).
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "model/vector3.h"

constexpr double kMinThickness = 1e-10;          // cm: D4016 at or below it
constexpr double kMinDivisorThickness = 1e-20;   // cm: below it the thickness correction is off

struct PartHeader {
  int element_count = 0;
  int node_count = 0;
  double thickness_factor = 0.0;
  double coordinate_factor = 0.0;
};

// One element line as read; the thickness already multiplied by the thickness factor.
struct PartElementLine {
  int number = 0;
  int n1 = 0, n2 = 0, n3 = 0;
  double thickness = 0.0;      // cm: thickness, or diameter of a two-node element, x factor
  int code = 0;
  double wall_celsius = 0.0;   // degC, a runner's wall temperature as read
  bool has_divisor = false;
  double divisor = 0.0;        // c (0 without one)
};

// One node line as read; the coordinates already multiplied by the coordinate factor.
struct PartNodeLine {
  int number = 0;
  double x = 0.0, y = 0.0, z = 0.0;   // cm
  int code = 0;
};

// What one read found besides the lines.
struct PartGeometrySummary {
  int runner_count = 0;           // two-node elements (lines with a slot)
  int thickness_correction = 1;   // 1 when every element line with a slot holds a usable divisor
  int errors = 0;                 // 1 after D4006, D4007, D4008 or D4016 (as far as they are checked)
  int nodes_in_order = 0;         // node lines whose number equals their position (D4009 is the caller's)
  std::array<double, 4> coordinate_sum{};   // x, y, z sums over every node line (slots 1-3)
};

// The program's side of one read.
struct PartGeometryHooks {
  std::function<void(const PartHeader&)> header;          // after the header: size the arrays
  std::function<void(const PartElementLine&)> element;    // each element line with a slot
  std::function<void(int position, const PartNodeLine&)> node;   // each node line
};

// What one read reports. A re-read of a file already checked (the warpage program's later reads,
// the cooling program's first pass) turns all three off.
struct PartGeometryOptions {
  bool thickness_correction_line = true;   // "\n # Thickness Correction= %2d\n\n" after the elements
  bool numbering_checks = true;            // D4006, D4007, D4008 (with its key wait)
  bool thickness_check = true;             // D4016
  bool shape_check = true;                 // D5015 (triangles without area) and the stop
};

// Whether a triangle with these corners (cm) has an area the programs can use: its height over
// its longest edge is at least kMinTriangleHeightRatio. Below it the corners lie on one line to
// the last digits of double precision, and no normal or area follows from them; slivers above it
// are the mesh checks' to count (aspect ratios) and the set-up's to carry.
constexpr double kMinTriangleHeightRatio = 1e-10;
bool bTriangleHasArea(const Vector3& p1, const Vector3& p2, const Vector3& p3);

// Opens the file (retries; D1020), checks the title block and reads the header and every line,
// calling the hooks in file order.
void vReadPartGeometryLines(const std::string& file_name, const PartGeometryOptions& options,
                            const PartGeometryHooks& hooks, PartGeometrySummary& summary);

// The part as the file gives it, arrays by element number (E + 1 slots) and node number (N + 1).
struct PartModel {
  PartHeader header;
  std::vector<int> node1, node2, node3, code;
  std::vector<double> thickness;      // cm, x thickness factor (a two-node element's diameter)
  std::vector<double> wall_celsius;   // degC, runner wall temperature as read
  std::vector<double> divisor;        // thickness divisor c, 0 without one
  std::vector<double> x, y, z;        // cm, x coordinate factor
  std::vector<int> node_code;
  PartGeometrySummary summary;
};

// Reads the whole file into `model` (what the cooling and warpage programs use).
void vReadPartGeometry(PartModel& model, const std::string& file_name,
                       const PartGeometryOptions& options = PartGeometryOptions{});

// Opens the boundary condition file positioned after the first line that begins with `section`;
// null when the file or the section is absent. Each section is looked for from the file's start.
FILE* pOpenBoundarySection(const std::string& file_name, const char* section);
