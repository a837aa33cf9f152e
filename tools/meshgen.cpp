// meshgen: writes the part model of a job for two simple shapes, a rectangular plate and a
// centre-gated disk, as the part geometry file (.PG1) and the boundary condition file (.BC1).
// Optionally it adds a sprue of beam elements that leads to the gate, two U-shaped cooling circuits
// (one per mould half) in the channel geometry layout (.CG1 for the cooling program, the same text
// as .CG3 for the channel network program), and copies compute, process and material templates
// from a folder, so that a complete job results.
//
// Sizes on the command line are in millimetres. The files hold centimetres (both factors 1.0), or
// millimetres with both factors 0.1 when "--units mm" is given. Every line is written the way the
// readers expect it: blank-separated numbers, no blank before the line end (an element line that
// ends right after its eighth value has no thickness-correction divisor), LF line ends.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMmToCm = 0.1;
constexpr int kTriangleCode = 1;           // element code of a part triangle
constexpr int kRunnerCode = 2;             // element code of a cold runner (sprue) element
constexpr int kChannelCode = 20;           // element code of a cooling channel
constexpr int kInjectionGateFlag = 2;      // [Gate_Info] flag of an (open) injection gate
constexpr int kFiveDigitLimit = 99999;     // the cooling program reads 5-digit numbers
constexpr long kSixDigitLimit = 999999;    // element and node fields of the geometry layout
constexpr double kChannelSegmentPerDiameter = 6.0;  // target channel segment length / diameter
constexpr int kTitleLineMax = 119;         // title lines are read in pieces of 119 characters

// ---------------------------------------------------------------------------------------------
// Options (sizes in mm as given)

enum class Shape { Plate, Disk };

struct MeshOptions {
  Shape shape = Shape::Plate;
  std::string out;                 // job stem
  double length = 0, width = 0;    // plate
  int nx = 0, ny = 0;
  bool has_gate = false;
  double gate_x = 0, gate_y = 0;
  double radius = 0;               // disk
  int rings = 0, sectors = 0;
  double thickness = 0;
  double sprue_length = 0;         // 0: no sprue
  double sprue_d1 = 4.0, sprue_d2 = -1.0;   // nozzle end, gate end (-1: same as nozzle end)
  int sprue_segments = 4;
  int sprue_axis = 2, sprue_sign = 1;       // direction: axis 0/1/2 = x/y/z, sign +1/-1
  double channel_depth = 0;        // 0: no channels
  double channel_diameter = 8.0;
  double channel_pitch = -1.0;     // -1: half the part's extent across the channels
  double channel_overhang = 20.0;
  bool file_mm = false;            // "--units mm"
  std::string template_dir;
};
MeshOptions gOpt;

// ---------------------------------------------------------------------------------------------
// Model records, 1-based (slot 0 unused), coordinates and sizes in cm

struct PartModel {
  std::vector<double> x{0.0}, y{0.0}, z{0.0};
  std::vector<int> n1{0}, n2{0}, n3{0}, code{0};
  std::vector<double> size{0.0};   // thickness of a triangle, diameter of a beam
  int gate_node = 0;               // node of the part surface where the melt enters
  int injection_node = 0;          // gate node, or the free end of the sprue
  int triangles = 0, beams = 0;
};
PartModel gPart;

struct ChannelModel {
  std::vector<double> x{0.0}, y{0.0}, z{0.0};
  std::vector<int> n1{0}, n2{0};
  double diameter = 0;
  int inlet[3] = {0, 0, 0}, outlet[3] = {0, 0, 0};   // per circuit 1, 2
};
ChannelModel gChannels;

// Template files found for the three job files (empty: none).
struct Templates {
  std::string cpu, prc, mal;
};
Templates gTemplates;

// ---------------------------------------------------------------------------------------------
// Messages

[[noreturn]] __attribute__((format(printf, 1, 2))) void vFail(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::fputs("meshgen: ", stderr);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputs("\nTry 'meshgen --help'.\n", stderr);
  std::exit(1);
}

