// The wedge element kernels: the rule, the rigid modes and volume of a distorted wedge, patch
// tests on an irregular tilted mesh, the oriented material, and the curl of a free strip whose
// faces differ in temperature (the closed form kappa = alpha dT / t) solved with the direct layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kamrel/assembly.h"
#include "kamrel/element.h"
#include "model/composite.h"
#include "linsolve/direct_sparse.h"

namespace {

struct RuleFixture : ::testing::Test {
  static void SetUpTestSuite() { vSetWedgeQuadrature(); }
};

double factorial(int n) { return n <= 1 ? 1.0 : n * factorial(n - 1); }

// Isotropic stiffness of E and nu (order 11, 22, 33, 12, 13, 23, engineering shear).
Matrix6 isotropic(double e, double nu) {
  Matrix6 c{};
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) c[i][j] = (i == j ? 1.0 : -nu) / e;
    c[i + 3][i + 3] = 2.0 * (1.0 + nu) / e;
  }
  vInvertMatrix6(c);
  return c;
}

// Transversely isotropic about axis 1.
Matrix6 transverse(double e11, double e22, double nu12, double nu23, double g12) {
  const LayerConstants layer{e11, e22, g12, e22 / (2.0 * (1.0 + nu23)), nu12, nu23};
  Matrix6 c = TransverseIsotropicCompliance(layer, kEngineeringShear);
  vInvertMatrix6(c);
  return c;
}

Mat3 rotation(double ax, double az) {   // about x by ax, then about z by az; rows are the axes
  const double cx = std::cos(ax), sx = std::sin(ax), cz = std::cos(az), sz = std::sin(az);
  const Mat3 rx = {Vector3{1, 0, 0}, Vector3{0, cx, -sx}, Vector3{0, sx, cx}};
  const Mat3 rz = {Vector3{cz, -sz, 0}, Vector3{sz, cz, 0}, Vector3{0, 0, 1}};
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += rz[i][k] * rx[k][j];
  return r;
}

Vector3 turn(const Mat3& r, const Vector3& v) {
  return {r[0][0] * v[0] + r[0][1] * v[1] + r[0][2] * v[2],
          r[1][0] * v[0] + r[1][1] * v[1] + r[1][2] * v[2],
          r[2][0] * v[0] + r[2][1] * v[1] + r[2][2] * v[2]};
}

// Eigenvalues of a symmetric matrix by cyclic Jacobi rotations.
std::vector<double> eigenvalues(std::vector<std::vector<double>> a) {
  const int n = static_cast<int>(a.size());
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) off += a[p][q] * a[p][q];
    if (off < 1e-300) break;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) {
        if (a[p][q] == 0.0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1.0 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < n; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < n; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
      }
  }
  std::vector<double> ev(n);
  for (int i = 0; i < n; ++i) ev[i] = a[i][i];
  std::sort(ev.begin(), ev.end(), [](double x, double y) { return std::fabs(x) < std::fabs(y); });
  return ev;
}

// A flat mesh of wedges: a triangulated rectangle nx x ny of cells, interior points shifted by
// `skew` of a cell, placed by the rotation `place` and offset by half the thickness either side.
struct WedgeMesh {
  int nPlanar = 0;
  std::vector<Vector3> mid;                 // planar points, 0-based
  std::vector<std::array<int, 4>> tri;      // 1-based corners into mid (0-based + 1)
  double t = 1.0;
  Mat3 place{};
  Vector3 normal{};
  std::vector<Vector3> nodes() const {      // 0-based: bottom 0..n-1, top n..2n-1
    std::vector<Vector3> x(2 * nPlanar);
    for (int p = 0; p < nPlanar; ++p)
      for (int a = 0; a < 3; ++a) {
        x[p][a] = mid[p][a] - 0.5 * t * normal[a];
        x[p + nPlanar][a] = mid[p][a] + 0.5 * t * normal[a];
      }
    return x;
  }
  WedgeNodes element(int e, const std::vector<Vector3>& x) const {
    WedgeNodes w{};
    for (int k = 1; k <= 3; ++k) {
      w[k] = x[tri[e][k]];
      w[k + 3] = x[tri[e][k] + nPlanar];
    }
    return w;
  }
  int dof(int e, int local) const {         // 0-based global DOF of element e's local node 1..6
    const int k = local <= 3 ? local : local - 3;
    return 3 * (tri[e][k] + (local <= 3 ? 0 : nPlanar));
  }
};

