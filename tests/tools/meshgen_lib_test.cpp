// The mesh generator's library: both cuts of plates and disks give the counts, the areas and the
// orientation of their closed forms, every cell is covered once, and a writer that cannot write
// says so instead of leaving a half file unnoticed.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "tests/support/harness.h"
#include "tools/meshgen/meshfiles.h"
#include "tools/meshgen/partmesh.h"

namespace {

using namespace meshgen;

double dSignedArea(const PartMesh& m, int e) {
  const int a = m.n1[e], b = m.n2[e], c = m.n3[e];
  return 0.5 * ((m.x[b] - m.x[a]) * (m.y[c] - m.y[a]) - (m.y[b] - m.y[a]) * (m.x[c] - m.x[a]));
}

// Every inner edge is shared by exactly two triangles, every boundary edge by one: the triangles
// cover the shape without gap or overlap. Returns the number of boundary edges.
int iBoundaryEdges(const PartMesh& m) {
  std::map<std::pair<int, int>, int> uses;
  for (int e = 1; e <= m.iElements(); ++e) {
    const int v[3] = {m.n1[e], m.n2[e], m.n3[e]};
    for (int k = 0; k < 3; ++k) ++uses[std::minmax(v[k], v[(k + 1) % 3])];
  }
  int boundary = 0;
  for (const auto& [edge, count] : uses) {
    EXPECT_LE(count, 2) << edge.first << "-" << edge.second;
    if (count == 1) ++boundary;
  }
  return boundary;
}

struct ShapeCase {
  const char* name;
  bool disk;
  CellCut cut;
  int a, b;   // nx, ny or rings, sectors
};

TEST(MeshgenLibrary, PlatesAndDisksMatchTheirClosedForms) {
  const ShapeCase cases[] = {{"plate alternating", false, CellCut::kAlternating, 7, 3},
                             {"plate uniform", false, CellCut::kUniform, 5, 4},
                             {"disk alternating", true, CellCut::kAlternating, 6, 13},
                             {"disk uniform", true, CellCut::kUniform, 4, 24},
                             {"disk one ring", true, CellCut::kUniform, 1, 3}};
  for (const ShapeCase& c : cases) {
    PartMesh m;
    double area = 0.0;
    int triangles = 0, nodes = 0, boundary = 0;
    if (c.disk) {
      const double radius = 3.0;
      vBuildDisk(m, {radius, c.a, c.b, 0.2, c.cut});
      area = 0.5 * c.b * radius * radius * std::sin(2.0 * kPi / c.b);   // the outer polygon
      triangles = c.b * (2 * c.a - 1);
      nodes = 1 + c.a * c.b;
      boundary = c.b;
      EXPECT_EQ(m.gate_node, 1) << c.name;
    } else {
      vBuildPlate(m, {7.0, 2.5, c.a, c.b, 0.2, c.cut});
      area = 7.0 * 2.5;
      triangles = 2 * c.a * c.b;
      nodes = (c.a + 1) * (c.b + 1);
      boundary = 2 * (c.a + c.b);
      EXPECT_EQ(m.gate_node, ((c.b + 1) / 2) * (c.a + 1) + 1) << c.name;   // nearest the middle of x = 0
    }
    EXPECT_EQ(m.iElements(), triangles) << c.name;
    EXPECT_EQ(m.triangles, triangles) << c.name;
    EXPECT_EQ(m.iNodes(), nodes) << c.name;
    double sum = 0.0;
    for (int e = 1; e <= m.iElements(); ++e) {
      EXPECT_GT(dSignedArea(m, e), 0.0) << c.name << ": triangle " << e << " is not counter-clockwise";
      EXPECT_EQ(m.code[e], kPartTriangleCode);
      sum += dSignedArea(m, e);
    }
    EXPECT_NEAR(sum, area, 1e-12 * area) << c.name;
    EXPECT_NEAR(Volumes(m).part, 0.2 * area, 1e-12 * area) << c.name;
    EXPECT_EQ(iBoundaryEdges(m), boundary) << c.name;
  }
}

TEST(MeshgenLibrary, UniformCutsEveryCellAlongTheSameDiagonal) {
  // Plate cell (i, j) into a-b-c and a-c-d, a its lower left corner; disk cell from its inner
  // corner at the lower angle to the outer one at the higher angle, outward triangle first.
  PartMesh plate;
  vBuildPlate(plate, {2.0, 1.0, 2, 1, 0.1, CellCut::kUniform});
  const std::vector<std::vector<int>> plate_triangles = {{1, 2, 5}, {1, 5, 4}, {2, 3, 6}, {2, 6, 5}};
  for (int e = 1; e <= 4; ++e)
    EXPECT_EQ((std::vector<int>{plate.n1[e], plate.n2[e], plate.n3[e]}), plate_triangles[e - 1]) << e;

  PartMesh disk;
  vBuildDisk(disk, {1.0, 2, 4, 0.1, CellCut::kUniform});
  // Centre fan 1-2-3 ... 1-5-2, then ring 1 -> 2: (2, 6, 7), (2, 7, 3), ...
  EXPECT_EQ((std::vector<int>{disk.n1[4], disk.n2[4], disk.n3[4]}), (std::vector<int>{1, 5, 2}));
  EXPECT_EQ((std::vector<int>{disk.n1[5], disk.n2[5], disk.n3[5]}), (std::vector<int>{2, 6, 7}));
  EXPECT_EQ((std::vector<int>{disk.n1[6], disk.n2[6], disk.n3[6]}), (std::vector<int>{2, 7, 3}));
  EXPECT_EQ((std::vector<int>{disk.n1[12], disk.n2[12], disk.n3[12]}), (std::vector<int>{5, 6, 2}));
}

TEST(MeshgenLibrary, SprueTapersFromTheInjectionEndToTheGate) {
  PartMesh m;
  vBuildDisk(m, {2.0, 2, 8, 0.2, CellCut::kAlternating});
  // 4 cm along -z, 0.3 cm at the injection end, 0.5 cm at the gate, four beams.
  vAddSprue(m, {4.0, 0.3, 0.5, 4, 2, -1});
  EXPECT_EQ(m.beams, 4);
  EXPECT_EQ(m.injection_node, m.iNodes());
  EXPECT_DOUBLE_EQ(m.z[m.injection_node], -4.0);
  const int first = m.triangles + 1, last = m.triangles + m.beams;
  EXPECT_EQ(m.n1[first], m.injection_node);
  EXPECT_EQ(m.n2[last], m.gate_node);
  EXPECT_DOUBLE_EQ(m.size[first], 0.325);   // diameter at the middle of each beam
  EXPECT_DOUBLE_EQ(m.size[last], 0.475);
  // Truncated cone: pi h (R^2 + R r + r^2) / 3 with radii 0.15 and 0.25, less what the
  // middle-diameter cylinders leave out (h (d2 - d1)^2 pi / 48 per piece, 4 pieces of 1 cm).
  const double cone = kPi * 4.0 * (0.15 * 0.15 + 0.15 * 0.25 + 0.25 * 0.25) / 3.0;
  const double left_out = 4 * kPi * 1.0 * 0.05 * 0.05 / 48.0;
  EXPECT_NEAR(Volumes(m).sprue, cone - left_out, 1e-12);
}

TEST(MeshgenLibrary, WritersReportAFileTheyCannotWrite) {
  harness::TempDir dir;
  PartMesh m;
  vBuildDisk(m, {1.0, 1, 3, 0.1, CellCut::kUniform});
  const std::string missing = (dir.path() / "no such folder" / "job").string();
  EXPECT_EQ(sWritePartGeometry(missing + ".PG1", m, {"t"}, {}).rfind("cannot write '" + missing + ".PG1': ", 0), 0u);
  EXPECT_NE(sWriteBoundaryConditions(missing + ".BC1", m), "");
  EXPECT_NE(sWriteChannelGeometry(missing + ".CG1", ChannelMesh{}, {"t"}, {}), "");
  EXPECT_EQ(sWritePartGeometry("/dev/full", m, {"t"}, {}), "writing '/dev/full' failed");
  const std::string ok = (dir.path() / "job.PG1").string();
  EXPECT_EQ(sWritePartGeometry(ok, m, {"A disk", "of one ring"}, {}), "");
  const std::vector<std::string> rows = harness::lines(harness::readFile(ok));
  ASSERT_EQ(rows.size(), 3u + 1u + 3u + 4u);
  EXPECT_EQ(rows[0], "/* A disk");
  EXPECT_EQ(rows[1], "   of one ring");
  EXPECT_EQ(rows[2], "   written by meshgen */");
}

}  // namespace
