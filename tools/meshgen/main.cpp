// meshgen: writes the part model of a job for two simple shapes, a rectangular plate and a
// centre-gated disk, as the part geometry file (.PG1) and the boundary condition file (.BC1).
// Optionally it adds a sprue of beam elements that leads to the gate, two U-shaped cooling circuits
// (one per mould half) in the channel geometry layout (.CG1 for the cooling program, the same text
// as .CG3 for the channel network program), a mould block around them (.MG1), and copies compute,
// process and material templates from a folder (the process file's circuits made those of the
// generated channels), so that a complete job results. This file is the
// command line; the meshes are built by partmesh.h and mouldblock.h and written by meshfiles.h.
//
// Sizes on the command line are in millimetres. The files hold centimetres (both factors 1.0), or
// millimetres with both factors 0.1 when "--units mm" is given.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "tools/meshgen/meshfiles.h"
#include "tools/meshgen/partmesh.h"

namespace fs = std::filesystem;
using namespace meshgen;

namespace {

constexpr int kFiveDigitLimit = 99999;     // the cooling program reads 5-digit numbers
// Element and node counts: the readers take them as whole numbers (a field widens beyond its
// width), so the only bound is the range of an int.
constexpr long kCountLimit = std::numeric_limits<int>::max();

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
  double mould_square = 0;         // 0: no mould block
  double mould_margin = -1.0;      // -1: the largest extent of part and channels
  bool mould_box = false;          // "--mould-box": the block's corners given (mm)
  double mould_box_mm[6] = {};     // x0, x1, y0, y1, z0, z1
  bool file_mm = false;            // "--units mm"
  std::string template_dir;
};
MeshOptions gOpt;

PartMesh gPart;
ChannelMesh gChannels;
MouldMesh gMould;

// Template files found for the three job files (empty: none).
struct Templates {
  std::string cpu, prc, mal;
  std::string process_text;   // the .PRC to write when channels were generated (empty: copy it)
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
    "Mould block (written as STEM.MG1 for the cooling program: a box around part and channels,\n"
    "each face split into squares, two triangles each):\n"
    "  --mould-square MM     side of the squares (no mould block without it)\n"
    "  --mould-margin MM     least distance of part and channels from the faces (default: the\n"
    "                        largest extent of part and channels)\n"
    "  --mould-box X0,X1,Y0,Y1,Z0,Z1  the block's corners instead of a margin, each side a whole\n"
    "                        number of squares\n"
    "\n"
    "  --units cm|mm         length unit of the written files (default cm: factors 1.0;\n"
    "                        mm: thickness and coordinate factors 0.1)\n"
    "  --template DIR        copy the one *.CPU, *.PRC and *.MAL file of DIR to STEM.CPU,\n"
    "                        STEM.PRC and STEM.MAL (a missing *.CPU is allowed: the programs\n"
    "                        then take Standard/File.CPU of the installation folder); with\n"
    "                        channels, the circuit lines of its [Pipes_ProcessData] become the\n"
    "                        two generated circuits (inlet and outlet nodes as reported below),\n"
    "                        each keeping the template circuit's flow and coolant data\n"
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
    } else if (opt == "--mould-square") {
      gOpt.mould_square = dParsePositive(opt, val);
    } else if (opt == "--mould-margin") {
      gOpt.mould_margin = dParseNumber(opt, val);
      if (gOpt.mould_margin < 0.0) vFail("--mould-margin: %s is below 0", val.c_str());
    } else if (opt == "--mould-box") {
      std::string rest = val;
      for (int k = 0; k < 6; ++k) {
        const size_t comma = rest.find(',');
        if ((comma == std::string::npos) != (k == 5)) vFail("--mould-box: expected six numbers separated by commas");
        gOpt.mould_box_mm[k] = dParseNumber(opt, rest.substr(0, comma));
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
      }
      gOpt.mould_box = true;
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

  // Counts beyond what the readers take are refused before anything is built.
  const long sprue = gOpt.sprue_length > 0.0 ? gOpt.sprue_segments : 0;
  const long elements = (plate ? 2L * gOpt.nx * gOpt.ny : static_cast<long>(gOpt.sectors) *
                                                              (2L * gOpt.rings - 1)) + sprue;
  const long nodes = (plate ? (gOpt.nx + 1L) * (gOpt.ny + 1L)
                            : 1L + static_cast<long>(gOpt.sectors) * gOpt.rings) + sprue;
  if (elements > kCountLimit || nodes > kCountLimit)
    vFail("%ld elements and %ld nodes: the geometry file holds at most %ld of each", elements,
          nodes, kCountLimit);
}