WedgeMesh makeMesh(int nx, int ny, double h, double t, double skew, const Mat3& place) {
  WedgeMesh m;
  m.t = t;
  m.place = place;
  m.normal = turn(place, Vector3{0, 0, 1});
  m.nPlanar = (nx + 1) * (ny + 1);
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) {
      double px = i * h, py = j * h;
      if (i > 0 && i < nx && j > 0 && j < ny) {
        px += skew * h * std::sin(1.7 * i + 2.3 * j);
        py += skew * h * std::cos(2.9 * i - 1.1 * j);
      }
      m.mid.push_back(turn(place, Vector3{px, py, 0.0}));
    }
  auto id = [&](int i, int j) { return j * (nx + 1) + i; };
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      if ((i + j) % 2 == 0) {
        m.tri.push_back({0, id(i, j), id(i + 1, j), id(i + 1, j + 1)});
        m.tri.push_back({0, id(i, j), id(i + 1, j + 1), id(i, j + 1)});
      } else {
        m.tri.push_back({0, id(i, j), id(i + 1, j), id(i, j + 1)});
        m.tri.push_back({0, id(i + 1, j), id(i + 1, j + 1), id(i, j + 1)});
      }
    }
  return m;
}

struct Assembled {
  int n = 0;
  std::vector<std::vector<double>> k;
  std::vector<double> f;
};

Assembled assemble(const WedgeMesh& m, const WedgeLoadCase& load,
                   const std::vector<double>& temperature /* per 0-based node */) {
  Assembled a;
  a.n = 6 * m.nPlanar;
  a.k.assign(a.n, std::vector<double>(a.n, 0.0));
  a.f.assign(a.n, 0.0);
  const auto x = m.nodes();
  WedgeElement el;
  for (int e = 0; e < static_cast<int>(m.tri.size()); ++e) {
    WedgeLoadCase lc = load;
    for (int k = 1; k <= 6; ++k) lc.dT[k] = temperature[m.dof(e, k) / 3];
    vWedgeElement(m.element(e, x), lc, 0.0, el);
    EXPECT_EQ(el.nBadPoints, 0);
    for (int p = 1; p <= 6; ++p)
      for (int a1 = 0; a1 < 3; ++a1) {
        const int gp = m.dof(e, p) + a1;
        a.f[gp] += el.f[3 * (p - 1) + a1 + 1];
        for (int q = 1; q <= 6; ++q)
          for (int a2 = 0; a2 < 3; ++a2)
            a.k[gp][m.dof(e, q) + a2] += el.k[3 * (p - 1) + a1 + 1][3 * (q - 1) + a2 + 1];
      }
  }
  return a;
}

// Solves K u = f with the listed DOFs held at zero, through the direct sparse layer.
std::vector<double> solve(Assembled a, const std::vector<int>& fixed) {
  for (int d : fixed) {
    for (int i = 0; i < a.n; ++i) a.k[d][i] = a.k[i][d] = 0.0;
    a.k[d][d] = 1.0;
    a.f[d] = 0.0;
  }
  std::vector<int> ia{1}, ja;
  std::vector<double> v;
  for (int r = 0; r < a.n; ++r) {
    for (int c = r; c < a.n; ++c)
      if (a.k[r][c] != 0.0 || c == r) {
        ja.push_back(c + 1);
        v.push_back(a.k[r][c]);
      }
    ia.push_back(static_cast<int>(ja.size()) + 1);
  }
  DirectSparseHandle h;
  std::vector<double> u(a.n, 0.0);
  EXPECT_EQ(iDirectSparseCreate(h, kDirectSparseDefaults), 0);
  EXPECT_EQ(iDirectSparseDefineStructure(h, kDirectSparseUpperTriangle, ia.data(), a.n, a.n,
                                         ja.data(), static_cast<int>(ja.size())), 0);
  EXPECT_EQ(iDirectSparseReorder(h, kDirectSparseDefaults, nullptr), 0);
  EXPECT_EQ(iDirectSparseFactorReal(h, kDirectSparsePositiveDefinite, v.data()), 0);
  EXPECT_EQ(iDirectSparseSolveReal(h, kDirectSparseDefaults, a.f.data(), 1, u.data()), 0);
  return u;
}

