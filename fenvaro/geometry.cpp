// Part geometry and boundary-condition reader of the filling program: the elements and nodes of
// the part geometry file (read and checked by model/partgeometry) into the mesh record, then the
// gates and their injection windows, the flow-rate history nodes and the clamping-force direction
// of the boundary condition file.
#include <algorithm>

#include "fenvaro/arrays.h"
#include "fenvaro/input.h"
#include "fenvaro/records.h"
#include "model/echo.h"
#include "model/partgeometry.h"
#include "model/units.h"
#include "runtime/inputfile.h"
#include "runtime/labelled.h"
#include "runtime/message.h"
#include "runtime/results.h"
#include "runtime/platform.h"

namespace {

constexpr double kRunnerDiameter = 0.001;        // a two-node element above it is a runner
constexpr double kMinWallTemperature = 1e-8;     // degC: below it a runner takes the mould temperature
constexpr int kWindowScale = 100;                // coverage test in hundredths of a percent
constexpr int kWindowMax = 100;                  // window bounds in percent
// Stores an element line of the part geometry file in its slot: nodes, thickness, the thickness
// correction, the runner code of a thick two-node element and a runner's wall temperatures.
void vStoreElement(const PartElementLine& l) {
  MeshArrays& m = gMesh;
  const int e = l.number;
  const double t = l.thickness;
  m.node1[e] = l.n1;
  m.node2[e] = l.n2;
  m.node3[e] = l.n3;
  m.thickness[e] = t;
  m.runner_wall_celsius[e] = l.wall_celsius;
  m.divisor[e] = l.has_divisor ? l.divisor : 0.0;
  if (l.has_divisor) {
    m.corrected_thickness[e] = t;
    m.inverse_divisor[e] = 1.0 / l.divisor;
  } else {
    m.corrected_thickness[e] = 0.0;
    m.inverse_divisor[e] = 1.0;
  }
  int code = l.code;
  if (l.n3 == 0 && t > kRunnerDiameter && code != kConnectorCode && code < kColdRunnerCode) code = kColdRunnerCode;
  m.code[e] = code;
  // Cold and hot runners (codes 2 and 3) both take the wall temperature of their line: the wall
  // temperature profile of the cooling program leaves every runner alone.
  if (code >= kColdRunnerCode) {
    const double wall = l.wall_celsius;
    const double kelvin = wall > kMinWallTemperature ? wall + kCelsiusToKelvin : gProcess.mould_temperature;
    m.wall_temperature1[e] = static_cast<float>(kelvin);
    m.wall_temperature2[e] = static_cast<float>(kelvin);
  }
}

// Stores node line k: the coordinates in the slot of its number, the node code as the gate flag
// of position k, no valve windows yet.
void vStoreNode(int k, const PartNodeLine& l) {
  MeshArrays& m = gMesh;
  if (l.number >= 1 && l.number <= gCounts.node_count) {
    m.x[l.number] = l.x;
    m.y[l.number] = l.y;
    m.z[l.number] = l.z;
  }
  m.gate_flag[k] = l.code;
  m.valve_flag[k] = 0;
  m.window_open1[k] = m.window_close1[k] = m.window_open2[k] = m.window_close2[k] = 0;
}

[[noreturn]] void vBadBoundary(const char* section, const char* what) {
  vStopOnInputError("\n !! Error !!  %s [%s]: %s.\n", gFiles.bc1.c_str(), section, what);
}

// A window bound in percent, kept as an integer.
int iWindowBound(double percent, int node) {
  if (percent < 0.0 || percent > kWindowMax)
    vStopOnInputError("\n !! Error !!  %s [Gate_Info]: the injection window bound %.2lf of gate node %d is "
                      "outside 0 ~ 100.\n", gFiles.bc1.c_str(), percent, node);
  return iTruncate(percent);
}

// The injection gate lines of [Gate_Info] (flag above 1), counted before the model arrays are sized
// so that every gate's common-inlet connector finds a spare element slot. Lines that cannot be read
// are left to vReadGates, which reports them.
int nCountInjectionGateLines() {
  FILE* in = pOpenBoundarySection(gFiles.bc1, "[Gate_Info]");
  if (!in) return 0;
  InputLine line;
  int count = 0;
  while (bReadInputLine(in, line) && line.text.compare(0, 5, "[EOF]") != 0) {
    int node = 0, flag = 0;
    if (bLineHasMore(line) && bNextInt(line, node) && bNextInt(line, flag) && flag > 1) ++count;
  }
  std::fclose(in);
  return count;
}

void vReadGates() {
  ModelCounts& c = gCounts;
  MeshArrays& m = gMesh;
  FILE* in = pOpenBoundarySection(gFiles.bc1, "[Gate_Info]");
  if (!in) return;
  InputLine line;
  for (;;) {
    if (!bReadInputLine(in, line)) {
      std::fclose(in);
      vBadBoundary("Gate_Info", "the file ends before the [EOF] line");
    }
    if (line.text.compare(0, 5, "[EOF]") == 0) break;
    if (!bLineHasMore(line)) continue;
    int node = 0, flag = 0;
    double r[7] = {};
    bool ok = bNextInt(line, node) && bNextInt(line, flag);
    for (int i = 1; ok && i <= 6; ++i) ok = bNextReal(line, r[i]);
    if (!ok) {
      std::fclose(in);
      vBadBoundary("Gate_Info", ("a gate line cannot be read: " + line.text).c_str());
    }
    if (node < 1 || node > c.node_count) {
      std::fclose(in);
      vStopOnInputError("\n !! Error !!  %s [Gate_Info]: gate node # %d is not a node of the part (1 ~ %d).\n",
                        gFiles.bc1.c_str(), node, c.node_count);
    }
    m.gate_flag[node] = flag;
    if (flag > 1) {
      if (++c.injection_gate_count > c.element_spare) {   // the file changed since it was counted
        std::fclose(in);
        vStopOnInputError("\n !! Error !!  %s [Gate_Info]: more than %d injection gates.\n", gFiles.bc1.c_str(),
                          c.element_spare);
      }
      m.valve_flag[node] = flag;
      m.window_open1[node] = iWindowBound(r[2], node);
      m.window_close1[node] = iWindowBound(r[3], node);
      m.window_open2[node] = iWindowBound(r[4], node);
      m.window_close2[node] = iWindowBound(r[5], node);
    } else if (flag == 1) {
      ++c.plain_gate_count;
      m.valve_flag[node] = 1;
      m.window_open1[node] = iWindowBound(r[2], node);
      m.window_close1[node] = iWindowBound(r[3], node);
    }
  }
  std::fclose(in);
}

// Every point 0 to 10000 (hundredths of a percent of the filled volume) must lie in the injection
// window of some injection gate.
void vCheckInjectionWindows() {
  const MeshArrays& m = gMesh;
  std::vector<char> covered(kWindowMax * kWindowScale + 1, 0);
  auto cover = [&covered](int open, int close) {
    if (open > close) return;
    for (int p = open * kWindowScale; p <= close * kWindowScale; ++p) covered[p] = 1;
  };
  for (int k = 1; k <= gCounts.node_count; ++k) {
    if (m.valve_flag[k] <= 1) continue;
    cover(m.window_open1[k], m.window_close1[k]);
    if (gSwitches.coinjection_switch == 1) cover(m.window_open2[k], m.window_close2[k]);
  }
  if (std::find(covered.begin(), covered.end(), 0) != covered.end())
    vStopOnInputError("\n !! Error D4019 !!  There are setting errors about material injection range at gate regions\n");
}

// Reads a count line and that many lines of one number each, each in 1..`limit`.
std::vector<int> vReadNumberList(FILE* in, const char* section, const char* what, int max_count, int limit) {
  InputLine line;
  int count = 0;
  if (!bReadNonBlankLine(in, line) || !bNextInt(line, count)) {
    std::fclose(in);
    vBadBoundary(section, "the count line cannot be read");
  }
  if (count < 0 || count > max_count) {
    std::fclose(in);
    vStopOnInputError("\n !! Error !!  %s [%s]: count %d outside 0 ~ %d.\n", gFiles.bc1.c_str(), section, count,
                      max_count);
  }
  std::vector<int> list(static_cast<size_t>(count) + 1, 0);
  for (int i = 1; i <= count; ++i) {
    if (!bReadNonBlankLine(in, line) || !bNextInt(line, list[i])) {
      std::fclose(in);
      vBadBoundary(section, "the file ends before its list, or a number cannot be read");
    }
    if (list[i] < 1 || list[i] > limit) {
      std::fclose(in);
      vStopOnInputError("\n !! Error !!  %s [%s]: %s # %d outside 1 ~ %d.\n", gFiles.bc1.c_str(), section, what,
                        list[i], limit);
    }
  }
  return list;
}

// Reads every section of the name in turn; a later one replaces an earlier one.
void vReadFlowRateNodes() {
  ModelCounts& c = gCounts;
  FILE* in = pOpenBoundarySection(gFiles.bc1, "[Gate_Flow_Rate_Info]");
  if (!in) return;
  do {
    const std::vector<int> list = vReadNumberList(in, "Gate_Flow_Rate_Info", "node", kFlowRateNodesMax, c.node_count);
    c.flow_rate_node_count = static_cast<int>(list.size()) - 1;
    std::copy(list.begin(), list.end(), c.flow_rate_nodes.begin());
  } while (bFindSectionLine(in, "[Gate_Flow_Rate_Info]"));
  std::fclose(in);
  if (c.flow_rate_node_count <= 0) return;
  // Every write and the close are checked (a full disk): a head that is not all there would leave
  // a history the front end cannot read.
  ResultsFile out;
  bool written = bOpenResultsFile(out, gFiles.qx1, "w");
  vResultsPrintf(out, "%d\n", c.flow_rate_node_count);
  for (int i = 1; i <= c.flow_rate_node_count; ++i) vResultsPrintf(out, "%d   ", c.flow_rate_nodes[i]);
  vResultsPrintf(out, "\n");
  written = bCloseResultsFile(out) && written;
  if (!written) vStopOnInputError("\n !! Error !!  The flow-rate history file '%s' cannot be written.\n", gFiles.qx1.c_str());
}

void vReadClampForce() {
  ModelCounts& c = gCounts;
  FILE* in = pOpenBoundarySection(gFiles.bc1, "[ClampForce_Info]");
  if (!in) return;
  do {
    InputLine line;
    int unused = 0;
    if (!bReadNonBlankLine(in, line) || !bNextInt(line, unused) || !bNextReal(line, c.clamp_direction[1]) ||
        !bNextReal(line, c.clamp_direction[2]) || !bNextReal(line, c.clamp_direction[3])) {
      std::fclose(in);
      vBadBoundary("ClampForce_Info", "the direction line cannot be read");
    }
    c.clamp_excluded = vReadNumberList(in, "ClampForce_Info", "element", c.element_count, c.element_count);
  } while (bFindSectionLine(in, "[ClampForce_Info]"));
  std::fclose(in);
}

}  // namespace

