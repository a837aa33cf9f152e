// Step output of a thermoplastic run (output.h).
#include "fenvaro/output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fenvaro/coolestimate.h"
#include "fenvaro/fill.h"
#include "fenvaro/fillresults.h"
#include "fenvaro/outputfile.h"
#include "fenvaro/packingresults.h"
#include "fenvaro/stagefields.h"
#include "runtime/message.h"
#include "fenvaro/timestep.h"
#include "fenvaro/weldline.h"
#include "fenvaro/xydata.h"

namespace {

// Pressure of `node` through the node -> unknown map; 0 for anything outside the arrays.
double dNodePressure(const ClampForceModel& m, int node) {
  if (node < 1 || static_cast<size_t>(node) >= m.unknown_number.size()) return 0.0;
  const int k = m.unknown_number[node];
  if (k < 0 || static_cast<size_t>(k) >= m.pressure.size()) return 0.0;
  return m.pressure[k];
}

bool bNodeInside(const ClampForceModel& m, int node) {
  const size_t n = static_cast<size_t>(node);
  return node >= 1 && n < m.x.size() && n < m.y.size() && n < m.z.size() && n < m.fill_state.size();
}

template <typename T>
void vGrow(std::vector<T>& v, size_t slots) {
  if (v.size() < slots) v.resize(std::max(slots, 2 * v.size()), T{});
}

}  // namespace

// ---- Clamping force ------------------------------------------------------------------------------

void vProjectedAreas(const std::array<double, 3>& a, const std::array<double, 3>& b,
                     const std::array<double, 3>& c, double& area_yz, double& area_zx,
                     double& area_xy) {
  const double dx1 = a[0] - b[0], dy1 = a[1] - b[1], dz1 = a[2] - b[2];
  const double dx2 = c[0] - a[0], dy2 = c[1] - a[1], dz2 = c[2] - a[2];
  area_yz = std::abs(dz2 * dy1 - dy2 * dz1) / 2.0;
  area_zx = std::abs(dx2 * dz1 - dz2 * dx1) / 2.0;
  area_xy = std::abs(dy2 * dx1 - dx2 * dy1) / 2.0;
}

void vSumClampForces(const ClampForceModel& m, ClampForces& forces) {
  forces = ClampForces{};
  const int count = std::min<int>(m.element_count, static_cast<int>(
      std::min({m.node1.size(), m.node2.size(), m.node3.size()})) - 1);
  // Mark the excluded elements once instead of scanning the list per element.
  std::vector<char> excluded(static_cast<size_t>(std::max(count, 0)) + 1, 0);
  for (size_t i = 1; i < m.excluded.size(); ++i) {
    const int e = m.excluded[i];
    if (e >= 1 && e <= count) excluded[e] = 1;
  }
  for (int e = 1; e <= count; ++e) {
    if (m.node3[e] == 0 || excluded[e]) continue;
    const int na = m.node1[e], nb = m.node2[e], nc = m.node3[e];
    if (!bNodeInside(m, na) || !bNodeInside(m, nb) || !bNodeInside(m, nc)) continue;
    if (m.fill_state[na] != 2 && m.fill_state[nb] != 2 && m.fill_state[nc] != 2) continue;
    double ayz = 0.0, azx = 0.0, axy = 0.0;
    vProjectedAreas({m.x[na], m.y[na], m.z[na]}, {m.x[nb], m.y[nb], m.z[nb]},
                    {m.x[nc], m.y[nc], m.z[nc]}, ayz, azx, axy);
    const double pm = (dNodePressure(m, na) + dNodePressure(m, nb) + dNodePressure(m, nc)) / 3.0;
    forces.x += pm * ayz;
    forces.y += pm * azx;
    forces.z += pm * axy;
    forces.machine += pm * (m.direction[0] * ayz + m.direction[1] * azx + m.direction[2] * axy);
  }
}

// ---- Per-step global series ----------------------------------------------------------------------

