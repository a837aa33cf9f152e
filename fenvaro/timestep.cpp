// Time-step control: vAdvanceTimeStep runs first in every pass of the time loop. Filling runs under
// flow-rate control (the ram-speed profile sets Q) until the filled fraction reaches the
// switch-over point or the inlet pressure reaches the maximum injection pressure; from then on the
// pack/hold profile sets the inlet pressure. The gate flags are rebuilt from the flags as read at
// every call: valve-gate windows under pressure control, the common inlet of several valve gates
// under flow-rate control.
#include "fenvaro/timestep.h"

#include <algorithm>
#include <cstdlib>

#include "fenvaro/fill.h"
#include "runtime/message.h"

namespace {

constexpr double kFilledFractionOffset = 1e-10;    // added to the filled fraction after a pass
constexpr double kProfileFractionOffset = 1e-30;   // added when the profile is applied
constexpr double kPressureControlOnly = 0.001;     // switch-over fraction below it: pressure control
constexpr double kReleaseMargin = 0.01;            // s past the holding time at which gates release
constexpr double kPressureLimitMargin = 1e-5;      // dyn/cm2
constexpr int kFillingNode = 1;                    // fill states
constexpr int kFilledNode = 2;

// Flowing elements of the front: an element of a front node that touches a filled node gets its
// entry in the node's element list made negative. Entries stay negative once made so.
void vMarkFlowingFrontElements() {
  MeshArrays& m = gMesh;
  const NodeFlowState& f = gFlow;
  const int nodes = std::min<int>(gCounts.working_node_count, static_cast<int>(m.node_elements.size()) - 1);
  for (int i = 1; i <= nodes; ++i) {
    if (f.fill_state[i] != kFillingNode) continue;
    std::vector<int>& list = m.node_elements[i];
    if (list.empty()) continue;
    for (int s = 1; s <= list[0]; ++s) {
      const int e = list[s];
      if (e <= 0 || m.working_code[e] < 0) continue;
      const int nodes_of[3] = {m.node1[e], m.node2[e], m.node3[e]};
      for (int n : nodes_of) {
        if (n != 0 && f.fill_state[std::abs(n)] == kFilledNode) {
          list[s] = -e;
          break;
        }
      }
    }
  }
}

// The pack/hold profile argument: the fraction of the holding time gone. Without a holding time
// the hold is over at once (the profile's last point).
double dHoldFraction() {
  const ProcessParameters& p = gProcess;
  if (p.pack_holding_time > 0.0) return gStep.packing_time / p.pack_holding_time;
  return p.pack_hold.count >= 1 ? p.pack_hold.x[p.pack_hold.count] : 0.0;
}

void vApplyPackingBranch() {
  TimeStepState& s = gStep;
  const ProcessParameters& p = gProcess;
  if (s.unfilled_count <= 0) vSetPackingTimeStep();
  s.packing_time += s.dt;
  const double value = dProfileValue(p.pack_hold, dHoldFraction());
  if (p.pack_hold.type == 1) s.inlet_pressure = p.max_injection_pressure * value;
  else if (p.pack_hold.type == 2) s.inlet_pressure = s.switch_over_pressure * value;
  if (s.inlet_pressure >= p.max_injection_pressure) s.inlet_pressure = p.max_injection_pressure;
  if (bHoldingEnded()) {
    // End of holding: the gates are released for every later step.
    s.inlet_pressure = 0.0;
    const int nodes = gCounts.working_node_count;
    for (int i = 1; i <= nodes; ++i)
      if (gMesh.gate_flag[i] > 0) gFlow.pressure[gFlow.unknown_number[i]] = 0.0;
  }
  s.control_mode = kPressureControl;
}

void vApplyFillingBranch() {
  TimeStepState& s = gStep;
  ProcessParameters& p = gProcess;
  s.switch_over_pressure = s.max_pressure;
  if (s.switch_over_pressure > p.max_injection_pressure - kPressureLimitMargin) p.ram_speed.type = 0;
  switch (p.ram_speed.type) {
    case 1:   // speed by filled fraction
      s.flow_rate = dProfileValue(p.ram_speed, s.filled_fraction) * p.max_flow_rate;
      s.control_mode = kFlowRateControl;
      break;
    case 2: {   // speed by time: the profile shape scaled to fill the volume in the filling time
      const double t = p.filling_time > 0.0 ? s.time / p.filling_time : 0.0;
      const double mean_rate = p.filling_time > 0.0 ? s.total_volume / p.filling_time : 0.0;
      double area = dProfileArea(p.ram_speed);
      if (!(area > 0.0)) area = 1.0;   // a profile without area is taken as it stands
      s.flow_rate = mean_rate * dProfileValue(p.ram_speed, t) / area;
      s.control_mode = kFlowRateControl;
      break;
    }
    case 0:
      if (s.max_pressure >= p.max_injection_pressure && s.control_mode == kFlowRateControl)
        vMessage(kConsoleReport, "\n ** Warning C1002 **  Pressure has reached the max. inject pressure %5.1lf MPa\n",
                 p.max_injection_pressure / kMpaToDyn);
      s.inlet_pressure = p.max_injection_pressure;
      s.control_mode = kPressureControl;
      break;
    default:
      break;
  }
  if (s.unfilled_count > 0 && s.quick_fill_hold == 1) {
    s.inlet_pressure = s.held_pressure;
    s.control_mode = kPressureControl;
  }
  if (s.filling_step == 1) s.initial_flow_rate = s.flow_rate;
}

int nInjectionGates() {
  int count = 0;
  for (int i = 1; i <= gCounts.working_node_count; ++i)
    if (gMesh.gate_flag[i] > 1) ++count;
  return count;
}

// Several valve gates fed through one common inlet node under flow-rate control. Returns true when
// the arrangement was built (the valve windows are then not applied).
bool bArrangeCommonInlet() {
  MeshArrays& m = gMesh;
  ModelCounts& c = gCounts;
  const int nodes = c.working_node_count;
  const int gates = nInjectionGates();
  if (gates == 1) {
    for (int i = 1; i <= nodes; ++i)
      if (m.gate_flag[i] == kGatePlain) m.gate_flag[i] = kGateSwitchedOff;
    return false;
  }
  if (gStep.control_mode != kFlowRateControl || gates < 2) return false;
  for (int i = 1; i <= nodes; ++i) {
    if (m.gate_flag[i] == kGatePlain) m.gate_flag[i] = kGateSwitchedOff;
    else if (m.gate_flag[i] > 1) m.gate_flag[i] = kGatePlain;
  }
  for (int i = 1; i <= nodes; ++i) {
    if (m.gate_flag[i] == kGatePlain && m.valve_flag[i] > 1) {
      m.gate_flag[i] = kGateOnCommonInlet;
      ++c.working_element_count;   // its connector, built by the set-up
    }
  }
  ++c.working_node_count;
  gStep.open_gate_count = 1;
  m.gate_flag[c.working_node_count] = kGateOpen;   // the common inlet node
  return true;
}

// Valve-gate windows under pressure control: an injection gate is open while the fill percentage
// lies in one of its windows.
void vApplyValveWindows() {
  MeshArrays& m = gMesh;
  TimeStepState& s = gStep;
  s.open_gate_count = 0;
  const double fill = s.unfilled_count > 0 ? s.filled_fraction * 100.0 : 1.0;
  for (int i = 1; i <= gCounts.working_node_count; ++i) {
    if (m.gate_flag_read[i] > 1) {
      if (bInsideWindow(fill, m.window_open1[i], m.window_close1[i]) ||
          bInsideWindow(fill, m.window_open2[i], m.window_close2[i])) {
        m.gate_flag[i] = kGateOpen;
        ++s.open_gate_count;
      } else {
        m.gate_flag[i] = kGateClosed;
      }
    } else if (m.gate_flag_read[i] == kGatePlain) {
      m.gate_flag[i] = kGateSwitchedOff;
    }
  }
}

}  // namespace

