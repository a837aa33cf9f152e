// Step output of a thermoset run (output.h): the thermoset step table, the series and clamping
// forces, the filling results at every further tenth of the nodes reached, the switch from filling,
// the holding snapshot, and the end of the run by time (stop mode 2) or by cure (stop mode 1). The
// per-node fields that the solves accumulate each step are cleared at the end of every call.
//
// Stop mode 1 ends once the cure solve reports 99 % of the volume at the criterion (cure.h). A
// criterion that the cure only approaches (100 % with a reaction order n >= 1) is never met: once
// the packing time has passed the total packing time, a step in which no node short of the
// criterion cured further ends the run as stop mode 2 does, with a warning.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "fenvaro/cure.h"
#include "fenvaro/fill.h"
#include "fenvaro/fillresults.h"
#include "fenvaro/output.h"
#include "fenvaro/packingresults.h"
#include "fenvaro/stagefields.h"
#include "fenvaro/timestep.h"
#include "fenvaro/weldline.h"
#include "fenvaro/xydata.h"
#include "runtime/message.h"
#include "runtime/platform.h"

namespace {

constexpr double kPressureFloor = 10.0;       // dyn/cm2: entries at or below it take the floor at packing start
constexpr double kSwitchFraction = 0.995;     // filled fraction from which filling ends
constexpr double kFullyConnected = 0.97;      // unknowns per node below which the progress line waits
constexpr int kThermosetRuleDashes = 79;

int& iStageFlag(int slot) { return gStep.stage_flags[slot]; }

// At the first step without unfilled nodes the pressures that did not build up (10 dyn/cm2 or
// less) take the smallest pressure that did.
void vRaisePressureFloor(int nodes) {
  auto& p = gFlow.pressure;
  double floor = 0.0;
  bool found = false;
  for (int i = 1; i <= nodes; ++i)
    if (p[i] >= kPressureFloor && (!found || p[i] < floor)) {
      floor = p[i];
      found = true;
    }
  if (!found) return;
  for (int i = 1; i <= nodes; ++i)
    if (p[i] <= kPressureFloor) p[i] = floor;
}

// The switch from filling: the filling results, the weld-line program, then the stop flag (no
// packing stage) or the start of packing under pressure control.
void vSwitchThermosetFromFilling() {
  TimeStepState& s = gStep;
  vFillUnreachedNodeValues();
  vAverageNodalConversion();
  vEqualizeLinkedNodes();
  s.unfilled_count = 0;
  iStageFlag(kStageFillEnd) = 1;
  for (int i = 1; i <= gCounts.node_count; ++i) gFlow.fill_state[i] = kNodeFilled;
  if (iStageFlag(kStageFrameCounter) > 0) vWaitForFillingResults();
  vWriteThermosetFillingResults(1);
  vWriteAirTraps(1);
  vWriteVelocityResults();
  vMessage(kConsoleLog, "     Welding line calculating ...\n");
  vStartWeldLineProgram();
  ++iStageFlag(kStageFrameCounter);
  vMessage(kConsoleLog, "     The cells have filled 100 %%\n");
  vWriteNodalXYData();
  if (gProcess.post_fill_present == 1) {
    vMessage(kConsoleReport, "\n # DEDI-DEDE/C-Sryle Thermoset Injection Filling process is end.\n");
    vMessage(kConsoleReport, "\n # DEDI-DEDE/D-Uradi Thermoset Injection Packing process is beginning ..\n\n");
  } else {
    s.stop_flag = 1;
  }
  s.control_mode = kPressureControl;
}

void vWriteTenthOfFill(bool progress, int tenths) {
  TimeStepState& s = gStep;
  vAverageNodalConversion();
  vEqualizeLinkedNodes();
  if (iStageFlag(kStageFrameCounter) > 0) vWaitForFillingResults();
  vWriteThermosetFillingResults(0);
  vWriteAirTraps(0);
  vWriteVelocityResults();
  ++iStageFlag(kStageFrameCounter);
  if (progress) vMessage(kConsoleLog, "     The cells have filled %-3ld%%\n", static_cast<long>(tenths) * 10);
  vWriteNodalXYData();
  s.next_tenth_count += nTenthStep(gCounts.node_count);
}

void vWritePackingEnd() {
  vWriteThermosetPackingResults();
  vWritePartTemperature();
  if (gSwitches.post_filling_flag == 1) vWriteThermosetResidualStress();
  gStep.stop_flag = 1;
}

void vClearNodeAccumulators(int nodes) {
  ResultFields& r = gResults;
  for (auto* v : {&r.nodeShearStress, &r.nodeShearRate, &r.nodeBulkTemperature, &r.nodeMeanTemperature,
                  &r.nodeCentreTemperature, &r.nodeMeanDensity, &r.nodeMeanVelocity, &r.nodeSkinFraction})
    std::fill(v->begin() + 1, v->begin() + 1 + nodes, 0.0f);
}

}  // namespace

const char* const kThermosetStepTableHead =
    "  I Time(s) P(Mpa) MinC Qrate(c/s) Fvol(%)  UF     ErP     ErQ(ErM)   FR   IR  \n";