const char* const kUsage =
    "Usage: meshgen plate --out STEM --length MM --width MM --thickness MM --nx N --ny N\n"
    "                     [--gate X,Y] [sprue options] [channel options] [--units cm|mm]\n"
    "                     [--template DIR]\n"
    "       meshgen disk  --out STEM --radius MM --thickness MM --rings N --sectors N\n"
    "                     [sprue options] [channel options] [--units cm|mm] [--template DIR]\n"
    "       meshgen --help\n"
    "\n"
    "Writes STEM.PG1 (part geometry) and STEM.BC1 (boundary conditions) of a job.\n"
    "Sizes are in millimetres.\n"
    "\n"
    "Plate: a rectangle from (0,0) to (length,width) in the plane z = 0, nx x ny cells, each cut\n"
    "into two triangles (2 nx ny triangles, diagonals alternating).\n"
    "  --gate X,Y            gate position; the nearest grid node is taken (default: the middle\n"
    "                        of the edge x = 0)\n"
    "Disk: centred on the origin in the plane z = 0, gated at the centre; rings of nodes at\n"
    "radius R k / rings, sectors nodes each (sectors (2 rings - 1) triangles); the diagonals\n"
    "of the cells between two rings all turn the same way, so the nodes of a ring are alike.\n"
    "\n"
    "Sprue (beam elements from the injection point to the gate; injection then enters at the\n"
    "sprue's free end):\n"
    "  --sprue-length MM     length of the sprue (no sprue without it)\n"
    "  --sprue-diameter D[,D2]  diameter at the injection end and at the gate (default 4; D2\n"
    "                        defaults to D); each beam takes the diameter at its middle\n"
    "  --sprue-segments N    number of beam elements (default 4)\n"
    "  --sprue-dir DIR       direction from the gate to the injection end: +x -x +y -y +z -z\n"
    "                        (default +z)\n"
    "\n"
    "Cooling channels (written as STEM.CG1 and STEM.CG3, two circuits: one U-shaped channel\n"
    "below the part, z = -depth, and one above, z = +depth; each runs along x, turns at the far\n"
    "end and comes back; inlet and outlet lie at the near end):\n"
    "  --channel-depth MM    distance of the channel axes from the mid-plane (no channels\n"
    "                        without it)\n"
    "  --channel-diameter MM channel diameter (default 8)\n"
    "  --channel-pitch MM    distance between the two legs of a circuit (default: half the\n"
    "                        part's width across the channels)\n"
    "  --channel-overhang MM how far the channels reach beyond the part in x (default 20)\n"
    "\n"
    "  --units cm|mm         length unit of the written files (default cm: factors 1.0;\n"
    "                        mm: thickness and coordinate factors 0.1)\n"
    "  --template DIR        copy the one *.CPU, *.PRC and *.MAL file of DIR to STEM.CPU,\n"
    "                        STEM.PRC and STEM.MAL (a missing *.CPU is allowed: the programs\n"
    "                        then take Standard/File.CPU of the installation folder)\n"
    "  --out STEM            job path without extension\n"
    "\n"
    "Exit status 0 on success, 1 on a bad option or a file that cannot be written.\n";

// ---------------------------------------------------------------------------------------------
// Option parsing

double dParseNumber(const std::string& option, const std::string& text) {
  errno = 0;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
    vFail("%s: '%s' is not a number", option.c_str(), text.c_str());
  return value;
}

double dParsePositive(const std::string& option, const std::string& text) {
  double value = dParseNumber(option, text);
  if (value <= 0.0) vFail("%s: %s must be above 0", option.c_str(), text.c_str());
  return value;
}

int iParseCount(const std::string& option, const std::string& text, int lowest, int highest) {
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE)
    vFail("%s: '%s' is not a whole number", option.c_str(), text.c_str());
  if (value < lowest || value > highest)
    vFail("%s: %s is outside %d to %d", option.c_str(), text.c_str(), lowest, highest);
  return static_cast<int>(value);
}

// "a,b" -> two numbers; with `optional_second` a single number is allowed too.
void vParsePair(const std::string& option, const std::string& text, double& a, double& b,
                bool optional_second) {
  size_t comma = text.find(',');
  if (comma == std::string::npos) {
    if (!optional_second) vFail("%s: expected two numbers separated by a comma", option.c_str());
    a = dParseNumber(option, text);
    return;
  }
  a = dParseNumber(option, text.substr(0, comma));
  b = dParseNumber(option, text.substr(comma + 1));
}

void vParseDirection(const std::string& text) {
  if (text.size() != 2 || (text[0] != '+' && text[0] != '-') || text[1] < 'x' || text[1] > 'z')
    vFail("--sprue-dir: '%s' is not one of +x -x +y -y +z -z", text.c_str());
  gOpt.sprue_sign = text[0] == '+' ? 1 : -1;
  gOpt.sprue_axis = text[1] - 'x';
}