void vReadGeometryData() {
  ModelCounts& c = gCounts;
  MeshArrays& m = gMesh;
  vStageHeading(1, "\n # Geometric data information ......          \n", 1);
  // Everything but the layer values of the compute data reader is read here.
  const int layers = c.layer_count, half_mark = c.half_thickness_mark;
  c = ModelCounts{};
  c.layer_count = layers;
  c.half_thickness_mark = half_mark;

  PartGeometryHooks hooks;
  hooks.header = [&c](const PartHeader& h) {
    c.element_count = h.element_count;
    c.node_count = h.node_count;
    c.thickness_factor = h.thickness_factor;
    c.coordinate_factor = h.coordinate_factor;
    c.element_spare = std::max(kElementSpare, nCountInjectionGateLines());
    vAllocateModelArrays();
  };
  hooks.element = vStoreElement;
  hooks.node = vStoreNode;
  PartGeometrySummary summary;
  vReadPartGeometryLines(gFiles.pg1, PartGeometryOptions{}, hooks, summary);
  c.runner_count = summary.runner_count;
  c.thickness_correction = summary.thickness_correction;
  c.coordinate_sum = summary.coordinate_sum;
  if (summary.errors > 0) gSwitches.input_errors = 1;
  const int nodes_in_order = summary.nodes_in_order;

  // An empty model has nothing to attach gates to: the data-structure checks report it.
  const bool empty = c.element_count <= 0 || c.node_count <= 0;
  if (!empty) {
    vReadGates();
    if (c.injection_gate_count == 0) vStopOnInputError("\n !! Error D4001 !!  No inlet gate is specified\n");
    vCheckInjectionWindows();
    gStep.open_gate_count = c.injection_gate_count;
    m.gate_flag_read = m.gate_flag;
  }
  if (c.node_count > 0 && nodes_in_order != c.node_count) {
    vMessage(kConsoleReport, "\n !! Error D4009 !!  Total node number of Part inconsistent \n");
    gSwitches.input_errors = 1;
  }
  if (gSwitches.input_errors > 0) vStopAfterKey();
  c.working_node_count = c.node_count;
  c.working_element_count = c.element_count;
  if (!empty) {
    vReadFlowRateNodes();
    vReadClampForce();
  }
}
