// Fill steps. Every node owns a control volume V (its nodal volume weight: a third of each of its
// triangles, half of each of its two-node elements) and a fill fraction f. A step gathers the
// inflow q of every front node (the gate share of Q, and the element flows from the last pressure
// solve), takes the shortest time in which a front node fills, advances f, turns nodes above the
// fill threshold into filled nodes (fill time, fill order, unknown number), rebuilds the active
// elements and initialises the nodes the front has newly reached. The time advances by the filled
// volume: dt = (sum f V - filled volume) / Q.
#include "fenvaro/fill.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>

#include "fenvaro/advice.h"
#include "fenvaro/coolestimate.h"
#include "fenvaro/fillresults.h"
#include "fenvaro/records.h"
#include "fenvaro/run.h"
#include "fenvaro/stagefields.h"
#include "runtime/message.h"
#include "runtime/platform.h"
#include "runtime/programframe.h"
#include "fenvaro/timestep.h"

namespace {

constexpr double kFirstStepLength = 100000.0;   // s, start of the search for the shortest fill time
constexpr double kNoInflowStepLength = 1000.0;  // s, candidate of a front node without inflow
constexpr double kContributionFloor = 1e-20;    // cm3/s: element flows at or below it are left out
constexpr double kLinkFloor = 1e-10;            // cm3/s: QuickFill "no inflow"
constexpr double kLinkVolumeShare = 1e-30;      // cm3: a link element's share of the active volume
constexpr double kNoNeighbourInflow = 1e10;     // QuickFill: a front node with no flowing neighbour
constexpr double kDefaultInitialFlowRate = 30.0;   // cm3/s, Q0 of a job without a first flow rate
constexpr double kFrozenTemperature = kCelsiusToKelvin;   // K: a front mean below it takes the melt temperature
constexpr int kResultsOpenTries = 50;           // the filling results file in use by another writer
constexpr int kCentreLayer = 1;

bool gCrossingWarned = false;   // C1003 given: the second material crossed the first one

bool bTwoNode(int e) { return gMesh.node3[e] == 0; }

bool bHasFilledNode(int e) {
  int nodes[3];
  const int n = nElementNodes(e, nodes);
  for (int k = 0; k < n; ++k)
    if (gFlow.fill_state[nodes[k]] == kNodeFilled) return true;
  return false;
}

// A front node above the fill threshold becomes filled: its fill time, fill order and unknown, and
// the temperature of the melt that reached it (the front temperature of the filling results).
void vPromoteFilledNodes(bool clear_marks) {
  NodeFlowState& f = gFlow;
  TimeStepState& s = gStep;
  std::vector<float>& front = gResults.nodeFrontTemperature;
  const int nodes = gCounts.working_node_count;
  for (int i = 1; i <= nodes; ++i) {
    if (clear_marks) f.newly_filled[i] = 0;
    if (f.fill_state[i] == kNodeFront && f.fill_fraction[i] > kFillThreshold) {
      f.fill_state[i] = kNodeFilled;
      f.newly_filled[i] = 1;
      f.fill_time[i] = static_cast<float>(s.time + s.dt);
      if (static_cast<size_t>(i) < front.size()) front[i] = f.temperature[i];
      f.unknown_number[i] = ++s.fill_order_counter;
      // The unfilled count counts the model's nodes; the common inlet node beyond them is none.
      if (i <= gCounts.output_node_count) --s.unfilled_count;
    }
  }
}

float fMeltTemperature(bool second) {
  return static_cast<float>(second ? gProcess.melt_temperature2 : gProcess.melt_temperature);
}

int iFirstOpenGate() {
  for (int i = 1; i <= gCounts.working_node_count; ++i)
    if (gMesh.gate_flag[i] > 0) return i;
  return 0;
}

}  // namespace

void vResetFillState() { gCrossingWarned = false; }

