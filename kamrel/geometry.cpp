// Part geometry reader of the warpage program: the pre-scan for the counts, the full read of the
// element and node lines, the count checks, the aspect-ratio counts and the model statistics.
#include "kamrel/geometry.h"

#include <cmath>

#include "kamrel/records.h"
#include "model/units.h"
#include "runtime/inputfile.h"
#include "runtime/labelled.h"
#include "runtime/message.h"
#include "runtime/platform.h"

namespace {

constexpr double kMinThickness = 1e-10;          // D4016 at or below it
constexpr double kMinDivisorThickness = 1e-20;   // below it the thickness correction is off
constexpr double kAspectRatioLimit = 10.0;

const char* sGeometryName() { return gWarpFiles.pg1.c_str(); }

[[noreturn]] void vBadLine(FILE* in, const char* what, int k) {
  std::fclose(in);
  vStopOnInputError("\n !! Error !!  %s: %s %d cannot be read.\n", sGeometryName(), what, k);
}

[[noreturn]] void vEndsEarly(FILE* in, const char* what, int k) {
  std::fclose(in);
  vStopOnInputError("\n !! Error !!  %s ends before %s %d.\n", sGeometryName(), what, k);
}

[[noreturn]] void vOutOfRange(FILE* in, const char* what, int value, int k, int count) {
  std::fclose(in);
  vStopOnInputError("\n !! Error !!  %s: %s %d on line %d lies outside 1 ~ %d.\n", sGeometryName(),
                    what, value, k, count);
}

}  // namespace

FILE* pOpenPartGeometry(bool retries, GeometryHeader& header) {
  FILE* in = retries ? pOpenWithRetries(gWarpFiles.pg1, "r") : std::fopen(gWarpFiles.pg1.c_str(), "r");
  if (!in) vStopOnInputError("\n !! Error D1020 !!  Part geometry file 'filename.PG1/PG2/PG3 not found \n");
  vOpenAddedMessageFile();
  vCheckTitleBlock(in);
  vCloseMessageFile();
  InputLine line;
  header = GeometryHeader{};
  if (!bReadNonBlankLine(in, line) || !bNextInt(line, header.element_count) ||
      !bNextInt(line, header.node_count) || !bNextReal(line, header.thickness_factor) ||
      !bNextReal(line, header.coordinate_factor)) {
    std::fclose(in);
    vStopOnInputError("\n !! Error !!  %s: the header line (element count, node count, thickness and "
                      "coordinate factors) cannot be read.\n", sGeometryName());
  }
  return in;
}

void vReadElementLine(FILE* in, const GeometryHeader& header, int k, ElementLine& e) {
  InputLine line;
  if (!bReadNonBlankLine(in, line)) vEndsEarly(in, "element line", k);
  double unused = 0.0, divisor = 0.0;
  if (!bNextInt(line, e.number) || !bNextInt(line, e.node1) || !bNextInt(line, e.node2) ||
      !bNextInt(line, e.node3) || !bNextReal(line, e.thickness) || !bNextInt(line, e.code) ||
      !bNextReal(line, unused) || !bNextReal(line, unused))
    vBadLine(in, "element line", k);
  e.has_divisor = bLineHasMore(line);
  if (e.has_divisor && !bNextReal(line, divisor)) vBadLine(in, "the thickness divisor of element line", k);
  if (e.number < 1 || e.number > header.element_count)
    vOutOfRange(in, "element number", e.number, k, header.element_count);
  for (int n : {e.node1, e.node2})
    if (n < 1 || n > header.node_count) vOutOfRange(in, "node number", n, k, header.node_count);
  // A third node 0 marks a two-node element.
  if (e.node3 < 0 || e.node3 > header.node_count)
    vOutOfRange(in, "node number", e.node3, k, header.node_count);
}

void vReadNodeLine(FILE* in, const GeometryHeader& header, int k, int& number, double& x, double& y,
                   double& z) {
  InputLine line;
  int code = 0;
  if (!bReadNonBlankLine(in, line)) vEndsEarly(in, "node line", k);
  if (!bNextInt(line, number) || !bNextReal(line, x) || !bNextReal(line, y) || !bNextReal(line, z) ||
      !bNextInt(line, code))
    vBadLine(in, "node line", k);
  if (number < 1 || number > header.node_count) vOutOfRange(in, "node number", number, k, header.node_count);
}

void vScanPartGeometry() {
  GeometryHeader h;
  FILE* in = pOpenPartGeometry(true, h);
  gWarpRun.model_style = kSurfaceStyle;
  // Counts that are no counts are reported by the full read (D4002, D4003).
  if (h.element_count <= 0 || h.node_count <= 0) {
    std::fclose(in);
    return;
  }
  ElementLine e;
  for (int k = 1; k <= h.element_count; ++k) vReadElementLine(in, h, k, e);
  // The node lines too: a file that ends early is found before any array is sized from its counts.
  int number = 0;
  double x = 0, y = 0, z = 0;
  for (int k = 1; k <= h.node_count; ++k) vReadNodeLine(in, h, k, number, x, y, z);
  std::fclose(in);
}

