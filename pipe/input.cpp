// Input stage: reads the counts, the circuits of [Pipes_ProcessData] and the channel geometry into
// gPipe (the lines through model/channelgeometry, as the cooling program reads them), reduces
// baffle and bubbler bores to their equivalent pipe diameters and checks what the solve relies on.
// A check that fails sets the input error flag; the stage then ends the run with exit code 1 once
// every line has been reported. A file that cannot be opened or ends early stops at once.
#include "pipe/input.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "model/channelgeometry.h"
#include "model/units.h"
#include "pipe/messages.h"
#include "pipe/records.h"
#include "runtime/message.h"

PipeFiles gPipeFiles;
PipeNetwork gPipe;

namespace {

constexpr int kMaxCount = 99999;               // the files' integers have at most five digits
constexpr double kNoTubeRatio = 1e-10;         // a bubbler ratio at or below this is not given
constexpr double kDefaultTubeRatio = 0.5;      // tube of half the bore
constexpr double kShortElementRatio = 5.0;     // L / D at or below this gives D4003
// What a cooling channel can measure (equivalent diameters and lengths, cm): outside, the friction
// and heat transfer laws give inf (a diameter of 1e20 cm) or nothing sound (a baffle of 1e-30 cm).
constexpr double kLeastChannelSize = 1e-4;
constexpr double kLargestChannelSize = 1e4;
bool bChannelSize(double cm) { return cm >= kLeastChannelSize && cm <= kLargestChannelSize; }

// True when the value, stored in single precision as the model keeps it, is finite and above 0.
bool bPositive(double value) {
  const float f = static_cast<float>(value);
  return std::isfinite(f) && f > 0.0f;
}

bool bFiniteFloat(double value) { return std::isfinite(static_cast<float>(value)); }

// Opens the channel geometry file, checks its title block and reads its header.
FILE* pOpenChannelGeometry(int& elements, int& nodes, double& diameter_scale, double& coordinate_scale) {
  const std::string& name = gPipeFiles.geometry;
  FILE* in = nullptr;
  ChannelHeader header;
  switch (nOpenChannelGeometry(name, &in, header)) {
    case LineRead::kRead: break;
    case LineRead::kEnd:
      vMessage(kConsoleReport, "\n !! Error !!  The channel geometry file %s cannot be opened.\n", name.c_str());
      vStopPipeRun();
    case LineRead::kUnreadable:
      vMessage(kConsoleReport,
               "\n !! Error !!  The header line of the channel geometry file %s (element count, node count,"
               " diameter scale, coordinate scale) cannot be read.\n",
               name.c_str());
      vStopPipeRun();
  }
  elements = header.elements;
  nodes = header.nodes;
  diameter_scale = header.diameter_scale;
  coordinate_scale = header.coordinate_scale;
  return in;
}

// Opens the process condition file, finds [Pipes_ProcessData], skips the line after it and reads
// the circuit count; the stream is left at the first circuit line.
FILE* pOpenPipesSection(int& circuits) {
  const std::string& name = gPipeFiles.process;
  FILE* in = nullptr;
  switch (nOpenPipesSection(name, &in, circuits)) {
    case PipesSectionOpen::kOpened: break;
    case PipesSectionOpen::kMissingFile:
      vMessage(kConsoleReport, "\n !! Error !!  The process condition file %s cannot be opened.\n", name.c_str());
      vStopPipeRun();
    case PipesSectionOpen::kMissingSection:
      vMessage(kConsoleReport, "\n !! Error !!  The process condition file %s has no %s section.\n", name.c_str(),
               kPipesSection);
      vStopPipeRun();
    case PipesSectionOpen::kBadCount:
      vMessage(kConsoleReport, "\n !! Error !!  The circuit count of %s in %s cannot be read.\n", kPipesSection,
               name.c_str());
      vStopPipeRun();
  }
  return in;
}

[[noreturn]] void vFileEndsEarly(FILE* in, const char* file, int read, int expected, const char* what) {
  std::fclose(in);
  vMessage(kConsoleReport, "\n !! Error !!  The %s ends after %d of %d %s lines.\n", file, read, expected, what);
  vStopPipeRun();
}

void vInputError() { gPipe.input_error = true; }

// Checks one circuit line's values; reports each fault.
bool bCircuitValuesValid(int number, int inlet, int outlet, int kind, const double* v) {
  const PipeNetwork& n = gPipe;
  bool ok = true;
  if (inlet < 1 || inlet > n.nodes || outlet < 1 || outlet > n.nodes || inlet == outlet) {
    vMessage(kConsoleReport,
             "\n !! Error !!  Circuit no.%3d: inlet node %d and outlet node %d must be two different nodes"
             " in 1..%d.\n",
             number, inlet, outlet, n.nodes);
    ok = false;
  }
  if (kind != kFlowRateBoundary && kind != kPressureBoundary) {
    vMessage(kConsoleReport,
             "\n !! Error !!  Circuit no.%3d: boundary kind %d is neither 1 (inlet pressure) nor 0 (flow rate).\n",
             number, kind);
    ok = false;
  }
  const double stored = kind == kPressureBoundary ? v[0] * kMpaToDyn : v[0];
  if (v[0] < 0.0 || !bFiniteFloat(stored)) {
    vMessage(kConsoleReport, "\n !! Error !!  Circuit no.%3d: the boundary value %le is out of range (0 or more).\n",
             number, v[0]);
    ok = false;
  }
  if (!bFiniteFloat(v[1]) || v[1] <= -kCelsiusToKelvin) {
    vMessage(kConsoleReport, "\n !! Error !!  Circuit no.%3d: the coolant temperature %le is out of range.\n",
             number, v[1]);
    ok = false;
  }
  if (!bPositive(v[2]) || !bPositive(v[3]) || !bPositive(v[4]) || !bPositive(v[5])) {
    vMessage(kConsoleReport,
             "\n !! Error !!  Circuit no.%3d: heat capacity, thermal conductivity, density and viscosity"
             " must be above 0.\n",
             number);
    ok = false;
  }
  return ok;
}

}  // namespace

