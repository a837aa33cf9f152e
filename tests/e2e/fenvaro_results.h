// Reading the filling program's results back in the end-to-end tests: the filling results file's
// node items, the residual stress records as the warpage program reads them, and the share of a
// model's triangles whose residual-stress axis e1 runs down the end-of-filling pressure.
#pragma once

#include <string>
#include <vector>

#include "model/exchange.h"
#include "runtime/results.h"

namespace fenvaroresults {

// The [Flow_ResultsStr] block of a filling results file (every item one value per node).
struct NodeItems {
  ResultsBlock block;
  // The value of `item` at `node`; fails the test (and gives NaN) when either is missing.
  double dValue(int item, int node) const;
};
NodeItems FillingResults(const std::string& path);

// Every record of a residual stress file, in file order (the title line skipped).
std::vector<ResidualStressRecord> ResidualStresses(const std::string& path);

// Over the triangles of the part geometry file `pg1`: how many there are, and how many have
// e1 . u > `cosine`, u the direction of steepest descent of the item-21002 pressures (the gradient
// of their linear interpolation, in the triangle's plane). A triangle whose three pressures are
// equal has no direction and counts as not along.
struct FlowAlignment {
  int triangles = 0;
  int along = 0;
};
FlowAlignment AlignmentWithPressureDescent(const std::string& pg1, const NodeItems& fr1,
                                           const std::vector<ResidualStressRecord>& records, double cosine);

}  // namespace fenvaroresults
