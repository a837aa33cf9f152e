// The model checks: aspect ratios, duplicate elements and coincident nodes, channels that cross the
// part (against the all-pairs test on random models), the cavity inside the mould, and the
// outward mould normals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "cool/checks.h"
#include "cool/run.h"
#include "cool/input.h"
#include "cool/records.h"
#include "model/elementshape.h"
#include "tests/cool/cool_job.h"

namespace {

using cooljob::CoolJobTest;
using cooljob::vReplace;
using ::testing::HasSubstr;
using ::testing::Not;

// A mould box from `lo` to `hi` in the mould geometry layout, its triangles wound inward when
// `inward` (the program turns them out).
std::string MouldBox(const double lo[3], const double hi[3], bool inward) {
  static const int kTriangles[12][3] = {{1, 4, 3}, {1, 3, 2}, {1, 2, 5}, {2, 6, 5}, {2, 3, 6}, {3, 7, 6},
                                        {3, 8, 7}, {4, 8, 3}, {4, 5, 8}, {1, 5, 4}, {5, 6, 7}, {5, 7, 8}};
  std::string text = "/* mould box */\n12 8 1.0 1.0\n";
  for (int k = 0; k < 12; ++k) {
    const int* t = kTriangles[k];
    text += std::to_string(k + 1) + " " + std::to_string(t[0]) + " " +
            std::to_string(inward ? t[2] : t[1]) + " " + std::to_string(inward ? t[1] : t[2]) + " 0.0\n";
  }
  const int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  for (int q = 0; q < 8; ++q) {
    char line[128];
    std::snprintf(line, sizeof line, "%d %.6f %.6f %.6f 0\n", q + 1, corner[q][0] ? hi[0] : lo[0],
                  corner[q][1] ? hi[1] : lo[1], corner[q][2] ? hi[2] : lo[2]);
    text += line;
  }
  return text;
}

TEST(CoolAspectRatio, CircumradiusOverInradius) {
  // Isosceles triangles of legs 1 over a base c.
  struct Case {
    double c, ratio;
    bool counted;
  };
  for (const Case& c : {Case{1, 2.0, false}, Case{1.9, 10.53, true}, Case{1.8, 5.56, false}}) {
    const Vector3 p1{0, 0, 0}, p2{c.c, 0, 0}, p3{c.c / 2, std::sqrt(1 - c.c * c.c / 4), 0};
    const double r = dTriangleAspectRatio(p1, p2, p3);
    EXPECT_NEAR(r, c.ratio, 0.01) << c.c;
    EXPECT_EQ(r >= kBadAspectRatio, c.counted) << c.c;
  }
}

class CoolChecks : public CoolJobTest {};

TEST_F(CoolChecks, CountsBadlyShapedElements) {
  // Right isosceles triangles (part and box) are fine; the runner (L / 2r = 2.5) and the three
  // channel elements (1.25) are short.
  Run();
  const std::string report = Report();
  EXPECT_THAT(report, HasSubstr("   The # of tri-element with aspect ratio > 10 = 0\n"));
  EXPECT_THAT(report, HasSubstr("   The # of runner-element with aspect ratio < 5  = 1\n"));
  EXPECT_THAT(report, HasSubstr("   The # of channel-element with aspect ratio< 5  = 3\n"));
}

TEST_F(CoolChecks, DuplicateElementsAndCoincidentNodesInBothOrders) {
  vReplace(files[".PG1"], "3 5 1.0 1.0\n", "4 5 1.0 1.0\n");
  vReplace(files[".PG1"], "3 1 5 0 0.4 2 0.0 0.0\n", "3 1 5 0 0.4 2 0.0 0.0\n4 3 1 2 0.2 1 0.0 0.0\n");
  files[".CG1"] =
      "/* two channels, the second starting where the first ends */\n"
      "4 6 1.0 1.0\n"
      "1 1 2 0 0.8 20 0.0 0.0\n2 2 3 0 0.8 20 0.0 0.0\n3 3 4 0 0.8 20 0.0 0.0\n4 5 6 0 0.8 20 0.0 0.0\n"
      "1 -1.0 0.5 -1.0 0\n2 0.0 0.5 -1.0 0\n3 1.0 0.5 -1.0 0\n4 2.0 0.5 -1.0 0\n5 2.0 0.5 -1.0 0\n"
      "6 3.0 0.5 -1.0 0\n";
  Run();
  const std::string report = Report();
  EXPECT_THAT(report, HasSubstr("\n !! error D4010 !!  Part elm. #     1      4 overlap\n"));
  EXPECT_THAT(report, HasSubstr("\n !! error D4010 !!  Part elm. #     4      1 overlap\n"));
  EXPECT_THAT(report, HasSubstr("\n !! error D4011 !!  Part node #     9     10 error in coordinate\n"));
  EXPECT_THAT(report, HasSubstr("\n !! error D4011 !!  Part node #    10      9 error in coordinate\n"));
  EXPECT_EQ(gCool.input_error, 0);   // reported, the run goes on
}

TEST_F(CoolChecks, ChannelThroughThePartOnceAndParallelNever) {
  // A connector before the triangles: the crossing channel is named by its position in the
  // channel file (4), not by its list index less the part header (3).
  vReplace(files[".PG1"], "3 5 1.0 1.0\n", "4 5 1.0 1.0\n");
  vReplace(files[".PG1"], "1 1 2 3 0.2 1 0.0 0.0\n", "1 1 2 0 0.0 -1 0.0 0.0\n2 1 2 3 0.2 1 0.0 0.0\n");
  vReplace(files[".PG1"], "2 1 3 4 0.2 1", "3 1 3 4 0.2 1");
  vReplace(files[".PG1"], "3 1 5 0 0.4 2", "4 1 5 0 0.4 2");
  files[".CG1"] =
      "/* a straight channel, one through the first triangle, one in the part's plane */\n"
      "5 8 1.0 1.0\n"
      "1 1 2 0 0.8 20 0.0 0.0\n2 2 3 0 0.8 20 0.0 0.0\n3 3 4 0 0.8 20 0.0 0.0\n4 5 6 0 0.1 20 0.0 0.0\n"
      "5 7 8 0 0.1 20 0.0 0.0\n"
      "1 -1.0 0.5 -1.0 0\n2 0.0 0.5 -1.0 0\n3 1.0 0.5 -1.0 0\n4 2.0 0.5 -1.0 0\n"
      "5 0.666667 0.333333 -1.0 0\n6 0.666667 0.333333 1.0 0\n7 0.2 0.1 0.0 0\n8 0.9 0.1 0.0 0\n";
  Run();
  const std::string report = Report();
  const std::string hit = "\n !! Error D5008 !!  Channel elm. #     4  intercepts with melt-part elm. #     1\n";
  const size_t at = report.find(hit);
  ASSERT_NE(at, std::string::npos) << report;
  EXPECT_EQ(report.find(hit, at + 1), std::string::npos);
  EXPECT_EQ(report.find("D5008 !!  Channel elm. #     5"), std::string::npos);
  EXPECT_EQ(gCool.input_error, 0);
}

TEST(CoolCrossings, GridGivesTheAllPairsResult) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.0, 10.0), small(-0.6, 0.6);
  std::vector<CrossingTriangle> triangles;
  std::vector<CrossingSegment> segments;
  for (int t = 1; t <= 400; ++t) {
    CrossingTriangle tr;
    tr.number = t;
    const double c[3] = {u(rng), u(rng), u(rng) * 0.1};
    for (auto& p : tr.p)
      for (int a = 0; a < 3; ++a) p[a] = c[a] + small(rng);
    triangles.push_back(tr);
  }
  for (int s = 1; s <= 300; ++s) {
    CrossingSegment sg;
    sg.number = 1000 + s;
    for (int a = 0; a < 3; ++a) {
      sg.q1[a] = u(rng);
      sg.q2[a] = sg.q1[a] + 2.0 * small(rng);
    }
    sg.q1[2] = -1.0 + u(rng) * 0.2;   // most cross the layer of triangles
    sg.q2[2] = 1.0 - u(rng) * 0.1;
    segments.push_back(sg);
  }
  std::vector<std::pair<int, int>> expected;
  for (const auto& tr : triangles)
    for (const auto& sg : segments)
      if (bSegmentCrossesTriangle(tr.p[0], tr.p[1], tr.p[2], sg.q1, sg.q2)) expected.emplace_back(tr.number, sg.number);
  ASSERT_GT(expected.size(), 20u);
  EXPECT_EQ(FindSegmentTriangleCrossings(triangles, segments), expected);
}

