// The mesh generator: counts and volumes against their closed forms, numbering and line layout of
// the part geometry, boundary condition and channel geometry files, option errors, templates, and
// that the shipped sample job is what the generator writes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using harness::RunResult;

constexpr double kPi = 3.14159265358979323846;
const std::string kMeshgen = std::string(TOOLS_DIR) + "/meshgen";

// A part geometry or channel geometry file as the readers see it.
struct GeometryFile {
  std::vector<std::string> title;        // the lines of the title block
  int elements = 0, nodes = 0;
  double factor1 = 0, factor2 = 0;       // thickness (diameter) factor, coordinate factor
  std::vector<std::string> element_lines, node_lines;
  // 1-based, slot 0 unused
  std::vector<int> n1{0}, n2{0}, n3{0}, code{0};
  std::vector<double> size{0};           // thickness or diameter, cm
  std::vector<double> x{0}, y{0}, z{0};  // cm
};

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// Reads the file the way the readers do: title block up to the first "*/" line, header, then the
// element and node lines in order. Fails the test on any departure from that layout.
GeometryFile readGeometry(const fs::path& path) {
  GeometryFile g;
  const auto lines = harness::lines(harness::readFile(path));
  size_t i = 0;
  bool opened = false;
  for (; i < lines.size(); ++i) {
    g.title.push_back(lines[i]);
    EXPECT_LE(lines[i].size(), 119u) << "title line longer than one reader piece";
    if (lines[i].find("/*") != std::string::npos) opened = true;
    if (lines[i].find("*/") != std::string::npos) break;
  }
  EXPECT_TRUE(opened) << path;
  EXPECT_LT(i, lines.size()) << "no closing title line in " << path;
  ++i;
  const auto header = words(lines.at(i++));
  EXPECT_EQ(header.size(), 4u);
  g.elements = std::stoi(header.at(0));
  g.nodes = std::stoi(header.at(1));
  g.factor1 = std::stod(header.at(2));
  g.factor2 = std::stod(header.at(3));
  for (int e = 1; e <= g.elements; ++e) {
    const std::string& line = lines.at(i++);
    g.element_lines.push_back(line);
    const auto w = words(line);
    EXPECT_EQ(w.size(), 8u) << line;
    EXPECT_EQ(std::stoi(w.at(0)), e) << "element numbers must run 1, 2, 3 ...";
    g.n1.push_back(std::stoi(w[1]));
    g.n2.push_back(std::stoi(w[2]));
    g.n3.push_back(std::stoi(w[3]));
    g.size.push_back(std::stod(w[4]) * g.factor1);
    g.code.push_back(std::stoi(w[5]));
  }
  for (int k = 1; k <= g.nodes; ++k) {
    const std::string& line = lines.at(i++);
    g.node_lines.push_back(line);
    const auto w = words(line);
    EXPECT_EQ(w.size(), 5u) << line;
    EXPECT_EQ(std::stoi(w.at(0)), k) << "node numbers must run 1, 2, 3 ...";
    g.x.push_back(std::stod(w[1]) * g.factor2);
    g.y.push_back(std::stod(w[2]) * g.factor2);
    g.z.push_back(std::stod(w[3]) * g.factor2);
    EXPECT_EQ(std::stoi(w[4]), 0);
  }
  EXPECT_EQ(i, lines.size()) << "lines after the last node in " << path;
  return g;
}

double triangleArea(const GeometryFile& g, int e) {   // signed, seen from +z
  const int a = g.n1[e], b = g.n2[e], c = g.n3[e];
  return 0.5 * ((g.x[b] - g.x[a]) * (g.y[c] - g.y[a]) - (g.y[b] - g.y[a]) * (g.x[c] - g.x[a]));
}

double length(const GeometryFile& g, int e) {
  const int a = g.n1[e], b = g.n2[e];
  return std::hypot(g.x[b] - g.x[a], g.y[b] - g.y[a], g.z[b] - g.z[a]);
}

struct Volumes {
  double part = 0, beams = 0;
};

Volumes volumes(const GeometryFile& g) {
  Volumes v;
  for (int e = 1; e <= g.elements; ++e) {
    if (g.n3[e] != 0) v.part += std::fabs(triangleArea(g, e)) * g.size[e];
    else v.beams += 0.25 * kPi * g.size[e] * g.size[e] * length(g, e);
  }
  return v;
}