using ElementRule = RuleFixture;

TEST_F(ElementRule, SevenPointTriangleRuleAndGaussAreExactToDegreeFive) {
  const WedgeRule& q = gWedgeRule;
  for (int p = 0; p <= 5; ++p)
    for (int r = 0; p + r <= 5; ++r) {
      double sum = 0.0;
      for (int i = 1; i <= kTrianglePoints; ++i)
        sum += q.dW[i] * std::pow(q.dXi[i], p) * std::pow(q.dEta[i], r);
      EXPECT_NEAR(sum, factorial(p) * factorial(r) / factorial(p + r + 2), 1e-15)
          << "xi^" << p << " eta^" << r;
    }
  for (int p = 0; p <= 5; ++p) {
    double sum = 0.0;
    for (int j = 1; j <= kThicknessPoints; ++j) sum += q.dV[j] * std::pow(q.dZeta[j], p);
    EXPECT_NEAR(sum, p % 2 ? 0.0 : 2.0 / (p + 1), 1e-15) << "zeta^" << p;
  }
  // Shape functions: a partition of unity whose derivatives sum to zero.
  WedgeShape s;
  vWedgeShapeFunctions(0.2, 0.3, -0.4, s);
  double sum = 0.0, dsum[4] = {};
  for (int k = 1; k <= 6; ++k) {
    sum += s.dN[k];
    for (int r = 1; r <= 3; ++r) dsum[r] += s.dNr[k][r];
  }
  EXPECT_NEAR(sum, 1.0, 1e-15);
  for (int r = 1; r <= 3; ++r) EXPECT_NEAR(dsum[r], 0.0, 1e-15);
}

TEST_F(ElementRule, TiltedSkewedWedgeHasSixRigidModesAndVolumeAreaTimesThickness) {
  const Mat3 place = rotation(0.6, 0.9);
  const Vector3 p[4] = {{}, {0.0, 0.0, 0.0}, {3.0, 0.4, 0.0}, {0.7, 1.9, 0.0}};
  const double t = 0.35;
  const Vector3 n = turn(place, Vector3{0, 0, 1});
  WedgeNodes x{};
  for (int k = 1; k <= 3; ++k) {
    const Vector3 m = turn(place, p[k]);
    for (int a = 0; a < 3; ++a) {
      x[k][a] = m[a] - 0.5 * t * n[a] + 0.3;
      x[k + 3][a] = m[a] + 0.5 * t * n[a] + 0.3;
    }
  }
  const double area = 0.5 * ((p[2][0] - p[1][0]) * (p[3][1] - p[1][1]) -
                             (p[3][0] - p[1][0]) * (p[2][1] - p[1][1]));
  EXPECT_NEAR(dWedgeVolume(x), area * t, 1e-13);

  struct Case { const char* name; Matrix6 d; };
  Vec6 alpha{};
  const Case cases[] = {
      {"isotropic nu 0.3", isotropic(1e10, 0.3)},
      {"isotropic nu 0.45", isotropic(1e10, 0.45)},
      {"fibre", Matrix6{}},
  };
  for (const Case& c : cases) {
    WedgeLoadCase load;
    load.d = c.d;
    if (std::string(c.name) == "fibre")
      vOrientedMaterial(transverse(5e10, 1e10, 0.35, 0.45, 2e9), 2e-5, 6e-5, 0.8,
                        rotation(0.2, 0.5), load.d, alpha);
    WedgeElement el;
    vWedgeElement(x, load, 0.0, el);
    std::vector<std::vector<double>> k(18, std::vector<double>(18));
    for (int i = 0; i < 18; ++i)
      for (int j = 0; j < 18; ++j) {
        k[i][j] = el.k[i + 1][j + 1];
        EXPECT_NEAR(el.k[i + 1][j + 1], el.k[j + 1][i + 1], 1e-6 * std::fabs(el.k[1][1]));
      }
    const auto ev = eigenvalues(k);
    const double largest = std::fabs(ev.back());
    for (int i = 0; i < 6; ++i) EXPECT_LT(std::fabs(ev[i]), 1e-12 * largest) << c.name;
    EXPECT_GT(ev[6], 1e-6 * largest) << c.name;
  }
}

