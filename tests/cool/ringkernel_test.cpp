// The hypergeometric series, the elliptic integrals and the ring kernel against closed forms and
// against adaptive quadrature of the triangle kernels' integrands around the ring.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "cool/ringkernel.h"

namespace {

constexpr double kPi = std::numbers::pi;

double dDot(const Vector3& u, const Vector3& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }
Vector3 vUnit(Vector3 u) {
  const double l = std::sqrt(dDot(u, u));
  return {u[0] / l, u[1] / l, u[2] / l};
}
Vector3 vCross(const Vector3& u, const Vector3& v) {
  return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

// Gauss-Legendre rule of n points on [-1, 1] by Newton's method on P_n.
void vLegendre(int n, std::vector<double>& x, std::vector<double>& w) {
  x.assign(static_cast<size_t>(n), 0.0);
  w.assign(static_cast<size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) {
    double t = std::cos(kPi * (i + 0.75) / (n + 0.5)), dp = 0.0;
    for (int it = 0; it < 100; ++it) {
      double p0 = 1.0, p1 = t;
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2.0 * k - 1.0) * t * p1 - (k - 1.0) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      dp = n * (t * p1 - p0) / (t * t - 1.0);
      const double step = p1 / dp;
      t -= step;
      if (std::fabs(step) < 1e-16) break;
    }
    x[static_cast<size_t>(i)] = t;
    w[static_cast<size_t>(i)] = 2.0 / ((1.0 - t * t) * dp * dp);
  }
}

// int_{-pi}^{pi} f, the intervals halving towards 0 (where the point lies nearest the ring).
double dGraded(const std::function<double(double)>& f) {
  static std::vector<double> gx, gw;
  if (gx.empty()) vLegendre(24, gx, gw);
  std::vector<double> cuts{0.0};
  for (double t = 1e-7; t < kPi; t *= 2.0) cuts.push_back(t);
  cuts.push_back(kPi);
  double sum = 0.0;
  for (size_t i = 1; i < cuts.size(); ++i) {
    const double half = 0.5 * (cuts[i] - cuts[i - 1]), mid = 0.5 * (cuts[i] + cuts[i - 1]);
    for (size_t k = 0; k < gx.size(); ++k) sum += gw[k] * half * (f(mid + half * gx[k]) + f(-mid - half * gx[k]));
  }
  return sum;
}

struct Values {
  double G, H, K, W;
};

// The triangle family's integrands around the ring of radius a about axis d through y, the wall
// normal pointing to the axis, integrated over the ring angle.
Values vReference(const Vector3& x, const Vector3& y, const Vector3& d, double a, const Vector3& n) {
  const Vector3 e1 = vUnit(vCross(d, std::abs(d[0]) < 0.9 ? Vector3{1, 0, 0} : Vector3{0, 1, 0}));
  const Vector3 e2 = vCross(d, e1);
  auto parts = [&](double phi, int which) {
    Vector3 nj, r;
    for (int c = 0; c < 3; ++c) {
      nj[c] = -(std::cos(phi) * e1[c] + std::sin(phi) * e2[c]);
      r[c] = y[c] - a * nj[c] - x[c];
    }
    const double R = std::sqrt(dDot(r, r));
    const double rnj = dDot(r, nj), rni = dDot(r, n);
    switch (which) {
      case 0: return 1.0 / R;
      case 1: return -rnj / (R * R * R);
      case 2: return -rni / (R * R * R);
      default: return dDot(n, nj) / (R * R * R) - 3.0 * rni * rnj / std::pow(R, 5);
    }
  };
  double v[4];
  for (int which = 0; which < 4; ++which) {
    v[which] = dGraded([&](double phi) { return parts(phi, which); }) / (4.0 * kPi);
  }
  return {v[0], v[1], v[2], v[3]};
}

Values vRing(const Vector3& x, const Vector3& y, const Vector3& d, double a, const Vector3& n) {
  RingQuantities q;
  vRingKernel(x, y, d, a, q);
  Values v{};
  vRingSingleLayer(q, v.G);
  vRingDoubleLayer(q, v.H);
  vRingAdjointLayer(q, n, v.K);
  vRingHypersingular(q, n, v.W);
  return v;
}

TEST(CoolRingKernel, SeriesAndEllipticIntegralsAgree) {
  bool converged = false;
  EXPECT_DOUBLE_EQ(dHypergeometricSeries(0.5, 0.5, 1.0, 0.0, converged), 1.0);
  EXPECT_TRUE(converged);
  for (double m : {0.0, 0.1, 0.3, 0.5}) {
    double K = 0, E = 0;
    vEllipticKE(m, std::sqrt(1.0 - m), K, E);
    EXPECT_NEAR(K, 0.5 * kPi * dHypergeometricSeries(0.5, 0.5, 1.0, m, converged), 1e-9) << m;
    EXPECT_NEAR(E, 0.5 * kPi * dHypergeometricSeries(-0.5, 0.5, 1.0, m, converged), 1e-9) << m;
    if (m > 0.0) {
      // 2F1(3/2, 5/2; 2; m) from K and E.
      const double from_ke = 4.0 * ((1.0 + m) * E - (1.0 - m) * K) / (3.0 * kPi * m * (1.0 - m) * (1.0 - m));
      EXPECT_NEAR(dHypergeometricSeries(1.5, 2.5, 2.0, m, converged), from_ke, 1e-8 * from_ke) << m;
    }
  }
  // Near m = 1 the arithmetic-geometric mean keeps its digits (values to 15 digits).
  double K = 0, E = 0;
  vEllipticKE(0.9999, 0.01, K, E);
  EXPECT_NEAR(K, 5.9915893405069964, 1e-13);
  EXPECT_NEAR(E, 1.0002745824306630, 1e-13);
  // The series crawls there and stops at its term limit.
  dHypergeometricSeries(1.5, 2.5, 2.0, 0.99999, converged);
  EXPECT_FALSE(converged);
}

TEST(CoolRingKernel, PointOffTheRingPlaneMatchesTheRingIntegrals) {
  // Ring a = 0.4 about the z axis; the point 1 cm from the axis, 0.3 cm above; the row direction
  // along the axis, away from the ring.
  const Values v = vRing({1.0, 0.0, 0.3}, {0, 0, 0}, {0, 0, 1}, 0.4, {0, 0, 1});
  EXPECT_NEAR(v.G, 0.492438372207817, 1e-12);
  EXPECT_NEAR(v.H, -0.068731768655423, 1e-12);
  EXPECT_NEAR(v.K, 0.176588318429728, 1e-12);
  EXPECT_NEAR(v.W, 0.264278053655801, 1e-12);
}

TEST(CoolRingKernel, MatchesAdaptiveQuadratureFromFarToTheWall) {
  const Vector3 d = vUnit({1, 2, 2});
  const Vector3 e1 = vUnit(vCross(d, {1, 0, 0}));
  const Vector3 y{0.5, -0.2, 1.0};
  const double a = 0.4;
  const Vector3 n = vUnit({0.3, -0.5, 0.8});
  struct Case {
    double k2, z;   // modulus squared in the ring plane, then the point moved by z along the axis
  };
  for (const Case c : {Case{0.05, 0.0}, Case{0.5, 0.0}, Case{0.5, 0.2}, Case{0.99, 0.0}, Case{0.99, 0.01},
                       Case{0.9999, 0.0}, Case{0.9999, 0.002}}) {
    // In the ring plane (rho - a)/(rho + a) = sqrt(1 - k^2).
    const double s = std::sqrt(1.0 - c.k2);
    const double rho = a * (1.0 + s) / (1.0 - s);
    Vector3 x;
    for (int k = 0; k < 3; ++k) x[k] = y[k] + rho * e1[k] + c.z * d[k];
    const Values got = vRing(x, y, d, a, n), want = vReference(x, y, d, a, n);
    const double scale = std::fabs(want.W) + std::fabs(want.G);
    EXPECT_NEAR(got.G, want.G, 1e-9 * std::fabs(want.G)) << "k2 " << c.k2 << " z " << c.z;
    EXPECT_NEAR(got.H, want.H, 1e-9 * scale) << "k2 " << c.k2 << " z " << c.z;
    EXPECT_NEAR(got.K, want.K, 1e-9 * scale) << "k2 " << c.k2 << " z " << c.z;
    EXPECT_NEAR(got.W, want.W, 1e-9 * scale) << "k2 " << c.k2 << " z " << c.z;
  }
}

TEST(CoolRingKernel, NearAndOnTheAxis) {
  // On the axis the ring is at distance sqrt(a^2 + z^2) all round.
  const double a = 0.5;
  for (double rho : {0.0, 1e-9, 1e-6, 1e-3}) {
    const Vector3 x{rho, 0.0, 0.7};
    const Values v = vRing(x, {0, 0, 0}, {0, 0, 1}, a, {0, 0, 1});
    const double s = std::sqrt(a * a + 0.49);
    const double tolerance = 1e-9 + 2.0 * rho * rho;
    EXPECT_NEAR(v.G, 0.5 / s, tolerance) << rho;
    EXPECT_NEAR(v.H, 0.5 * a / (s * s * s), tolerance) << rho;
    EXPECT_NEAR(v.K, 0.5 * 0.7 / (s * s * s), tolerance) << rho;   // -d/dz of G
    const Values want = vReference(x, {0, 0, 0}, {0, 0, 1}, a, {0.6, 0.0, 0.8});
    const Values got = vRing(x, {0, 0, 0}, {0, 0, 1}, a, {0.6, 0.0, 0.8});
    EXPECT_NEAR(got.K, want.K, 1e-10) << rho;
    EXPECT_NEAR(got.W, want.W, 1e-10) << rho;
  }
}

}  // namespace