// Numbering and shape rules every generated part model keeps: nodes in range, every node used,
// triangles seen counter-clockwise from +z (normals agree), element codes 1 and 2.
void expectSoundModel(const GeometryFile& g) {
  std::vector<int> uses(g.nodes + 1, 0);
  for (int e = 1; e <= g.elements; ++e) {
    for (int n : {g.n1[e], g.n2[e]}) {
      ASSERT_GE(n, 1);
      ASSERT_LE(n, g.nodes);
      ++uses[n];
    }
    if (g.n3[e] != 0) {
      ASSERT_GE(g.n3[e], 1);
      ASSERT_LE(g.n3[e], g.nodes);
      ++uses[g.n3[e]];
      EXPECT_GT(triangleArea(g, e), 0.0) << "triangle " << e << " is not counter-clockwise";
      EXPECT_EQ(g.code[e], 1);
    } else {
      EXPECT_NE(g.n1[e], g.n2[e]);
      EXPECT_EQ(g.code[e], 2);
    }
    EXPECT_GT(g.size[e], 0.0);
  }
  for (int k = 1; k <= g.nodes; ++k) EXPECT_GT(uses[k], 0) << "node " << k << " is isolated";
}

struct BoundaryFile {
  int gate_node = 0, gate_flag = 0;
  std::vector<double> windows;           // r1..r6
  std::vector<int> flow_nodes;
  std::array<double, 3> clamp{};
  int clamp_excluded = -1;
};

BoundaryFile readBoundary(const fs::path& path) {
  BoundaryFile b;
  const auto lines = harness::lines(harness::readFile(path));
  auto section = [&](const std::string& name) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(name, 0) == 0) return i + 1;
    ADD_FAILURE() << name << " missing";
    return lines.size();
  };
  size_t i = section("[Gate_Info]");
  const auto gate = words(lines.at(i));
  EXPECT_EQ(gate.size(), 8u);
  b.gate_node = std::stoi(gate.at(0));
  b.gate_flag = std::stoi(gate.at(1));
  for (size_t k = 2; k < gate.size(); ++k) b.windows.push_back(std::stod(gate[k]));
  EXPECT_EQ(lines.at(i + 1).substr(0, 5), "[EOF]");
  i = section("[Gate_Flow_Rate_Info]");
  const int n = std::stoi(lines.at(i));
  for (int k = 1; k <= n; ++k) b.flow_nodes.push_back(std::stoi(lines.at(i + k)));
  i = section("[ClampForce_Info]");
  const auto clamp = words(lines.at(i));
  EXPECT_EQ(clamp.size(), 4u);
  for (int a = 0; a < 3; ++a) b.clamp[a] = std::stod(clamp.at(a + 1));
  b.clamp_excluded = std::stoi(lines.at(i + 1));
  return b;
}

RunResult meshgen(const std::vector<std::string>& args) { return harness::run(kMeshgen, args); }

std::vector<std::string> plateArgs(const std::string& stem, double l, double w, double h, int nx,
                                   int ny) {
  return {"plate", "--out", stem, "--length", std::to_string(l), "--width", std::to_string(w),
          "--thickness", std::to_string(h), "--nx", std::to_string(nx), "--ny", std::to_string(ny)};
}

// ---------------------------------------------------------------------------------------------

TEST(MeshgenPlate, CountsAndVolumeMatchTheClosedForm) {
  struct Case {
    double l, w, h;
    int nx, ny;
  };
  const Case cases[] = {{100, 50, 2, 20, 10}, {10, 10, 1, 1, 1}, {37.5, 12.25, 3.2, 7, 3}};
  for (const auto& c : cases) {
    harness::TempDir dir;
    const std::string stem = (dir.path() / "p").string();
    const RunResult r = meshgen(plateArgs(stem, c.l, c.w, c.h, c.nx, c.ny));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const GeometryFile g = readGeometry(stem + ".PG1");
    SCOPED_TRACE(c.nx);
    EXPECT_EQ(g.elements, 2 * c.nx * c.ny);
    EXPECT_EQ(g.nodes, (c.nx + 1) * (c.ny + 1));
    EXPECT_EQ(g.factor1, 1.0);
    EXPECT_EQ(g.factor2, 1.0);
    expectSoundModel(g);
    const Volumes v = volumes(g);
    const double exact = c.l * c.w * c.h * 1e-3;   // mm3 -> cm3
    EXPECT_NEAR(v.part, exact, 1e-5 * exact);
    EXPECT_EQ(v.beams, 0.0);
    // Without a sprue the melt enters at the gate node, by default in the middle of the edge x = 0.
    const BoundaryFile b = readBoundary(stem + ".BC1");
    ASSERT_GE(b.gate_node, 1);
    ASSERT_LE(b.gate_node, g.nodes);
    EXPECT_NEAR(g.x[b.gate_node], 0.0, 1e-9);
    EXPECT_NEAR(g.y[b.gate_node], 0.1 * c.w * std::lround(c.ny / 2.0) / c.ny, 1e-6);
  }
}

TEST(MeshgenPlate, GateOptionTakesTheNearestGridNode) {
  harness::TempDir dir;
  const std::string stem = (dir.path() / "p").string();
  auto args = plateArgs(stem, 100, 50, 2, 10, 5);   // grid step 10 mm
  args.insert(args.end(), {"--gate", "43,26"});
  ASSERT_EQ(meshgen(args).exit_code, 0);
  const GeometryFile g = readGeometry(stem + ".PG1");
  const BoundaryFile b = readBoundary(stem + ".BC1");
  EXPECT_NEAR(g.x[b.gate_node], 4.0, 1e-9);
  EXPECT_NEAR(g.y[b.gate_node], 3.0, 1e-9);
}

