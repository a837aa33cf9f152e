// The part geometry reader shared by the programs (partgeometry.h).
#include "model/partgeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "model/elementshape.h"
#include "model/units.h"
#include "runtime/inputfile.h"
#include "runtime/labelled.h"
#include "runtime/message.h"
#include "runtime/platform.h"

namespace {

// The shortest element and node lines a file can hold ("1 1 2 3 1 1 0 0", "1 0 0 0 0", with
// their line ends): a header that claims more lines than the file can hold is a truncated file.
constexpr std::int64_t kMinElementLineBytes = 16;
constexpr std::int64_t kMinNodeLineBytes = 10;

[[noreturn]] void vBadLine(const std::string& file, const char* what, int k) {
  vStopOnInputError("\n !! Error !!  %s: %s %d cannot be read.\n", file.c_str(), what, k);
}

// A length of the file times its factor (or a reciprocal) that is no finite number: nothing
// computed from it would be either.
void vCheckFinite(const std::string& file, double value, const char* what, int k) {
  if (!std::isfinite(value)) vStopOnInputError("\n !! Error !!  %s: %s %d out of range.\n", file.c_str(), what, k);
}

// Lengths no moulding has: the flow solve takes thicknesses to the third power and coordinates to
// the second, and a thickness of 1e160 cm left the front stepping by 1e-170 s for ever.
constexpr double kLargestThickness = 1e4;     // cm (a thickness or runner diameter of 100 m)
constexpr double kLargestCoordinate = 1e6;    // cm (10 km from the origin)

void vCheckLength(const std::string& file, double value, double largest, const char* what, int k) {
  vCheckFinite(file, value, what, k);
  if (std::fabs(value) > largest)
    vStopOnInputError("\n !! Error !!  %s: %s %d: larger than a moulding can have (at most %g cm).\n",
                      file.c_str(), what, k, largest);
}

PartHeader ReadHeader(FILE* in, const std::string& file) {
  InputLine line;
  PartHeader h;
  if (!bReadNonBlankLine(in, line) || !bNextInt(line, h.element_count) || !bNextInt(line, h.node_count) ||
      !bNextReal(line, h.thickness_factor) || !bNextReal(line, h.coordinate_factor))
    vStopOnInputError("\n !! Error !!  %s: the header line (element count, node count, thickness and "
                      "coordinate factors) cannot be read.\n", file.c_str());
  std::error_code ec;
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(file, ec));
  const std::int64_t need = kMinElementLineBytes * std::max(h.element_count, 0) +
                            kMinNodeLineBytes * std::max(h.node_count, 0);
  if (!ec && need > size)
    vStopOnInputError("\n !! Error !!  %s ends before its %d element lines and %d node lines.\n", file.c_str(),
                      h.element_count, h.node_count);
  return h;
}

// The triangles of the file (element number and nodes) and the node coordinates by node number,
// kept for the area test after the nodes.
struct ShapeCheck {
  std::vector<std::array<int, 4>> triangles;
  std::vector<Vector3> point;   // by node number, slot 0 unused
  std::vector<char> have;                     // 1 where a node line gave the number its coordinates
};