void vWaitForFillingResults() {
  if (!bFileExists(gFiles.fr1)) return;
  if (FILE* in = pOpenWithRetries(gFiles.fr1, "r", {kResultsOpenTries, 2 * iRetryPauseMs()})) std::fclose(in);
}

int nElementNodes(int e, int nodes[3]) {
  const MeshArrays& m = gMesh;
  return nElementNodesOf(m.node1[e], m.node2[e], m.node3[e], nodes);
}

double dNodePressure(int node) { return gFlow.pressure[gFlow.unknown_number[node]]; }

double dGateFlowRate() {
  return gStep.open_gate_count > 0 ? gStep.flow_rate / gStep.open_gate_count : 0.0;
}

void vElementNodeWeights(int node, int element, ElementNodeWeights& w) {
  const MeshArrays& m = gMesh;
  const FlowWeights fw{m.w11[element], m.w22[element], m.w33[element],
                       m.w12[element], m.w23[element], m.w13[element]};
  vElementNodeWeightsOf(node, m.node1[element], m.node2[element], m.node3[element], fw, w);
}

double dElementInflow(int node, int element) {
  ElementNodeWeights w;
  vElementNodeWeights(node, element, w);
  if (!w.found) return 0.0;
  const MeshArrays& m = gMesh;
  auto pressure_at = [&](int position) {
    const int n = position == 1 ? m.node1[element] : position == 2 ? m.node2[element] : m.node3[element];
    return n == 0 ? 0.0 : dNodePressure(std::abs(n));
  };
  const double sum = w.w_this * dNodePressure(std::abs(node)) + w.w_next * pressure_at(w.next) +
                     (w.w_prev != 0.0 ? w.w_prev * pressure_at(w.prev) : 0.0);
  return m.conductance[element] * sum;
}

void vFlowRateControlStep() {
  NodeFlowState& f = gFlow;
  TimeStepState& s = gStep;
  MeshArrays& m = gMesh;
  const int nodes = gCounts.working_node_count;
  const int elements = gCounts.working_element_count;
  const bool quick_fill = gSwitches.quick_fill_switch == 1;

  if (s.control_mode == kFlowRateControl && !(s.flow_rate > 0.0) && s.unfilled_count > 0) {
    // Nothing is injected: the front cannot move any more.
    vStopShortShot();
  }

  for (int i = 1; i <= nodes; ++i) f.inflow_rate[i] = 0.0;
  if (quick_fill) {
    std::vector<double>& flow_sum = gResults.quick_fill_flow_sum;
    for (int e = 1; e <= elements; ++e) flow_sum[e] = 0.0;
    for (int e = 1; e <= elements; ++e) {
      int en[3];
      const int n = nElementNodes(e, en);
      for (int k = 0; k < n; ++k) {
        const double v = std::fabs(dElementInflow(en[k], e));
        f.inflow_rate[en[k]] += v;
        flow_sum[e] += v;
      }
    }
  }

  s.dt = kFirstStepLength;
  const double gate_rate = dGateFlowRate();
  for (int i = 1; i <= nodes; ++i) {
    if (f.fill_state[i] != kNodeFront) continue;
    if (m.gate_flag[i] > 0) f.inflow_rate[i] += gate_rate;
    if (!quick_fill) {
      vForNodeElements(i, [&](int e) {
        const double v = dElementInflow(i, e);
        if (v > kContributionFloor) f.inflow_rate[i] += v;
      });
    }
    const double q = f.inflow_rate[i];
    const double t = q >= kInflowFloor ? (1.0 - f.fill_fraction[i]) * f.volume_weight[i] / q : kNoInflowStepLength;
    s.dt = std::min(s.dt, t);
  }

  if (quick_fill) vQuickFillFlowRates();

  for (int i = 1; i <= nodes; ++i) {
    if (f.fill_state[i] != kNodeFront) continue;
    // A node without a control volume (the common inlet node) is full as soon as it is reached.
    if (f.volume_weight[i] > 0.0) f.fill_fraction[i] += s.dt * f.inflow_rate[i] / f.volume_weight[i];
    else f.fill_fraction[i] = 1.0;
    if (f.fill_fraction[i] > kFillThreshold) f.fill_fraction[i] = 1.0;
  }

  if (s.unfilled_count > 0) {
    double sum = 0.0;
    for (int i = 1; i <= nodes; ++i) sum += f.fill_fraction[i] * f.volume_weight[i];
    s.filled_volume_sum = sum;
    const double rate = s.control_mode == kFlowRateControl ? s.flow_rate
                                                            : std::min(s.flow_rate, gProcess.max_flow_rate);
    // Nothing filled, nothing to advance; without a flow rate the step keeps the length of its
    // fastest front node.
    const double filled = sum - s.filled_volume;
    if (rate > 0.0) s.dt = filled / rate;
    else if (!(filled > 0.0)) s.dt = 0.0;
    s.filled_volume = sum;
  }

  vPromoteFilledNodes(true);
  vUpdateActiveElements();
  vInitializeFrontNodes();
}