TEST(MeshgenPlate, SprueChainsFromTheInjectionNodeToTheGate) {
  harness::TempDir dir;
  const std::string stem = (dir.path() / "p").string();
  const double ls = 40, d1 = 4, d2 = 6;
  const int segments = 4;
  auto args = plateArgs(stem, 100, 50, 2, 20, 10);
  args.insert(args.end(), {"--sprue-length", "40", "--sprue-diameter", "4,6", "--sprue-segments",
                           "4"});
  const RunResult r = meshgen(args);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const GeometryFile g = readGeometry(stem + ".PG1");
  EXPECT_EQ(g.elements, 400 + segments);
  EXPECT_EQ(g.nodes, 231 + segments);
  expectSoundModel(g);

  // The beams, in file order, form one chain from the injection node down to a plate node.
  const BoundaryFile b = readBoundary(stem + ".BC1");
  int at = b.gate_node;
  EXPECT_NEAR(g.z[at], 0.1 * ls, 1e-9);
  for (int e = 401; e <= g.elements; ++e) {
    ASSERT_EQ(g.n3[e], 0);
    EXPECT_EQ(g.n1[e], at);
    at = g.n2[e];
  }
  EXPECT_LE(at, 231) << "the sprue must end on the plate";
  EXPECT_NEAR(g.z[at], 0.0, 1e-12);
  EXPECT_NEAR(g.x[at], 0.0, 1e-12);

  // Each beam carries the diameter at its middle: the sum of those cylinders falls short of the
  // frustum by exactly pi L (D2 - D1)^2 / (48 s^2).
  const double l = 0.1 * ls, a = 0.1 * d1, c = 0.1 * d2;
  const double frustum = kPi * l * (a * a + a * c + c * c) / 12.0;
  const double shortfall = kPi * l * (c - a) * (c - a) / (48.0 * segments * segments);
  EXPECT_NEAR(volumes(g).beams, frustum - shortfall, 1e-6);
  EXPECT_NEAR(volumes(g).part, 10.0, 1e-5);
  EXPECT_NE(r.out.find("volume 10.7952 cm3"), std::string::npos) << r.out;
}

TEST(MeshgenPlate, BoundaryFileHoldsOneOpenInjectionGate) {
  harness::TempDir dir;
  const std::string stem = (dir.path() / "p").string();
  auto args = plateArgs(stem, 60, 30, 1.5, 6, 3);
  args.insert(args.end(), {"--sprue-length", "20", "--sprue-dir", "-x"});
  ASSERT_EQ(meshgen(args).exit_code, 0);
  const GeometryFile g = readGeometry(stem + ".PG1");
  const BoundaryFile b = readBoundary(stem + ".BC1");
  EXPECT_EQ(b.gate_node, g.nodes) << "the sprue's free end is the last node";
  EXPECT_NEAR(g.x[b.gate_node], -2.0, 1e-9);
  EXPECT_EQ(b.gate_flag, 2);
  // r1 unused, window 1 from 0 to 100 % of the volume, window 2 unused, r6 unused
  EXPECT_EQ(b.windows, (std::vector<double>{0, 0, 100, 0, 0, 0}));
  EXPECT_EQ(b.flow_nodes, std::vector<int>{b.gate_node});
  EXPECT_EQ(b.clamp, (std::array<double, 3>{0, 0, 1}));
  EXPECT_EQ(b.clamp_excluded, 0);
}

TEST(MeshgenDisk, AreaIsThePolygonOfTheOuterRing) {
  struct Case {
    double r, h;
    int rings, sectors;
  };
  const Case cases[] = {{50, 2, 10, 24}, {30, 1, 1, 3}, {80, 3, 4, 64}};
  for (const auto& c : cases) {
    harness::TempDir dir;
    const std::string stem = (dir.path() / "d").string();
    const RunResult r = meshgen({"disk", "--out", stem, "--radius", std::to_string(c.r),
                                 "--thickness", std::to_string(c.h), "--rings",
                                 std::to_string(c.rings), "--sectors", std::to_string(c.sectors)});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    SCOPED_TRACE(c.sectors);
    const GeometryFile g = readGeometry(stem + ".PG1");
    EXPECT_EQ(g.elements, c.sectors * (2 * c.rings - 1));
    EXPECT_EQ(g.nodes, 1 + c.sectors * c.rings);
    expectSoundModel(g);
    const double rc = 0.1 * c.r, hc = 0.1 * c.h;
    const double theta = 2.0 * kPi / c.sectors;
    const double polygon = 0.5 * c.sectors * rc * rc * std::sin(theta) * hc;
    const double circle = kPi * rc * rc * hc;
    const double v = volumes(g).part;
    EXPECT_NEAR(v, polygon, 1e-5 * polygon);
    // The inscribed polygon falls short of the circle by 1 - sin(theta)/theta at most.
    EXPECT_LE(circle - v, circle * (1.0 - std::sin(theta) / theta) + 1e-6);
    EXPECT_GE(circle - v, 0.0);
    // Rings at R k / rings; the centre node is the gate.
    for (int k = 2; k <= g.nodes; ++k) {
      const int ring = (k - 2) / c.sectors + 1;
      EXPECT_NEAR(std::hypot(g.x[k], g.y[k]), rc * ring / c.rings, 2e-6);
    }
    EXPECT_EQ(readBoundary(stem + ".BC1").gate_node, 1);
  }
}