void vCheckModelCounts() {
  const WarpModel& w = gWarp;
  bool failed = false;
  if (w.file_element_count <= 0) {
    vMessage(kConsoleReport, "\n !! Error D4002 !!  No. of part elements must be above 0 \n");
    failed = true;
  }
  if (w.input_node_count <= 0) {
    vMessage(kConsoleReport, "\n !! Error D4003 !!  No. of part nodes must be above 0 \n");
    failed = true;
  }
  if (w.thickness_factor <= 0) {
    vMessage(kConsoleReport, "\n !! Error D4004 !!  Elm. thickness factor of Part must be above 0 .\n");
    failed = true;
  }
  if (w.coordinate_factor <= 0) {
    vMessage(kConsoleReport, "\n !! Error D4005 !!  Node coordinate factor of Part must be above 0 .\n");
    failed = true;
  }
  if (failed) vStopAfterKey();
}

void vReadPartGeometry() {
  WarpModel& w = gWarp;
  GeometryHeader h;
  FILE* in = pOpenPartGeometry(true, h);
  w.file_element_count = w.element_count = h.element_count;
  w.input_node_count = w.node_count = h.node_count;
  w.thickness_factor = h.thickness_factor;
  w.coordinate_factor = h.coordinate_factor;
  // The counts are checked before anything is sized from them.
  if (h.element_count <= 0 || h.node_count <= 0 || h.thickness_factor <= 0 || h.coordinate_factor <= 0 ||
      !std::isfinite(h.thickness_factor) || !std::isfinite(h.coordinate_factor)) {
    std::fclose(in);
    vCheckModelCounts();
    vStopOnInputError("\n !! Error !!  %s: the thickness or coordinate factor is no finite number.\n",
                      sGeometryName());
  }
  vAllocateWarpArrays();
  w.runner_count = 0;
  w.connector_count = 0;
  w.thickness_correction = 1;
  for (int k = 1; k <= h.element_count; ++k) {
    ElementLine e;
    vReadElementLine(in, h, k, e);
    const double t = e.thickness * h.thickness_factor;
    if (!std::isfinite(t)) {
      std::fclose(in);
      vStopOnInputError("\n !! Error !!  %s: the thickness on element line %d is out of range.\n",
                        sGeometryName(), k);
    }
    w.node[1][e.number] = e.node1;
    w.node[2][e.number] = e.node2;
    w.node[3][e.number] = e.node3;
    w.thickness[e.number] = t;
    if (!e.has_divisor || t < kMinDivisorThickness) w.thickness_correction = 0;
    if (e.node3 == 0) ++w.runner_count;
    if (e.code == kConnectorCode) ++w.connector_count;
    if (e.code != kConnectorCode && t <= kMinThickness)
      vMessage(kConsoleReport, "\n !! Error D4016 !!  Part element # %5d has irrational thickness(or diameter)\n",
               e.number);
  }
  vMessage(kConsoleReport, "\n # Thickness Correction= %2d\n\n", w.thickness_correction);
  for (int k = 1; k <= h.node_count; ++k) {
    int number = 0;
    double x = 0, y = 0, z = 0;
    vReadNodeLine(in, h, k, number, x, y, z);
    w.x[number] = x * h.coordinate_factor;
    w.y[number] = y * h.coordinate_factor;
    w.z[number] = z * h.coordinate_factor;
    if (!std::isfinite(w.x[number]) || !std::isfinite(w.y[number]) || !std::isfinite(w.z[number])) {
      std::fclose(in);
      vStopOnInputError("\n !! Error !!  %s: the coordinates on node line %d are out of range.\n",
                        sGeometryName(), k);
    }
  }
  std::fclose(in);
}

namespace {
double dDistance(int a, int b) {
  const WarpModel& w = gWarp;
  const double dx = w.x[a] - w.x[b], dy = w.y[a] - w.y[b], dz = w.z[a] - w.z[b];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
}  // namespace

void vCountWarpAspectRatios() {
  const WarpModel& w = gWarp;
  int triangles = 0, runners = 0;
  for (int e = 1; e <= w.file_element_count; ++e) {
    const int n1 = w.node[1][e], n2 = w.node[2][e], n3 = w.node[3][e];
    if (n1 < 1 || n2 < 1) continue;   // a slot no element line filled
    if (n3 != 0) {
      const double l1 = dDistance(n1, n2), l2 = dDistance(n2, n3), l3 = dDistance(n3, n1);
      const double s = (l1 + l2 + l3) / 2.0;
      const double ratio = l1 * l2 * l3 / (4.0 * (s - l1) * (s - l2) * (s - l3));
      // A degenerate triangle (no inradius) counts.
      if (!(ratio < kAspectRatioLimit)) ++triangles;
    } else {
      const double ratio = dDistance(n1, n2) / (2.0 * w.thickness[e]);
      if (ratio <= kAspectRatioLimit) ++runners;
    }
  }
  vMessage(kConsoleReport, "   The # of tri-element with aspect ratio > 10 = %d\n", triangles);
  vMessage(kConsoleReport, "   The # of runner-element with aspect ratio < 10  = %d\n", runners);
}

void vPrintWarpStatistics() {
  const WarpModel& w = gWarp;
  vMessage(kConsoleReport, "   No. of nodes...................= %-6d\n", w.input_node_count);
  vMessage(kConsoleReport, "   Input Gate  No. ...............= %-6d\n", 0);
  vMessage(kConsoleReport, "   No. of elements................= %-6d\n", w.file_element_count);
  vMessage(kConsoleReport, "       No. of Part Elements.......= %-6d\n", w.file_element_count - w.runner_count);
  vMessage(kConsoleReport, "       No. of Sprue/Runer Elements= %-6d\n", w.runner_count);
  vMessage(kConsoleReport, "   Thickness  Factor..............= %-6.2lf\n", w.thickness_factor);
  vMessage(kConsoleReport, "   Coordinate factor..............= %-6.2lf\n", w.coordinate_factor);
}
