// The kernel integrals over triangle and line sources: against exact integrals, subdivided
// quadrature, the solid angle, and a channel meshed into triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "cool/kernels.h"

namespace {

constexpr double kPi = std::numbers::pi;

double dDot(const Vector3& u, const Vector3& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }
Vector3 vCross(const Vector3& u, const Vector3& v) {
  return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}
Vector3 vMinus(const Vector3& u, const Vector3& v) { return {u[0] - v[0], u[1] - v[1], u[2] - v[2]}; }
Vector3 vMid(const Vector3& u, const Vector3& v) { return {0.5 * (u[0] + v[0]), 0.5 * (u[1] + v[1]), 0.5 * (u[2] + v[2])}; }
Vector3 vUnit(Vector3 u) {
  const double l = std::sqrt(dDot(u, u));
  return {u[0] / l, u[1] / l, u[2] / l};
}

// A triangle with its normal (p3 - p2) x (p2 - p1), as the model orients it.
TriangleSource sTriangle(const Vector3& p1, const Vector3& p2, const Vector3& p3) {
  TriangleSource s{p1, p2, p3, {}, 0.0};
  const Vector3 n = vCross(vMinus(p3, p2), vMinus(p2, p1));
  s.area = 0.5 * std::sqrt(dDot(n, n));
  s.normal = vUnit(n);
  return s;
}

// The kernel sums over the triangle split 4^level times (no floor), the reference for smooth
// and near-singular integrands alike.
KernelValues vSubdivided(const Vector3& x, const Vector3& n, const TriangleSource& s, int level) {
  if (level == 0) {
    KernelValues v;
    vTriangleSourceKernel(x, n, s, false, kWantG | kWantH | kWantK | kWantW, v);
    return v;
  }
  const Vector3 m12 = vMid(s.p1, s.p2), m23 = vMid(s.p2, s.p3), m31 = vMid(s.p3, s.p1);
  KernelValues sum;
  for (const TriangleSource& t : {TriangleSource{s.p1, m12, m31, s.normal, s.area / 4},
                                  TriangleSource{m12, s.p2, m23, s.normal, s.area / 4},
                                  TriangleSource{m31, m23, s.p3, s.normal, s.area / 4},
                                  TriangleSource{m23, m31, m12, s.normal, s.area / 4}}) {
    const KernelValues v = vSubdivided(x, n, t, level - 1);
    sum.G += v.G, sum.H += v.H, sum.K += v.K, sum.W += v.W;
  }
  return sum;
}

// Signed solid angle of the triangle seen from x (positive where the normal points away from x).
double dSolidAngle(const Vector3& x, const TriangleSource& s) {
  const Vector3 a = vMinus(s.p1, x), b = vMinus(s.p2, x), c = vMinus(s.p3, x);
  const double la = std::sqrt(dDot(a, a)), lb = std::sqrt(dDot(b, b)), lc = std::sqrt(dDot(c, c));
  const double triple = dDot(a, vCross(b, c));
  const double below = la * lb * lc + dDot(a, b) * lc + dDot(b, c) * la + dDot(c, a) * lb;
  const double omega = 2.0 * std::atan2(std::fabs(triple), below);
  const double side = dDot(vMinus(s.p1, x), s.normal);
  return side > 0.0 ? omega : -omega;
}

TEST(CoolKernels, FlatTriangleFarAndNearAgainstExactAndSubdividedIntegrals) {
  vSetQuadratureRules(6, 13);
  const TriangleSource s = sTriangle({0, 0, 0}, {1.2, 0.1, 0.0}, {0.3, 0.9, 0.1});
  const Vector3 n = vUnit({0.2, -0.4, 0.9});
  struct Case {
    Vector3 x;
    double tolerance;   // relative, of the 13-point rule against the reference
  };
  for (const Case c : {Case{{8.0, 5.0, 6.0}, 1e-9}, Case{{0.5, 0.3, 1.5}, 2e-5}, Case{{0.6, 0.4, -0.6}, 5e-3}}) {
    KernelValues v;
    vTriangleSourceKernel(c.x, n, s, false, kWantG | kWantH | kWantK | kWantW, v);
    const KernelValues ref = vSubdivided(c.x, n, s, 6);
    const double scale = std::fabs(ref.G) + std::fabs(ref.W);
    EXPECT_NEAR(v.G, ref.G, c.tolerance * scale) << c.x[2];
    EXPECT_NEAR(v.K, ref.K, c.tolerance * scale) << c.x[2];
    EXPECT_NEAR(v.W, ref.W, c.tolerance * scale) << c.x[2];
    // H is the solid angle over -4 pi.
    EXPECT_NEAR(v.H, -dSolidAngle(c.x, s) / (4.0 * kPi), c.tolerance * scale) << c.x[2];
    EXPECT_NEAR(ref.H, -dSolidAngle(c.x, s) / (4.0 * kPi), 1e-9) << c.x[2];
  }
}

TEST(CoolKernels, SelfTermsOfAnEquilateralTriangle) {
  vSetQuadratureRules(4, 4);
  const double h = 0.5 / std::sqrt(3.0);   // centroid to edge
  const TriangleSource s = sTriangle({0, 0, 0}, {0.5, std::sqrt(3.0) / 2, 0}, {1, 0, 0});
  const double area = std::sqrt(3.0) / 4;
  const double g_self = 2.0 * area * std::log(std::tan(75.0 * kPi / 180) / std::tan(15.0 * kPi / 180));
  EXPECT_NEAR(g_self, 2.281, 1e-3);
  // The closed loop of dtheta / rho: each edge seen at 120 degrees, int h ds / (h^2 + s^2)^(3/2).
  const double loop = 3.0 * (1.0 / (h * std::sqrt(h * h + 0.25)));
  const Vector3 c{0.5, std::sqrt(3.0) / 6, 0};
  for (const bool part_row : {true, false}) {
    KernelValues v{9, 9, 9, 9};
    if (part_row) {
      vTriangleKernelPartRow(c, s.normal, s, true, v);
      EXPECT_DOUBLE_EQ(v.K, 0.0);
      EXPECT_NEAR(v.W, -loop / (4.0 * kPi), 1e-12);
      EXPECT_LT(v.W, 0.0);
    } else {
      vTriangleKernelMouldRow(c, s, true, v);
    }
    EXPECT_NEAR(v.G, g_self / (4.0 * kPi), 1e-12);
    EXPECT_DOUBLE_EQ(v.H, 0.0);
  }
  EXPECT_NEAR(dTriangleSelfSingleLayer(s), g_self, 1e-12);
}

TEST(CoolKernels, DistanceFloorInPartRowsOnly) {
  vSetQuadratureRules(4, 4);
  const TriangleSource s = sTriangle({0, 0, 0}, {0.5, std::sqrt(3.0) / 2, 0}, {1, 0, 0});
  const Vector3 x{0.5, 0.3, 0.01};   // near the centroid, off the element
  const double floor = 0.7 * std::sqrt(static_cast<float>(s.area));
  KernelValues part, mould;
  vTriangleKernelPartRow(x, s.normal, s, false, part);
  vTriangleKernelMouldRow(x, s, false, mould);
  // Every rule point lies within the floor: the part row sees them all at the floor distance.
  EXPECT_NEAR(part.G, s.area / floor / (4.0 * kPi), 1e-12);
  KernelValues exact;
  vTriangleSourceKernel(x, s.normal, s, false, kWantG | kWantH, exact);
  EXPECT_DOUBLE_EQ(mould.G, exact.G);
  EXPECT_DOUBLE_EQ(mould.H, exact.H);
  EXPECT_GT(std::fabs(mould.G - part.G), 0.1 * part.G);   // the true distances differ from the floor
}

// The packed sources give each source what the single-source core gives, to the bit: both rules,
// with and without the floor (some sources near enough for it and the exact W), every set of
// values, and a last pack with empty lanes.
TEST(CoolKernels, PackedSourcesGiveTheSingleSourceValues) {
  std::vector<TriangleSource> sources(1);   // 1-based, as the model numbers them
  for (int k = 0; k < 19; ++k) {
    const double a = 0.37 * k, z = 0.05 * (k % 5) - 0.1;
    sources.push_back(sTriangle({std::cos(a), std::sin(a), z}, {std::cos(a) + 0.4, std::sin(a) + 0.1, z + 0.03 * k},
                                {std::cos(a) + 0.1, std::sin(a) + 0.5, z}));
  }
  std::vector<int> which;
  for (int j = 19; j >= 2; j -= 1) which.push_back(j);   // not in source order, source 1 left out
  const std::vector<Vector3> points = {{0.2, 0.1, 0.0}, {1.1, 0.3, 0.02}, {3.0, -2.0, 1.5}};
  const Vector3 n_row = vUnit({0.3, -0.2, 1.0});
  for (const int rule : {4, 13}) {
    vSetQuadratureRules(4, rule);
    TrianglePack pack;
    vPackTriangles(sources, which, pack);
    int near = 0;
    for (const Vector3& x : points) {
      for (const bool floor : {false, true}) {
        for (const unsigned want : {kWantG | kWantH, kWantG | kWantK, kWantG | kWantH | kWantK | kWantW}) {
          std::vector<KernelValues> packed(sources.size());
          vTrianglePackKernels(x, n_row, pack, sources, floor, want, packed);
          EXPECT_EQ(packed[1].G, 0.0);   // not in the pack: untouched
          for (const int j : which) {
            KernelValues one;
            vTriangleSourceKernel(x, n_row, sources[static_cast<size_t>(j)], floor, want, one);
            const KernelValues& p = packed[static_cast<size_t>(j)];
            SCOPED_TRACE(testing::Message() << "rule " << rule << " source " << j << " floor " << floor << " want " << want);
            EXPECT_EQ(p.G, one.G);
            if (want & kWantH) {
              EXPECT_EQ(p.H, one.H);
            }
            if (want & kWantK) {
              EXPECT_EQ(p.K, one.K);
            }
            if (want & kWantW) {
              EXPECT_EQ(p.W, one.W);
              if (floor && p.W == dTriangleHypersingular(x, n_row, sources[static_cast<size_t>(j)])) ++near;
            }
          }
        }
      }
    }
    EXPECT_GT(near, 0) << "no source near enough for the floor";
  }
}

// A straight channel of radius a along z from 0 to length, as line elements and as a tube of
// triangles whose normals point into the channel.
struct Tube {
  double a, length;
  std::vector<LineSource> lines;
  std::vector<TriangleSource> triangles;
};

Tube sTube(double a, double length, int pieces, int around, int along) {
  Tube t{a, length, {}, {}};
  for (int k = 0; k < pieces; ++k) {
    const double z0 = length * k / pieces, z1 = length * (k + 1) / pieces;
    t.lines.push_back(LineSource{{0, 0, z0}, {0, 0, z1}, {0, 0, 1}, z1 - z0, a});
  }
  for (int j = 0; j < along; ++j) {
    const double z0 = length * j / along, z1 = length * (j + 1) / along;
    for (int i = 0; i < around; ++i) {
      const double f0 = 2 * kPi * i / around, f1 = 2 * kPi * (i + 1) / around;
      const Vector3 a0{a * std::cos(f0), a * std::sin(f0), z0}, a1{a * std::cos(f1), a * std::sin(f1), z0};
      const Vector3 b0{a * std::cos(f0), a * std::sin(f0), z1}, b1{a * std::cos(f1), a * std::sin(f1), z1};
      for (TriangleSource s : {sTriangle(a0, a1, b1), sTriangle(a0, b1, b0)}) {
        const Vector3 c{(s.p1[0] + s.p2[0] + s.p3[0]) / 3, (s.p1[1] + s.p2[1] + s.p3[1]) / 3, 0};
        if (dDot(c, s.normal) > 0.0) {   // point it into the channel
          std::swap(s.p2, s.p3);
          for (double& v : s.normal) v = -v;
        }
        t.triangles.push_back(s);
      }
    }
  }
  return t;
}

TEST(CoolKernels, ChannelAsLineSourceEqualsTheTubeMeshedIntoTriangles) {
  vSetQuadratureRules(6, 13);
  const Tube tube = sTube(0.5, 2.0, 40, 256, 96);
  const Vector3 n = vUnit({0.3, -0.5, 0.8});
  for (const Vector3 x : {Vector3{1.2, 0.3, 1.1}, Vector3{0.0, -2.0, 2.6}, Vector3{3.0, 1.0, -1.0}}) {
    KernelValues lines, mesh;
    for (const LineSource& s : tube.lines) {
      KernelValues v;
      vLineKernelPartRow(x, n, s, v);
      lines.G += tube.a * v.G, lines.H += tube.a * v.H, lines.K += tube.a * v.K, lines.W += tube.a * v.W;
    }
    for (const TriangleSource& s : tube.triangles) {
      KernelValues v;
      vTriangleSourceKernel(x, n, s, false, kWantG | kWantH | kWantK | kWantW, v);
      mesh.G += v.G, mesh.H += v.H, mesh.K += v.K, mesh.W += v.W;
    }
    const double scale = std::fabs(mesh.G) + std::fabs(mesh.W);
    EXPECT_NEAR(lines.G, mesh.G, 1e-4 * scale) << x[0];
    EXPECT_NEAR(lines.H, mesh.H, 1e-4 * scale) << x[0];
    EXPECT_NEAR(lines.K, mesh.K, 1e-4 * scale) << x[0];
    EXPECT_NEAR(lines.W, mesh.W, 1e-4 * scale) << x[0];
  }
  // A line row across the channel, its centroid on the channel's axis: G and H averaged over its
  // points, off the axis but for the centroid.
  const LineRow across{{-3.0, 0.0, 3.0}, {3.0, 0.0, 3.0}, 6.0};
  KernelValues lines, mesh;
  for (const LineSource& s : tube.lines) {
    KernelValues v;
    vLineKernelLineRow(across, s, v);
    lines.G += tube.a * v.G, lines.H += tube.a * v.H;
  }
  for (const TriangleSource& s : tube.triangles) {
    KernelValues v;
    vTriangleKernelLineRow(across, s, v);
    mesh.G += v.G, mesh.H += v.H;
  }
  EXPECT_NEAR(lines.G, mesh.G, 1e-4 * mesh.G);
  EXPECT_NEAR(lines.H, mesh.H, 1e-4 * mesh.G);
}

TEST(CoolKernels, GaussOfALongChannel) {
  // a times the double layer over a closed long channel: 0 outside, 1 inside (near the middle).
  vSetQuadratureRules(6, 4);
  const Tube tube = sTube(0.4, 400.0, 4000, 1, 0);
  for (const Vector3 x : {Vector3{0.9, 0.0, 200.05}, Vector3{0.2, 0.1, 200.05}, Vector3{0.0, 0.0, 200.05}}) {
    double H = 0.0;
    for (const LineSource& s : tube.lines) {
      KernelValues v;
      vLineKernelMouldRow(x, s, v);
      H += tube.a * v.H;
    }
    const bool inside = std::hypot(x[0], x[1]) < tube.a;
    EXPECT_NEAR(H, inside ? 1.0 : 0.0, 1e-5) << x[0];
  }
}

TEST(CoolKernels, OnAxisClosedFormsAgreeWithTheRingKernelJustOffTheAxis) {
  vSetQuadratureRules(6, 4);
  const double a = 0.5;
  const LineSource self{{0, 0, 0}, {0, 0, 2}, {0, 0, 1}, 2.0, a};
  struct Case {
    double z;   // the row point on the axis: inside the source, then beyond its end
  };
  for (const Case c : {Case{0.3}, Case{1.0}, Case{2.4}, Case{-0.8}}) {
    KernelValues axial;
    vLineKernelOnAxis({0, 0, c.z}, self, axial);
    KernelValues ring;
    const int pieces = 400;
    for (int k = 0; k < pieces; ++k) {
      const LineSource piece{{0, 0, 2.0 * k / pieces}, {0, 0, 2.0 * (k + 1) / pieces}, {0, 0, 1}, 2.0 / pieces, a};
      KernelValues v;
      vLineSourceKernel({1e-6, 0, c.z}, {0, 0, 1}, piece, kWantG | kWantH, v);
      ring.G += v.G, ring.H += v.H;
    }
    EXPECT_NEAR(axial.G, ring.G, 1e-7) << c.z;
    EXPECT_NEAR(axial.H, ring.H, 1e-7) << c.z;
  }
  // A channel element seen from itself (every row point on the axis): the axial integrals
  // averaged over its points, times the length.
  const LineRow row{{0, 0, 0}, {0, 0, 2}, 2.0};
  KernelValues v;
  vLineKernelLineRow(row, self, v);
  double G = 0.0;
  for (int m = 1; m <= gQuadrature.line_points; ++m) {
    const double t = 1.0 + gQuadrature.xi[m];
    G += gQuadrature.line_weight[m] * 0.5 * (std::asinh((2.0 - t) / a) + std::asinh(t / a));
  }
  EXPECT_NEAR(v.G, G, 1e-12);
}

TEST(CoolKernels, ExactHypersingularAgainstSubdivision) {
  vSetQuadratureRules(4, 13);
  const TriangleSource s = sTriangle({0, 0, 0}, {1, 0, 0}, {0.3, 0.9, 0});
  const Vector3 tilted = vUnit({0.3, -0.4, 0.8});
  struct Case {
    Vector3 x, n;
  };
  // A neighbour's centroid in the plane, points just off the plane and across a thin part, a
  // tilted row direction, a far point.
  for (const Case& c : {Case{{0.77, -0.3, 0}, {0, 0, 1}}, Case{{-0.4, 0.5, 0}, {0, 0, -1}},
                        Case{{0.4, 0.3, 0.2}, {0, 0, 1}}, Case{{0.4, 0.3, -0.05}, tilted},
                        Case{{1.3, 0.2, 0.1}, tilted}, Case{{3, -2, 1.5}, tilted}}) {
    const double reference = vSubdivided(c.x, c.n, s, 7).W;
    EXPECT_NEAR(dTriangleHypersingular(c.x, c.n, s), reference, 1e-6 * std::fabs(reference) + 1e-9);
  }
  // From its own centroid: the finite part, the self term.
  const Vector3 centre{(0 + 1 + 0.3) / 3.0, 0.3, 0};
  EXPECT_NEAR(dTriangleHypersingular(centre, s.normal, s), dTriangleSelfHypersingular(s) / (4.0 * kPi), 1e-12);
}

}  // namespace
