// Geometry input: the part, channel and mould geometry files read into the combined element and
// node lists, the sizing of every array, the process temperatures in kelvin, the model centre and
// radius, and the default mould box when the job has no mould geometry file.
//
// Every file is read line by line with whole fields, so a count of six or more digits is read as
// one number. Node numbers of each element are checked against its own file's node count when the
// element is read (D4012); such an element, one without area or length (the kernels divide by the
// size), and the coded input errors set the input error flag, and the input stage stops after its
// last reader. A file that ends early or holds a line that cannot be read stops at once.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "cool/input.h"
#include "cool/records.h"
#include "model/exchange.h"
#include "model/partgeometry.h"
#include "runtime/inputfile.h"
#include "runtime/labelled.h"
#include "runtime/message.h"
#include "runtime/platform.h"

CoolModel gCool;

namespace {

constexpr int kDefaultBoxElements = 12;
constexpr int kDefaultBoxNodes = 8;
constexpr double kBoxCorner = 5.0;          // corner coordinate of the unit box before scaling
constexpr double kRadiusFactor = 8.0;       // model radius: 8 x the largest node distance
constexpr double kThinLimit = 1e-10;        // thickness or diameter at or below this is irrational
constexpr double kNoCoolantValue = 1e-8;    // channel file temperature or flow at or below: not given
constexpr int kMaxFileCount = 10000000;     // elements or nodes of one geometry file at most

// Corners and triangles of the default box (corner numbers).
constexpr double kBoxCorners[kDefaultBoxNodes][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                                     {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
constexpr int kBoxTriangles[kDefaultBoxElements][3] = {{1, 4, 3}, {1, 3, 2}, {1, 2, 5}, {2, 6, 5},
                                                       {2, 3, 6}, {3, 7, 6}, {3, 8, 7}, {4, 8, 3},
                                                       {4, 5, 8}, {1, 5, 4}, {5, 6, 7}, {5, 7, 8}};

// The header of a geometry file.
struct GeometryHeader {
  int elements = 0;
  int nodes = 0;
  double size_scale = 1.0;        // thickness scale (part), diameter scale (channel), unused (mould)
  double coordinate_scale = 1.0;
};

// One open geometry file and what its messages name it by.
struct GeometryFile {
  FILE* in = nullptr;
  const std::string* name = nullptr;
  const char* kind = "";   // "part geometry", ...
};

[[noreturn]] void vBadGeometry(GeometryFile& f, const std::string& what) {
  std::fclose(f.in);
  vStopOnInputError("\n !! Error !!  The %s file '%s': %s.\n", f.kind, f.name->c_str(), what.c_str());
}

// Opens a part or channel geometry file with its tries; a file that stays missing stops the run
// with its coded message after a key press.
GeometryFile OpenRequired(const std::string& name, const char* kind, const char* missing) {
  FILE* in = pOpenWithRetries(name, "r");
  if (!in) {
    vCloseMessageFile();
    vMessage(kConsoleReport, "%s", missing);
    vStopAfterKey();
  }
  return GeometryFile{in, &name, kind};
}

GeometryFile OpenPart() {
  return OpenRequired(gCoolFiles.part, "part geometry",
                      "\n !! Error D1020 !!  Part geometry file 'filename.PG1/PG2/PG3 not found \n");
}
GeometryFile OpenChannel() {
  return OpenRequired(gCoolFiles.channel, "channel geometry",
                      "\n !! Error D1021 !!  Channel geometry file 'filename.CG1/CG2/CG3 not found \n");
}

// Title block and header line.
GeometryHeader ReadHeader(GeometryFile& f) {
  vCheckTitleBlock(f.in);
  InputLine line;
  GeometryHeader h;
  if (!bReadNonBlankLine(f.in, line) || !bNextInt(line, h.elements) || !bNextInt(line, h.nodes) ||
      !bNextReal(line, h.size_scale) || !bNextReal(line, h.coordinate_scale))
    vBadGeometry(f, "the header line (element count, node count and two scales) cannot be read");
  if (h.elements < 0 || h.elements > kMaxFileCount || h.nodes < 0 || h.nodes > kMaxFileCount)
    vBadGeometry(f, std::to_string(h.elements) + " elements and " + std::to_string(h.nodes) +
                        " nodes in its header are out of range");
  return h;
}

// The next data line of an element or node list; the file ending first stops the run.
InputLine ReadListLine(GeometryFile& f, const char* list, int position, int count) {
  InputLine line;
  if (!bReadNonBlankLine(f.in, line)) {
    vBadGeometry(f, "it ends after " + std::to_string(position - 1) + " of " + std::to_string(count) + " " + list +
                        " lines");
  }
  return line;
}

[[noreturn]] void vBadListLine(GeometryFile& f, const char* list, int position) {
  vBadGeometry(f, std::string(list) + " line " + std::to_string(position) + " cannot be read");
}

// A node line: number (not used), x, y, z and an integer code; the rest of the line is not used.
struct NodeLine {
  double x = 0, y = 0, z = 0;
};
NodeLine ReadNodeFields(GeometryFile& f, int q, int count) {
  InputLine line = ReadListLine(f, "node", q, count);
  int number = 0, code = 0;
  NodeLine p;
  if (!bNextInt(line, number) || !bNextReal(line, p.x) || !bNextReal(line, p.y) || !bNextReal(line, p.z) ||
      !bNextInt(line, code))
    vBadListLine(f, "node", q);
  return p;
}

// Appends the node of line q, scaled; part and cooling nodes add to the coordinate sums.
void vReadNodeLine(GeometryFile& f, int q, int count, double scale, bool sum) {
  const auto [x, y, z] = ReadNodeFields(f, q, count);
  CoolModel& m = gCool;
  const size_t n = static_cast<size_t>(++m.node_total);
  m.x[n] = static_cast<float>(x * scale);
  m.y[n] = static_cast<float>(y * scale);
  m.z[n] = static_cast<float>(z * scale);
  if (sum) {
    m.sum_x += m.x[n];
    m.sum_y += m.y[n];
    m.sum_z += m.z[n];
  }
}

void vInputError() { gCool.input_error = 1; }

// Elements whose node numbers point outside their file: they get no geometry (and no size check).
std::vector<char> gFaultyNodes;
void vMarkFaulty(int e) {
  if (gFaultyNodes.size() <= static_cast<size_t>(e)) gFaultyNodes.resize(static_cast<size_t>(e) + 1, 0);
  gFaultyNodes[static_cast<size_t>(e)] = 1;
}
bool bFaulty(int e) { return static_cast<size_t>(e) < gFaultyNodes.size() && gFaultyNodes[static_cast<size_t>(e)]; }

// D4012 at load: a node number outside its own file's nodes.
bool bNodesInFile(int position, int a, int b, int c, int nodes) {
  bool ok = true;
  const int list[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    if (i == 2 && c == 0) break;
    if (list[i] < 1 || list[i] > nodes) {
      vMessage(kConsoleReport, "\n !! error D4012 !!  Elm. # %5d has error node(# %5d), not in node coord.\n",
               position, list[i]);
      ok = false;
    }
  }
  if (!ok) vInputError();
  return ok;
}

// Marks the nodes an element line uses (numbers within its file).
void vMarkUsed(std::vector<char>& used, int a, int b, int c) {
  for (int n : {a, b, c})
    if (n >= 1 && static_cast<size_t>(n) < used.size()) used[static_cast<size_t>(n)] = 1;
}

// D4013 for the nodes of one file that no element line uses.
void vReportIsolatedNodes(const std::vector<char>& used, int count) {
  for (int q = 1; q <= count; ++q) {
    if (!used[static_cast<size_t>(q)]) {
      vMessage(kConsoleReport, "\n !! error D4013 !!  Node # %5d is an isolated node\n", q);
      vInputError();
    }
  }
}

double dDistance(int p, int q) {
  const CoolModel& m = gCool;
  const size_t a = static_cast<size_t>(p), b = static_cast<size_t>(q);
  const double dx = static_cast<double>(m.x[a]) - m.x[b];
  const double dy = static_cast<double>(m.y[a]) - m.y[b];
  const double dz = static_cast<double>(m.z[a]) - m.z[b];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

double dElementSize(int e) {
  const CoolModel& m = gCool;
  const size_t i = static_cast<size_t>(e);
  if (m.node3[i] == 0) return dDistance(m.node1[i], m.node2[i]);
  const double a = dDistance(m.node1[i], m.node2[i]);
  const double b = dDistance(m.node2[i], m.node3[i]);
  const double c = dDistance(m.node3[i], m.node1[i]);
  const double s = 0.5 * (a + b + c);
  const double q = s * (s - a) * (s - b) * (s - c);
  return q > 0.0 ? std::sqrt(q) : 0.0;
}

namespace {

// Elements first..last (combined list) without area or length are input errors; `position` gives
// the number a message shows.
void vCheckSizes(int first, int last, const char* what, int (*position)(int)) {
  for (int e = first; e <= last; ++e) {
    if (!bFaulty(e) && !(dElementSize(e) > 0.0)) {
      vMessage(kConsoleReport, "\n !! Error !!  %s element # %5d has no %s\n", what, position(e),
               gCool.node3[static_cast<size_t>(e)] == 0 ? "length" : "area");
      vInputError();
    }
  }
}

int iPartPosition(int e) { return gCool.file_number[static_cast<size_t>(e)]; }
int iChannelPosition(int e) { return iChannelFilePosition(e); }
int iMouldPosition(int e) { return e - gCool.part_kept - gCool.cooling_kept; }

// Appends an element to the combined list; returns its index.
int iAppendElement(int a, int b, int c, int kind, double thickness, int file_number) {
  CoolModel& m = gCool;
  const int e = ++m.element_total;
  const size_t i = static_cast<size_t>(e);
  m.node1[i] = a;
  m.node2[i] = b;
  m.node3[i] = c;
  m.kind[i] = kind;
  m.thickness[i] = static_cast<float>(thickness);
  m.file_number[i] = file_number;
  return e;
}

// Header counts of a file must match what the sizing pass read.
void vSameHeader(GeometryFile& f, const GeometryHeader& h, int elements, int nodes) {
  if (h.elements != elements || h.nodes != nodes)
    vBadGeometry(f, "its header changed while it was read");
}

}  // namespace

void vReadModelSizes() {
  CoolModel& m = gCool;
  if (FILE* in = std::fopen(gCoolFiles.mould.c_str(), "r")) {
    GeometryFile f{in, &gCoolFiles.mould, "mould geometry"};
    const GeometryHeader h = ReadHeader(f);
    m.mould_elements = h.elements;
    m.mould_nodes = h.nodes;
    std::fclose(in);
  } else {
    m.mould_elements = kDefaultBoxElements;
    m.mould_nodes = kDefaultBoxNodes;
  }
  GeometryFile part = OpenPart();
  const GeometryHeader ph = ReadHeader(part);
  std::fclose(part.in);
  if (ph.elements < 1 || ph.nodes < 1)
    vStopOnInputError("\n !! Error !!  The part geometry file '%s' holds no elements or no nodes.\n",
                      gCoolFiles.part.c_str());
  GeometryFile channel = OpenChannel();
  const GeometryHeader ch = ReadHeader(channel);
  std::fclose(channel.in);
  m.part_elements = ph.elements;
  m.part_nodes = ph.nodes;
  m.cooling_elements = ch.elements;
  m.cooling_nodes = ch.nodes;
  m.element_bound = m.cooling_elements + m.part_elements + m.mould_elements;
  m.node_bound = m.cooling_nodes + m.part_nodes + m.mould_nodes;
  m.unknown_bound = m.cooling_elements + 2 * m.part_elements + m.mould_elements;
  m.result_node_bound = std::max(m.cooling_elements + m.part_elements, m.cooling_nodes + m.part_nodes);
}

void vAllocateCoolArrays() {
  CoolModel& m = gCool;
  const size_t ne = static_cast<size_t>(m.element_bound) + 1;
  for (auto* v : {&m.node1, &m.node2, &m.node3, &m.kind, &m.file_number, &m.unknown1, &m.unknown2}) v->assign(ne, 0);
  for (auto* v : {&m.thickness, &m.temperature, &m.h1, &m.h2, &m.dir_x, &m.dir_y, &m.dir_z}) v->assign(ne, 0.0f);
  m.size.assign(ne, 0.0);
  const size_t nn = static_cast<size_t>(m.node_bound) + 1;
  for (auto* v : {&m.x, &m.y, &m.z}) v->assign(nn, 0.0f);
  const size_t nu = static_cast<size_t>(m.unknown_bound) + 1;
  m.face_kind.assign(nu, 0);
  m.wall_temperature.assign(nu, 0.0f);
  m.solver_temperature.assign(nu, 0.0f);
  const size_t nc = static_cast<size_t>(m.cooling_elements) + 1;
  for (auto* v : {&m.flow, &m.specific_heat, &m.conductivity, &m.density, &m.viscosity, &m.bore_radius})
    v->assign(nc, 0.0f);
  m.connector.clear();
  gFaultyNodes.assign(ne, 0);
}

namespace {

// One part element line at position p: number, three nodes, thickness, code, two reals.
struct FirstPassElement {
  int a = 0, b = 0, c = 0, code = 0;
  double thickness = 0.0;
};
FirstPassElement ReadPartElementLine(GeometryFile& f, int p, int count) {
  InputLine line = ReadListLine(f, "element", p, count);
  FirstPassElement e;
  int number = 0;
  double r1 = 0, r2 = 0;
  if (!bNextInt(line, number) || !bNextInt(line, e.a) || !bNextInt(line, e.b) || !bNextInt(line, e.c) ||
      !bNextReal(line, e.thickness) || !bNextInt(line, e.code) || !bNextReal(line, r1) || !bNextReal(line, r2))
    vBadListLine(f, "element", p);
  return e;
}

// Channel element line k through the shared layout: value 1 is the coolant temperature (degC),
// value 2 the flow rate (cm^3/s).
ChannelElementLine ReadChannelLine(GeometryFile& f, int k, int count) {
  ChannelElementLine e;
  const LineRead read = nReadChannelElementLine(f.in, e);
  if (read == LineRead::kEnd)
    vBadGeometry(f, "it ends after " + std::to_string(k - 1) + " of " + std::to_string(count) + " element lines");
  if (read == LineRead::kUnreadable) vBadListLine(f, "element", k);
  return e;
}

// Reads and drops `count` node lines (the first passes).
void vSkimNodes(GeometryFile& f, int count) {
  for (int q = 1; q <= count; ++q) ReadNodeFields(f, q, count);
}

}  // namespace

void vReadPartGeometry() {
  GeometryFile f = OpenPart();
  const GeometryHeader h = ReadHeader(f);
  vSameHeader(f, h, gCool.part_elements, gCool.part_nodes);
  for (int p = 1; p <= h.elements; ++p) ReadPartElementLine(f, p, h.elements);
  vSkimNodes(f, h.nodes);
  std::fclose(f.in);
}

void vScanChannelGeometry() {
  GeometryFile f = OpenChannel();
  const GeometryHeader h = ReadHeader(f);
  vSameHeader(f, h, gCool.cooling_elements, gCool.cooling_nodes);
  for (int k = 1; k <= h.elements; ++k) {
    const ChannelElementLine e = ReadChannelLine(f, k, h.elements);
    if (e.n3 != 0) {
      vMessage(kConsoleReport, "\n !! Error D5006 !!  The channel elm. %5d cannot be a triangle element\n", e.number);
      vInputError();
    }
  }
  vSkimNodes(f, h.nodes);
  std::fclose(f.in);
}

void vPrepareCoolData() {
  CoolProcess& p = gCoolProcess;
  if (!p.kelvin) {
    p.melt_temperature += kCelsiusToKelvin;
    p.coolant_temperature += kCelsiusToKelvin;
    p.ambient_temperature += kCelsiusToKelvin;
    p.eject_temperature += kCelsiusToKelvin;
    p.kelvin = true;
  }
  CoolModel& m = gCool;
  if (m.cooling_elements >= kMaxCoolingElements) {
    vMessage(kConsoleReport, "\n !! Error D5007 !!  Max. no. of cooling channel elements over %5d\n",
             kMaxCoolingElements);
    vInputError();
  }
  // The arrays start at 0 from their allocation.
}

void vLoadPartGeometry() {
  vMessage(kReport, "<br>\n");
  vMessage(kReport, "<b>\n");
  vMessage(kConsoleReport, "\n # Geometric data information ......          \n");
  vMessage(kReport, "</b>\n");
  CoolModel& m = gCool;
  std::vector<char> used;
  int position = 0;
  int header_nodes = 0;
  PartGeometryHooks hooks;
  hooks.header = [&](const PartHeader& h) {
    if (h.element_count != m.part_elements || h.node_count != m.part_nodes)
      vStopOnInputError("\n !! Error !!  The part geometry file '%s': its header changed while it was read.\n",
                        gCoolFiles.part.c_str());
    header_nodes = h.node_count;
    used.assign(static_cast<size_t>(h.node_count) + 1, 0);
  };
  hooks.element = [&](const PartElementLine& e) {
    const int p = ++position;
    vMarkUsed(used, e.n1, e.n2, e.n3);
    const bool nodes_ok = bNodesInFile(p, e.n1, e.n2, e.n3, header_nodes);
    if (e.n3 != 0) {
      ++m.triangles;
      iAppendElement(e.n1, e.n2, e.n3, kPartTriangle, e.thickness, p);
    } else if (!bHasPartProfileRecord(e.n3, e.code)) {
      ++m.connectors;
      m.connector.emplace_back(e.n1, e.n2);
      return;
    } else {
      ++m.runners;
      if (e.code == kHotRunnerCode) ++m.hot_runners;
      iAppendElement(e.n1, e.n2, 0, kRunner, e.thickness / 2.0, p);
    }
    if (!nodes_ok) {
      // Its nodes point at no node: a node of the file stands in until the input stage stops.
      const size_t i = static_cast<size_t>(m.element_total);
      m.node1[i] = m.node2[i] = 1;
      if (m.node3[i] != 0) m.node3[i] = 1;
      vMarkFaulty(m.element_total);
    }
  };
  hooks.node = [&](int, const PartNodeLine& n) {
    const size_t i = static_cast<size_t>(++m.node_total);
    m.x[i] = static_cast<float>(n.x);
    m.y[i] = static_cast<float>(n.y);
    m.z[i] = static_cast<float>(n.z);
    m.sum_x += m.x[i];
    m.sum_y += m.y[i];
    m.sum_z += m.z[i];
  };
  PartGeometryOptions options;
  options.thickness_correction_line = false;
  PartGeometrySummary summary;
  vReadPartGeometryLines(gCoolFiles.part, options, hooks, summary);
  if (summary.errors) vInputError();   // D4006, D4007, D4008, D4016
  m.part_kept = m.element_total;
  vReportIsolatedNodes(used, header_nodes);
  vCheckSizes(1, m.part_kept, "Part", iPartPosition);
}

void vPrintPartExtent() {
  const CoolModel& m = gCool;
  double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
  for (int n = 1; n <= m.part_nodes; ++n) {
    const size_t i = static_cast<size_t>(n);
    const double c[3] = {m.x[i], m.y[i], m.z[i]};
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], c[a]);
      hi[a] = std::max(hi[a], c[a]);
    }
  }
  double extent = 0.0;
  for (int a = 0; a < 3; ++a) extent = std::max(extent, hi[a] - lo[a]);
  gCool.part_extent = extent;
  vMessage(kConsoleReport, "\n");
  vMessage(kConsoleReport, "   Part Max. Extent= %.2lf  cm\n", extent);
}

void vReadChannelGeometry() {
  CoolModel& m = gCool;
  vOpenAddedMessageFile();
  GeometryFile f = OpenChannel();
  const GeometryHeader h = ReadHeader(f);
  vSameHeader(f, h, m.cooling_elements, m.cooling_nodes);
  m.channels = m.baffles = m.bubblers = m.neutrals = 0;
  std::vector<char> used(static_cast<size_t>(h.nodes) + 1, 0);
  const int offset = m.part_nodes;
  for (int k = 1; k <= h.elements; ++k) {
    const ChannelElementLine e = ReadChannelLine(f, k, h.elements);
    vMarkUsed(used, e.n1, e.n2, e.n3);
    if (e.code == kNeutralCode) {
      ++m.neutrals;
      continue;
    }
    if (e.code == kChannelCode || e.code == kOldChannelCode) ++m.channels;
    else if (e.code == kBaffleCode) ++m.baffles;
    else if (e.code == kBubblerCode) ++m.bubblers;
    const double radius = h.size_scale * e.diameter / 2.0;
    const bool nodes_ok = bNodesInFile(k, e.n1, e.n2, 0, h.nodes);
    const int el = iAppendElement(nodes_ok ? offset + e.n1 : 1, nodes_ok ? offset + e.n2 : 1, e.n3, kCoolingElement,
                                  radius, m.part_elements + k);
    if (!nodes_ok) vMarkFaulty(el);
    const int channel = ++m.cooling_kept;
    m.bore_radius[static_cast<size_t>(channel)] = static_cast<float>(radius);
    if (e.n3 != 0) {
      vMessage(kConsoleReport, "\n !! Error D5006 !!  The channel elm. %5d cannot be a triangle element\n", k);
      vInputError();
      m.node3[static_cast<size_t>(el)] = 0;   // kept as a line so that no later loop reads it as a triangle
    }
    if (e.code != kConnectorCode && h.size_scale * e.diameter <= kThinLimit) {
      vMessage(kConsoleReport, "\n !! Error D5000 !!  Channel element # %5d has an irrational diameter\n", k);
      vInputError();
    }
    const double temperature = e.value1, flow = e.value2;
    if (temperature > kNoCoolantValue && flow > kNoCoolantValue) {
      m.temperature[static_cast<size_t>(el)] = static_cast<float>(temperature + kCelsiusToKelvin);
      m.flow[static_cast<size_t>(channel)] = static_cast<float>(flow);
    }
  }
  for (int q = 1; q <= h.nodes; ++q) vReadNodeLine(f, q, h.nodes, h.coordinate_scale, true);
  std::fclose(f.in);
  vReportIsolatedNodes(used, h.nodes);
  vCheckSizes(m.part_kept + 1, m.part_kept + m.cooling_kept, "Channel", iChannelPosition);
  vCloseMessageFile();
}

void vModelCentreAndRadius() {
  CoolModel& m = gCool;
  const int count = m.node_total;   // part and cooling nodes
  m.centre_x = m.sum_x / count;
  m.centre_y = m.sum_y / count;
  m.centre_z = m.sum_z / count;
  double largest = 0.0;
  for (int n = 1; n <= count; ++n) {
    const size_t i = static_cast<size_t>(n);
    const double dx = m.x[i] - m.centre_x, dy = m.y[i] - m.centre_y, dz = m.z[i] - m.centre_z;
    largest = std::max(largest, std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  m.radius = kRadiusFactor * largest;
}

void vReadMoldGeometry() {
  CoolModel& m = gCool;
  vOpenAddedMessageFile();
  const int offset = m.node_total;
  const int first = m.element_total + 1;
  if (FILE* in = std::fopen(gCoolFiles.mould.c_str(), "r")) {
    GeometryFile f{in, &gCoolFiles.mould, "mould geometry"};
    const GeometryHeader h = ReadHeader(f);
    vSameHeader(f, h, m.mould_elements, m.mould_nodes);
    for (int k = 1; k <= h.elements; ++k) {
      InputLine line = ReadListLine(f, "element", k, h.elements);
      int number = 0, a = 0, b = 0, c = 0;
      double unused = 0.0;
      if (!bNextInt(line, number) || !bNextInt(line, a) || !bNextInt(line, b) || !bNextInt(line, c) ||
          !bNextReal(line, unused))
        vBadListLine(f, "element", k);
      if (c == 0 || !bNodesInFile(k, a, b, c, h.nodes)) {
        if (c == 0) {
          vMessage(kConsoleReport, "\n !! Error !!  Mould element # %5d is not a triangle\n", k);
          vInputError();
        }
        a = b = c = 1 - offset;   // a node of the model stands in until the input stage stops
        vMarkFaulty(m.element_total + 1);
      }
      iAppendElement(offset + a, offset + b, offset + c, kMouldTriangle, 0.0, 0);
    }
    for (int q = 1; q <= h.nodes; ++q) vReadNodeLine(f, q, h.nodes, h.coordinate_scale, false);
    std::fclose(in);
  } else {
    const double r = m.radius * kBoxCorner;
    for (const auto& corner : kBoxCorners) {
      const size_t n = static_cast<size_t>(++m.node_total);
      m.x[n] = static_cast<float>(r * corner[0] + m.centre_x);
      m.y[n] = static_cast<float>(r * corner[1] + m.centre_y);
      m.z[n] = static_cast<float>(r * corner[2] + m.centre_z);
    }
    for (const auto& t : kBoxTriangles) iAppendElement(offset + t[0], offset + t[1], offset + t[2], kMouldTriangle, 0.0, 0);
  }
  vCheckSizes(first, m.element_total, "Mould", iMouldPosition);
  vCloseMessageFile();
}
