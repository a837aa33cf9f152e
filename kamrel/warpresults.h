// The warpage results file (".WR1") and the figures of the report summary, over plain
// arguments: the total block (x, y, z, length, sink depth), the residual block (in-mould
// displacement) when the residual stresses were read, and the thermal block (final minus
// in-mould), each row the mid-surface value of a node (mean of its two layer copies), in mm.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct WarpResultsInput {
  long nRows = 0;                       // rows: the node count of the part geometry file
  std::vector<int> nodeLayerMap;        // per row 1..nRows: bottom layered node, <= 0 for none
  std::vector<int> partner;             // per layered node: its layer partner
  std::vector<double> finalDisp;        // per DOF (1-based), cm, global axes
  std::vector<double> inMouldDisp;      // per DOF, cm; zeros with one pass
  std::vector<double> sinkDepth;        // per bottom layered node, cm
  bool bResidual = false;               // residual stresses read: two passes, three blocks
};

// Extremes over all rows of the total block (mm), zero rows included.
struct WarpSummary {
  double dMaxX = 0, dMinX = 0, dMaxY = 0, dMinY = 0, dMaxZ = 0, dMinZ = 0;
  double dMaxLength = 0, dMaxSink = 0, dMinSink = 0;
};

// Writes the file; false (and the summary unfilled) when it could not be created or written.
bool bWriteWarpResultsFile(const std::string& path, const std::string& jobPath,
                           const WarpResultsInput& in, WarpSummary& summary);

// The summary lines with their message kinds, in the order they are printed.
std::vector<std::pair<int, std::string>> vecWarpSummaryLines(const WarpSummary& s);