void vReadElements(FILE* in, const std::string& file, const PartHeader& h, const PartGeometryOptions& options,
                   const PartGeometryHooks& hooks, PartGeometrySummary& s, ShapeCheck& shape) {
  int in_order = 0;
  for (int k = 1; k <= h.element_count; ++k) {
    InputLine line;
    PartElementLine e;
    double thickness = 0.0, unused = 0.0;
    if (!bReadNonBlankLine(in, line))
      vStopOnInputError("\n !! Error !!  %s ends before element line %d.\n", file.c_str(), k);
    if (!bNextInt(line, e.number) || !bNextInt(line, e.n1) || !bNextInt(line, e.n2) || !bNextInt(line, e.n3) ||
        !bNextReal(line, thickness) || !bNextInt(line, e.code) || !bNextReal(line, e.wall_celsius) ||
        !bNextReal(line, unused))
      vBadLine(file, "element line", k);
    e.has_divisor = bLineHasMore(line);
    if (e.has_divisor && !bNextReal(line, e.divisor)) vBadLine(file, "the thickness divisor of element line", k);
    if (e.has_divisor && e.divisor == 0.0)
      vStopOnInputError("\n !! Error !!  %s: element line %d has a thickness divisor of 0.\n", file.c_str(), k);

    if (e.number != k) {
      if (options.numbering_checks) {
        vMessage(kConsoleReport, "\n !! Error D4006 !!  Elm. # %5d of Part not continuous\n", e.number);
        s.errors = 1;
      }
    } else {
      ++in_order;
    }
    if (e.number < 1 || e.number > h.element_count) continue;   // no slot to keep it in

    e.thickness = thickness * h.thickness_factor;
    vCheckLength(file, e.thickness, kLargestThickness, "thickness (diameter) on element line", k);
    if (e.has_divisor) vCheckFinite(file, 1.0 / e.divisor, "thickness divisor on element line", k);
    if (e.n3 == 0) ++s.runner_count;
    if (options.shape_check && e.n3 != 0) shape.triangles.push_back({e.number, e.n1, e.n2, e.n3});
    if (!e.has_divisor || e.thickness < kMinDivisorThickness) s.thickness_correction = 0;
    if (hooks.element) hooks.element(e);
    if (options.thickness_check && e.code != kConnectorCode && e.thickness <= kMinThickness) {
      vMessage(kConsoleReport, "\n !! Error D4016 !!  Part element # %5d has irrational thickness(or diameter)\n", k);
      s.errors = 1;
    }
  }
  if (options.numbering_checks && h.element_count > 0 && in_order != h.element_count) {
    vMessage(kConsoleReport, "\n !! Error D4007 !!  Total elm. of Part number inconsistent \n");
    s.errors = 1;
  }
}

void vReadNodes(FILE* in, const std::string& file, const PartHeader& h, const PartGeometryOptions& options,
                const PartGeometryHooks& hooks, PartGeometrySummary& s, ShapeCheck& shape) {
  if (options.shape_check) {
    shape.point.assign(static_cast<size_t>(std::max(h.node_count, 0)) + 1, {0.0, 0.0, 0.0});
    shape.have.assign(shape.point.size(), 0);
  }
  for (int k = 1; k <= h.node_count; ++k) {
    InputLine line;
    PartNodeLine n;
    if (!bReadNonBlankLine(in, line))
      vStopOnInputError("\n !! Error !!  %s ends before node line %d.\n", file.c_str(), k);
    if (!bNextInt(line, n.number) || !bNextReal(line, n.x) || !bNextReal(line, n.y) || !bNextReal(line, n.z) ||
        !bNextInt(line, n.code))
      vBadLine(file, "node line", k);
    n.x *= h.coordinate_factor;
    n.y *= h.coordinate_factor;
    n.z *= h.coordinate_factor;
    for (double v : {n.x, n.y, n.z}) vCheckLength(file, v, kLargestCoordinate, "coordinates on node line", k);
    s.coordinate_sum[1] += n.x;
    s.coordinate_sum[2] += n.y;
    s.coordinate_sum[3] += n.z;
    if (n.number != k) {
      if (options.numbering_checks) {
        vMessage(kConsoleReport, "\n !! Error D4008 !!  Node # %5d of Part not continuous\n", n.number);
        vWaitForKey();
        s.errors = 1;
      }
    } else {
      ++s.nodes_in_order;
    }
    if (options.shape_check && n.number >= 1 && n.number <= h.node_count) {
      shape.point[static_cast<size_t>(n.number)] = {n.x, n.y, n.z};
      shape.have[static_cast<size_t>(n.number)] = 1;
    }
    if (hooks.node) hooks.node(k, n);
  }
}