TEST(MeshgenDisk, CentreSprueEndsAtTheCentre) {
  harness::TempDir dir;
  const std::string stem = (dir.path() / "d").string();
  ASSERT_EQ(meshgen({"disk", "--out", stem, "--radius", "50", "--thickness", "2", "--rings", "5",
                     "--sectors", "12", "--sprue-length", "30", "--sprue-diameter", "5",
                     "--sprue-segments", "3"})
                .exit_code,
            0);
  const GeometryFile g = readGeometry(stem + ".PG1");
  expectSoundModel(g);
  const int last = g.elements;
  EXPECT_EQ(g.n2[last], 1);
  EXPECT_NEAR(volumes(g).beams, kPi * 0.25 * 0.25 * 3.0, 1e-6);
  EXPECT_NEAR(g.z[readBoundary(stem + ".BC1").gate_node], 3.0, 1e-9);
}

TEST(MeshgenFiles, MillimetreFilesDescribeTheSameModel) {
  harness::TempDir dir;
  const std::string cm = (dir.path() / "cm").string(), mm = (dir.path() / "mm").string();
  auto a = plateArgs(cm, 80, 40, 2.5, 8, 4);
  a.insert(a.end(), {"--sprue-length", "25"});
  auto b = plateArgs(mm, 80, 40, 2.5, 8, 4);
  b.insert(b.end(), {"--sprue-length", "25", "--units", "mm"});
  ASSERT_EQ(meshgen(a).exit_code, 0);
  ASSERT_EQ(meshgen(b).exit_code, 0);
  const GeometryFile gc = readGeometry(cm + ".PG1"), gm = readGeometry(mm + ".PG1");
  EXPECT_EQ(gm.factor1, 0.1);
  EXPECT_EQ(gm.factor2, 0.1);
  ASSERT_EQ(gc.nodes, gm.nodes);
  for (int k = 1; k <= gc.nodes; ++k) EXPECT_NEAR(gc.x[k], gm.x[k], 1e-9);
  EXPECT_NEAR(volumes(gc).part, volumes(gm).part, 1e-9);
  EXPECT_NEAR(volumes(gc).beams, volumes(gm).beams, 1e-9);
}

TEST(MeshgenFiles, LinesEndRightAfterTheirLastValue) {
  // An element line that ends right after its eighth value carries no thickness divisor, and a
  // node line that ends right after its code carries no further values; the cooling program
  // reads the numbers with at most five digits.
  harness::TempDir dir;
  const std::string stem = (dir.path() / "p").string();
  auto args = plateArgs(stem, 100, 50, 2, 4, 2);
  args.insert(args.end(), {"--sprue-length", "10", "--channel-depth", "12"});
  ASSERT_EQ(meshgen(args).exit_code, 0);
  for (const char* ext : {".PG1", ".BC1", ".CG1"}) {
    const std::string text = harness::readFile(stem + ext);
    EXPECT_EQ(text.find('\r'), std::string::npos) << ext;
    for (const auto& line : harness::lines(text)) {
      ASSERT_FALSE(line.empty()) << ext;
      EXPECT_NE(line.back(), ' ') << ext << ": '" << line << "'";
    }
  }
  for (const auto& line : readGeometry(stem + ".PG1").element_lines)
    for (int k = 0; k < 4; ++k) EXPECT_LE(words(line)[k].size(), 5u);
}