double dEquivalentDiameter(int code, double diameter, double tube_ratio) {
  if (code == kBaffleCode) return diameter * std::sqrt(2.0) / 2.0;
  if (code == kBubblerCode) {
    const double r = tube_ratio > kNoTubeRatio ? tube_ratio : kDefaultTubeRatio;
    return diameter * std::sqrt(1.0 - r * r);
  }
  return diameter;
}

void vReadPipeSizes() {
  PipeNetwork& n = gPipe;
  int elements = 0, nodes = 0;
  double diameter_scale = 0.0, coordinate_scale = 0.0;
  std::fclose(pOpenChannelGeometry(elements, nodes, diameter_scale, coordinate_scale));
  if (elements < 1 || elements > kMaxCount || nodes < 2 || nodes > kMaxCount) {
    vMessage(kConsoleReport,
             "\n !! Error !!  The channel geometry file must hold 1 to %d elements and 2 to %d nodes;"
             " its header gives %d elements and %d nodes.\n",
             kMaxCount, kMaxCount, elements, nodes);
    vStopPipeRun();
  }
  if (!bPositive(diameter_scale) || !bPositive(coordinate_scale)) {
    vMessage(kConsoleReport,
             "\n !! Error !!  The diameter scale %le and the coordinate scale %le of the channel geometry"
             " file must be above 0.\n",
             diameter_scale, coordinate_scale);
    vStopPipeRun();
  }
  n.elements = elements;
  n.nodes = nodes;
  n.diameter_scale = static_cast<float>(diameter_scale);
  n.coordinate_scale = static_cast<float>(coordinate_scale);

  int circuits = 0;
  std::fclose(pOpenPipesSection(circuits));
  if (circuits < 1 || circuits > kMaxCount) {
    vMessage(kConsoleReport, "\n !! Error !!  %s must hold 1 to %d circuits; it gives %d.\n", kPipesSection,
             kMaxCount, circuits);
    vStopPipeRun();
  }
  n.circuits = circuits;
}