// ---------------------------------------------------------------------------------------------
// Models (sizes of the options turned into cm)

void vBuildPart() {
  const double thickness = gOpt.thickness * kMmToCm;
  if (gOpt.shape == Shape::Plate) {
    PlateSpec plate;
    plate.length = gOpt.length * kMmToCm;
    plate.width = gOpt.width * kMmToCm;
    plate.nx = gOpt.nx;
    plate.ny = gOpt.ny;
    plate.thickness = thickness;
    plate.has_gate = gOpt.has_gate;
    plate.gate_x = gOpt.gate_x * kMmToCm;
    plate.gate_y = gOpt.gate_y * kMmToCm;
    vBuildPlate(gPart, plate);
  } else {
    vBuildDisk(gPart, {gOpt.radius * kMmToCm, gOpt.rings, gOpt.sectors, thickness, CellCut::kAlternating});
  }
  vRemoveRoundingNoise(gPart);
  SprueSpec sprue;
  sprue.length = gOpt.sprue_length * kMmToCm;
  sprue.injection_diameter = gOpt.sprue_d1 * kMmToCm;
  sprue.gate_diameter = gOpt.sprue_d2 * kMmToCm;
  sprue.segments = gOpt.sprue_segments;
  sprue.axis = gOpt.sprue_axis;
  sprue.sign = gOpt.sprue_sign;
  vAddSprue(gPart, sprue);
  vRemoveRoundingNoise(gPart);
}

void vBuildCoolingChannels() {
  if (gOpt.channel_depth <= 0.0) return;
  ChannelSpec layout;
  layout.depth = gOpt.channel_depth * kMmToCm;
  layout.diameter = gOpt.channel_diameter * kMmToCm;
  layout.pitch = gOpt.channel_pitch > 0.0 ? gOpt.channel_pitch * kMmToCm : -1.0;
  layout.overhang = gOpt.channel_overhang * kMmToCm;
  layout.part_thickness = gOpt.thickness * kMmToCm;
  layout.sprue_diameter = std::max(gOpt.sprue_d1, gOpt.sprue_d2) * kMmToCm;
  const ChannelCheck check = BuildChannels(gChannels, gPart, layout);
  if (check.fault == ChannelFault::kCutsPart)
    vFail("--channel-depth: channels of diameter %g mm at %g mm from the mid-plane cut into the "
          "part (half thickness %g mm)",
          gOpt.channel_diameter, gOpt.channel_depth, 0.5 * gOpt.thickness);
  if (check.fault == ChannelFault::kCrossesSprue)
    vFail("the sprue runs through cooling channel element %d; change --channel-pitch, "
          "--channel-depth or --sprue-dir", check.element);
}

constexpr double kMaxMouldTriangles = 1e7;

void vBuildMould() {
  if (gOpt.mould_square <= 0.0) return;
  MouldSpec layout;
  layout.square = gOpt.mould_square * kMmToCm;
  if (gOpt.mould_box) {
    layout.given_box = true;
    for (int a = 0; a < 3; ++a) {
      layout.box_lo[static_cast<size_t>(a)] = gOpt.mould_box_mm[2 * a] * kMmToCm;
      layout.box_hi[static_cast<size_t>(a)] = gOpt.mould_box_mm[2 * a + 1] * kMmToCm;
    }
    if (!bMouldBoxFits(layout))
      vFail("--mould-box: every side must be above 0 and a whole number of %g mm squares", gOpt.mould_square);
  } else if (gOpt.mould_margin >= 0.0) {
    layout.margin = gOpt.mould_margin * kMmToCm;
  } else {
    // The largest extent of part and channels.
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    auto take = [&](const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z) {
      for (size_t k = 1; k < x.size(); ++k) {
        const double p[3] = {x[k], y[k], z[k]};
        for (int a = 0; a < 3; ++a) {
          lo[a] = std::min(lo[a], p[a]);
          hi[a] = std::max(hi[a], p[a]);
        }
      }
    };
    take(gPart.x, gPart.y, gPart.z);
    take(gChannels.x, gChannels.y, gChannels.z);
    layout.margin = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  }
  const ChannelMesh* channels = gChannels.iElements() > 0 ? &gChannels : nullptr;
  if (dMouldBlockTriangles(gPart, channels, layout) > kMaxMouldTriangles)
    vFail("--mould-square: squares of %g mm give a mould block of more than %.0f triangles", gOpt.mould_square,
          kMaxMouldTriangles);
  vBuildMouldBlock(gMould, gPart, channels, layout);
}