// Patch tests on an irregular mesh in a tilted plane: the residual K u - f of an exact linear
// field. A free uniform thermal strain and the release of a uniform residual stress must leave
// every DOF in balance (thickness strain included); a linear in-plane stretch and shear (faces
// free of traction) must leave the nodes off the rim in balance.
TEST_F(ElementRule, PatchTestsOnIrregularTiltedMesh) {
  const Mat3 place = rotation(0.4, 0.7);
  const WedgeMesh m = makeMesh(3, 3, 1.0, 0.3, 0.2, place);
  const auto x = m.nodes();
  const Vector3 e1 = turn(place, Vector3{std::cos(0.5), std::sin(0.5), 0.0});
  const Vector3 e2 = turn(place, Vector3{-std::sin(0.5), std::cos(0.5), 0.0});
  const Vector3 n = m.normal;
  const Mat3 frame = {e1, e2, n};

  struct Case {
    const char* name;
    bool fibre;
    double theta;     // uniform temperature above the reference
    double s1, s2;    // residual stresses along e1, e2
    bool linearField; // arbitrary linear field, interior nodes only
  };
  const Case cases[] = {
      {"uniform temperature, isotropic", false, 40.0, 0.0, 0.0, false},
      {"uniform temperature, fibre", true, 40.0, 0.0, 0.0, false},
      {"residual stress, isotropic", false, 0.0, 2e7, -1e7, false},
      {"residual stress, fibre", true, 0.0, 2e7, 1e7, false},
      {"linear field, fibre", true, 0.0, 0.0, 0.0, true},
  };
  for (const Case& c : cases) {
    WedgeLoadCase load;
    load.dTref = 300.0;
    if (c.fibre) {
      vOrientedMaterial(transverse(5e10, 1e10, 0.35, 0.45, 2e9), 2e-5, 6e-5, 0.7, frame, load.d,
                        load.alpha);
    } else {
      load.d = isotropic(1.2e10, 0.38);
      for (int a = 1; a <= 3; ++a) load.alpha[a] = 9e-5;
    }
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q) load.stress[p][q] = c.s1 * e1[p] * e1[q] + c.s2 * e2[p] * e2[q];
    const std::vector<double> temperature(2 * m.nPlanar, 300.0 + c.theta);
    const Assembled a = assemble(m, load, temperature);

    // The expected strain (engineering vector, global axes).
    Vec6 strain{};
    if (c.linearField) {
      // In-plane strains of the frame: the faces stay free of traction.
      const Vec6 inFrame = {0.0, 1e-3, -2e-3, 0.0, 3e-3, 0.0, 0.0};
      Mat3 ft{};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ft[i][j] = frame[j][i];
      Matrix6 back;
      vStrainTransform(ft, back);
      for (int r = 1; r <= 6; ++r)
        for (int q = 1; q <= 6; ++q) strain[r] += back[r][q] * inFrame[q];
    } else {
      Matrix6 compliance = load.d;
      vInvertMatrix6(compliance);
      const double s[7] = {0, load.stress[0][0], load.stress[1][1], load.stress[2][2],
                           load.stress[0][1], load.stress[0][2], load.stress[1][2]};
      for (int r = 1; r <= 6; ++r) {
        strain[r] = -c.theta * load.alpha[r];
        for (int q = 1; q <= 6; ++q) strain[r] -= compliance[r][q] * s[q];
      }
    }
    const double g[3][3] = {{strain[1], strain[4] / 2, strain[5] / 2},
                            {strain[4] / 2, strain[2], strain[6] / 2},
                            {strain[5] / 2, strain[6] / 2, strain[3]}};
    std::vector<double> u(a.n);
    for (int p = 0; p < 2 * m.nPlanar; ++p)
      for (int i = 0; i < 3; ++i)
        u[3 * p + i] = 0.01 * (i + 1) + g[i][0] * x[p][0] + g[i][1] * x[p][1] + g[i][2] * x[p][2];
    double scale = 0.0;
    for (int r = 0; r < a.n; ++r)
      for (int q = 0; q < a.n; ++q) scale = std::max(scale, std::fabs(a.k[r][q] * u[q]));
    for (int r = 0; r < a.n; ++r) {
      const int planar = (r / 3) % m.nPlanar;
      const int i = planar % 4, j = planar / 4;
      if (c.linearField && (i == 0 || i == 3 || j == 0 || j == 3)) continue;
      double res = -a.f[r];
      for (int q = 0; q < a.n; ++q) res += a.k[r][q] * u[q];
      EXPECT_LT(std::fabs(res), 1e-10 * scale) << c.name << " dof " << r;
    }
  }
}

