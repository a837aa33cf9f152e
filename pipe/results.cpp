// Pipe results file: the element count, then one record per element of the channel geometry file
// (flow rate, pressure drop between its nodes, and its circuit's coolant properties). Elements of
// no circuit get zeros. The cooling program reads this file as ".PI1". A file that cannot be
// opened or written ends the run with exit code 1.
#include "pipe/results.h"

#include <cmath>

#include "pipe/messages.h"
#include "pipe/records.h"
#include "model/pipefile.h"
#include "runtime/message.h"
#include "runtime/results.h"

namespace {

[[noreturn]] void vResultsFailed() {
  vMessage(kConsoleReport, "\n !! Error !!  The pipe results file %s cannot be written.\n", gPipeFiles.results.c_str());
  vStopPipeRun();
}

}  // namespace

void vWritePipeResults() {
  const PipeNetwork& n = gPipe;
  ResultsFile out;
  // Truncated first, then written afresh.
  if (!bOpenResultsFile(out, gPipeFiles.results, "w") || !bCloseResultsFile(out)) vResultsFailed();
  if (!bOpenResultsFile(out, gPipeFiles.results, "w")) vResultsFailed();

  vResultsPrintf(out, kPipeCountFormat, n.elements);
  for (int k = 1; k <= n.elements; ++k) {
    const size_t e = static_cast<size_t>(k);
    double flow = 0.0, drop = 0.0;
    Coolant c;
    if (n.circuit[e] != 0) {
      flow = n.flow[e];
      drop = static_cast<float>(std::fabs(n.pressure[static_cast<size_t>(n.node1[e])] -
                                          n.pressure[static_cast<size_t>(n.node2[e])]));
      c = n.coolant[e];
    }
    vResultsPrintf(out, kPipeRecordFormat, k, flow, drop,
                   static_cast<double>(c.temperature), static_cast<double>(c.heat_capacity),
                   static_cast<double>(c.conductivity), static_cast<double>(c.density),
                   static_cast<double>(c.viscosity));
  }
  if (bCloseResultsFile(out)) return;
  if (out.bNonFinite) {
    vMessage(kConsoleReport, "\n !! Error !!  The pipe results file %s holds values that are not finite numbers.\n",
             gPipeFiles.results.c_str());
    vStopPipeRun();
  }
  vResultsFailed();
}