void vPressureControlStep() {
  TimeStepState& s = gStep;
  NodeFlowState& f = gFlow;
  const int first_gate = iFirstOpenGate();
  if (first_gate != 0 && dNodePressure(first_gate) <= 1e-10)
    f.pressure[f.unknown_number[first_gate]] = s.inlet_pressure;
  if (s.unfilled_count <= 0) {
    vUpdateActiveElements();
    return;
  }
  if (s.initial_flow_rate < kInflowFloor) s.initial_flow_rate = kDefaultInitialFlowRate;
  // The gate flow is known from the first pressure solve on: before it there is nothing to test.
  if (s.step >= 1 && gCompute.short_shot_fraction >= s.flow_rate / s.initial_flow_rate) vStopShortShot();
  std::vector<float>& front = gResults.nodeFrontTemperature;
  for (int i = 1; i <= gCounts.working_node_count; ++i) {
    if (gMesh.gate_flag[i] <= 0) continue;
    // A gate filled here never passes through the front: it records the melt it receives.
    if (f.fill_state[i] != kNodeFilled && static_cast<size_t>(i) < front.size()) front[i] = f.temperature[i];
    f.fill_state[i] = kNodeFilled;
  }
  if (s.unfilled_count == gCounts.working_node_count) s.unfilled_count -= s.open_gate_count;
  vFlowRateControlStep();
}

namespace {

// The filling results reached so far, as a run that stops before the cavity is full leaves them.
void vWriteResultsReachedSoFar() {
  gCounts.working_node_count = gCounts.output_node_count;
  gCounts.working_element_count = gCounts.output_element_count;
  vWaitForFillingResults();
  if (gSwitches.material_kind == kThermoset) {
    vWriteThermosetFillingResults(0);
  } else {
    vEqualizeLinkedNodes();
    vEstimateCoolingTimes();
    vWriteFillingResults();
    vWriteVelocityResults();
    if (gSwitches.fibre_switch == 1) vWriteFiberResults(0);
  }
}

[[noreturn]] void vEndWithCpuTime() {
  vWriteCpuTime(CpuTimeLine::kStandard, gSwitches.start_clock_ms);
  std::exit(1);
}

}  // namespace

void vLogAndReport(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = sFormat(format, args);
  va_end(args);
  vMessage(kConsoleLog, "%s", text.c_str());
  vMessage(kReport, "<br>%s", text.c_str());
}

void vStopUnsolvedPressure(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = sFormat(format, args);
  va_end(args);
  vLogAndReport("%s", text.c_str());
  vEndWithCpuTime();
}