TEST(WedgeMaterial, OrientationAverageAndRotation) {
  const Matrix6 iso = isotropic(1e10, 0.35);
  Matrix6 d;
  Vec6 alpha;
  // Isotropic: the same D for any share and frame, alpha isotropic.
  for (double share : {0.0, 0.3, 1.0}) {
    vOrientedMaterial(iso, 7e-5, 7e-5, share, rotation(0.7, -1.1), d, alpha);
    for (int r = 1; r <= 6; ++r) {
      for (int c = 1; c <= 6; ++c) EXPECT_NEAR(d[r][c], iso[r][c], 1e-6 * iso[1][1]);
      EXPECT_NEAR(alpha[r], r <= 3 ? 7e-5 : 0.0, 1e-18);
    }
  }
  const Matrix6 m = transverse(5e10, 1e10, 0.35, 0.45, 2e9);
  const Mat3 global = {Vector3{1, 0, 0}, Vector3{0, 1, 0}, Vector3{0, 0, 1}};
  // a = 1: D = M in the frame's axes; checked in global axes for the unrotated frame and
  // through the strain energy of a frame strain for a rotated one.
  vOrientedMaterial(m, 2e-5, 6e-5, 1.0, global, d, alpha);
  for (int r = 1; r <= 6; ++r)
    for (int c = 1; c <= 6; ++c) EXPECT_NEAR(d[r][c], m[r][c], 1e-6 * m[1][1]) << r << c;
  EXPECT_NEAR(alpha[1], 2e-5, 1e-18);
  EXPECT_NEAR(alpha[2], 6e-5, 1e-18);
  const Mat3 frame = rotation(0.5, 0.3);
  vOrientedMaterial(m, 2e-5, 6e-5, 1.0, frame, d, alpha);
  Matrix6 back;
  Mat3 ft{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) ft[i][j] = frame[j][i];
  vStrainTransform(ft, back);   // frame strain -> global strain
  Matrix6 inFrame{};
  for (int r = 1; r <= 6; ++r)
    for (int c = 1; c <= 6; ++c)
      for (int p = 1; p <= 6; ++p)
        for (int q = 1; q <= 6; ++q) inFrame[r][c] += back[p][r] * d[p][q] * back[q][c];
  for (int r = 1; r <= 6; ++r)
    for (int c = 1; c <= 6; ++c) EXPECT_NEAR(inFrame[r][c], m[r][c], 1e-6 * m[1][1]) << r << c;
  // The global thermal strain along e1 is alpha11.
  Vec6 inFrameAlpha{};
  Matrix6 to;
  vStrainTransform(frame, to);
  for (int r = 1; r <= 6; ++r)
    for (int c = 1; c <= 6; ++c) inFrameAlpha[r] += to[r][c] * alpha[c];
  EXPECT_NEAR(inFrameAlpha[1], 2e-5, 1e-18);
  EXPECT_NEAR(inFrameAlpha[2], 6e-5, 1e-18);
  EXPECT_NEAR(inFrameAlpha[4], 0.0, 1e-18);
  // a = 0.5: in-plane isotropic.
  vOrientedMaterial(m, 2e-5, 6e-5, 0.5, global, d, alpha);
  EXPECT_NEAR(d[1][1], d[2][2], 1e-9 * d[1][1]);
  EXPECT_NEAR(d[4][4], 0.5 * (d[1][1] - d[1][2]), 1e-9 * d[1][1]);
  EXPECT_NEAR(alpha[1], alpha[2], 1e-18);
}

