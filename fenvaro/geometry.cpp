// Part geometry and boundary-condition reader: elements and nodes of the part geometry file, then
// the gates and their injection windows, the flow-rate history nodes and the clamping-force
// direction of the boundary condition file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "fenvaro/arrays.h"
#include "fenvaro/input.h"
#include "fenvaro/records.h"
#include "runtime/inputfile.h"
#include "runtime/labelled.h"
#include "runtime/message.h"
#include "runtime/platform.h"

namespace {

constexpr double kMinDivisorThickness = 1e-20;   // below it the thickness correction is off
constexpr double kMinThickness = 1e-10;          // D4016 at or below it
constexpr double kRunnerDiameter = 0.001;        // a two-node element above it is a runner
constexpr double kMinWallTemperature = 1e-8;     // degC: below it a runner takes the mould temperature
constexpr int kWindowScale = 100;                // coverage test in hundredths of a percent
constexpr int kWindowMax = 100;                  // window bounds in percent
// The shortest element and node lines a file can hold ("1 1 2 3 1 1 0 0", "1 0 0 0 0", with
// their line ends): a header that claims more lines than the file can hold is a truncated file.
constexpr std::int64_t kMinElementLineBytes = 16;
constexpr std::int64_t kMinNodeLineBytes = 10;

[[noreturn]] void vBadLine(const char* file, const char* what, int k) {
  vStopOnInputError("\n !! Error !!  %s: %s %d cannot be read.\n", file, what, k);
}

// A length of the file times its factor (or a reciprocal) that is no finite number: nothing
// computed from it would be either.
void vCheckFinite(double value, const char* what, int k) {
  if (!std::isfinite(value))
    vStopOnInputError("\n !! Error !!  %s: %s %d out of range.\n", gFiles.pg1.c_str(), what, k);
}

void vReadHeader(FILE* in) {
  InputLine line;
  ModelCounts& c = gCounts;
  if (!bReadNonBlankLine(in, line) || !bNextInt(line, c.element_count) || !bNextInt(line, c.node_count) ||
      !bNextReal(line, c.thickness_factor) || !bNextReal(line, c.coordinate_factor))
    vStopOnInputError("\n !! Error !!  %s: the header line (element count, node count, thickness and "
                      "coordinate factors) cannot be read.\n", gFiles.pg1.c_str());
  std::error_code ec;
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(gFiles.pg1, ec));
  const std::int64_t need = kMinElementLineBytes * std::max(c.element_count, 0) +
                            kMinNodeLineBytes * std::max(c.node_count, 0);
  if (!ec && need > size)
    vStopOnInputError("\n !! Error !!  %s ends before its %d element lines and %d node lines.\n",
                      gFiles.pg1.c_str(), c.element_count, c.node_count);
}

void vReadElements(FILE* in) {
  ModelCounts& c = gCounts;
  MeshArrays& m = gMesh;
  int in_order = 0;
  for (int k = 1; k <= c.element_count; ++k) {
    InputLine line;
    int number = 0, n1 = 0, n2 = 0, n3 = 0, code = 0;
    double thickness = 0.0, wall = 0.0, unused = 0.0, divisor = 0.0;
    if (!bReadNonBlankLine(in, line))
      vStopOnInputError("\n !! Error !!  %s ends before element line %d.\n", gFiles.pg1.c_str(), k);
    if (!bNextInt(line, number) || !bNextInt(line, n1) || !bNextInt(line, n2) || !bNextInt(line, n3) ||
        !bNextReal(line, thickness) || !bNextInt(line, code) || !bNextReal(line, wall) || !bNextReal(line, unused))
      vBadLine(gFiles.pg1.c_str(), "element line", k);
    const bool has_divisor = bLineHasMore(line);
    if (has_divisor && !bNextReal(line, divisor)) vBadLine(gFiles.pg1.c_str(), "the thickness divisor of element line", k);
    if (has_divisor && divisor == 0.0)
      vStopOnInputError("\n !! Error !!  %s: element line %d has a thickness divisor of 0.\n", gFiles.pg1.c_str(), k);

    if (number != k) {
      vMessage(kConsoleReport, "\n !! Error D4006 !!  Elm. # %5d of Part not continuous\n", number);
      gSwitches.input_errors = 1;
    } else {
      ++in_order;
    }
    if (number < 1 || number > c.element_count) continue;   // no slot to keep it in

    const int e = number;
    const double t = thickness * c.thickness_factor;
    vCheckFinite(t, "thickness (diameter) on element line", k);
    if (has_divisor) vCheckFinite(1.0 / divisor, "thickness divisor on element line", k);
    m.node1[e] = n1;
    m.node2[e] = n2;
    m.node3[e] = n3;
    m.thickness[e] = t;
    m.runner_wall_celsius[e] = wall;
    m.divisor[e] = has_divisor ? divisor : 0.0;
    if (n3 == 0) ++c.runner_count;
    if (has_divisor) {
      m.corrected_thickness[e] = t;
      m.inverse_divisor[e] = 1.0 / divisor;
      if (t < kMinDivisorThickness) c.thickness_correction = 0;
    } else {
      m.corrected_thickness[e] = 0.0;
      m.inverse_divisor[e] = 1.0;
      c.thickness_correction = 0;
    }
    if (n3 == 0 && t > kRunnerDiameter && code != kConnectorCode && code < kColdRunnerCode) code = kColdRunnerCode;
    m.code[e] = code;
    // Cold and hot runners (codes 2 and 3) both take the wall temperature of their line: the wall
    // temperature profile of the cooling program leaves every runner alone.
    if (code >= kColdRunnerCode) {
      const double kelvin = wall > kMinWallTemperature ? wall + kCelsiusToKelvin : gProcess.mould_temperature;
      m.wall_temperature1[e] = static_cast<float>(kelvin);
      m.wall_temperature2[e] = static_cast<float>(kelvin);
    }
    if (code != kConnectorCode && t <= kMinThickness) {
      vMessage(kConsoleReport, "\n !! Error D4016 !!  Part element # %5d has irrational thickness(or diameter)\n", k);
      gSwitches.input_errors = 1;
    }
  }
  if (c.element_count > 0 && in_order != c.element_count) {
    vMessage(kConsoleReport, "\n !! Error D4007 !!  Total elm. of Part number inconsistent \n");
    gSwitches.input_errors = 1;
  }
}