// ---------------------------------------------------------------------------------------------
// Templates

std::string sFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string sFormat(const char* format, ...) {
  char buffer[512];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

bool bReadWholeFile(const std::string& file, std::string& text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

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

// The template's process file with the generated circuits in [Pipes_ProcessData]: the section
// line and the column line after it stay, the circuit count becomes 2, and each generated circuit
// takes the inlet and outlet node the generator reports, with the boundary kind, value and coolant
// data of the template's line of the same circuit number (of its first line when it has no such
// number). Lines after the circuit lines stay as they are. A template without the section is
// copied as it stands.
std::string sProcessWithGeneratedCircuits(const std::string& file) {
  std::string text;
  if (!bReadWholeFile(file, text)) vFail("--template: cannot read '%s'", file.c_str());
  std::vector<std::string> lines;   // without their '\n'; a '\r' stays with its line
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  const bool final_newline = !text.empty() && text.back() == '\n';
  size_t section = 0;
  while (section < lines.size() && lines[section].compare(0, 19, "[Pipes_ProcessData]") != 0) ++section;
  if (section == lines.size()) {
    std::fprintf(stderr,
                 "meshgen: warning: '%s' has no [Pipes_ProcessData] section; it is copied as it "
                 "stands and the channel network program cannot run the job\n",
                 file.c_str());
    return {};
  }
  auto blank = [](const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; };
  const size_t count_line = section + 2;
  int count = 0;
  if (count_line >= lines.size() || std::sscanf(lines[count_line].c_str(), "%d", &count) != 1 || count < 1)
    vFail("--template: '%s' gives no circuit count in [Pipes_ProcessData]", file.c_str());
  // The coolant data of each template circuit line: the text after its first three fields.
  std::map<int, std::string> data;
  std::string first_data;
  size_t next = count_line + 1;
  for (int k = 1; k <= count; ++k, ++next) {
    while (next < lines.size() && blank(lines[next])) ++next;
    int number = 0, inlet = 0, outlet = 0, end = 0;
    if (next >= lines.size() ||
        std::sscanf(lines[next].c_str(), "%d %d %d %n", &number, &inlet, &outlet, &end) != 3 ||
        blank(lines[next].substr(static_cast<size_t>(end))))
      vFail("--template: circuit line %d of [Pipes_ProcessData] in '%s' cannot be read", k, file.c_str());
    std::string rest = lines[next].substr(static_cast<size_t>(end));
    if (!rest.empty() && rest.back() == '\r') rest.pop_back();
    if (k == 1) first_data = rest;
    data.emplace(number, rest);
  }
  const std::string cr = !lines[count_line].empty() && lines[count_line].back() == '\r' ? "\r" : "";
  std::vector<std::string> out(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count_line));
  out.push_back("2" + cr);
  for (int c = 1; c <= 2; ++c) {
    const auto found = data.find(c);
    out.push_back(sFormat("%d   %d   %2d   ", c, gChannels.inlet[c], gChannels.outlet[c]) +
                  (found != data.end() ? found->second : first_data) + cr);
  }
  out.insert(out.end(), lines.begin() + static_cast<std::ptrdiff_t>(next), lines.end());
  std::string result;
  for (size_t i = 0; i < out.size(); ++i) {
    result += out[i];
    if (i + 1 < out.size() || final_newline) result += '\n';
  }
  return result;
}

void vFindTemplates() {
  if (gOpt.template_dir.empty()) return;
  if (!fs::is_directory(gOpt.template_dir))
    vFail("--template: '%s' is not a folder", gOpt.template_dir.c_str());
  gTemplates.cpu = sFindTemplate(".CPU", false);
  gTemplates.prc = sFindTemplate(".PRC", true);
  gTemplates.mal = sFindTemplate(".MAL", true);
  if (gChannels.iElements() > 0) gTemplates.process_text = sProcessWithGeneratedCircuits(gTemplates.prc);
}

void vCopyTemplate(const std::string& from, const char* ext) {
  if (from.empty()) return;
  const fs::path to = gOpt.out + ext;
  std::error_code ec;
  if (fs::exists(to) && fs::equivalent(from, to, ec)) return;   // the template is the job file
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) vFail("cannot copy '%s' to '%s': %s", from.c_str(), to.c_str(), ec.message().c_str());
}