// The free strip: faces at Tb (bottom) and Tt (top) above the reference, supported 3-2-1 at
// bottom-face corner nodes; the mid-surface deflection fitted by a quadratic in x and y gives
// the curvature, against the closed form -alpha (Tb - Tt) / t (the hotter face concave).
struct StripResult { double kx, ky; std::vector<double> u; WedgeMesh m; };

StripResult freeStrip(double hOverT, double nu, double tBottom, double tTop, double skew) {
  const double t = 0.2;
  const int nx = 10, ny = 2;
  StripResult r;
  r.m = makeMesh(nx, ny, hOverT * t, t, skew, rotation(0.0, 0.0));
  const WedgeMesh& m = r.m;
  WedgeLoadCase load;
  load.d = isotropic(1e10, nu);
  for (int a = 1; a <= 3; ++a) load.alpha[a] = 1e-4;
  load.dTref = 300.0;
  std::vector<double> temperature(2 * m.nPlanar);
  for (int p = 0; p < m.nPlanar; ++p) {
    temperature[p] = tBottom;
    temperature[p + m.nPlanar] = tTop;
  }
  const Assembled a = assemble(m, load, temperature);
  const int n0 = 0, n1 = nx, n2 = ny * (nx + 1);   // bottom corners (0,0), (L,0), (0,b)
  r.u = solve(a, {3 * n0, 3 * n0 + 1, 3 * n0 + 2, 3 * n1 + 1, 3 * n1 + 2, 3 * n2 + 2});
  // Least squares w = c0 + c1 x + c2 y + c3 x^2 + c4 xy + c5 y^2 (normal equations).
  double ata[6][7] = {};
  for (int p = 0; p < m.nPlanar; ++p) {
    const double px = m.mid[p][0], py = m.mid[p][1];
    const double w = 0.5 * (r.u[3 * p + 2] + r.u[3 * (p + m.nPlanar) + 2]);
    const double row[6] = {1, px, py, px * px, px * py, py * py};
    for (int i = 0; i < 6; ++i) {
      for (int j = 0; j < 6; ++j) ata[i][j] += row[i] * row[j];
      ata[i][6] += row[i] * w;
    }
  }
  for (int i = 0; i < 6; ++i)
    for (int k = i + 1; k < 6; ++k) {
      const double f = ata[k][i] / ata[i][i];
      for (int j = i; j < 7; ++j) ata[k][j] -= f * ata[i][j];
    }
  double c[6];
  for (int i = 5; i >= 0; --i) {
    c[i] = ata[i][6];
    for (int j = i + 1; j < 6; ++j) c[i] -= ata[i][j] * c[j];
    c[i] /= ata[i][i];
  }
  r.kx = 2.0 * c[3];
  r.ky = 2.0 * c[5];
  return r;
}