void vRecordSeriesEntry(StepSeries& s, int step, double time, double max_pressure_mpa,
                        double flow_rate, const ClampForces& f) {
  if (step < 1) return;
  const size_t slots = static_cast<size_t>(step) + 1;
  for (auto* v : {&s.time, &s.max_pressure, &s.flow_rate, &s.force_x, &s.force_y, &s.force_z,
                  &s.force_machine})
    vGrow(*v, slots);
  s.time[step] = static_cast<float>(time);
  s.max_pressure[step] = static_cast<float>(max_pressure_mpa);
  s.flow_rate[step] = static_cast<float>(flow_rate);
  s.force_x[step] = static_cast<float>(f.x);
  s.force_y[step] = static_cast<float>(f.y);
  s.force_z[step] = static_cast<float>(f.z);
  s.force_machine[step] = static_cast<float>(f.machine);
  s.recorded = std::max(s.recorded, step);
}

// ---- Step table ----------------------------------------------------------------------------------

char cInnerPassLetter(int k, int limit) {
  static constexpr char kLetters[] = "ZELKONT";   // below 6, 11, 16, 21, 26, 31, 36 passes
  for (int i = 0; i < 7; ++i)
    if (k < 6 + 5 * i) return kLetters[i];
  return k >= limit ? 'K' : 'G';
}

const char* const kStepTableHead =
    "  I  Time(s) Pres(Mpa)|(psi)  Mrate(g/s)  Fvol(%)  UF     ErP     FR  IR \n";

std::string sStepTableRule() { return std::string(72, '-'); }

std::string sStepLine(const StepLineValues& v) {
  char text[256];
  const double mpa = v.max_pressure / kMpaToDyn;
  std::snprintf(text, sizeof text, "%3d %6.3lf %7.3lf| %5.2le  %5.2le  %6.2lf %5d  %5.2le  %c  %2d\n",
                v.line, v.time, mpa, mpa * kPsiPerMpa, v.mass_flow_rate, v.fill_fraction * 100.0,
                v.unfilled, v.pressure_error, v.letter, v.iterations);
  return text;
}

int iProgressTenths(int next_tenth, int nodes) {
  if (nodes <= 0) return 0;
  const double q = std::floor(static_cast<double>(next_tenth) * 10.0 / nodes + 0.5);
  return static_cast<int>(std::clamp(q, 0.0, 10.0));
}

int nTenthStep(int nodes) { return std::max(nodes / 10, 1); }

int nNodalXYStep(int nodes, int factor) {
  // In 64 bits: 40 times a factor above 53,687,091 does not fit an int.
  const long long per_sample = static_cast<long long>(kNodalXYSamplesPerFill) * std::max(factor, 1);
  return static_cast<int>(std::max(nodes / per_sample, 1LL));
}

// ---- Record-based routines -----------------------------------------------------------------------