void vStopShortShot() {
  vWriteResultsReachedSoFar();
  vMessage(kConsoleReport, "\n !! Error C2005 !!  A Short-Shot has occurred during the Flow Process\n");
  vWriteShortShotAdvice();
  const int gate = iFirstOpenGate();
  if (gate != 0) {
    vMessage(kConsoleReport, " The flow rate is less than %lf of initial flow rate.\n", gCompute.short_shot_fraction);
    vMessage(kConsoleReport, " Inlet Gate Pres.= %.2lf Mpa Is too Small\n", dNodePressure(gate) / kMpaToDyn);
  }
  vPublishResultsReachedSoFar();   // the display files of a short shot, for the front end
  vEndWithCpuTime();
}

void vUpdateActiveElements() {
  NodeFlowState& f = gFlow;
  MeshArrays& m = gMesh;
  const int nodes = gCounts.working_node_count;
  const int elements = gCounts.working_element_count;
  for (int i = 1; i <= nodes; ++i) f.active_volume[i] = 0.0;
  vPromoteFilledNodes(false);
  int count = 0;
  for (int e = 1; e <= elements; ++e) {
    const int code = m.working_code[e];
    if (code < kConnectorCode) continue;
    if (!bHasFilledNode(e)) continue;
    double share;
    if (code == kConnectorCode) share = kLinkVolumeShare;
    else share = dNodeVolumeShare(!bTwoNode(e), m.thickness[e], m.area[e]);
    m.active_elements[++count] = e;
    int en[3];
    const int n = nElementNodes(e, en);
    for (int k = 0; k < n; ++k) {
      f.active_volume[en[k]] += share;
      if (f.fill_state[en[k]] == kNodeNotReached) f.fill_state[en[k]] = kNodeReached;
    }
  }
  m.active_elements[0] = count;
}