void vParseOptions(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  for (const auto& w : words) {
    if (w == "--help" || w == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
  }
  if (words.empty()) vFail("no shape given (plate or disk)");
  if (words[0] == "plate") gOpt.shape = Shape::Plate;
  else if (words[0] == "disk") gOpt.shape = Shape::Disk;
  else vFail("unknown shape '%s' (plate or disk)", words[0].c_str());
  const bool plate = gOpt.shape == Shape::Plate;

  bool seen_length = false, seen_width = false, seen_nx = false, seen_ny = false;
  bool seen_radius = false, seen_rings = false, seen_sectors = false, seen_thickness = false;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& opt = words[i];
    if (opt.rfind("--", 0) != 0) vFail("unexpected word '%s'", opt.c_str());
    if (i + 1 >= words.size()) vFail("%s needs a value", opt.c_str());
    const std::string& val = words[++i];
    auto plate_only = [&] { if (!plate) vFail("%s applies to a plate only", opt.c_str()); };
    auto disk_only = [&] { if (plate) vFail("%s applies to a disk only", opt.c_str()); };
    if (opt == "--out") {
      gOpt.out = val;
    } else if (opt == "--length") {
      plate_only(); gOpt.length = dParsePositive(opt, val); seen_length = true;
    } else if (opt == "--width") {
      plate_only(); gOpt.width = dParsePositive(opt, val); seen_width = true;
    } else if (opt == "--nx") {
      plate_only(); gOpt.nx = iParseCount(opt, val, 1, 10000); seen_nx = true;
    } else if (opt == "--ny") {
      plate_only(); gOpt.ny = iParseCount(opt, val, 1, 10000); seen_ny = true;
    } else if (opt == "--gate") {
      plate_only(); vParsePair(opt, val, gOpt.gate_x, gOpt.gate_y, false); gOpt.has_gate = true;
    } else if (opt == "--radius") {
      disk_only(); gOpt.radius = dParsePositive(opt, val); seen_radius = true;
    } else if (opt == "--rings") {
      disk_only(); gOpt.rings = iParseCount(opt, val, 1, 10000); seen_rings = true;
    } else if (opt == "--sectors") {
      disk_only(); gOpt.sectors = iParseCount(opt, val, 3, 100000); seen_sectors = true;
    } else if (opt == "--thickness") {
      gOpt.thickness = dParsePositive(opt, val); seen_thickness = true;
    } else if (opt == "--sprue-length") {
      gOpt.sprue_length = dParsePositive(opt, val);
    } else if (opt == "--sprue-diameter") {
      gOpt.sprue_d2 = -1.0;
      vParsePair(opt, val, gOpt.sprue_d1, gOpt.sprue_d2, true);
      if (gOpt.sprue_d1 <= 0.0 || (gOpt.sprue_d2 != -1.0 && gOpt.sprue_d2 <= 0.0))
        vFail("--sprue-diameter: diameters must be above 0");
    } else if (opt == "--sprue-segments") {
      gOpt.sprue_segments = iParseCount(opt, val, 1, 1000);
    } else if (opt == "--sprue-dir") {
      vParseDirection(val);
    } else if (opt == "--channel-depth") {
      gOpt.channel_depth = dParsePositive(opt, val);
    } else if (opt == "--channel-diameter") {
      gOpt.channel_diameter = dParsePositive(opt, val);
    } else if (opt == "--channel-pitch") {
      gOpt.channel_pitch = dParsePositive(opt, val);
    } else if (opt == "--channel-overhang") {
      gOpt.channel_overhang = dParseNumber(opt, val);
      if (gOpt.channel_overhang < 0.0) vFail("--channel-overhang: %s is below 0", val.c_str());
    } else if (opt == "--units") {
      if (val != "cm" && val != "mm") vFail("--units: '%s' is neither cm nor mm", val.c_str());
      gOpt.file_mm = val == "mm";
    } else if (opt == "--template") {
      gOpt.template_dir = val;
    } else {
      vFail("unknown option '%s'", opt.c_str());
    }
  }

  if (gOpt.out.empty()) vFail("--out STEM is missing");
  if (!seen_thickness) vFail("--thickness is missing");
  if (plate) {
    if (!seen_length) vFail("--length is missing");
    if (!seen_width) vFail("--width is missing");
    if (!seen_nx) vFail("--nx is missing");
    if (!seen_ny) vFail("--ny is missing");
    if (gOpt.has_gate && (gOpt.gate_x < 0.0 || gOpt.gate_x > gOpt.length || gOpt.gate_y < 0.0 ||
                          gOpt.gate_y > gOpt.width))
      vFail("--gate: %g,%g lies outside the plate", gOpt.gate_x, gOpt.gate_y);
  } else {
    if (!seen_radius) vFail("--radius is missing");
    if (!seen_rings) vFail("--rings is missing");
    if (!seen_sectors) vFail("--sectors is missing");
  }
  if (gOpt.sprue_d2 == -1.0) gOpt.sprue_d2 = gOpt.sprue_d1;

  // Counts beyond the six-digit fields of the geometry layout are refused before anything is built.
  const long sprue = gOpt.sprue_length > 0.0 ? gOpt.sprue_segments : 0;
  const long elements = (plate ? 2L * gOpt.nx * gOpt.ny : static_cast<long>(gOpt.sectors) *
                                                              (2L * gOpt.rings - 1)) + sprue;
  const long nodes = (plate ? (gOpt.nx + 1L) * (gOpt.ny + 1L)
                            : 1L + static_cast<long>(gOpt.sectors) * gOpt.rings) + sprue;
  if (elements > kSixDigitLimit || nodes > kSixDigitLimit)
    vFail("%ld elements and %ld nodes: the geometry file holds at most %ld of each", elements,
          nodes, kSixDigitLimit);
}