namespace {

constexpr double kFullFraction = 0.9999;        // filled volume fraction that counts as full
constexpr double kHistoryFraction = 0.99;       // flow-rate history lines while below it
constexpr double kQuickFillSnapshot = 0.98;     // QuickFill: pressure snapshot
constexpr double kQuickFillHold = 0.995;        // QuickFill: pressure held from here
constexpr double kFullyConnected = 0.97;        // unknowns per node below which the progress lines wait
constexpr double kNoSwitchOver = 1e-10;         // switch-over point below it: pure pressure control
constexpr int kQuickFillPackingLines = 5;       // QuickFill packing lines at steps 1, 6, 11, ...

int& iStageFlag(int slot) { return gStep.stage_flags[slot]; }

void vPrintTimeAndPressureLines(double t, double pmax) {
  vMessage(kConsoleLog, "     The processing at time       = %-7.2lfsec\n", t);
  vMessage(kConsoleLog, "     The max. injection pressure  = %-7.2lfMpa (%6.2le psi)\n", pmax / kMpaToDyn,
           pmax / kMpaToDyn * kPsiPerMpa);
}

void vPrintFilledShare(long percent) { vMessage(kConsoleLog, "     The cells have filled %-3ld%%\n", percent); }

// The step table and its progress mode: the table line (without QuickFill) or the QuickFill
// progress lines. Sets the pending progress mode m and percentage tenths q.
void vPrintStepProgress(int filled_nodes, double fraction, int& mode, int& tenths) {
  TimeStepState& s = gStep;
  const int nodes = gCounts.node_count;
  const int unfilled = s.unfilled_count;
  const bool fill_end = iStageFlag(kStageFillEnd) != 0;
  const bool tenth_due = unfilled > 0 && filled_nodes >= s.next_tenth_count && !fill_end;
  mode = 0;
  tenths = 0;
  if (gSwitches.quick_fill_mode != 1) {
    if (s.step % kStepTableEvery == 0) {
      vMessage(kConsoleLog, "\n");
      vMessage(kConsoleLog, "%s", kStepTableHead);
      vMessage(kConsoleLog, "%s\n", sStepTableRule().c_str());
    }
    StepLineValues v;
    v.line = s.step + 1;
    v.time = s.time;
    v.max_pressure = s.max_pressure;
    v.mass_flow_rate = s.mass_flow_rate;
    v.fill_fraction = s.filled_fraction;
    v.unfilled = unfilled;
    v.pressure_error = s.pressure_error;
    v.letter = cInnerPassLetter(s.inner_passes, gCompute.max_iterations);
    v.iterations = s.iterations;
    vMessage(kConsoleLog, "%s", sStepLine(v).c_str());
    if (tenth_due) {
      tenths = iProgressTenths(s.next_tenth_count, nodes);
      if (nodes > 0 && static_cast<double>(gFlow.unknown_count) / nodes < kFullyConnected) mode = 1;
    }
    return;
  }
  // QuickFill: no step table; the pressure snapshot at 98 %, the held pressure from 99.5 %.
  if (fraction >= kQuickFillSnapshot && iStageFlag(kStageQuickFillSnapshot) == 0) {
    iStageFlag(kStageQuickFillSnapshot) = 1;
    gResults.quick_fill_max_pressure = s.max_pressure;
    for (int i = 1; i <= nodes; ++i) {
      gResults.quickFillPressure[i] = gFlow.pressure[i];
      gResults.quickFillUnknown[i] = gFlow.unknown_number[i];
    }
  }
  if (fraction >= kQuickFillHold && s.quick_fill_hold == 0) {
    s.held_pressure = s.max_pressure;
    s.quick_fill_hold = 1;
  }
  const bool packing_line = unfilled == 0 && (s.step == 1 || s.step % kQuickFillPackingLines == 1);
  if (packing_line || tenth_due) {
    tenths = iProgressTenths(s.next_tenth_count, nodes);
    vMessage(kConsoleLog, " \n");
    if (unfilled == 0) {
      vMessage(kConsoleLog, "     The post-filling stage= %-3ld%%\n", static_cast<long>(tenths) * 10);
      vPrintTimeAndPressureLines(s.time, s.max_pressure);
      vMessage(kConsoleLog, " \n");
    } else {
      mode = 2;
    }
  }
}

// The switch from filling: the filling results, the weld-line program, the messages of the pending
// progress mode, then the stop flag (no packing stage) or the start of packing.
void vSwitchFromFilling(int mode, int tenths) {
  TimeStepState& s = gStep;
  const int nodes = gCounts.node_count;
  vComputeStageEndFields(0);
  vEqualizeLinkedNodes();
  vEstimateCoolingTimes();
  vWriteFillingResults();
  vWriteAirTraps(1);
  vWriteVelocityResults();
  if (gSwitches.fibre_switch == 1) vWriteFiberResults(1);

  vStartWeldLineProgram();
  const long share = static_cast<long>(tenths) * 10;
  if (mode == 0 && gSwitches.quick_fill_mode != 1) {
    vPrintFilledShare(100);
  } else if (mode == 0) {
    vMessage(kConsoleLog, " \n");
    vPrintFilledShare(100);
    vPrintTimeAndPressureLines(s.time, s.max_pressure);
    vMessage(kConsoleLog, " \n");
  } else if (mode == 1) {
    vPrintFilledShare(share);
  } else {
    vPrintFilledShare(share);
    vPrintTimeAndPressureLines(s.time, s.max_pressure);
    vMessage(kConsoleLog, " \n");
  }
  if (mode == 0 || tenths == 10) vMessage(kConsoleLog, "     Welding line calculating ...\n");

  ++iStageFlag(kStageFrameCounter);
  vWriteNodalXYData();
  iStageFlag(kStageFrameCounter) = 10;

  if (gProcess.post_fill_present == 0) {
    s.stop_flag = 1;
  } else {
    vMessage(kConsoleLog, "\n# DEDI-DEDE/Surface Thermoplastic Filling process is end.\n");
    vMessage(kConsoleLog, "\n# DEDI-DEDE/Surface Thermoplastic Packing process is beginning ......\n\n");
    vMessage(kConsoleLog, "\n# PACK ANALYSIS #\n");
    // Kept by node: the packing solve numbers its unknowns afresh, so an unknown number of now
    // names another node at the end of packing, when the residual stresses read the copy.
    for (int i = 1; i <= nodes; ++i)
      gResults.fillEndPressure[i] =
          s.control_mode == kPressureControl && gMesh.gate_flag[i] > 0 ? s.inlet_pressure : ::dNodePressure(i);
  }

  iStageFlag(kStageFillEnd) = 1;
  s.filled_volume = s.total_volume;
  for (int i = 1; i <= nodes; ++i) {
    gFlow.fill_fraction[i] = 1.0;
    gFlow.solution[i] = gFlow.pressure[i];
    gFlow.previous_pressure[i] = gFlow.pressure[i];
    gFlow.fill_state[i] = 2;
  }
  s.unfilled_count = 0;
  vApplyProcessProfile();
}

// An intermediate filling results writing at a further tenth of the nodes reached.
void vWriteTenthOfFill(int mode, int tenths) {
  TimeStepState& s = gStep;
  const int nodes = gCounts.node_count;
  for (int i = 1; i <= nodes; ++i) {
    const float bulk = gResults.nodeBulkTemperature[i];
    gResults.nodeCoolingEndTemperature[i] = bulk <= kColdNodeTemperature ? static_cast<float>(gProcess.mould_temperature) : bulk;
  }
  vSmoothNodalTemperatures();
  vWriteFillingResults();
  vWriteAirTraps(0);
  vWriteVelocityResults();
  if (gSwitches.fibre_switch == 1) vWriteFiberResults(0);
  ++iStageFlag(kStageFrameCounter);
  const long share = static_cast<long>(tenths) * 10;
  if (mode == 1 && tenths < 10) {
    vMessage(kConsoleLog, "     The cells have filled %-3ld%%\n\n", share);
  } else if (mode == 2 && tenths < 10) {
    vPrintFilledShare(share);
    vPrintTimeAndPressureLines(s.time, s.max_pressure);
    vMessage(kConsoleLog, " \n");
  }
  s.next_tenth_count += nTenthStep(nodes);
}

}  // namespace