TEST(MeshgenChannels, TwoUShapedCircuitsOutsideThePart) {
  harness::TempDir dir;
  const std::string stem = (dir.path() / "p").string();
  auto args = plateArgs(stem, 100, 50, 2, 10, 5);
  args.insert(args.end(), {"--channel-depth", "10", "--channel-diameter", "8", "--sprue-length",
                           "30"});
  const RunResult r = meshgen(args);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(harness::readFile(stem + ".CG1"), harness::readFile(stem + ".CG3"));
  const GeometryFile c = readGeometry(stem + ".CG1");
  // Legs of 140 mm in three pieces, the 25 mm cross-over in one, per circuit.
  EXPECT_EQ(c.elements, 14);
  EXPECT_EQ(c.nodes, 16);
  double total = 0;
  for (int e = 1; e <= c.elements; ++e) {
    EXPECT_EQ(c.n3[e], 0);
    EXPECT_EQ(c.code[e], 20);
    EXPECT_NEAR(c.size[e], 0.8, 1e-12);
    EXPECT_EQ(std::fabs(c.z[c.n1[e]]), 1.0);
    EXPECT_EQ(c.z[c.n1[e]], c.z[c.n2[e]]) << "a circuit stays in its mould half";
    total += length(c, e);
  }
  EXPECT_NEAR(total, 2 * (14.0 + 2.5 + 14.0), 1e-5);
  // Each circuit is one chain from its inlet to its outlet, both at the near end x = -20 mm.
  const std::map<int, int> ends = {{1, 8}, {9, 16}};
  for (auto [inlet, outlet] : ends) {
    int at = inlet, steps = 0;
    while (at != outlet && steps < c.elements) {
      int next = 0;
      for (int e = 1; e <= c.elements; ++e)
        if (c.n1[e] == at) next = c.n2[e];
      ASSERT_NE(next, 0) << "chain broken at node " << at;
      at = next;
      ++steps;
    }
    EXPECT_EQ(at, outlet);
    EXPECT_NEAR(c.x[inlet], -2.0, 1e-9);
    EXPECT_NEAR(c.x[outlet], -2.0, 1e-9);
    EXPECT_NEAR(std::fabs(c.y[outlet] - c.y[inlet]), 2.5, 1e-9);
  }
  EXPECT_NE(r.out.find("circuit 2: inlet node 9, outlet node 16"), std::string::npos) << r.out;
}

TEST(MeshgenMould, BlockAroundPartAndChannels) {
  // A 100 x 50 mm plate with channels 10 mm off its mid-plane reaching 20 mm beyond it in x, a
  // margin of 10 mm and squares of 10 mm: 160 x 70 x 40 mm, 16 x 7 x 4 squares.
  harness::TempDir dir;
  const std::string stem = (dir.path() / "p").string();
  auto args = plateArgs(stem, 100, 50, 2, 10, 5);
  args.insert(args.end(), {"--channel-depth", "10", "--mould-square", "10", "--mould-margin", "10"});
  const RunResult r = meshgen(args);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::vector<std::string> rows = harness::lines(harness::readFile(stem + ".MG1"));
  size_t head = 0;
  while (head < rows.size() && rows[head].find("*/") == std::string::npos) ++head;
  ASSERT_LT(head + 1, rows.size());
  int elements = 0, nodes = 0;
  ASSERT_EQ(std::sscanf(rows[head + 1].c_str(), "%d %d", &elements, &nodes), 2);
  EXPECT_EQ(elements, 4 * (16 * 7 + 7 * 4 + 4 * 16));
  EXPECT_EQ(nodes, 2 * (17 * 8 + 8 * 5 + 5 * 17) - 4 * (17 + 8 + 5) + 8);
  EXPECT_EQ(rows.size(), head + 2 + elements + nodes);
  EXPECT_NE(r.out.find("p.MG1: 816 mould triangles, 410 nodes"), std::string::npos) << r.out;
  // Squares too small for a run are refused.
  args.insert(args.end(), {"--mould-square", "0.01"});
  EXPECT_EQ(meshgen(args).exit_code, 1);
}