// ---------------------------------------------------------------------------------------------
// Part model

// Rounding noise of the trigonometric functions would print as "-0.000000".
double dClean(double v) { return std::fabs(v) < 1e-12 ? 0.0 : v; }

int iAddNode(double x, double y, double z) {
  x = dClean(x);
  y = dClean(y);
  z = dClean(z);
  gPart.x.push_back(x);
  gPart.y.push_back(y);
  gPart.z.push_back(z);
  return static_cast<int>(gPart.x.size()) - 1;
}

// Adds a part triangle, its corners ordered so that its normal points to +z.
void vAddTriangle(int a, int b, int c) {
  const double cross = (gPart.x[b] - gPart.x[a]) * (gPart.y[c] - gPart.y[a]) -
                       (gPart.y[b] - gPart.y[a]) * (gPart.x[c] - gPart.x[a]);
  if (cross < 0.0) std::swap(b, c);
  gPart.n1.push_back(a);
  gPart.n2.push_back(b);
  gPart.n3.push_back(c);
  gPart.code.push_back(kTriangleCode);
  gPart.size.push_back(gOpt.thickness * kMmToCm);
  ++gPart.triangles;
}

void vAddBeam(int a, int b, double diameter_cm) {
  gPart.n1.push_back(a);
  gPart.n2.push_back(b);
  gPart.n3.push_back(0);
  gPart.code.push_back(kRunnerCode);
  gPart.size.push_back(diameter_cm);
  ++gPart.beams;
}

// The two triangles of a quadrilateral a-b-c-d (in order round it), cut along a-c or b-d.
void vAddQuad(int a, int b, int c, int d, bool cut_ac) {
  if (cut_ac) {
    vAddTriangle(a, b, c);
    vAddTriangle(a, c, d);
  } else {
    vAddTriangle(a, b, d);
    vAddTriangle(b, c, d);
  }
}

void vBuildPlate() {
  const int nx = gOpt.nx, ny = gOpt.ny;
  const double dx = gOpt.length * kMmToCm / nx, dy = gOpt.width * kMmToCm / ny;
  auto node = [nx](int i, int j) { return j * (nx + 1) + i + 1; };
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) iAddNode(i * dx, j * dy, 0.0);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      vAddQuad(node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1), (i + j) % 2 == 0);

  // Gate: the grid node nearest to the requested point (default: middle of the edge x = 0).
  const double gx = gOpt.has_gate ? gOpt.gate_x * kMmToCm : 0.0;
  const double gy = gOpt.has_gate ? gOpt.gate_y * kMmToCm : 0.5 * gOpt.width * kMmToCm;
  const int gi = static_cast<int>(std::lround(gx / dx));
  const int gj = static_cast<int>(std::lround(gy / dy));
  gPart.gate_node = node(gi, gj);
}

void vBuildDisk() {
  const int nr = gOpt.rings, ns = gOpt.sectors;
  const double radius = gOpt.radius * kMmToCm;
  auto node = [ns](int ring, int sector) { return 1 + (ring - 1) * ns + (sector % ns) + 1; };
  iAddNode(0.0, 0.0, 0.0);
  for (int k = 1; k <= nr; ++k) {
    const double r = radius * k / nr;
    for (int s = 0; s < ns; ++s) {
      const double angle = 2.0 * kPi * s / ns;
      iAddNode(r * std::cos(angle), r * std::sin(angle), 0.0);
    }
  }
  for (int s = 0; s < ns; ++s) vAddTriangle(1, node(1, s), node(1, s + 1));
  for (int k = 1; k < nr; ++k)
    for (int s = 0; s < ns; ++s)
      vAddQuad(node(k, s), node(k, s + 1), node(k + 1, s + 1), node(k + 1, s), k % 2 == 0);
  gPart.gate_node = 1;
}

