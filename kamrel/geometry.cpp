// Part geometry reader of the warpage program (geometry.h): the pre-scan, the full read, the
// re-reads of the element lines, the count checks, the aspect-ratio counts and the statistics.
#include "kamrel/geometry.h"

#include <cmath>

#include "kamrel/records.h"
#include "model/elementshape.h"
#include "model/exchange.h"
#include "model/units.h"
#include "runtime/inputfile.h"
#include "runtime/message.h"
#include "runtime/platform.h"

namespace {

// The reads without the other programs' checks; only the full read reports D4016 and the
// thickness correction.
constexpr PartGeometryOptions kQuietRead{false, false, false, false};
constexpr PartGeometryOptions kFullRead{true, false, true};

const char* sGeometryName() { return gWarpFiles.pg1.c_str(); }

void vCheckNodeNumber(int n, int k, int count, bool zero_allowed) {
  if ((n >= 1 && n <= count) || (zero_allowed && n == 0)) return;
  vStopOnInputError("\n !! Error !!  %s: node number %d on line %d lies outside 1 ~ %d.\n", sGeometryName(), n, k,
                    count);
}

// Every element line was handed on: none held a number outside 1..E.
void vCheckAllElementsKept(int kept, int count) {
  if (kept == count) return;
  vStopOnInputError("\n !! Error !!  %s: %d element line(s) carry an element number outside 1 ~ %d.\n",
                    sGeometryName(), count - kept, count);
}

}  // namespace

void vScanPartGeometry() {
  PartGeometryHooks hooks;
  // Counts that are no counts leave the lines unreadable: they are reported at once.
  hooks.header = [](const PartHeader& h) {
    WarpModel& w = gWarp;
    w.file_element_count = w.element_count = h.element_count;
    w.input_node_count = w.node_count = h.node_count;
    w.thickness_factor = h.thickness_factor;
    w.coordinate_factor = h.coordinate_factor;
    vCheckModelCounts();
  };
  PartGeometrySummary summary;
  vReadPartGeometryLines(gWarpFiles.pg1, kQuietRead, hooks, summary);
  gWarpRun.model_style = kSurfaceStyle;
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

void vReadWarpGeometry() {
  WarpModel& w = gWarp;
  int kept = 0;
  PartGeometryHooks hooks;
  hooks.header = [&](const PartHeader& h) {
    w.file_element_count = w.element_count = h.element_count;
    w.input_node_count = w.node_count = h.node_count;
    w.thickness_factor = h.thickness_factor;
    w.coordinate_factor = h.coordinate_factor;
    // The counts are checked before anything is sized from them.
    vCheckModelCounts();
    if (!std::isfinite(h.thickness_factor) || !std::isfinite(h.coordinate_factor))
      vStopOnInputError("\n !! Error !!  %s: the thickness or coordinate factor is no finite number.\n",
                        sGeometryName());
    vAllocateWarpArrays();
    w.runner_count = 0;
    w.connector_count = 0;
  };
  hooks.element = [&](const PartElementLine& e) {
    ++kept;
    vCheckNodeNumber(e.n1, e.number, w.input_node_count, false);
    vCheckNodeNumber(e.n2, e.number, w.input_node_count, false);
    vCheckNodeNumber(e.n3, e.number, w.input_node_count, true);
    w.node[1][e.number] = e.n1;
    w.node[2][e.number] = e.n2;
    w.node[3][e.number] = e.n3;
    w.thickness[e.number] = e.thickness;
    if (!bHasPartProfileRecord(e.n3, e.code)) ++w.connector_count;
  };
  hooks.node = [&](int k, const PartNodeLine& n) {
    if (k == 1) vCheckAllElementsKept(kept, w.file_element_count);
    if (n.number < 1 || n.number > w.input_node_count)
      vStopOnInputError("\n !! Error !!  %s: node number %d on node line %d lies outside 1 ~ %d.\n", sGeometryName(),
                        n.number, k, w.input_node_count);
    w.x[n.number] = n.x;
    w.y[n.number] = n.y;
    w.z[n.number] = n.z;
  };
  PartGeometrySummary summary;
  vReadPartGeometryLines(gWarpFiles.pg1, kFullRead, hooks, summary);
  vCheckAllElementsKept(kept, w.file_element_count);
  w.runner_count = summary.runner_count;
  w.thickness_correction = summary.thickness_correction > 0 ? 1 : 0;
}

void vReadWarpElementLines(const std::function<void(const PartElementLine&)>& each) {
  const WarpModel& w = gWarp;
  int kept = 0;
  PartGeometryHooks hooks;
  hooks.header = [&](const PartHeader& h) {
    if (h.element_count != w.file_element_count || h.node_count != w.input_node_count)
      vStopOnInputError("\n !! Error !!  %s: the element and node counts changed during the run.\n", sGeometryName());
  };
  hooks.element = [&](const PartElementLine& e) {
    ++kept;
    vCheckNodeNumber(e.n1, e.number, w.input_node_count, false);
    vCheckNodeNumber(e.n2, e.number, w.input_node_count, false);
    vCheckNodeNumber(e.n3, e.number, w.input_node_count, true);
    each(e);
  };
  PartGeometrySummary summary;
  vReadPartGeometryLines(gWarpFiles.pg1, kQuietRead, hooks, summary);
  vCheckAllElementsKept(kept, w.file_element_count);
}

namespace {
double dDistance(int a, int b) {
  const WarpModel& w = gWarp;
  const double dx = w.x[a] - w.x[b], dy = w.y[a] - w.y[b], dz = w.z[a] - w.z[b];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
}  // namespace

Vector3 WarpNodePoint(int n) { return {gWarp.x[n], gWarp.y[n], gWarp.z[n]}; }

void vCountWarpAspectRatios() {
  const WarpModel& w = gWarp;
  int triangles = 0, runners = 0;
  for (int e = 1; e <= w.file_element_count; ++e) {
    const int n1 = w.node[1][e], n2 = w.node[2][e], n3 = w.node[3][e];
    if (n1 < 1 || n2 < 1) continue;   // a slot no element line filled
    if (n3 != 0) {
      // A degenerate triangle (no inradius) counts.
      if (dTriangleAspectRatio(WarpNodePoint(n1), WarpNodePoint(n2), WarpNodePoint(n3)) >= kBadAspectRatio)
        ++triangles;
    } else {
      const double ratio = dDistance(n1, n2) / (2.0 * w.thickness[e]);
      if (ratio <= kShortRunnerRatio) ++runners;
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
