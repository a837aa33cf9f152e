// Results stage of the warpage program on the records: the sink depth from the final
// displacement, then the warpage results file and the report summary through the writer of
// warpresults.h. A results file that cannot be created or written stops the run (message, key
// wait, exit code 1): a run that reports success leaves its results behind.
#include "kamrel/resultsstage.h"

#include <vector>

#include "kamrel/records.h"
#include "kamrel/solid.h"
#include "kamrel/warpresults.h"
#include "kamrel/wedge.h"
#include "runtime/message.h"
#include "runtime/platform.h"

void vWarpPostprocess() {
  const WarpModel& w = gWarp;
  const int t = w.triangle_count;
  std::vector<WedgeTriangle> wedges(t + 1);
  std::vector<double> thickness(t + 1, 0.0);
  std::vector<Vector3> offset(t + 1);
  for (int e = 1; e <= t; ++e) {
    for (int k = 1; k <= 6; ++k) wedges[e][k] = w.node[k][e];
    thickness[e] = w.thickness[e];
    offset[e] = vCheckElementFrame(e);
  }
  std::vector<Vector3> coordinates(w.layered_node_count + 1);
  for (int k = 1; k <= w.layered_node_count; ++k) coordinates[k] = {w.x[k], w.y[k], w.z[k]};
  std::vector<double> sink;
  vSinkDepth(wedges, thickness, offset, coordinates, w.displacement, w.nodal_volume, w.layer_partner,
             w.bottom_node_count, sink);
  std::fill(gWarp.sink_depth.begin(), gWarp.sink_depth.end(), 0.0);
  for (int k = 1; k <= w.bottom_node_count; ++k) gWarp.sink_depth[k] = sink[k];
}

void vWriteWarpResults() {
  vWarpPostprocess();
  const WarpModel& w = gWarp;
  WarpResultsInput in;
  in.nRows = w.input_node_count;
  in.nodeLayerMap = w.layer_map;
  in.partner = w.layer_partner;
  in.finalDisp = w.displacement;
  in.inMouldDisp = w.in_mould;
  in.sinkDepth = w.sink_depth;
  in.bResidual = gWarpRun.residual_stress_flag == 1;
  WarpSummary summary;
  if (!bWriteWarpResultsFile(gWarpFiles.wr1, gWarpFiles.job_path, in, summary)) {
    vMessage(kConsoleReport, "\n !! Error !!  The warpage results file '%s' cannot be written.\n", gWarpFiles.wr1.c_str());
    vStopAfterKey();
  }
  for (const auto& [kind, text] : vecWarpSummaryLines(summary)) vMessage(kind, "%s", text.c_str());
  // A temperature load that was dropped stands beside the displacements it changes.
  if (!gWarpRun.profile_warning.empty()) vMessage(kConsoleReport, "%s", gWarpRun.profile_warning.c_str());
}