// The sprue: nodes from the gate outward, beams from the injection end inward, each beam with the
// diameter at its middle (a linear taper from the injection end to the gate).
void vAddSprue() {
  gPart.injection_node = gPart.gate_node;
  if (gOpt.sprue_length <= 0.0) return;
  const int segments = gOpt.sprue_segments;
  const double length = gOpt.sprue_length * kMmToCm;
  std::vector<int> chain{gPart.gate_node};   // chain[i]: i segments away from the gate
  for (int i = 1; i <= segments; ++i) {
    double p[3] = {gPart.x[gPart.gate_node], gPart.y[gPart.gate_node], gPart.z[gPart.gate_node]};
    p[gOpt.sprue_axis] += gOpt.sprue_sign * length * i / segments;
    chain.push_back(iAddNode(p[0], p[1], p[2]));
  }
  for (int j = 1; j <= segments; ++j) {
    const double d = gOpt.sprue_d1 + (gOpt.sprue_d2 - gOpt.sprue_d1) * (j - 0.5) / segments;
    vAddBeam(chain[segments - j + 1], chain[segments - j], d * kMmToCm);
  }
  gPart.injection_node = chain[segments];
}

// ---------------------------------------------------------------------------------------------
// Cooling channels

void vPartExtent(double lo[3], double hi[3]) {
  for (int a = 0; a < 3; ++a) {
    lo[a] = 1e300;
    hi[a] = -1e300;
  }
  for (size_t k = 1; k < gPart.x.size(); ++k) {
    const double p[3] = {gPart.x[k], gPart.y[k], gPart.z[k]};
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
}

int iAddChannelNode(double x, double y, double z) {
  gChannels.x.push_back(x);
  gChannels.y.push_back(y);
  gChannels.z.push_back(z);
  return static_cast<int>(gChannels.x.size()) - 1;
}

int iSegmentsFor(double length) {
  const long n = std::lround(length / (kChannelSegmentPerDiameter * gChannels.diameter));
  return static_cast<int>(std::max(1L, n));
}

// Appends a straight leg from the last node to (x, y, z); returns the end node.
int iAddChannelLeg(int from, double x, double y, double z) {
  const double x0 = gChannels.x[from], y0 = gChannels.y[from], z0 = gChannels.z[from];
  const int n = iSegmentsFor(std::hypot(x - x0, y - y0, z - z0));
  int last = from;
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    const int next = iAddChannelNode(x0 + t * (x - x0), y0 + t * (y - y0), z0 + t * (z - z0));
    gChannels.n1.push_back(last);
    gChannels.n2.push_back(next);
    last = next;
  }
  return last;
}

// Shortest distance between the segments p0-p1 and q0-q1 (sampled finely; exact enough for a
// clearance test).
double dSegmentDistance(const double p0[3], const double p1[3], const double q0[3],
                        const double q1[3]) {
  constexpr int kSamples = 200;
  double best = 1e300;
  for (int i = 0; i <= kSamples; ++i) {
    const double s = static_cast<double>(i) / kSamples;
    double p[3], d[3], w[3];
    for (int a = 0; a < 3; ++a) {
      p[a] = p0[a] + s * (p1[a] - p0[a]);
      d[a] = q1[a] - q0[a];
      w[a] = p[a] - q0[a];
    }
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    double t = dd > 0.0 ? (w[0] * d[0] + w[1] * d[1] + w[2] * d[2]) / dd : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    double e2 = 0.0;
    for (int a = 0; a < 3; ++a) {
      const double e = w[a] - t * d[a];
      e2 += e * e;
    }
    best = std::min(best, std::sqrt(e2));
  }
  return best;
}

