// Ring kernel, elliptic integrals and the hypergeometric series (see ringkernel.h).
#include "cool/ringkernel.h"

#include <cmath>
#include <numbers>

#include "runtime/message.h"

namespace {

constexpr double kSeriesTolerance = 1e-10;
constexpr int kSeriesLastTerm = 18000;
constexpr double kTrapezoidLimit = 0.25;   // k^2 below this: the ring integrals by the trapezoid rule
constexpr int kTrapezoidPoints = 16;       // over the full period; 9 distinct cosines
constexpr double kFourPi = 4.0 * std::numbers::pi;

double dDot(const Vector3& u, const Vector3& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

}  // namespace

double dHypergeometricSeries(double a, double b, double c, double z, bool& converged) {
  double sum = 1.0, term = 1.0;
  converged = false;
  for (int n = 0; n <= kSeriesLastTerm; ++n) {
    term *= (n + a) * (n + b) * z / ((n + c) * (n + 1.0));
    sum += term;
    if (std::fabs(term / sum) <= kSeriesTolerance) {
      converged = true;
      break;
    }
  }
  return sum;
}

double dHypergeometricSeries(double a, double b, double c, double z, int row_element, int source_element) {
  bool converged = false;
  const double sum = dHypergeometricSeries(a, b, c, z, converged);
  if (!converged) {
    vMessage(kConsoleLog, " ** Warring C2004 **  Hypergeo-funct. did not converge. I=%5d  J=%5d\n", row_element,
             source_element);
  }
  return sum;
}

void vEllipticKE(double m, double kc, double& K, double& E) {
  // a_{n+1} = (a_n + b_n)/2, b_{n+1} = sqrt(a_n b_n), c_{n+1} = (a_n - b_n)/2, c_0^2 = m:
  // K = pi / (2 a_N), E = K (1 - sum 2^(n-1) c_n^2).
  double an = 1.0, bn = kc, sum = 0.5 * m, power = 0.5;
  for (int n = 0; n < 40; ++n) {
    const double cn = 0.5 * (an - bn);
    power *= 2.0;
    sum += power * cn * cn;
    const double a_next = 0.5 * (an + bn);
    bn = std::sqrt(an * bn);
    an = a_next;
    if (std::fabs(cn) <= 1e-17 * an) break;
  }
  K = std::numbers::pi / (2.0 * an);
  E = K * (1.0 - sum);
}

void vRingKernel(const Vector3& x, const Vector3& y, const Vector3& d, double a, RingQuantities& q) {
  Vector3 r;   // from the point to the ring centre
  for (int c = 0; c < 3; ++c) r[c] = y[c] - x[c];
  const double along = dDot(r, d);
  Vector3 across;   // from the point to the axis, across it
  for (int c = 0; c < 3; ++c) across[c] = r[c] - along * d[c];
  const double rho = std::sqrt(dDot(across, across));
  q.a = a;
  q.rho = rho;
  q.z = -along;
  q.axis = d;
  for (int c = 0; c < 3; ++c) q.radial[c] = rho > 0.0 ? -across[c] / rho : 0.0;

  const double z2 = along * along;
  const double alpha = a * a + rho * rho + z2;
  const double beta = 2.0 * a * rho;
  const double P2 = (a + rho) * (a + rho) + z2;
  const double Q2 = (a - rho) * (a - rho) + z2;   // the squared distance from the ring's meridian point
  const double m = 2.0 * beta / P2;
  if (m < kTrapezoidLimit) {
    const double h = 2.0 * std::numbers::pi / kTrapezoidPoints;
    static const std::array<double, kTrapezoidPoints / 2 + 1> cosine = [h] {
      std::array<double, kTrapezoidPoints / 2 + 1> c{};
      for (int j = 0; j <= kTrapezoidPoints / 2; ++j) c[static_cast<size_t>(j)] = std::cos(j * h);
      return c;
    }();
    double s[6] = {0, 0, 0, 0, 0, 0};
    for (int j = 0; j <= kTrapezoidPoints / 2; ++j) {
      const double weight = (j == 0 || j == kTrapezoidPoints / 2) ? h : 2.0 * h;
      const double cs = cosine[static_cast<size_t>(j)];
      const double D2 = alpha - beta * cs;
      const double inv1 = 1.0 / std::sqrt(D2);
      const double inv3 = inv1 / D2, inv5 = inv3 / D2;
      s[0] += weight * inv1;
      s[1] += weight * inv3;
      s[2] += weight * cs * inv3;
      s[3] += weight * inv5;
      s[4] += weight * cs * inv5;
      s[5] += weight * cs * cs * inv5;
    }
    q.I0 = s[0], q.I1 = s[1], q.Ic = s[2], q.J1 = s[3], q.Jc = s[4], q.Jcc = s[5];
    return;
  }
  double K = 0.0, E = 0.0;
  vEllipticKE(m, std::sqrt(Q2 / P2), K, E);
  const double P = std::sqrt(P2);
  q.I0 = 4.0 * K / P;
  q.I1 = 4.0 * E / (P * Q2);
  // J1 = -(2/3) dI1/dalpha at fixed beta.
  q.J1 = (4.0 / 3.0) * (2.0 * E - K) / (P * P2 * Q2) + (8.0 / 3.0) * E / (P * Q2 * Q2);
  // cos = (alpha - D^2)/beta; beta is not small here (k^2 >= 1/4).
  q.Ic = (alpha * q.I1 - q.I0) / beta;
  q.Jc = (alpha * q.J1 - q.I1) / beta;
  q.Jcc = (alpha * alpha * q.J1 - 2.0 * alpha * q.I1 + q.I0) / (beta * beta);
}

void vRingSingleLayer(const RingQuantities& q, double& G) { G = q.I0 / kFourPi; }

void vRingDoubleLayer(const RingQuantities& q, double& H) {
  // -dG/da = (1/4pi) int (a - rho cos) / D^3
  H = (q.a * q.I1 - q.rho * q.Ic) / kFourPi;
}

void vRingAdjointLayer(const RingQuantities& q, const Vector3& n, double& K) {
  const double g_rho = -(q.rho * q.I1 - q.a * q.Ic) / kFourPi;   // dG/drho
  const double g_z = -q.z * q.I1 / kFourPi;                      // dG/dz
  K = -(g_rho * dDot(q.radial, n) + g_z * dDot(q.axis, n));
}

void vRingHypersingular(const RingQuantities& q, const Vector3& n, double& W) {
  const double a = q.a, rho = q.rho;
  const double Ja = a * q.J1 - rho * q.Jc;                                    // int (a - rho cos)/D^5
  const double Jarho = a * rho * q.J1 - (a * a + rho * rho) * q.Jc + a * rho * q.Jcc;   // (a - rho cos)(rho - a cos)/D^5
  const double g_arho = (q.Ic + 3.0 * Jarho) / kFourPi;   // d2G/da drho
  const double g_az = 3.0 * q.z * Ja / kFourPi;           // d2G/da dz
  W = -(g_arho * dDot(q.radial, n) + g_az * dDot(q.axis, n));
}
