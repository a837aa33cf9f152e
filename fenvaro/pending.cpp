// No-op stand-ins of the stage routines that later stages supply (pending.h).
#include "fenvaro/pending.h"

#include <algorithm>

#include "fenvaro/records.h"

void vWritePackingResults() {}
void vWritePartTemperature() {}
void vWriteResidualStress() {}
void vUpdateCoreFraction() {}
void vSolveThermosetStep() {}
void vComputeFiberOrientation() {}
void vUpdatePackingState() {}

void vOutputThermosetStep() {
  TimeStepState& s = gStep;
  const int nodes = gCounts.node_count;
  s.unfilled_count = std::max(s.unfilled_count, 0);
  int reached = 0;
  double highest = 0.0;
  for (int i = 1; i <= nodes; ++i) {
    if (gFlow.fill_state[i] > 0) ++reached;
    highest = std::max(highest, gFlow.pressure[i]);
  }
  s.max_pressure = std::min(highest, gProcess.max_injection_pressure + 1.0);
  if (s.filled_fraction >= gProcess.switch_over_fraction && s.step > 0) s.stage_flags[kStageSwitchOverMark] = 1;
  ++s.step;
  if (s.unfilled_count < 1) ++s.packing_step;
  else ++s.filling_step;
  const double filled = s.total_volume > 0.0 ? s.filled_volume / s.total_volume : 0.0;
  if (reached == nodes || filled >= 0.9999 || s.unfilled_count <= 1) s.stop_flag = 1;
}