void vInitializeFrontNodes() {
  NodeFlowState& f = gFlow;
  MeshArrays& m = gMesh;
  LayerFields& l = gLayers;
  ResultFields& r = gResults;
  const TimeStepState& s = gStep;
  const int nodes = gCounts.working_node_count;
  const int elements = gCounts.working_element_count;
  const int layers = gCounts.layer_count;
  const bool thermoset = gSwitches.material_kind == kThermoset;
  const bool coinjection = gSwitches.coinjection_switch == 1;
  const bool unfilled = s.unfilled_count > 0;
  const float melt = fMeltTemperature(false);

  // 1. Inlet values at the gates.
  if (unfilled) {
    for (int i = 1; i <= nodes; ++i) {
      if (m.gate_flag[i] <= 0) continue;
      for (int k = 1; k <= layers; ++k) {
        const bool second = coinjection && l.layerSecondFractionNew[k][i] >= kFillThreshold;
        l.layerTemperaturePrevious[k][i] = l.layerTemperature[k][i] = fMeltTemperature(second);
      }
      f.temperature[i] = melt;
    }
  }

  // 2. The gates' wall layer: the mean wall temperature of the elements at the gates, taken once
  // with the wall temperatures (a gate that closes or opens later does not move it).
  std::vector<int> gate_nodes;
  for (int e = 1; e <= elements; ++e) {
    int en[3];
    const int n = nElementNodes(e, en);
    for (int k = 0; k < n; ++k)
      if (m.gate_flag[en[k]] > 0) gate_nodes.push_back(en[k]);
  }
  std::sort(gate_nodes.begin(), gate_nodes.end());
  gate_nodes.erase(std::unique(gate_nodes.begin(), gate_nodes.end()), gate_nodes.end());
  const float wall = static_cast<float>(gCounts.gate_wall_temperature);
  const double fill_percent = s.filled_fraction * 100.0;
  for (int i : gate_nodes) {
    if (unfilled) f.temperature[i] = melt;
    if (layers >= 1) l.layerTemperaturePrevious[layers][i] = l.layerTemperature[layers][i] = wall;
    if (thermoset && unfilled && layers >= 1) l.layerCureNew[layers][i] = l.layerCure[layers][i] = 0.0f;
    if (coinjection && m.valve_flag[i] > 1 && m.window_open2[i] <= fill_percent && fill_percent < m.window_close2[i]) {
      for (int k = 1; k <= layers; ++k) l.layerSecondFraction[k][i] = l.layerSecondFractionNew[k][i] = 1.0f;
    }
  }

  // 3. Front nodes take the means of their filled neighbours (every occurrence in an element
  // counts once). A node without a filled neighbour keeps what it holds.
  std::vector<double> temperature_sum(layers + 1), cure_sum(layers + 1), second_sum(layers + 1);
  for (int i = 1; i <= nodes; ++i) {
    if (f.fill_state[i] != kNodeFront && f.fill_state[i] != kNodeReached) continue;
    double scalars[6] = {};
    std::fill(temperature_sum.begin(), temperature_sum.end(), 0.0);
    std::fill(cure_sum.begin(), cure_sum.end(), 0.0);
    std::fill(second_sum.begin(), second_sum.end(), 0.0);
    int count = 0;
    int gate_source = 0;
    float gate_source_time = 0.0f;
    vForNodeElements(i, [&](int e) {
      int en[3];
      const int n = nElementNodes(e, en);
      for (int k = 0; k < n; ++k) {
        const int j = en[k];
        if (f.fill_state[j] != kNodeFilled) continue;
        ++count;
        scalars[0] += r.nodeBulkTemperature[j];
        scalars[1] += r.nodeShearStress[j];
        scalars[2] += r.nodeShearRate[j];
        scalars[3] += r.nodeCentreTemperature[j];
        scalars[4] += r.nodeMeanTemperature[j];
        scalars[5] += r.nodeMeanDensity[j];
        for (int layer = 1; layer <= layers; ++layer) {
          temperature_sum[layer] += l.layerTemperature[layer][j];
          if (thermoset) cure_sum[layer] += l.layerCure[layer][j];
          if (coinjection) second_sum[layer] += l.layerSecondFractionNew[layer][j];
        }
        if (m.gate_number[j] > 0 && (gate_source == 0 || f.fill_time[j] <= gate_source_time)) {
          gate_source = j;
          gate_source_time = f.fill_time[j];
        }
      }
    });
    if (count > 0) {
      const double w = 1.0 / count;
      r.nodeBulkTemperature[i] = static_cast<float>(scalars[0] * w);
      r.nodeShearStress[i] = static_cast<float>(scalars[1] * w);
      r.nodeShearRate[i] = static_cast<float>(scalars[2] * w);
      r.nodeCentreTemperature[i] = static_cast<float>(scalars[3] * w);
      r.nodeMeanTemperature[i] = static_cast<float>(scalars[4] * w);
      r.nodeMeanDensity[i] = static_cast<float>(scalars[5] * w);
      if (gate_source != 0) m.gate_number[i] = m.gate_number[gate_source];
      if (layers >= 1) {
        float centre = static_cast<float>(temperature_sum[kCentreLayer] * w);
        if (centre < kFrozenTemperature) centre = melt;
        for (int layer = 1; layer <= layers; ++layer)
          l.layerTemperaturePrevious[layer][i] = l.layerTemperature[layer][i] = centre;
        if (thermoset) {
          for (int layer = 1; layer <= layers; ++layer)
            l.layerCureNew[layer][i] = l.layerCure[layer][i] = static_cast<float>(cure_sum[layer] * w);
        }
        if (coinjection) {
          const float second = static_cast<float>(second_sum[kCentreLayer] * w);
          for (int layer = 1; layer <= layers; ++layer)
            l.layerSecondFraction[layer][i] = l.layerSecondFractionNew[layer][i] = second;
          if (s.second_material_flag == 1 && second >= kFillThreshold && !gCrossingWarned && layers > 1) {
            gCrossingWarned = true;
            vMessage(kConsoleReport,
                     "\n ** Warning C1003 **  The second material crossed the first one during the Flow Process\n");
          }
        }
        f.temperature[i] = centre;
      }
    }
    f.fill_state[i] = kNodeFront;
  }
}