TEST(MeshgenOptions, BadOptionsGiveAMessageAndExitCode1) {
  harness::TempDir dir;
  const std::string stem = (dir.path() / "bad").string();
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"cube", "--out", stem},
      {"plate", "--out", stem, "--length", "100", "--width", "50", "--thickness", "2", "--nx", "4"},
      {"plate", "--length", "100", "--width", "50", "--thickness", "2", "--nx", "4", "--ny", "2"},
      {"plate", "--out", stem, "--length", "-1", "--width", "50", "--thickness", "2", "--nx", "4",
       "--ny", "2"},
      {"plate", "--out", stem, "--length", "abc", "--width", "50", "--thickness", "2", "--nx", "4",
       "--ny", "2"},
      {"plate", "--out", stem, "--length", "100", "--width", "50", "--thickness", "2", "--nx", "0",
       "--ny", "2"},
      {"plate", "--out", stem, "--length", "100", "--width", "50", "--thickness", "2", "--nx",
       "2.5", "--ny", "2"},
      {"plate", "--out", stem, "--length", "100", "--width", "50", "--thickness", "nan", "--nx",
       "4", "--ny", "2"},
      {"plate", "--out", stem, "--length", "100", "--width", "50", "--thickness", "2", "--nx", "4",
       "--ny", "2", "--gate", "120,10"},
      {"plate", "--out", stem, "--length", "100", "--width", "50", "--thickness", "2", "--nx", "4",
       "--ny", "2", "--gate", "10"},
      {"plate", "--out", stem, "--length", "100", "--width", "50", "--thickness", "2", "--nx", "4",
       "--ny", "2", "--radius", "5"},
      {"plate", "--out", stem, "--length", "100", "--width", "50", "--thickness", "2", "--nx", "4",
       "--ny", "2", "--colour", "red"},
      {"plate", "--out", stem, "--length", "100", "--width", "50", "--thickness", "2", "--nx", "4",
       "--ny", "2", "--sprue-length"},
      {"plate", "--out", stem, "--length", "100", "--width", "50", "--thickness", "2", "--nx", "4",
       "--ny", "2", "--sprue-length", "20", "--sprue-dir", "up"},
      {"plate", "--out", stem, "--length", "100", "--width", "50", "--thickness", "2", "--nx", "4",
       "--ny", "2", "--sprue-length", "20", "--sprue-diameter", "4,-6"},
      {"plate", "--out", stem, "--length", "100", "--width", "50", "--thickness", "2", "--nx", "4",
       "--ny", "2", "--units", "inch"},
      {"plate", "--out", stem, "--length", "100", "--width", "50", "--thickness", "2", "--nx", "4",
       "--ny", "2", "--mould-square", "0"},
      {"plate", "--out", stem, "--length", "100", "--width", "50", "--thickness", "2", "--nx", "4",
       "--ny", "2", "--mould-square", "10", "--mould-margin", "-1"},
      {"plate", "--out", stem, "--length", "100", "--width", "50", "--thickness", "2", "--nx", "4",
       "--ny", "2", "--mould-square", "10", "--mould-box", "-30,130,-25,75,-40"},
      {"plate", "--out", stem, "--length", "100", "--width", "50", "--thickness", "2", "--nx", "4",
       "--ny", "2", "--mould-square", "10", "--mould-box", "-30,130,-25,75,-40,45"},
      // channels that cut into the part, and a sprue that runs through a channel
      {"plate", "--out", stem, "--length", "100", "--width", "50", "--thickness", "2", "--nx", "4",
       "--ny", "2", "--channel-depth", "4", "--channel-diameter", "8"},
      {"plate", "--out", stem, "--length", "100", "--width", "50", "--thickness", "2", "--nx", "4",
       "--ny", "2", "--sprue-length", "30", "--channel-depth", "10", "--channel-pitch", "2"},
      {"disk", "--out", stem, "--radius", "50", "--thickness", "2", "--rings", "3", "--sectors",
       "2"},
      {"disk", "--out", stem, "--radius", "50", "--thickness", "2", "--rings", "3", "--sectors",
       "8", "--nx", "3"},
      {"plate", "--out", (dir.path() / "missing" / "p").string(), "--length", "100", "--width",
       "50", "--thickness", "2", "--nx", "4", "--ny", "2"},
      {"plate", "--out", stem, "--length", "100", "--width", "50", "--thickness", "2", "--nx", "4",
       "--ny", "2", "--template", (dir.path() / "none").string()},
  };
  for (const auto& args : cases) {
    const RunResult r = meshgen(args);
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(r.exit_code, 1) << joined << "\n" << r.out;
    EXPECT_NE(r.out.find("meshgen: "), std::string::npos) << joined;
    EXPECT_FALSE(fs::exists(stem + ".PG1")) << joined;
  }
}

TEST(MeshgenFiles, AMillionTrianglesWidenTheNumberFields) {
  // Numbers beyond six digits widen their fields; the blanks between them stay, so the readers
  // take them as they take small ones.
  harness::TempDir dir;
  const std::string stem = (dir.path() / "big").string();
  ASSERT_EQ(meshgen(plateArgs(stem, 1000, 500, 2, 1000, 500)).exit_code, 0);
  const std::vector<std::string> rows = harness::lines(harness::readFile(stem + ".PG1"));
  size_t header = 0;
  while (header < rows.size() && rows[header].find("*/") == std::string::npos) ++header;
  ++header;
  ASSERT_EQ(rows.size(), header + 1 + 1000000 + 501501);
  EXPECT_EQ(words(rows[header]), (std::vector<std::string>{"1000000", "501501", "1.000000", "1.000000"}));
  const auto last_element = words(rows[header + 1000000]);
  ASSERT_EQ(last_element.size(), 8u);
  EXPECT_EQ(last_element[0], "1000000");
  EXPECT_EQ(last_element[2], "501501");   // the far corner closes the last cell
  const auto last_node = words(rows.back());
  ASSERT_EQ(last_node.size(), 5u);
  EXPECT_EQ(last_node[0], "501501");
  EXPECT_EQ(std::stod(last_node[1]), 100.0);
  EXPECT_EQ(std::stod(last_node[2]), 50.0);
}