bool bHoldingEnded() {
  const TimeStepState& s = gStep;
  return s.packing_time >= gProcess.pack_holding_time + s.dt + kReleaseMargin;
}

bool bInsideWindow(double m, int open, int close) { return open <= m && m <= close; }

double dProfileValue(const ProcessProfile& profile, double x) {
  const int n = profile.count;
  if (n <= 0) return 0.0;
  if (n == 1) return profile.y[1];
  int k = n;
  for (int j = 2; j <= n; ++j) {
    if (profile.x[j] > x) {
      k = j;
      break;
    }
  }
  const double x0 = profile.x[k - 1], x1 = profile.x[k];
  const double y0 = profile.y[k - 1], y1 = profile.y[k];
  if (x1 == x0) return x < x1 ? y0 : y1;   // a step
  return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
}

double dProfileArea(const ProcessProfile& profile) {
  const int n = profile.count;
  if (n == 1) return profile.y[1];
  double area = 0.0;
  for (int k = 2; k <= n; ++k) area += (profile.y[k] + profile.y[k - 1]) * 0.5 * (profile.x[k] - profile.x[k - 1]);
  return area;
}

double dPackingTimeStep(int steps_since_full) {
  struct Band {
    int last_step;
    double dt;
  };
  static constexpr Band kBands[] = {{2, 0.01}, {4, 0.02}, {6, 0.05}, {8, 0.1}, {10, 0.2},
                                    {15, 0.4}, {20, 0.6}, {25, 0.8}};
  for (const Band& b : kBands)
    if (steps_since_full <= b.last_step) return b.dt;
  return 1.0;
}