TEST_F(CoolChecks, CavityOutsideTheMouldSurface) {
  // The part reaches x = 1: a box face 0.005 cm inside it is tolerated, 0.02 cm stops the run.
  const double lo[3] = {-3.0, -3.0, -3.0};
  double hi[3] = {0.995, 3.0, 3.0};
  files[".MG1"] = MouldBox(lo, hi, true);
  Run();
  EXPECT_THAT(Report(), Not(HasSubstr("D4017")));
  hi[0] = 0.98;
  files[".MG1"] = MouldBox(lo, hi, false);
  Write();
  EXPECT_EXIT(
      {
        vCheckWorkingFiles();
        vCheckCoolDataStructure();
      },
      ::testing::ExitedWithCode(1), cooljob::NoSanitizerReport());
  EXPECT_THAT(Report(), HasSubstr("\n !! Error D4017 !!  Cavity out of mold surface\n"));
}

// Every mould normal points away from the mean of the mould nodes.
void vExpectOutwardNormals(double cx, double cy, double cz, double at_least) {
  const CoolModel& m = gCool;
  int mould = 0;
  for (int e = 1; e <= m.element_total; ++e) {
    if (m.kind[e] != kMouldTriangle) continue;
    ++mould;
    const double g[3] = {(m.x[m.node1[e]] + m.x[m.node2[e]] + m.x[m.node3[e]]) / 3.0 - cx,
                         (m.y[m.node1[e]] + m.y[m.node2[e]] + m.y[m.node3[e]]) / 3.0 - cy,
                         (m.z[m.node1[e]] + m.z[m.node2[e]] + m.z[m.node3[e]]) / 3.0 - cz};
    const double length = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
    EXPECT_GT((g[0] * m.dir_x[e] + g[1] * m.dir_y[e] + g[2] * m.dir_z[e]) / length, at_least) << e;
  }
  EXPECT_GT(mould, 0);
}