void vWriteProcess(const std::string& text) {
  const std::string to = gOpt.out + ".PRC";
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) vFail("cannot write '%s'", to.c_str());
}

// ---------------------------------------------------------------------------------------------
// Files

std::string sShapeText() {
  if (gOpt.shape == Shape::Plate)
    return sFormat("Rectangular plate %g x %g mm, thickness %g mm, %d x %d cells, %d triangles",
                   gOpt.length, gOpt.width, gOpt.thickness, gOpt.nx, gOpt.ny, gPart.triangles);
  return sFormat("Centre-gated disk radius %g mm, thickness %g mm, %d rings x %d sectors, %d triangles",
                 gOpt.radius, gOpt.thickness, gOpt.rings, gOpt.sectors, gPart.triangles);
}

void vCheckWritten(const std::string& problem) {
  if (!problem.empty()) vFail("%s", problem.c_str());
}

void vWriteFiles() {
  const FileUnits units{gOpt.file_mm};
  std::vector<std::string> title{sShapeText()};
  if (gPart.beams > 0) {
    const std::string diameter = gOpt.sprue_d1 == gOpt.sprue_d2
                                     ? sFormat("%g mm", gOpt.sprue_d1)
                                     : sFormat("%g to %g mm", gOpt.sprue_d1, gOpt.sprue_d2);
    title.push_back(sFormat("Sprue: %d beam elements, length %g mm, diameter %s, injection at node %d",
                            gPart.beams, gOpt.sprue_length, diameter.c_str(), gPart.injection_node));
  }
  title.push_back(sFormat("Gate node %d", gPart.gate_node));
  title.push_back(units.sText());
  vCheckWritten(sWritePartGeometry(gOpt.out + ".PG1", gPart, title, units));
  vCheckWritten(sWriteBoundaryConditions(gOpt.out + ".BC1", gPart));
  if (gMould.iElements() > 0)
    vCheckWritten(sWriteMouldGeometry(gOpt.out + ".MG1", gMould,
                                      {sFormat("Mould block for: %s", sShapeText().c_str()),
                                       sFormat("Faces split into squares of %g mm, two triangles each", gOpt.mould_square),
                                       units.sText()},
                                      units));
  if (gChannels.iElements() < 1) return;
  std::vector<std::string> channel_title{sFormat("Cooling channels for: %s", sShapeText().c_str())};
  for (int c = 1; c <= 2; ++c)
    channel_title.push_back(sFormat("Circuit %d (%s half, z = %+g mm): inlet node %d, outlet node %d", c,
                                    c == 1 ? "lower" : "upper",
                                    c == 1 ? -gOpt.channel_depth : gOpt.channel_depth, gChannels.inlet[c],
                                    gChannels.outlet[c]));
  channel_title.push_back(sFormat("Diameter %g mm. %s", gOpt.channel_diameter, units.sText()));
  for (const char* ext : {".CG1", ".CG3"})
    vCheckWritten(sWriteChannelGeometry(gOpt.out + ext, gChannels, channel_title, units));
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
  const MeshVolumes v = Volumes(gPart);
  const double part = v.part, sprue = v.sprue;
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
  if (gMould.iElements() > 0)
    std::printf("meshgen: %s.MG1: %d mould triangles, %d nodes\n", gOpt.out.c_str(), gMould.iElements(),
                gMould.iNodes());
  if (!gOpt.template_dir.empty() && gTemplates.cpu.empty())
    std::printf("meshgen: no .CPU template; the programs take Standard/File.CPU\n");
}

}  // namespace

int main(int argc, char** argv) {
  vParseOptions(argc, argv);
  vBuildPart();
  vBuildCoolingChannels();
  vBuildMould();
  vCheckCounts();
  vFindTemplates();

  const fs::path parent = fs::path(gOpt.out).parent_path();
  if (!parent.empty() && !fs::is_directory(parent))
    vFail("--out: the folder '%s' does not exist", parent.string().c_str());
  vWriteFiles();
  vCopyTemplate(gTemplates.cpu, ".CPU");
  if (gTemplates.process_text.empty()) vCopyTemplate(gTemplates.prc, ".PRC");
  else vWriteProcess(gTemplates.process_text);
  vCopyTemplate(gTemplates.mal, ".MAL");
  vPrintSummary();
  return 0;
}