void vSetPackingTimeStep() { gStep.dt = dPackingTimeStep(gStep.step - gStep.filling_step); }

void vApplyProcessProfile() {
  TimeStepState& s = gStep;
  ProcessParameters& p = gProcess;
  MeshArrays& m = gMesh;
  ModelCounts& c = gCounts;

  if (s.unfilled_count <= 0) {
    s.filled_volume = s.total_volume;
    p.ram_speed.type = 0;
  }
  s.filled_fraction = (s.total_volume > 0.0 ? s.filled_volume / s.total_volume : 0.0) + kProfileFractionOffset;

  if (s.filled_fraction >= p.switch_over_fraction && s.step >= 1) vApplyPackingBranch();
  else vApplyFillingBranch();

  // The working sets as read; the arrangements below change them for this step only.
  c.working_node_count = c.output_node_count;
  c.working_element_count = c.output_element_count;
  s.open_gate_count = c.injection_gate_count;
  std::copy(m.gate_flag_read.begin(), m.gate_flag_read.end(), m.gate_flag.begin());

  if (p.switch_over_fraction < kPressureControlOnly) s.control_mode = kPressureControl;

  bool arranged = false;
  if (p.common_inlet_switch == 1) arranged = bArrangeCommonInlet();
  if (!arranged && s.control_mode == kPressureControl) vApplyValveWindows();

  if (s.step <= 1) {
    for (int i = 1; i <= c.working_node_count; ++i)
      if (m.gate_flag[i] > 1 && gFlow.fill_state[i] < kFillingNode) gFlow.fill_state[i] = kFillingNode;
  }
}

void vAdvanceTimeStep() {
  TimeStepState& s = gStep;
  vMarkFlowingFrontElements();
  s.step_start_time = s.step_clock;
  s.second_material_flag = 1;
  vApplyProcessProfile();
  for (;;) {
    const int mode = s.control_mode;
    if (mode == kFlowRateControl) {
      vFlowRateControlStep();
    } else {
      vPressureControlStep();
      if (s.inlet_pressure <= kMinInletPressure) s.inlet_pressure = kMinInletPressure;
    }
    s.filled_fraction = (s.total_volume > 0.0 ? s.filled_volume / s.total_volume : 0.0) + kFilledFractionOffset;
    s.previous_dt = s.dt;
    s.time += s.dt;
    s.step_clock += s.dt;
    if (s.filled_fraction >= gProcess.switch_over_fraction && mode == kFlowRateControl) {
      // The switch-over point is crossed: the same step again under pressure control (the time
      // of the flow-rate pass stays advanced).
      vApplyProcessProfile();
      if (s.control_mode == kPressureControl) continue;
    }
    break;
  }
  vMarkFlowingFrontElements();
}