TEST_F(ElementRule, FreeStripCurlsByAlphaDeltaTOverThickness) {
  const double t = 0.2, alpha = 1e-4, tb = 360.0, tt = 340.0;
  const double kappa = -alpha * (tb - tt) / t;   // w'' < 0: the hotter bottom face is concave
  std::printf("  h/t    nu=0 (x)  nu=0.4 (x)  nu=0.4 (y)  of alpha dT/t\n");
  for (double ht : {0.25, 0.5, 1.0, 2.5, 5.0}) {
    const StripResult r0 = freeStrip(ht, 0.0, tb, tt, 0.0);
    const StripResult r4 = freeStrip(ht, 0.4, tb, tt, 0.0);
    std::printf("  %4.2f   %8.4f  %10.4f  %10.4f\n", ht, r0.kx / kappa, r4.kx / kappa,
                r4.ky / kappa);
    EXPECT_NEAR(r0.kx / kappa, 1.0, 0.05) << "h/t " << ht << " nu 0";
    EXPECT_NEAR(r4.kx / kappa, 1.0, 0.05) << "h/t " << ht << " nu 0.4";
    EXPECT_NEAR(r4.ky / kappa, 1.0, 0.05) << "h/t " << ht << " nu 0.4 across";
  }
  // On a skewed mesh too.
  const StripResult skewed = freeStrip(2.5, 0.4, tb, tt, 0.2);
  EXPECT_NEAR(skewed.kx / kappa, 1.0, 0.05);
}

TEST_F(ElementRule, UniformTemperatureGivesFreeContractionUnderThreeTwoOneSupport) {
  const double alpha = 1e-4, theta = 50.0;
  const StripResult r = freeStrip(2.0, 0.4, 300.0 + theta, 300.0 + theta, 0.15);
  const auto x = r.m.nodes();
  double largest = 0.0, err = 0.0;
  for (size_t p = 0; p < x.size(); ++p)
    for (int a = 0; a < 3; ++a) {
      const double expected = -alpha * theta * (x[p][a] - x[0][a]);
      largest = std::max(largest, std::fabs(expected));
      err = std::max(err, std::fabs(r.u[3 * p + a] - expected));
    }
  EXPECT_LT(err, 1e-9 * largest);
  EXPECT_NEAR(r.kx, 0.0, 1e-9);
}

}  // namespace