void vAllocatePipeArrays() {
  PipeNetwork& n = gPipe;
  const size_t e = static_cast<size_t>(n.elements) + 1;
  const size_t nodes = static_cast<size_t>(n.nodes) + 1;
  const size_t k = static_cast<size_t>(n.circuits) + 1;
  n.node1.assign(e, 0);
  n.node2.assign(e, 0);
  n.node3.assign(e, 0);
  n.diameter.assign(e, 0.0f);
  n.length.assign(e, 0.0f);
  n.flow.assign(e, 0.0f);
  n.circuit.assign(e, 0);
  n.coolant.assign(e, Coolant{});
  n.code.assign(e, 0);
  n.x.assign(nodes, 0.0f);
  n.y.assign(nodes, 0.0f);
  n.z.assign(nodes, 0.0f);
  n.mark.assign(nodes, 0);
  n.pressure.assign(nodes, 0.0f);
  n.previous_pressure.assign(nodes, 0.0f);
  n.first_element.clear();
  n.element_of.clear();
  n.inlet.assign(k, 0);
  n.outlet.assign(k, 0);
  n.boundary_kind.assign(k, 0);
  n.boundary_value.assign(k, 0.0f);
  n.circuit_coolant.assign(k, Coolant{});
}

void vReadPipeProcessData() {
  PipeNetwork& n = gPipe;
  vMessage(kReport, "<br>\n");
  vMessage(kReport, "<b>\n");
  vMessage(kConsoleReport, "\n # Process information ......       \n");
  vMessage(kConsoleReport, "\n # Material data information ......                \n");
  vMessage(kReport, "</b>\n");
  vMessage(kReport, "<br>\n");
  int circuits = 0;
  FILE* in = pOpenPipesSection(circuits);
  vMessage(kConsoleReport, " Number of pipe= %d\n", circuits);

  std::vector<bool> given(static_cast<size_t>(n.circuits) + 1, false);
  for (int position = 1; position <= n.circuits; ++position) {
    CircuitLine l;
    const LineRead read = nReadCircuitLine(in, l);
    if (read == LineRead::kEnd) vFileEndsEarly(in, "process condition file", position - 1, n.circuits, "circuit");
    if (read == LineRead::kUnreadable) {
      vMessage(kConsoleReport,
               "\n !! Error !!  The circuit line %d of %s cannot be read: circuit number, inlet node, outlet"
               " node, boundary kind, value, coolant temperature, heat capacity, thermal conductivity,"
               " density, viscosity.\n",
               position, kPipesSection);
      vInputError();
      continue;
    }
    const int number = l.number, inlet = l.inlet, outlet = l.outlet, kind = l.kind;
    const double v[6] = {l.value, l.temperature, l.heat_capacity, l.conductivity, l.density, l.viscosity};
    vMessage(kConsoleReport, " %d %d %d %d %le %le %le %le %le %le\n", number, inlet, outlet, kind, v[0], v[1], v[2],
             v[3], v[4], v[5]);
    if (number < 1 || number > n.circuits || given[static_cast<size_t>(number)]) {
      vMessage(kConsoleReport,
               "\n !! Error !!  The circuit line %d gives circuit no. %d; every circuit 1..%d must be given"
               " once.\n",
               position, number, n.circuits);
      vInputError();
      continue;
    }
    given[static_cast<size_t>(number)] = true;
    if (!bCircuitValuesValid(number, inlet, outlet, kind, v)) {
      vInputError();
      continue;
    }
    const size_t q = static_cast<size_t>(number);
    n.inlet[q] = inlet;
    n.outlet[q] = outlet;
    n.boundary_kind[q] = kind;
    n.boundary_value[q] = static_cast<float>(kind == kPressureBoundary ? v[0] * kMpaToDyn : v[0]);
    Coolant& c = n.circuit_coolant[q];
    c.temperature = static_cast<float>(v[1]);
    c.heat_capacity = static_cast<float>(v[2]);
    c.conductivity = static_cast<float>(v[3]);
    c.density = static_cast<float>(v[4]);
    c.viscosity = static_cast<float>(v[5]);
  }
  std::fclose(in);
}