void vBuildChannels() {
  if (gOpt.channel_depth <= 0.0) return;
  gChannels.diameter = gOpt.channel_diameter * kMmToCm;
  const double depth = gOpt.channel_depth * kMmToCm;
  const double half_thickness = 0.5 * gOpt.thickness * kMmToCm;
  if (depth - 0.5 * gChannels.diameter <= half_thickness)
    vFail("--channel-depth: channels of diameter %g mm at %g mm from the mid-plane cut into the "
          "part (half thickness %g mm)",
          gOpt.channel_diameter, gOpt.channel_depth, 0.5 * gOpt.thickness);

  double lo[3], hi[3];
  vPartExtent(lo, hi);
  const double yc = 0.5 * (lo[1] + hi[1]);
  const double pitch = gOpt.channel_pitch > 0.0 ? gOpt.channel_pitch * kMmToCm
                                                : 0.5 * (hi[1] - lo[1]);
  const double x0 = lo[0] - gOpt.channel_overhang * kMmToCm;
  const double x1 = hi[0] + gOpt.channel_overhang * kMmToCm;
  const double y1 = yc - 0.5 * pitch, y2 = yc + 0.5 * pitch;
  for (int circuit = 1; circuit <= 2; ++circuit) {
    const double z = circuit == 1 ? -depth : depth;
    const int inlet = iAddChannelNode(x0, y1, z);
    int last = iAddChannelLeg(inlet, x1, y1, z);
    last = iAddChannelLeg(last, x1, y2, z);
    last = iAddChannelLeg(last, x0, y2, z);
    gChannels.inlet[circuit] = inlet;
    gChannels.outlet[circuit] = last;
  }

  // A sprue that runs through a channel would give a mould that cannot be built.
  if (gPart.beams > 0) {
    const int e_first = gPart.triangles + 1, e_last = gPart.triangles + gPart.beams;
    const int top = gPart.n1[e_first], bottom = gPart.n2[e_last];
    const double p0[3] = {gPart.x[top], gPart.y[top], gPart.z[top]};
    const double p1[3] = {gPart.x[bottom], gPart.y[bottom], gPart.z[bottom]};
    const double clearance = 0.5 * (gChannels.diameter + std::max(gOpt.sprue_d1, gOpt.sprue_d2) *
                                                               kMmToCm);
    for (size_t e = 1; e < gChannels.n1.size(); ++e) {
      const int a = gChannels.n1[e], b = gChannels.n2[e];
      const double q0[3] = {gChannels.x[a], gChannels.y[a], gChannels.z[a]};
      const double q1[3] = {gChannels.x[b], gChannels.y[b], gChannels.z[b]};
      if (dSegmentDistance(p0, p1, q0, q1) < clearance)
        vFail("the sprue runs through cooling channel element %zu; change --channel-pitch, "
              "--channel-depth or --sprue-dir", e);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Templates

std::string sFindTemplate(const char* ext, bool required) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(gOpt.template_dir, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ext) found.push_back(entry.path());
  }
  if (ec) vFail("--template: cannot read the folder '%s'", gOpt.template_dir.c_str());
  if (found.size() > 1)
    vFail("--template: the folder '%s' holds more than one %s file", gOpt.template_dir.c_str(), ext);
  if (found.empty()) {
    if (required) vFail("--template: the folder '%s' holds no %s file", gOpt.template_dir.c_str(), ext);
    return {};
  }
  return found[0].string();
}

void vFindTemplates() {
  if (gOpt.template_dir.empty()) return;
  if (!fs::is_directory(gOpt.template_dir))
    vFail("--template: '%s' is not a folder", gOpt.template_dir.c_str());
  gTemplates.cpu = sFindTemplate(".CPU", false);
  gTemplates.prc = sFindTemplate(".PRC", true);
  gTemplates.mal = sFindTemplate(".MAL", true);
}

void vCopyTemplate(const std::string& from, const char* ext) {
  if (from.empty()) return;
  const fs::path to = gOpt.out + ext;
  std::error_code ec;
  if (fs::exists(to) && fs::equivalent(from, to, ec)) return;   // the template is the job file
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) vFail("cannot copy '%s' to '%s': %s", from.c_str(), to.c_str(), ec.message().c_str());
}

// ---------------------------------------------------------------------------------------------
// Writers

struct OutFile {
  std::string name;
  FILE* f = nullptr;
};

OutFile vOpenOut(const char* ext) {
  OutFile out{gOpt.out + ext, nullptr};
  out.f = std::fopen(out.name.c_str(), "w");
  if (!out.f) vFail("cannot write '%s': %s", out.name.c_str(), std::strerror(errno));
  return out;
}

void vCloseOut(OutFile& out) {
  const bool failed = std::ferror(out.f) != 0;
  if (std::fclose(out.f) != 0 || failed) vFail("writing '%s' failed", out.name.c_str());
  out.f = nullptr;
}

// File length unit per cm, and the factors that turn the file's numbers back into cm.
double dFileScale() { return gOpt.file_mm ? 10.0 : 1.0; }
double dFileFactor() { return gOpt.file_mm ? kMmToCm : 1.0; }

// The closing line of every title block: short and fixed, so that no cut can lose the "*/".
const char* const kTitleEnd = "   written by meshgen */";

void vWriteTitleLine(FILE* f, const std::string& line) {
  // Each title line fits into one piece of the title reader.
  std::fprintf(f, "%s\n", line.substr(0, kTitleLineMax).c_str());
}