void vTakeHoldingSnapshot() {
  ResultFields& r = gResults;
  for (int i = 1; i <= gCounts.node_count; ++i) {
    r.holdShearStress[i] = r.nodeShearStress[i];
    r.holdShearRate[i] = r.nodeShearRate[i];
    r.holdCentreTemperature[i] = r.nodeCentreTemperature[i];
    r.holdBulkTemperature[i] = r.nodeBulkTemperature[i];
    r.holdMeanTemperature[i] = r.nodeMeanTemperature[i];
    r.holdSolution[i] = gFlow.solution[i];
  }
}

void vRecordClampForce() {
  const MeshArrays& m = gMesh;
  const NodeFlowState& f = gFlow;
  ClampForceModel model;
  model.element_count = gCounts.element_count;
  model.node1 = m.node1;
  model.node2 = m.node2;
  model.node3 = m.node3;
  model.x = m.x;
  model.y = m.y;
  model.z = m.z;
  model.fill_state = f.fill_state;
  model.unknown_number = f.unknown_number;
  model.pressure = f.pressure;
  model.excluded = gCounts.clamp_excluded;
  model.direction = {gCounts.clamp_direction[1], gCounts.clamp_direction[2], gCounts.clamp_direction[3]};
  ClampForces forces;
  vSumClampForces(model, forces);
  const ClampForces tonnes{forces.x / kDynPerTonne, forces.y / kDynPerTonne, forces.z / kDynPerTonne,
                           forces.machine / kDynPerTonne};
  const TimeStepState& s = gStep;
  StepSeries& series = gResults.series;
  vRecordSeriesEntry(series, s.step, s.time, s.max_pressure / kMpaToDyn, s.flow_rate, tonnes);
}