// Triangles that name a node twice or lie on one line: D5015 for each, then the stop.
void vCheckTriangleShapes(const std::string& file, const ShapeCheck& shape) {
  int flat = 0;
  for (const auto& [number, a, b, c] : shape.triangles) {
    const bool repeated = a == b || b == c || a == c;
    auto known = [&shape](int n) { return n >= 1 && static_cast<size_t>(n) < shape.point.size() && shape.have[static_cast<size_t>(n)]; };
    if (!repeated && !(known(a) && known(b) && known(c))) continue;
    if (!repeated && bTriangleHasArea(shape.point[static_cast<size_t>(a)], shape.point[static_cast<size_t>(b)],
                                      shape.point[static_cast<size_t>(c)]))
      continue;
    vMessage(kConsoleReport, "\n !! Error D5015 !!  The # %ld element data error.\n", static_cast<long>(number));
    ++flat;
  }
  if (flat > 0)
    vStopOnInputError("\n !! Error !!  %s: %d triangle(s) without area (a node named twice, or three nodes on one "
                      "line).\n", file.c_str(), flat);
}

}  // namespace

bool bTriangleHasArea(const Vector3& p1, const Vector3& p2, const Vector3& p3) {
  const Vector3 u = p2 - p1, v = p3 - p1, w = p3 - p2;
  const double twice_area = dLength(Cross(u, v));
  const double longest_squared = std::max({dDot(u, u), dDot(v, v), dDot(w, w)});
  // height / longest edge = 2 A / L^2
  return longest_squared > 0.0 && twice_area >= kMinTriangleHeightRatio * longest_squared;
}

void vReadPartGeometryLines(const std::string& file_name, const PartGeometryOptions& options,
                            const PartGeometryHooks& hooks, PartGeometrySummary& summary) {
  summary = PartGeometrySummary{};
  FILE* in = pOpenWithRetries(file_name, "r");
  if (!in) vStopOnInputError("\n !! Error D1020 !!  Part geometry file 'filename.PG1/PG2/PG3 not found \n");
  vCheckTitleBlock(in);
  const PartHeader header = ReadHeader(in, file_name);
  if (hooks.header) hooks.header(header);
  ShapeCheck shape;
  vReadElements(in, file_name, header, options, hooks, summary, shape);
  if (options.thickness_correction_line)
    vMessage(kConsoleReport, "\n # Thickness Correction= %2d\n\n", summary.thickness_correction > 0 ? 1 : 0);
  vReadNodes(in, file_name, header, options, hooks, summary, shape);
  std::fclose(in);
  if (options.shape_check && header.coordinate_factor > 0.0) vCheckTriangleShapes(file_name, shape);
}

void vReadPartGeometry(PartModel& model, const std::string& file_name, const PartGeometryOptions& options) {
  model = PartModel{};
  PartGeometryHooks hooks;
  hooks.header = [&model](const PartHeader& h) {
    model.header = h;
    const size_t e = static_cast<size_t>(std::max(h.element_count, 0)) + 1;
    const size_t n = static_cast<size_t>(std::max(h.node_count, 0)) + 1;
    for (auto* v : {&model.node1, &model.node2, &model.node3, &model.code}) v->assign(e, 0);
    for (auto* v : {&model.thickness, &model.wall_celsius, &model.divisor}) v->assign(e, 0.0);
    for (auto* v : {&model.x, &model.y, &model.z}) v->assign(n, 0.0);
    model.node_code.assign(n, 0);
  };
  hooks.element = [&model](const PartElementLine& l) {
    const size_t e = static_cast<size_t>(l.number);
    model.node1[e] = l.n1;
    model.node2[e] = l.n2;
    model.node3[e] = l.n3;
    model.code[e] = l.code;
    model.thickness[e] = l.thickness;
    model.wall_celsius[e] = l.wall_celsius;
    model.divisor[e] = l.has_divisor ? l.divisor : 0.0;
  };
  hooks.node = [&model](int, const PartNodeLine& l) {
    if (l.number < 1 || l.number > model.header.node_count) return;
    const size_t n = static_cast<size_t>(l.number);
    model.x[n] = l.x;
    model.y[n] = l.y;
    model.z[n] = l.z;
    model.node_code[n] = l.code;
  };
  vReadPartGeometryLines(file_name, options, hooks, model.summary);
}

FILE* pOpenBoundarySection(const std::string& file_name, const char* section) {
  FILE* in = std::fopen(file_name.c_str(), "r");
  if (!in) return nullptr;
  if (!bFindSectionLine(in, section)) {
    std::fclose(in);
    return nullptr;
  }
  return in;
}