TEST(MeshgenOptions, HelpNamesEveryOption) {
  const RunResult r = meshgen({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  for (const char* opt : {"--out", "--length", "--width", "--thickness", "--nx", "--ny", "--gate",
                          "--radius", "--rings", "--sectors", "--sprue-length", "--sprue-diameter",
                          "--sprue-segments", "--sprue-dir", "--channel-depth",
                          "--channel-diameter", "--channel-pitch", "--channel-overhang", "--mould-square",
                          "--mould-margin", "--mould-box", "--units",
                          "--template"})
    EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}

TEST(MeshgenTemplates, CopiesTheJobFilesOfAFolder) {
  harness::TempDir dir;
  const fs::path templates = dir.path() / "templates";
  fs::create_directory(templates);
  harness::writeFile(templates / "a.CPU", "cpu\n");
  harness::writeFile(templates / "a.PRC", "prc\n");
  harness::writeFile(templates / "a.MAL", "mal\n");
  harness::writeFile(templates / "notes.txt", "not a job file\n");
  const std::string stem = (dir.path() / "job").string();
  auto args = plateArgs(stem, 20, 10, 1, 2, 1);
  args.insert(args.end(), {"--template", templates.string()});
  ASSERT_EQ(meshgen(args).exit_code, 0);
  EXPECT_EQ(harness::readFile(stem + ".CPU"), "cpu\n");
  EXPECT_EQ(harness::readFile(stem + ".PRC"), "prc\n");
  EXPECT_EQ(harness::readFile(stem + ".MAL"), "mal\n");

  // Without a .CPU the job uses the installation default; a second .MAL is ambiguous, and a
  // missing .PRC cannot be made up.
  fs::remove(templates / "a.CPU");
  const std::string stem2 = (dir.path() / "job2").string();
  auto args2 = plateArgs(stem2, 20, 10, 1, 2, 1);
  args2.insert(args2.end(), {"--template", templates.string()});
  const RunResult r = meshgen(args2);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(fs::exists(stem2 + ".CPU"));
  EXPECT_NE(r.out.find("Standard/File.CPU"), std::string::npos);
  harness::writeFile(templates / "b.MAL", "mal\n");
  EXPECT_EQ(meshgen(args2).exit_code, 1);
  fs::remove(templates / "b.MAL");
  fs::remove(templates / "a.PRC");
  EXPECT_EQ(meshgen(args2).exit_code, 1);
}

TEST(MeshgenTemplates, AJobFolderCanBeItsOwnTemplate) {
  // Regenerating a job in place keeps its process and material files.
  harness::TempDir dir;
  harness::copyJob(fs::path(SUITE_SAMPLES_DIR) / "plate", dir.path());
  const std::string prc = harness::readFile(dir.path() / "plate.PRC");
  const std::string stem = (dir.path() / "plate").string();
  auto args = plateArgs(stem, 100, 50, 2, 4, 2);
  args.insert(args.end(), {"--template", dir.str()});
  ASSERT_EQ(meshgen(args).exit_code, 0);
  EXPECT_EQ(harness::readFile(dir.path() / "plate.PRC"), prc);
  EXPECT_EQ(readGeometry(stem + ".PG1").elements, 16);
}

TEST(MeshgenTemplates, GeneratedCircuitsRunThroughPipeAndCool) {
  // A plate of another size than the template's job: its channels run 1-12 and 13-24, while the
  // template's circuit lines name nodes 1-8 and 9-16.
  harness::TempDir dir;
  const fs::path sample = fs::path(SUITE_SAMPLES_DIR) / "plate";
  const std::string stem = (dir.path() / "big").string();
  auto args = plateArgs(stem, 200, 120, 3, 10, 6);
  args.insert(args.end(), {"--channel-depth", "12", "--mould-square", "30", "--mould-margin", "30", "--template",
                           sample.string()});
  const RunResult generated = meshgen(args);
  ASSERT_EQ(generated.exit_code, 0) << generated.out;
  EXPECT_NE(generated.out.find("circuit 1: inlet node 1, outlet node 12"), std::string::npos) << generated.out;
  EXPECT_NE(generated.out.find("circuit 2: inlet node 13, outlet node 24"), std::string::npos) << generated.out;

  // The template up to the circuit count as it stands; the circuit lines with the reported nodes
  // and the template's flow and coolant data.
  const std::string prc = harness::readFile(stem + ".PRC"), shipped = harness::readFile(sample / "plate.PRC");
  const size_t count = shipped.find("\n2\n1   1    8   0");
  ASSERT_NE(count, std::string::npos);
  EXPECT_EQ(prc.substr(0, count), shipped.substr(0, count));
  EXPECT_EQ(prc.substr(count),
            "\n2\n"
            "1   1   12   0   80.0   25.0   4.18e+07   6.10e+04   0.997   8.90e-03\n"
            "2   13   24   0   80.0   25.0   4.18e+07   6.10e+04   0.997   8.90e-03\n");

  const RunResult pipe = harness::run(PIPE_EXE, {stem, "1@"}, dir.str());
  ASSERT_EQ(pipe.exit_code, 0) << pipe.out;
  EXPECT_NE(pipe.out.find("Analysis has Completed"), std::string::npos) << pipe.out;
  const std::string pipe_report = harness::readFile(stem + ".PID3");
  for (const char* code : {"D5009", "D5010", "not solved"})
    EXPECT_EQ(pipe_report.find(code), std::string::npos) << code;
  fs::copy_file(stem + ".PI3", stem + ".PI1");
  const RunResult cool = harness::run(COOL_EXE, {stem, "1@", harness::installDir(), "2@"}, dir.str());
  ASSERT_EQ(cool.exit_code, 0) << cool.out;
  const std::string report = harness::readFile(stem + ".CD1");
  EXPECT_NE(report.find("Number of pipe= 2"), std::string::npos);
  EXPECT_NE(report.find("Cooling stage results summary"), std::string::npos);
  EXPECT_EQ(harness::errorLines(report), std::vector<std::string>{});
}

TEST(MeshgenTemplates, ProcessFileCircuitSection) {
  // A template without [Pipes_ProcessData] is copied with a warning; a circuit line it cannot read
  // stops the generator before it writes anything.
  harness::TempDir dir;
  const fs::path templates = dir.path() / "templates";
  fs::create_directory(templates);
  harness::writeFile(templates / "a.MAL", "mal\n");
  const std::string stem = (dir.path() / "job").string();
  auto args = plateArgs(stem, 100, 50, 2, 4, 2);
  args.insert(args.end(), {"--channel-depth", "10", "--template", templates.string()});
  harness::writeFile(templates / "a.PRC", "prc\n");
  RunResult r = meshgen(args);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(harness::readFile(stem + ".PRC"), "prc\n");
  EXPECT_NE(r.out.find("has no [Pipes_ProcessData] section"), std::string::npos) << r.out;

  // Line ends and the lines after the circuits stay; the circuit of a number the template lacks
  // takes the template's first line.
  harness::writeFile(templates / "a.PRC",
                     "x\r\n[Pipes_ProcessData]\r\ncolumns\r\n1\r\n\r\n7 3 4 1 0.3 20.0 1 2 3 4 tail\r\n[Next]\r\n");
  r = meshgen(args);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(harness::readFile(stem + ".PRC"),
            "x\r\n[Pipes_ProcessData]\r\ncolumns\r\n2\r\n"
            "1   1    8   1 0.3 20.0 1 2 3 4 tail\r\n2   9   16   1 0.3 20.0 1 2 3 4 tail\r\n[Next]\r\n");

  for (const char* bad : {"[Pipes_ProcessData]\ncolumns\nnone\n", "[Pipes_ProcessData]\ncolumns\n2\n1 1 8 0 80\n",
                          "[Pipes_ProcessData]\ncolumns\n1\n1 1 8\n"}) {
    fs::remove_all(dir.path() / "out");
    fs::create_directory(dir.path() / "out");
    harness::writeFile(templates / "a.PRC", bad);
    auto bad_args = plateArgs((dir.path() / "out" / "job").string(), 100, 50, 2, 4, 2);
    bad_args.insert(bad_args.end(), {"--channel-depth", "10", "--template", templates.string()});
    r = meshgen(bad_args);
    EXPECT_EQ(r.exit_code, 1) << bad;
    EXPECT_NE(r.out.find("[Pipes_ProcessData]"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_empty(dir.path() / "out")) << bad;
  }
}

TEST(MeshgenSample, ShippedPlateJobIsWhatTheGeneratorWrites) {
  // The command recorded in samples/plate/README.md.
  harness::TempDir dir;
  const std::string stem = (dir.path() / "plate").string();
  const RunResult r = meshgen({"plate", "--out", stem, "--length", "100", "--width", "50",
                               "--thickness", "2", "--nx", "20", "--ny", "10", "--sprue-length",
                               "40", "--sprue-diameter", "4,6", "--sprue-segments", "4",
                               "--channel-depth", "10", "--channel-diameter", "8", "--mould-square", "10",
                               "--mould-box", "-30,130,-30,80,-40,40"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const fs::path sample = fs::path(SUITE_SAMPLES_DIR) / "plate";
  for (const char* ext : {".PG1", ".BC1", ".CG1", ".CG3", ".MG1"}) {
    const std::string shipped = harness::readFile(sample / (std::string("plate") + ext));
    // The files hold no paths, so they must match byte for byte.
    EXPECT_EQ(harness::readFile(stem + ext), shipped) << ext;
  }
  const std::string readme = harness::readFile(sample / "README.md");
  EXPECT_NE(readme.find("--sprue-length 40 --sprue-diameter 4,6 --sprue-segments 4"),
            std::string::npos);
  EXPECT_NE(readme.find("--mould-square 10 --mould-box -30,130,-30,80,-40,40"), std::string::npos);
}

}  // namespace