std::string sThermosetStepTableRule() { return std::string(kThermosetRuleDashes, '-'); }

std::string sThermosetStepLine(const ThermosetStepLine& v) {
  char text[256];
  std::snprintf(text, sizeof text, "%3d  %5.2lf  %6.3lf %6.3lf  %5.2le %6.2lf%5d  %5.2le %5.2le %c %2d(%2d)\n", v.step,
                v.time, v.max_pressure / kMpaToDyn, v.min_conversion * 100.0, v.mass_flow_rate, v.fill_fraction * 100.0,
                v.unfilled, v.pressure_error, v.flow_rate_error, v.letter, v.iterations, 0);
  return text;
}

void vComputeClampForceThermoset() { vRecordClampForce(); }

void vOutputThermosetStep() {
  TimeStepState& s = gStep;
  const ProcessParameters& p = gProcess;
  const int nodes = gCounts.node_count;

  s.unfilled_count = std::max(s.unfilled_count, 0);
  int reached = 0;
  for (int i = 1; i <= nodes; ++i)
    if (gFlow.fill_state[i] > 0) ++reached;
  const bool first_packing_step = s.unfilled_count == 0 && s.step == s.filling_step;
  if (first_packing_step) vRaisePressureFloor(nodes);
  double pmax = nodes >= 1 ? gFlow.pressure[1] : 0.0;
  for (int i = 2; i <= nodes; ++i) pmax = std::max(pmax, gFlow.pressure[i]);
  s.max_pressure = pmax;
  double min_conversion = 1.0;
  for (int i = 1; i <= nodes; ++i) min_conversion = std::min(min_conversion, static_cast<double>(gResults.nodeSkinFraction[i]));

  // A model smaller than ten nodes still writes once per node reached.
  if (s.next_tenth_count < 1) s.next_tenth_count = nTenthStep(nodes);
  const bool fill_end = iStageFlag(kStageFillEnd) != 0;
  bool progress = false;
  int tenths = 0;
  if (s.step > 0) {
    vComputeClampForceThermoset();
    if (s.step == 1 || s.step % kStepTableEvery == 1) {
      vMessage(kConsoleLog, "\n");
      vMessage(kConsoleLog, "%s", kThermosetStepTableHead);
      vMessage(kConsoleLog, "%s\n", sThermosetStepTableRule().c_str());
    }
    ThermosetStepLine v;
    v.step = s.step;
    v.time = s.time;
    v.max_pressure = pmax;
    v.min_conversion = min_conversion;
    v.mass_flow_rate = s.mass_flow_rate;
    v.fill_fraction = s.filled_fraction;
    v.unfilled = s.unfilled_count;
    v.pressure_error = s.pressure_error;
    v.flow_rate_error = s.flow_rate_error;
    v.letter = cInnerPassLetter(s.inner_passes, gCompute.max_iterations);
    v.iterations = s.iterations;
    vMessage(kConsoleLog, "%s", sThermosetStepLine(v).c_str());
    if (s.unfilled_count > 0 && reached >= s.next_tenth_count && !fill_end && nodes > 0 &&
        static_cast<double>(gFlow.unknown_count) / nodes < kFullyConnected) {
      tenths = iProgressTenths(s.next_tenth_count, nodes);
      progress = true;
    }
  }

  ++s.step;
  if (s.unfilled_count <= 0) ++s.packing_step;
  else ++s.filling_step;

  if (!fill_end && (first_packing_step || (s.unfilled_count > 0 && s.filled_fraction > kSwitchFraction)))
    vSwitchThermosetFromFilling();

  if (reached >= s.next_tenth_count && s.unfilled_count > 0) vWriteTenthOfFill(progress, tenths);

  if (s.unfilled_count == 0) {
    if (s.packing_time < p.pack_holding_time) {
      vAverageNodalConversion();
      vEqualizeLinkedNodes();
      vTakeHoldingSnapshot();
    }
    const bool by_time = p.thermoset_stop_mode == kCureStopByTime && s.packing_time >= p.packing_duration;
    // Stop mode 1 whose criterion the cure no longer approaches after the total packing time.
    const bool stalled = p.thermoset_stop_mode == kCureStopByCriterion && s.cureComplete != 1 &&
                         s.cure_stalled == 1 && s.packing_time > p.packing_duration;
    if (by_time || stalled) {
      if (stalled)
        vMessage(kConsoleReport,
                 "\n ** Warning !! The cure criterion %.2lf %% is not reached: the cure no longer advances; "
                 "the run ends as at the end of packing.\n",
                 p.cure_criterion * 100.0);
      vAverageNodalConversion();
      vEqualizeLinkedNodes();
      vWritePackingEnd();
    } else if (p.thermoset_stop_mode == kCureStopByCriterion && s.cureComplete == 1) {
      vAverageNodalConversion();
      vWritePackingEnd();
      vDeleteFile(gFiles.summary);
    }
  }

  vClearNodeAccumulators(nodes);
}