TEST_F(CoolChecks, MouldNormalsOutwardOnTheDefaultAndAGivenBox) {
  Run();
  vExpectOutwardNormals(gCool.centre_x, gCool.centre_y, gCool.centre_z, 0.5);
  const double lo[3] = {-3.0, -3.0, -3.0}, hi[3] = {4.0, 3.0, 3.0};
  files[".MG1"] = MouldBox(lo, hi, true);
  Run();
  vExpectOutwardNormals(0.5, 0.0, 0.0, 0.1);
}

TEST(CoolMouldNormals, OutwardOnATube) {
  // A tube of radius 2 along z, its triangles wound either way.
  constexpr int kAround = 16, kAlong = 4;
  CoolModel& m = gCool;
  m = CoolModel{};
  m.element_bound = 2 * kAround * kAlong;
  m.node_bound = kAround * (kAlong + 1);
  m.unknown_bound = m.element_bound;
  vAllocateCoolArrays();
  for (int j = 0; j <= kAlong; ++j)
    for (int i = 0; i < kAround; ++i) {
      const int n = ++m.node_total;
      const double a = 2.0 * M_PI * i / kAround;
      m.x[n] = static_cast<float>(2.0 * std::cos(a));
      m.y[n] = static_cast<float>(2.0 * std::sin(a));
      m.z[n] = static_cast<float>(j);
    }
  auto node = [](int i, int j) { return j * kAround + (i % kAround) + 1; };
  for (int j = 0; j < kAlong; ++j)
    for (int i = 0; i < kAround; ++i) {
      const int quad[4] = {node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)};
      for (int half = 0; half < 2; ++half) {
        const int e = ++m.element_total;
        m.kind[e] = kMouldTriangle;
        m.node1[e] = quad[0];
        m.node2[e] = quad[half == 0 ? 1 : 2];
        m.node3[e] = quad[half == 0 ? 2 : 3];
        if ((i + j + half) % 3 == 0) std::swap(m.node2[e], m.node3[e]);
      }
    }
  vElementDirections();
  vOrientMouldNormals();
  for (int e = 1; e <= m.element_total; ++e) {
    const double g[3] = {(m.x[m.node1[e]] + m.x[m.node2[e]] + m.x[m.node3[e]]) / 3.0,
                         (m.y[m.node1[e]] + m.y[m.node2[e]] + m.y[m.node3[e]]) / 3.0, 0.0};
    const double radial = (g[0] * m.dir_x[e] + g[1] * m.dir_y[e]) / std::hypot(g[0], g[1]);
    EXPECT_GT(radial, 0.95) << e;
  }
}

}  // namespace