namespace {

// The sparse system of a strip (3-2-1 support through node codes): every row starts with a
// positive diagonal, lists each column once, n = 6b - 6; its solution for two load vectors from
// one factorisation equals the dense solves with the supports as fixed DOFs.
TEST_F(ElementRule, SparseSystemFactoredOnceMatchesDenseSolves) {
  const WedgeMesh m = makeMesh(6, 2, 0.5, 0.2, 0.15, rotation(0.0, 0.0));
  const int b = m.nPlanar, nNodes = 2 * b;
  std::vector<int> codes(nNodes + 1, 1);
  const int n1 = 1, n2 = 6 + 1, n3 = 2 * 7 + 1;   // bottom corners (0,0), (L,0), (0,w), 1-based
  codes[n1] = -1;
  codes[n2] = -2;
  codes[n3] = -3;
  std::vector<WedgeTriangle> triangles;
  for (const auto& t : m.tri)
    triangles.push_back({0, t[1] + 1, t[2] + 1, t[3] + 1, t[1] + 1 + b, t[2] + 1 + b, t[3] + 1 + b});
  WarpSystem sys;
  vBuildWarpSystem(nNodes, triangles, codes, sys);
  EXPECT_EQ(sys.nEquations, 6 * b - 6);

  WedgeLoadCase load;
  vOrientedMaterial(transverse(5e10, 1e10, 0.35, 0.45, 2e9), 2e-5, 6e-5, 0.8,
                    rotation(0.0, 0.4), load.d, load.alpha);
  load.dTref = 300.0;
  for (int p = 0; p < 3; ++p) load.stress[p][p] = p == 2 ? 0.0 : 1e7 * (p + 1);
  const auto x = m.nodes();
  std::vector<double> residual(sys.nEquations + 1, 0.0), total(sys.nEquations + 1, 0.0);
  std::vector<double> temperature(nNodes);
  for (int p = 0; p < nNodes; ++p) temperature[p] = p < b ? 360.0 : 330.0;
  WedgeElement el;
  for (size_t e = 0; e < triangles.size(); ++e) {
    for (int k = 1; k <= 6; ++k) load.dT[k] = temperature[triangles[e][k] - 1];
    vWedgeElement(m.element(static_cast<int>(e), x), load, 0.0, el);
    vAddElement(triangles[e], codes, el.k, &el.f, sys, &total);
    vAddElementLoad(triangles[e], codes, el.fResidual, sys, residual);
  }
  std::vector<int> sign;
  vFinishRows(sys, sign);
  for (int r = 1; r <= sys.nEquations; ++r) {
    EXPECT_EQ(sys.ja[sys.ia[r]], r);
    EXPECT_GT(sys.a[sys.ia[r]], 0.0);
    std::vector<int> cols(sys.ja.begin() + sys.ia[r], sys.ja.begin() + sys.ia[r + 1]);
    std::sort(cols.begin(), cols.end());
    EXPECT_EQ(std::adjacent_find(cols.begin(), cols.end()), cols.end()) << "row " << r;
  }
  WarpDirectSolve solver;
  ASSERT_EQ(iFactorWarpSystem(sys, nMemoryLimitMegabytes(), solver), 0);

  // Dense reference: the same element loop, supports as fixed DOFs.
  const std::vector<int> fixed = {0, 1, 2, 3 * (n2 - 1) + 1, 3 * (n2 - 1) + 2, 3 * (n3 - 1) + 2};
  for (bool thermal : {false, true}) {
    load.bThermal = thermal;
    std::vector<double> xs;
    ASSERT_EQ(iSolveWarpSystem(solver, thermal ? total : residual, xs), 0);
    const Assembled a = assemble(m, load, temperature);
    const std::vector<double> dense = solve(a, fixed);
    double largest = 0.0, err = 0.0;
    for (int r = 1; r <= sys.nEquations; ++r) {
      const int dof = sys.equationDof[r] - 1;
      largest = std::max(largest, std::fabs(dense[dof]));
      err = std::max(err, std::fabs(xs[r] - dense[dof]));
    }
    EXPECT_GT(largest, 0.0);
    EXPECT_LT(err, 1e-9 * largest) << (thermal ? "residual and cooling" : "residual alone");
  }
}

// Two plates that share no node: the factor reports the singular system, never a zero answer.
TEST_F(ElementRule, DisjointPlatesAreReportedSingular) {
  const WedgeMesh m = makeMesh(2, 1, 1.0, 0.2, 0.0, rotation(0.0, 0.0));
  const int b = m.nPlanar;
  std::vector<WedgeTriangle> triangles;
  for (int copy = 0; copy < 2; ++copy)
    for (const auto& t : m.tri) {
      const int o = copy * 2 * b;
      triangles.push_back({0, t[1] + 1 + o, t[2] + 1 + o, t[3] + 1 + o, t[1] + 1 + b + o,
                           t[2] + 1 + b + o, t[3] + 1 + b + o});
    }
  std::vector<int> codes(4 * b + 1, 1);
  codes[1] = -1;
  codes[3] = -2;
  codes[4] = -3;
  WarpSystem sys;
  vBuildWarpSystem(4 * b, triangles, codes, sys);
  WedgeLoadCase load;
  load.d = isotropic(1e10, 0.3);
  auto x = m.nodes();
  WedgeElement el;
  for (size_t e = 0; e < triangles.size(); ++e) {
    WedgeNodes w{};
    for (int k = 1; k <= 6; ++k) {
      const int node = triangles[e][k] - 1;
      w[k] = x[node % (2 * b)];
      if (node >= 2 * b) w[k][0] += 10.0;
    }
    vWedgeElement(w, load, 0.0, el);
    vAddElement(triangles[e], codes, el.k, nullptr, sys, nullptr);
  }
  std::vector<int> sign;
  vFinishRows(sys, sign);
  WarpDirectSolve solver;
  EXPECT_NE(iFactorWarpSystem(sys, 0, solver), 0);
  EXPECT_EQ(solver.sFailedCall, "factor");
  std::vector<double> xs;
  EXPECT_NE(iSolveWarpSystem(solver, std::vector<double>(sys.nEquations + 1, 1.0), xs), 0);
}

}  // namespace