void vComputeClampForce() {
  vRecordClampForce();
  const StepSeries& series = gResults.series;
  if (gProcess.switch_over_fraction < kNoSwitchOver && gStep.step > 1 && series.recorded >= 2)
    gResults.series.flow_rate[1] = series.flow_rate[2];
}

void vOutputThermoplasticStep() {
  TimeStepState& s = gStep;
  const ProcessParameters& p = gProcess;
  const int nodes = gCounts.node_count;

  if (s.filling_step == 1) vWriteNodalXYData();
  if (s.filled_fraction >= p.switch_over_fraction && s.step > 0 && iStageFlag(kStageSwitchOverMark) == 0)
    iStageFlag(kStageSwitchOverMark) = 1;

  s.unfilled_count = std::max(s.unfilled_count, 0);
  int filled_nodes = 0;
  for (int i = 1; i <= nodes; ++i)
    if (gFlow.fill_state[i] > 0) ++filled_nodes;

  if (s.control_mode == kPressureControl)
    for (int i = 1; i <= nodes; ++i) gFlow.pressure[i] = std::min(gFlow.pressure[i], s.inlet_pressure);
  double pmax = nodes >= 1 ? gFlow.pressure[1] : 0.0;
  for (int i = 2; i <= nodes; ++i) pmax = std::max(pmax, gFlow.pressure[i]);
  if (pmax > p.max_injection_pressure) pmax = p.max_injection_pressure + 1.0;
  s.max_pressure = pmax;
  const double fraction = s.total_volume > 0.0 ? s.filled_volume / s.total_volume : 0.0;

  if (s.unfilled_count > 0 && fraction < kHistoryFraction && gCounts.flow_rate_node_count >= 1) vWriteFlowRateHistory();

  // A model smaller than ten nodes still samples once per node reached (the set-up's N/10 is 0).
  if (s.next_tenth_count < 1) s.next_tenth_count = nTenthStep(nodes);
  if (s.next_xy_node_count < 1) s.next_xy_node_count = nNodalXYStep(nodes, gCompute.xy_sampling_factor);

  int mode = 0, tenths = 0;
  vPrintStepProgress(filled_nodes, fraction, mode, tenths);

  if (s.step > 0) vComputeClampForce();
  ++s.step;
  if (s.unfilled_count < 1) ++s.packing_step;
  else ++s.filling_step;

  const bool full = filled_nodes == nodes || fraction >= kFullFraction || s.unfilled_count <= 1;
  iStageFlag(kStageCavityFull) = full ? 1 : 0;
  if (full && iStageFlag(kStageFillEnd) == 0) vSwitchFromFilling(mode, tenths);
  if (iStageFlag(kStageCavityFull) == 1) s.filled_volume = s.total_volume;

  if (filled_nodes >= s.next_tenth_count && iStageFlag(kStageFillEnd) == 0) vWriteTenthOfFill(mode, tenths);
  if (filled_nodes >= s.next_xy_node_count && iStageFlag(kStageFillEnd) == 0) {
    vWriteNodalXYData();
    s.next_xy_node_count += nNodalXYStep(nodes, gCompute.xy_sampling_factor);
  }

  if (s.unfilled_count == 0) {
    for (int i = 1; i <= nodes; ++i) gFlow.fill_state[i] = 2;
    if (s.time > s.next_packing_xy_time) {
      vWriteNodalXYData();
      s.next_packing_xy_time += p.packing_duration / kPackingXYSamples;
    }
    if (s.packing_time < p.pack_holding_time) {
      vComputeStageEndFields(1);
      vTakeHoldingSnapshot();
    }
    if (s.packing_time >= p.packing_duration) {
      vComputeStageEndFields(1);
      vWritePackingResults();
      vWritePartTemperature();
      if (gSwitches.post_filling_flag == 1) vWriteResidualStress();
    }
  }
}