void vReadPipeChannelGeometry() {
  PipeNetwork& n = gPipe;
  int elements = 0, nodes = 0;
  double diameter_scale = 0.0, coordinate_scale = 0.0;
  // The header is read again; the counts and scales are those vReadPipeSizes took.
  FILE* in = pOpenChannelGeometry(elements, nodes, diameter_scale, coordinate_scale);
  for (int k = 1; k <= n.elements; ++k) {
    ChannelElementLine l;
    const LineRead read = nReadChannelElementLine(in, l);
    if (read == LineRead::kEnd) vFileEndsEarly(in, "channel geometry file", k - 1, n.elements, "element");
    if (read == LineRead::kUnreadable) {
      vMessage(kConsoleReport,
               "\n !! Error !!  The element line %d of the channel geometry file cannot be read: element"
               " number, three node numbers, diameter, code, two values.\n",
               k);
      vInputError();
      continue;
    }
    const int number = l.number, a = l.n1, b = l.n2, c = l.n3, code = l.code;
    const double bore = l.diameter, value1 = l.value1;
    if (number != k) {
      vMessage(kConsoleReport,
               "\n !! Error !!  The element line %d gives element no. %d; element numbers must run 1..%d in"
               " line order.\n",
               k, number, n.elements);
      vInputError();
      continue;
    }
    n.code[static_cast<size_t>(k)] = code;
    if (c != 0) {
      vMessage(kConsoleReport, "\n !! Error D5006 !!  The channel elm. %5d cannot be a triangle element\n", k);
      vInputError();
    }
    if (a < 1 || a > n.nodes || b < 1 || b > n.nodes) {
      vMessage(kConsoleReport, "\n !! Error !!  The channel elm. %5d joins nodes %d and %d; nodes lie in 1..%d.\n", k,
               a, b, n.nodes);
      vInputError();
      continue;
    }
    if (code == kBubblerCode && value1 > kNoTubeRatio && value1 >= 1.0) {
      vMessage(kConsoleReport,
               "\n !! Error !!  The bubbler elm. %5d has a tube ratio of %g; the tube must be narrower than"
               " the bore (ratio below 1).\n",
               k, value1);
      vInputError();
      continue;
    }
    const double diameter = dEquivalentDiameter(code, static_cast<double>(n.diameter_scale) * bore, value1);
    if (!bPositive(diameter)) {
      vMessage(kConsoleReport, "\n !! Error !!  The channel elm. %5d has a diameter of %le; it must be above 0.\n", k,
               static_cast<double>(n.diameter_scale) * bore);
      vInputError();
      continue;
    }
    if (!bChannelSize(diameter)) {
      vMessage(kConsoleReport,
               "\n !! Error !!  The channel elm. %5d has a diameter of %le cm; channel diameters lie in %g to %g cm.\n",
               k, diameter, kLeastChannelSize, kLargestChannelSize);
      vInputError();
      continue;
    }
    const size_t e = static_cast<size_t>(number);
    n.node1[e] = a;
    n.node2[e] = b;
    n.node3[e] = c;
    n.diameter[e] = static_cast<float>(diameter);
  }

  std::vector<bool> given(static_cast<size_t>(n.nodes) + 1, false);
  for (int q = 1; q <= n.nodes; ++q) {
    ChannelNodeLine l;
    const LineRead read = nReadChannelNodeLine(in, l);
    if (read == LineRead::kEnd) vFileEndsEarly(in, "channel geometry file", q - 1, n.nodes, "node");
    if (read == LineRead::kUnreadable) {
      vMessage(kConsoleReport,
               "\n !! Error !!  The node line %d of the channel geometry file cannot be read: node number,"
               " x, y, z, code.\n",
               q);
      vInputError();
      continue;
    }
    const int number = l.number;
    const double xyz[3] = {l.x, l.y, l.z};
    if (number < 1 || number > n.nodes || given[static_cast<size_t>(number)]) {
      vMessage(kConsoleReport,
               "\n !! Error !!  The node line %d gives node no. %d; every node 1..%d must be given once.\n", q,
               number, n.nodes);
      vInputError();
      continue;
    }
    const double s = n.coordinate_scale;
    if (!bFiniteFloat(xyz[0] * s) || !bFiniteFloat(xyz[1] * s) || !bFiniteFloat(xyz[2] * s)) {
      vMessage(kConsoleReport, "\n !! Error !!  The coordinates of node no. %d are out of range.\n", number);
      vInputError();
      continue;
    }
    const size_t m = static_cast<size_t>(number);
    given[m] = true;
    n.x[m] = static_cast<float>(xyz[0] * s);
    n.y[m] = static_cast<float>(xyz[1] * s);
    n.z[m] = static_cast<float>(xyz[2] * s);
  }
  std::fclose(in);
}