std::string sFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string sFormat(const char* format, ...) {
  char buffer[512];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

std::string sShapeText() {
  if (gOpt.shape == Shape::Plate)
    return sFormat("Rectangular plate %g x %g mm, thickness %g mm, %d x %d cells, %d triangles",
                   gOpt.length, gOpt.width, gOpt.thickness, gOpt.nx, gOpt.ny, gPart.triangles);
  return sFormat("Centre-gated disk radius %g mm, thickness %g mm, %d rings x %d sectors, %d triangles",
                 gOpt.radius, gOpt.thickness, gOpt.rings, gOpt.sectors, gPart.triangles);
}

std::string sUnitsText() {
  return gOpt.file_mm ? "Lengths in mm (thickness factor 0.1, coordinate factor 0.1)"
                      : "Lengths in cm (thickness factor 1.0, coordinate factor 1.0)";
}

void vWritePartGeometry() {
  OutFile out = vOpenOut(".PG1");
  FILE* f = out.f;
  const double scale = dFileScale(), factor = dFileFactor();
  vWriteTitleLine(f, "/* " + sShapeText());
  if (gPart.beams > 0) {
    const std::string diameter = gOpt.sprue_d1 == gOpt.sprue_d2
                                     ? sFormat("%g mm", gOpt.sprue_d1)
                                     : sFormat("%g to %g mm", gOpt.sprue_d1, gOpt.sprue_d2);
    vWriteTitleLine(f, sFormat("   Sprue: %d beam elements, length %g mm, diameter %s, injection "
                               "at node %d", gPart.beams, gOpt.sprue_length, diameter.c_str(),
                               gPart.injection_node));
  }
  vWriteTitleLine(f, sFormat("   Gate node %d", gPart.gate_node));
  vWriteTitleLine(f, "   " + sUnitsText());
  vWriteTitleLine(f, kTitleEnd);
  const int elements = static_cast<int>(gPart.n1.size()) - 1;
  const int nodes = static_cast<int>(gPart.x.size()) - 1;
  std::fprintf(f, "%6d %6d  %lf  %lf\n", elements, nodes, factor, factor);
  for (int e = 1; e <= elements; ++e)
    std::fprintf(f, " %6d %6d %6d %6d  %lf  %3d   0   0\n", e, gPart.n1[e], gPart.n2[e],
                 gPart.n3[e], gPart.size[e] * scale, gPart.code[e]);
  for (int k = 1; k <= nodes; ++k)
    std::fprintf(f, " %6d    %lf    %lf    %lf    %3d\n", k, gPart.x[k] * scale, gPart.y[k] * scale,
                 gPart.z[k] * scale, 0);
  vCloseOut(out);
}

void vWriteBoundaryConditions() {
  OutFile out = vOpenOut(".BC1");
  FILE* f = out.f;
  // One injection gate, open over the whole fill (0 to 100 % of the volume).
  std::fprintf(f, "[Gate_Info]\n");
  std::fprintf(f, " %6d %5d  %lf  %lf  %lf  %lf  %lf  %lf\n", gPart.injection_node,
               kInjectionGateFlag, 0.0, 0.0, 100.0, 0.0, 0.0, 0.0);
  std::fprintf(f, "[EOF]\n");
  // The flow rate at the injection node goes into the flow-rate history.
  std::fprintf(f, "[Gate_Flow_Rate_Info]\n");
  std::fprintf(f, " %6d\n", 1);
  std::fprintf(f, " %6d\n", gPart.injection_node);
  // The mould opens along z; no element is left out of the clamping force.
  std::fprintf(f, "[ClampForce_Info]\n");
  std::fprintf(f, " %6d  %lf  %lf  %lf\n", 1, 0.0, 0.0, 1.0);
  std::fprintf(f, " %6d\n", 0);
  vCloseOut(out);
}

void vWriteChannelFile(const char* ext) {
  OutFile out = vOpenOut(ext);
  FILE* f = out.f;
  const double scale = dFileScale(), factor = dFileFactor();
  vWriteTitleLine(f, sFormat("/* Cooling channels for: %s", sShapeText().c_str()));
  for (int c = 1; c <= 2; ++c)
    vWriteTitleLine(f, sFormat("   Circuit %d (%s half, z = %+g mm): inlet node %d, outlet node %d",
                               c, c == 1 ? "lower" : "upper",
                               c == 1 ? -gOpt.channel_depth : gOpt.channel_depth,
                               gChannels.inlet[c], gChannels.outlet[c]));
  vWriteTitleLine(f, sFormat("   Diameter %g mm. %s", gOpt.channel_diameter, sUnitsText().c_str()));
  vWriteTitleLine(f, kTitleEnd);
  const int elements = static_cast<int>(gChannels.n1.size()) - 1;
  const int nodes = static_cast<int>(gChannels.x.size()) - 1;
  std::fprintf(f, "%6d %6d  %lf  %lf\n", elements, nodes, factor, factor);
  // Coolant temperature and flow rate 0: they come from the pipe results or the process file.
  for (int e = 1; e <= elements; ++e)
    std::fprintf(f, " %6d %6d %6d %6d  %lf  %3d  %lf  %lf\n", e, gChannels.n1[e], gChannels.n2[e],
                 0, gChannels.diameter * scale, kChannelCode, 0.0, 0.0);
  for (int k = 1; k <= nodes; ++k)
    std::fprintf(f, " %6d    %lf    %lf    %lf    %3d\n", k, gChannels.x[k] * scale,
                 gChannels.y[k] * scale, gChannels.z[k] * scale, 0);
  vCloseOut(out);
}

void vCheckCounts() {
  const size_t elements = gPart.n1.size() - 1, nodes = gPart.x.size() - 1;
  if (elements > static_cast<size_t>(kFiveDigitLimit) || nodes > static_cast<size_t>(kFiveDigitLimit))
    std::fprintf(stderr,
                 "meshgen: warning: %zu elements and %zu nodes; the cooling program reads element "
                 "and node numbers of at most five digits\n",
                 elements, nodes);
  if (gChannels.n1.size() - 1 > static_cast<size_t>(kFiveDigitLimit))
    vFail("too many channel elements (%zu); the channel reader takes at most %d",
          gChannels.n1.size() - 1, kFiveDigitLimit);
}

void vPrintSummary() {
  double part = 0.0, sprue = 0.0;
  for (size_t e = 1; e < gPart.n1.size(); ++e) {
    const int a = gPart.n1[e], b = gPart.n2[e], c = gPart.n3[e];
    if (c != 0) {
      const double ux = gPart.x[b] - gPart.x[a], uy = gPart.y[b] - gPart.y[a];
      const double vx = gPart.x[c] - gPart.x[a], vy = gPart.y[c] - gPart.y[a];
      part += 0.5 * std::fabs(ux * vy - uy * vx) * gPart.size[e];
    } else {
      const double len = std::hypot(gPart.x[b] - gPart.x[a], gPart.y[b] - gPart.y[a],
                                    gPart.z[b] - gPart.z[a]);
      sprue += 0.25 * kPi * gPart.size[e] * gPart.size[e] * len;
    }
  }
  std::printf("meshgen: %s.PG1: %zu elements (%d triangles, %d beams), %zu nodes\n",
              gOpt.out.c_str(), gPart.n1.size() - 1, gPart.triangles, gPart.beams,
              gPart.x.size() - 1);
  std::printf("meshgen: volume %.4f cm3 (part %.4f, sprue %.4f); gate node %d, injection node %d\n",
              part + sprue, part, sprue, gPart.gate_node, gPart.injection_node);
  if (!gChannels.n1.empty() && gChannels.n1.size() > 1) {
    std::printf("meshgen: %s.CG1 and .CG3: %zu channel elements, %zu nodes\n", gOpt.out.c_str(),
                gChannels.n1.size() - 1, gChannels.x.size() - 1);
    for (int c = 1; c <= 2; ++c)
      std::printf("meshgen: circuit %d: inlet node %d, outlet node %d\n", c, gChannels.inlet[c],
                  gChannels.outlet[c]);
  }
  if (!gOpt.template_dir.empty() && gTemplates.cpu.empty())
    std::printf("meshgen: no .CPU template; the programs take Standard/File.CPU\n");
}

}  // namespace

int main(int argc, char** argv) {
  vParseOptions(argc, argv);
  if (gOpt.shape == Shape::Plate) vBuildPlate();
  else vBuildDisk();
  vAddSprue();
  vBuildChannels();
  vCheckCounts();
  vFindTemplates();

  const fs::path parent = fs::path(gOpt.out).parent_path();
  if (!parent.empty() && !fs::is_directory(parent))
    vFail("--out: the folder '%s' does not exist", parent.string().c_str());
  vWritePartGeometry();
  vWriteBoundaryConditions();
  if (gChannels.n1.size() > 1) {
    vWriteChannelFile(".CG1");
    vWriteChannelFile(".CG3");
  }
  vCopyTemplate(gTemplates.cpu, ".CPU");
  vCopyTemplate(gTemplates.prc, ".PRC");
  vCopyTemplate(gTemplates.mal, ".MAL");
  vPrintSummary();
  return 0;
}