void vQuickFillFlowRates() {
  NodeFlowState& f = gFlow;
  MeshArrays& m = gMesh;
  ResultFields& r = gResults;
  const TimeStepState& s = gStep;
  const int nodes = gCounts.working_node_count;
  const int elements = gCounts.working_element_count;
  std::vector<double>& q = f.inflow_rate;

  for (int i = 1; i <= nodes; ++i)
    if (f.fill_state[i] == kNodeFilled && m.gate_flag[i] < 0) q[i] *= 0.5;

  for (int e = 1; e <= elements; ++e) {
    if (m.working_code[e] != kConnectorCode) continue;
    const int a = std::abs(m.node1[e]), b = std::abs(m.node2[e]);
    if (f.fill_state[a] <= 0 || f.fill_state[b] <= 0) continue;
    if (q[b] < kLinkFloor) q[b] = q[a];
    if (q[a] < kLinkFloor) q[a] = q[b];
  }

  for (int i = 1; i <= nodes; ++i) {
    if (f.fill_state[i] != kNodeFront || q[i] >= kLinkFloor) continue;
    double smallest = kNoNeighbourInflow;
    vForNodeElements(i, [&](int e) {
      if (m.working_code[e] < 0) return;
      int en[3];
      const int n = nElementNodes(e, en);
      for (int k = 0; k < n; ++k)
        if (q[en[k]] > kLinkFloor) smallest = std::min(smallest, q[en[k]]);
    });
    q[i] = smallest;
  }

  const double exponent = gCompute.quick_fill_exponent;
  for (int e = 1; e <= elements; ++e) {
    int en[3];
    const int n = nElementNodes(e, en);
    int element_class = 0;
    for (int k = 0; k < n; ++k) {
      if (f.fill_state[en[k]] == kNodeFilled) element_class = 2;
      else if (f.fill_state[en[k]] == kNodeFront && element_class < 1) element_class = 1;
    }
    if (element_class == 0) continue;
    const int code = m.working_code[e];
    const bool two_node = bTwoNode(e);
    const double size = m.thickness[e];
    double h = 0.0;
    if (code >= 0 && element_class == 2) {
      h = r.quick_fill_flow_sum[e];
    } else if (code >= 0) {
      const double element_measure = two_node ? std::numbers::pi * size * size : size * m.area[e];
      for (int k = 0; k < n; ++k) {
        const int j = en[k];
        if (f.fill_state[j] != kNodeFront) continue;
        const double node_measure = (two_node ? 8.0 : 3.0) * f.volume_weight[j];
        if (node_measure > 0.0) h += element_measure / node_measure * q[j];
      }
    } else if (code == kConnectorCode) {
      double sum = 0.0;
      int count = 0;
      for (int k = 0; k < n; ++k) {
        if (q[en[k]] >= kLinkFloor) {
          sum += q[en[k]];
          ++count;
        }
      }
      if (count > 0) h = sum / count;
    } else {
      continue;
    }
    h = std::clamp(h, s.flow_rate / 1000.0, std::max(s.flow_rate, s.flow_rate / 1000.0));
    double rate = 0.0;
    if (two_node) {
      rate = size > 0.0 ? 128.0 * h / (std::numbers::pi * size * size * size) : 0.0;
    } else {
      double face = 0.0;
      for (int k = 0; k < n; ++k)
        if (f.fill_state[en[k]] > 0 && static_cast<size_t>(e) < m.face_length[k + 1].size()) face += m.face_length[k + 1][e];
      const double n_index = exponent != 0.0 ? exponent : 1.0;
      rate = face > 0.0 && size > 0.0 ? (1.0 / n_index + 2.0) / 3.0 * 6.0 * h / (size * size * face) : 0.0;
    }
    r.quick_fill_shear_rate[e] = rate;
  }
}