void vCountChannelTypes() {
  PipeNetwork& n = gPipe;
  int channels = 0, baffles = 0, bubblers = 0, neutral = 0, accepted = 0;
  for (int k = 1; k <= n.elements; ++k) {
    // A line the reader rejected has been reported already: it is no element of unknown kind.
    if (n.node1[static_cast<size_t>(k)] == 0) continue;
    ++accepted;
    int& code = n.code[static_cast<size_t>(k)];
    if (code == kOldChannelCode) code = kChannelCode;
    if (code == kChannelCode) ++channels;
    else if (code == kBaffleCode) ++baffles;
    else if (code == kBubblerCode) ++bubblers;
    else if (code == kNeutralCode) ++neutral;
  }
  vConsoleAndReport(" Total Elements.................... =%4d \n", n.elements);
  vConsoleAndReport("   * Channel  Elements............. =%4d \n", channels);
  vConsoleAndReport("   * No. of baffle................. =%4d \n", baffles);
  vConsoleAndReport("   * No. of bubbler................ =%4d \n", bubblers);
  if (channels + baffles + bubblers + neutral != accepted) {
    vMessage(kConsoleReport,
             "\n !! Error D5011 !!  Summation of different elements not equal to total no. of element.\n");
  }
}

void vCheckChannelAspectRatio() {
  PipeNetwork& n = gPipe;
  vOpenAddedMessageFile();
  for (int k = 1; k <= n.elements; ++k) {
    const size_t e = static_cast<size_t>(k);
    const size_t a = static_cast<size_t>(n.node1[e]);
    const size_t b = static_cast<size_t>(n.node2[e]);
    if (a == 0 || b == 0) continue;   // a line the reader rejected
    const double dx = static_cast<double>(n.x[a]) - n.x[b];
    const double dy = static_cast<double>(n.y[a]) - n.y[b];
    const double dz = static_cast<double>(n.z[a]) - n.z[b];
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    n.length[e] = static_cast<float>(length);
    if (!bPositive(length)) {
      vMessage(kConsoleReport, "\n !! Error !!  The channel elm. %5d has zero length (nodes %d and %d coincide).\n",
               k, n.node1[e], n.node2[e]);
      vInputError();
      continue;
    }
    if (!bChannelSize(length)) {
      vMessage(kConsoleReport,
               "\n !! Error !!  The channel elm. %5d has a length of %le cm; channel lengths lie in %g to %g cm.\n", k,
               length, kLeastChannelSize, kLargestChannelSize);
      vInputError();
      continue;
    }
    if (n.diameter[e] > 0.0f && length / n.diameter[e] <= kShortElementRatio) {
      vMessage(kConsoleLog, " ** Warning D4003 **  Channel elm. #%5d has aspect ratio less than %5.2lf \n", k,
               kShortElementRatio);
    }
  }
  vCloseMessageFile();
}

void vZeroPipeResults() {
  PipeNetwork& n = gPipe;
  for (size_t e = 0; e <= static_cast<size_t>(n.elements); ++e) {
    n.flow[e] = 0.0f;
    n.coolant[e] = Coolant{};
    n.circuit[e] = 0;
  }
  for (size_t m = 0; m <= static_cast<size_t>(n.nodes); ++m) {
    n.pressure[m] = 0.0f;
    n.previous_pressure[m] = 0.0f;
  }
}

void vReadPipeInput() {
  PipeNetwork& n = gPipe;
  n.elements = 0;
  n.nodes = 0;
  n.circuits = 0;
  n.input_error = false;
  n.unsolved_circuits = 0;
  vReadPipeSizes();
  vAllocatePipeArrays();
  vReadPipeProcessData();
  vMessage(kConsoleReport, "\n # Geometric data information ......          \n");
  vReadPipeChannelGeometry();
  vCountChannelTypes();
  vMessage(kConsole, "\n # Check data structure: geometry, parameter ......\n");
  vCheckChannelAspectRatio();
  vZeroPipeResults();
  if (n.input_error) vStopPipeRun();
}