// Reads the node lines; returns the count of nodes whose number equals their position.
int nReadNodes(FILE* in) {
  ModelCounts& c = gCounts;
  MeshArrays& m = gMesh;
  int in_order = 0;
  for (int k = 1; k <= c.node_count; ++k) {
    InputLine line;
    int number = 0, code = 0;
    double x = 0.0, y = 0.0, z = 0.0;
    if (!bReadNonBlankLine(in, line))
      vStopOnInputError("\n !! Error !!  %s ends before node line %d.\n", gFiles.pg1.c_str(), k);
    if (!bNextInt(line, number) || !bNextReal(line, x) || !bNextReal(line, y) || !bNextReal(line, z) ||
        !bNextInt(line, code))
      vBadLine(gFiles.pg1.c_str(), "node line", k);
    x *= c.coordinate_factor;
    y *= c.coordinate_factor;
    z *= c.coordinate_factor;
    for (double v : {x, y, z}) vCheckFinite(v, "coordinates on node line", k);
    if (number >= 1 && number <= c.node_count) {
      m.x[number] = x;
      m.y[number] = y;
      m.z[number] = z;
    }
    c.coordinate_sum[1] += x;
    c.coordinate_sum[2] += y;
    c.coordinate_sum[3] += z;
    if (number != k) {
      vMessage(kConsoleReport, "\n !! Error D4008 !!  Node # %5d of Part not continuous\n", number);
      vWaitForKey();
      gSwitches.input_errors = 1;
    } else {
      ++in_order;
    }
    m.gate_flag[k] = code;
    m.node_code[k] = code;
    m.valve_flag[k] = 0;
    m.window_open1[k] = m.window_close1[k] = m.window_open2[k] = m.window_close2[k] = 0;
  }
  return in_order;
}

// Opens the boundary condition file positioned after the line that begins with `section`; null
// when the file or the section is absent.
FILE* pOpenBoundarySection(const char* section) {
  FILE* in = std::fopen(gFiles.bc1.c_str(), "r");
  if (!in) return nullptr;
  if (!bFindSectionLine(in, section)) {
    std::fclose(in);
    return nullptr;
  }
  return in;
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

void vReadGates() {
  ModelCounts& c = gCounts;
  MeshArrays& m = gMesh;
  FILE* in = pOpenBoundarySection("[Gate_Info]");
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
      if (++c.injection_gate_count > kElementSpare) {
        std::fclose(in);
        vStopOnInputError("\n !! Error !!  %s [Gate_Info]: more than %d injection gates.\n", gFiles.bc1.c_str(),
                          kElementSpare);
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
  FILE* in = pOpenBoundarySection("[Gate_Flow_Rate_Info]");
  if (!in) return;
  do {
    const std::vector<int> list = vReadNumberList(in, "Gate_Flow_Rate_Info", "node", kFlowRateNodesMax, c.node_count);
    c.flow_rate_node_count = static_cast<int>(list.size()) - 1;
    std::copy(list.begin(), list.end(), c.flow_rate_nodes.begin());
  } while (bFindSectionLine(in, "[Gate_Flow_Rate_Info]"));
  std::fclose(in);
  if (c.flow_rate_node_count <= 0) return;
  FILE* out = std::fopen(gFiles.qx1.c_str(), "w");
  if (!out) vStopOnInputError("\n !! Error !!  The flow-rate history file '%s' cannot be written.\n", gFiles.qx1.c_str());
  std::fprintf(out, "%d\n", c.flow_rate_node_count);
  for (int i = 1; i <= c.flow_rate_node_count; ++i) std::fprintf(out, "%d   ", c.flow_rate_nodes[i]);
  std::fprintf(out, "\n");
  std::fclose(out);
}

void vReadClampForce() {
  ModelCounts& c = gCounts;
  FILE* in = pOpenBoundarySection("[ClampForce_Info]");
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
  vMessage(kReport, "<br>\n");
  vMessage(kReport, "<b>\n");
  vMessage(kConsoleReport, "\n # Geometric data information ......          \n");
  vMessage(kReport, "</b>\n");
  vMessage(kReport, "<br>\n");
  // Everything but the layer values of the compute data reader is read here.
  const int layers = c.layer_count, half_mark = c.half_thickness_mark;
  c = ModelCounts{};
  c.layer_count = layers;
  c.half_thickness_mark = half_mark;
  c.runner_count = 0;

  FILE* in = pOpenWithRetries(gFiles.pg1, "r");
  if (!in) vStopOnInputError("\n !! Error D1020 !!  Part geometry file 'filename.PG1/PG2/PG3 not found \n");
  vCheckTitleBlock(in);
  vReadHeader(in);
  vAllocateModelArrays();
  c.thickness_correction = 1;
  vReadElements(in);
  vMessage(kConsoleReport, "\n # Thickness Correction= %2d\n\n", c.thickness_correction > 0 ? 1 : 0);
  const int nodes_in_order = nReadNodes(in);
  std::fclose(in);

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
