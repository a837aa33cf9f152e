// Material models against their closed forms: generalised-Newtonian viscosities checked by their
// explicit shear-rate forms (η(γ̇) evaluated here, the stress τ = η γ̇ handed to the routine),
// power-law forms against their high-shear limits, pvT forms and their pressure derivatives against
// independent specific-volume formulas and central differences, and the edge points where the
// shear-thinning iterations have no finite Newton path.
#include "model/material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Published-style coefficient sets in CGS (poise, dyn/cm², K): Pa·s x 10 = poise, Pa x 10 = dyn/cm².
// Cross-WLF c1..c7 = D1, D2 (T_s), D3, A1, A2, τ*, n.
const std::vector<double> kCrossWlfPP = {2.5e16, 263.15, 0.0, 33.9, 51.6, 2.5e5, 0.2843};
const std::vector<double> kCrossWlfABS = {4.07e12, 373.15, 0.0, 27.69, 51.6, 3.16e5, 0.2656};
// Carreau with WLF shift, c1..c5 = η0 at the reference, λ (s), 1 - n, reference (°C), T_s (°C).
const std::vector<double> kCarreauPS = {3.0e4, 0.2, 0.7, 230.0, 150.0};
// Two-domain Tait of a polypropylene-like grade, b1m..b9 (cm³/g, cm³/(g·K), dyn/cm², 1/K, ..., K,
// K/(dyn/cm²), cm³/g, 1/K, cm²/dyn).
const std::vector<double> kTaitPP = {1.2634, 9.12e-4, 8.85e8,  4.4e-3, 1.1684, 3.7e-4, 1.63e9,
                                     2.4e-3, 441.15, 1.5e-8, 0.0936, 0.054,  5.8e-9};
// Spencer-Gilmore of a polystyrene: π (dyn/cm²), 1/ω (g/cm³), R' (dyn·cm/(g·K)).
const std::vector<double> kSpencerGilmorePS = {1.86e9, 1.0 / 0.822, 0.826 * 1.01325e6};

template <int N>
void Fill(PropertyRow<N>& row, int code, const std::vector<double>& values) {
  row = PropertyRow<N>{};
  row.code = code;
  for (size_t i = 0; i < values.size(); ++i) row.c[i + 1] = values[i];
}

void ExpectRel(double actual, double expected, double rel) {
  EXPECT_NEAR(actual, expected, rel * std::fabs(expected)) << "expected " << expected;
}

double Viscosity(int code, double p, double T, double tau, int material = 1) {
  double eta = 0.0;
  vViscosity(material, p, T, tau, code, eta);
  return eta;
}

// Independent closed forms.
double CrossWlfZeroShear(const std::vector<double>& c, double T) {
  return c[0] * std::exp(-c[3] * (T - c[1]) / (c[4] + T - c[1]));
}
double CrossOfRate(double eta0, double tau_star, double n, double rate) {
  return eta0 / (1.0 + std::pow(eta0 * rate / tau_star, 1.0 - n));
}
double WlfShift(const std::vector<double>& c, double t_celsius) {
  const double log_ref = 8.86 * (c[3] - c[4]) / (101.6 + c[3] - c[4]);
  const double log_t = 8.86 * (t_celsius - c[4]) / (101.6 + t_celsius - c[4]);
  return std::pow(10.0, log_ref - log_t);
}
double TaitVolume(const std::vector<double>& b, double p, double T, bool with_transition_term) {
  const double tt = b[8] + b[9] * p;
  const double d = T - b[8];
  if (T >= tt) return (b[0] + b[1] * d) * (1.0 - 0.0894 * std::log(1.0 + p / (b[2] * std::exp(-b[3] * d))));
  const double vs = (b[4] + b[5] * d) * (1.0 - 0.0894 * std::log(1.0 + p / (b[6] * std::exp(-b[7] * d))));
  return vs + (with_transition_term ? b[10] * std::exp(b[11] * d - b[12] * p) : 0.0);
}

class MaterialTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    gMaterial = MaterialData{};
    gMaterialInputs = MaterialModelInputs{};
  }
};

// ---- Thermoplastic viscosity -------------------------------------------------------------------

TEST_F(MaterialTest, CrossWlfMatchesExplicitShearRateForm) {
  struct Case {
    const std::vector<double>* set;
    double T, rate;
  };
  const Case cases[] = {{&kCrossWlfPP, 503.15, 1.0},    {&kCrossWlfPP, 503.15, 1e2},
                        {&kCrossWlfPP, 503.15, 1e4},    {&kCrossWlfPP, 473.15, 1e5},
                        {&kCrossWlfABS, 513.15, 10.0},  {&kCrossWlfABS, 513.15, 1e3},
                        {&kCrossWlfABS, 533.15, 3e4},   {&kCrossWlfABS, 493.15, 1e-3}};
  for (const auto& k : cases) {
    const auto& c = *k.set;
    Fill(gMaterial.viscosity[1], 7, c);
    const double eta = CrossOfRate(CrossWlfZeroShear(c, k.T), c[5], c[6], k.rate);
    SCOPED_TRACE(testing::Message() << "T " << k.T << " rate " << k.rate);
    ExpectRel(Viscosity(7, 5e7, k.T, eta * k.rate), eta, 1e-7);
    EXPECT_EQ(dFlowIndex(1, 7), c[6]);
  }
  // Zero stress: the zero-shear viscosity itself; D3 carries no pressure term.
  Fill(gMaterial.viscosity[1], 7, kCrossWlfPP);
  ExpectRel(Viscosity(7, 1e6, 503.15, 0.0), CrossWlfZeroShear(kCrossWlfPP, 503.15), 1e-12);
}

TEST_F(MaterialTest, CrossWlfBelowStandardTemperatureBoundsTheShift) {
  // ΔT below T_s is raised to a bound set by D1, the exponent uses max(A2 + ΔT, 10), at most 50.
  struct Case {
    double d1, a1, dT, used_dT;
  };
  const Case cases[] = {
      {5e13, 30.0, -8.0, 0.0},   {5e12, 30.0, -8.0, -5.0},   {5e12, 30.0, -3.0, -3.0},
      {5e10, 30.0, -12.0, -10.0}, {5e8, 30.0, -30.0, -15.0}, {5e6, 30.0, -30.0, -20.0},
      {1e5, 10.0, -45.0, -45.0},  // A2 + ΔT below 10
      {1e5, 30.0, -200.0, -200.0},  // exponent capped at 50
  };
  for (const auto& k : cases) {
    const double ts = 400.0, a2 = 51.6;
    Fill(gMaterial.viscosity[1], 7, {k.d1, ts, 0.0, k.a1, a2, 3e5, 0.3});
    const double x = std::min(-(k.a1 * k.used_dT) / std::max(a2 + k.used_dT, 10.0), 50.0);
    SCOPED_TRACE(testing::Message() << "D1 " << k.d1 << " dT " << k.dT);
    ExpectRel(Viscosity(7, 1e6, ts + k.dT, 0.0), k.d1 * std::exp(x), 1e-12);
  }
}

TEST_F(MaterialTest, CrossArrheniusFormsMatchExplicitShearRateForm) {
  // Code 5: η0 = c1 e^(c2/T*) e^(c5 p), τ* = c3; code 6 the same with c3 = τ*^(n-1).
  const double c1 = 5e-3, c2 = 7500.0, tau_star = 2e5, n = 0.3, c5 = 2e-9;
  struct Case {
    int code;
    double T, p, rate;
  };
  const Case cases[] = {{5, 500.0, 1e6, 1.0},  {5, 500.0, 5e8, 1e3}, {5, 540.0, 1e8, 1e5},
                        {6, 500.0, 1e6, 10.0}, {6, 520.0, 2e8, 1e4}};
  for (const auto& k : cases) {
    Fill(gMaterial.viscosity[1], k.code,
         {c1, c2, k.code == 5 ? tau_star : std::pow(tau_star, n - 1.0), n, c5});
    const double eta = CrossOfRate(c1 * std::exp(c2 / k.T + c5 * k.p), tau_star, n, k.rate);
    SCOPED_TRACE(testing::Message() << "code " << k.code << " rate " << k.rate);
    ExpectRel(Viscosity(k.code, k.p, k.T, eta * k.rate), eta, 1e-7);
  }
  // Pressures above 3e9 dyn/cm² count as 3e9.
  Fill(gMaterial.viscosity[1], 5, {c1, c2, tau_star, n, c5});
  EXPECT_EQ(Viscosity(5, 8e9, 500.0, 1e5), Viscosity(5, 3e9, 500.0, 1e5));
}

TEST_F(MaterialTest, CrossCode6AtIndexOneIsItsLimit) {
  // u = c3 (τ/w)^(1-n) -> c3 as n -> 1, so η -> η0 / (1 + c3) (the τ* form divides by zero there).
  const double c3 = 0.25, eta0 = 2.0 * std::exp(3000.0 / 500.0);
  Fill(gMaterial.viscosity[1], 6, {2.0, 3000.0, c3, 1.0, 0.0});
  ExpectRel(Viscosity(6, 1e6, 500.0, 1e5), eta0 / (1.0 + c3), 1e-9);
  Fill(gMaterial.viscosity[1], 6, {2.0, 3000.0, c3, 1.0 - 1e-6, 0.0});
  ExpectRel(Viscosity(6, 1e6, 500.0, 1e5), eta0 / (1.0 + c3), 1e-4);
}

TEST_F(MaterialTest, CarreauWlfMatchesExplicitShearRateForm) {
  // η = η0 (1 + λ a_T γ̇)^(-(1-n)), η0 = c1 a_T, a_T the WLF shift to the reference c4 (°C).
  Fill(gMaterial.viscosity[1], 8, kCarreauPS);
  const auto& c = kCarreauPS;
  for (double tc : {230.0, 200.0, 260.0}) {
    for (double rate : {0.1, 10.0, 1e3, 1e5}) {
      const double at = WlfShift(c, tc);
      const double eta = c[0] * at * std::pow(1.0 + c[1] * at * rate, -c[2]);
      SCOPED_TRACE(testing::Message() << "T " << tc << " rate " << rate);
      ExpectRel(Viscosity(8, 1e7, tc + 273.15, eta * rate), eta, 1e-7);
      EXPECT_NEAR(dFlowIndex(1, 8), 1.0 - c[2], 1e-15);
    }
  }
  EXPECT_EQ(Viscosity(8, 1e7, 230.0 + 273.15, 0.0), c[0]);   // at the reference: c1 itself
  // At or below T_s the shift is that of T_s.
  ExpectRel(Viscosity(8, 1e7, 120.0 + 273.15, 0.0), c[0] * WlfShift(c, 150.0), 1e-12);
}

TEST_F(MaterialTest, TransitionClampRaisesTheTemperature) {
  // Codes 3, 4, 5 and 8 take max(T, T_t), T_t from the pvT model (Tait: b5 + b6 p) or, for a pvT
  // model without one, the first transition temperature of the material.
  Fill(gMaterial.pvt[1], 13, kTaitPP);
  const double p = 1e9, tt = kTaitPP[8] + kTaitPP[9] * p;   // 456.15 K
  Fill(gMaterial.viscosity[1], 3, {5.0, 3000.0, 0.35});
  EXPECT_EQ(Viscosity(3, p, 430.0, 0.0), 5.0 * std::exp(3000.0 / tt));
  EXPECT_EQ(Viscosity(3, p, 480.0, 0.0), 5.0 * std::exp(3000.0 / 480.0));
  Fill(gMaterial.viscosity[1], 8, kCarreauPS);
  ExpectRel(Viscosity(8, p, 400.0, 0.0), kCarreauPS[0] * WlfShift(kCarreauPS, tt - 273.15), 1e-12);
  Fill(gMaterial.viscosity[1], 7, kCrossWlfPP);   // code 7 uses T itself
  ExpectRel(Viscosity(7, p, 430.0, 0.0), CrossWlfZeroShear(kCrossWlfPP, 430.0), 1e-12);

  Fill(gMaterial.pvt[1], 1, {0.9});
  Fill(gMaterial.transition[1], 1, {420.0});
  Fill(gMaterial.viscosity[1], 4, {2e5, -0.65, -0.02});
  EXPECT_EQ(Viscosity(4, p, 400.0, 0.0), 2e5 * std::exp(-0.02 * (420.0 - 273.0)));
}

TEST_F(MaterialTest, PowerLawByStress) {
  // Codes 3 and 4: τ = K γ̇^n, so η = τ / (τ/K)^(1/n); zero stress gives K.
  struct Case {
    int code;
    std::vector<double> c;
    double K, n;
  };
  const double T = 500.0;
  const Case cases[] = {{3, {5.0, 3000.0, 0.35}, 5.0 * std::exp(3000.0 / T), 0.35},
                        {4, {2e5, -0.65, -0.02}, 2e5 * std::exp(-0.02 * (T - 273.0)), 0.35},
                        {3, {40.0, 1000.0, 1.2}, 40.0 * std::exp(1000.0 / T), 1.2}};
  for (const auto& k : cases) {
    Fill(gMaterial.viscosity[1], k.code, k.c);
    for (double tau : {1e3, 1e5, 1e6}) {
      SCOPED_TRACE(testing::Message() << "code " << k.code << " tau " << tau);
      ExpectRel(Viscosity(k.code, 1e6, T, tau), tau / std::pow(tau / k.K, 1.0 / k.n), 1e-10);
      EXPECT_NEAR(dFlowIndex(1, k.code), k.n, 1e-15);
    }
    EXPECT_EQ(Viscosity(k.code, 1e6, T, 0.0), k.K);
    EXPECT_EQ(Viscosity(k.code, 1e6, T, 1e-20), k.K);
  }
}

TEST_F(MaterialTest, ConstantAndUnmodelledCodes) {
  Fill(gMaterial.viscosity[2], 1, {1234.5});
  EXPECT_EQ(Viscosity(1, 1e6, 500.0, 1e6, 2), 1234.5);
  EXPECT_EQ(dFlowIndex(2, 1), 1.0);
  // Codes without a model of their own take the first coefficient as a constant.
  for (int code : {2, 9, 10}) {
    Fill(gMaterial.viscosity[1], code, {777.0, 5.0});
    EXPECT_EQ(Viscosity(code, 1e6, 500.0, 1e5), 777.0) << code;
    EXPECT_EQ(dFlowIndex(1, code), 1.0);
  }
}

// ---- The shear-thinning ratio at its hard points ------------------------------------------------

// |ln(w + u1 w^n)|: zero at the Cross root, in logs so that very small roots count.
double CrossResidual(double w, double u1, double n) {
  const double a = std::log(w), b = std::log(u1) + n * std::log(w);
  const double hi = std::max(a, b);
  return std::fabs(hi + std::log1p(std::exp(std::min(a, b) - hi)));
}
// |ln w + a ln(1 + x/w)|: zero at the Carreau root.
double CarreauResidual(double w, double x, double a) {
  return std::fabs(std::log(w) + a * std::log1p(x / w));
}

TEST_F(MaterialTest, CrossRatioSolvesItsEquationWhereNewtonFails) {
  // Small index at high stress (the relaxed Newton passes leave the positive numbers and take a
  // power of a negative ratio), and indices near and above 1.
  struct Case {
    double n, s;   // s = τ/τ*
  };
  const Case cases[] = {{0.01, 3.0},  {0.01, 10.0}, {0.01, 100.0}, {0.01, 1e3}, {0.05, 1e6},
                        {0.1, 1e4},   {0.3, 10.0},  {0.3, 1e4},    {0.99, 1e6}, {1.0, 7.0},
                        {1.01, 1e-25}, {1.5, 1e-25}, {2.0, 1e-25},  {2.0, 3.0},  {3.0, 1e3}};
  for (const auto& k : cases) {
    const double u1 = std::pow(k.s, 1.0 - k.n);
    const double w = dCrossRatio(u1, k.n);
    SCOPED_TRACE(testing::Message() << "n " << k.n << " s " << k.s << " w " << w);
    ASSERT_TRUE(std::isfinite(w));
    ASSERT_GT(w, 0.0);
    EXPECT_LE(w, 1.0);
    EXPECT_LT(CrossResidual(w, u1, k.n), 1e-9);
  }
  EXPECT_EQ(dCrossRatio(0.0, 0.3), 1.0);           // zero stress below index 1
  EXPECT_DOUBLE_EQ(dCrossRatio(1.0, 1.0), 0.5);    // index 1: the denominator 1 + 1
  // The root of n = 0.3, s = 10 where the passes converge: w + 10^0.7 w^0.3 = 1.
  EXPECT_NEAR(dCrossRatio(std::pow(10.0, 0.7), 0.3), 0.004571239214540542, 1e-12);
  // A root below the representable range gives the smallest ratio sought, never 0.
  const double tiny = dCrossRatio(std::pow(1e6, 0.99), 0.01);
  EXPECT_GT(tiny, 0.0);
  EXPECT_LT(tiny, 1e-290);
}

TEST_F(MaterialTest, CarreauRatioSolvesItsEquationWhereNewtonFails) {
  struct Case {
    double a, x;
  };
  const Case cases[] = {{0.7, 1e4},  {0.9, 1e4},   {0.99, 10.0},  {0.99, 100.0}, {0.99, 1e6},
                        {0.999, 1.0}, {0.999, 10.0}, {0.999, 1e4}, {-0.5, 1e3},   {-0.5, 1e-3}};
  for (const auto& k : cases) {
    const double w = dCarreauRatio(k.x, k.a);
    SCOPED_TRACE(testing::Message() << "a " << k.a << " x " << k.x << " w " << w);
    ASSERT_TRUE(std::isfinite(w));
    ASSERT_GT(w, 0.0);
    if (w > 1e-300) {
      EXPECT_LT(CarreauResidual(w, k.x, k.a), 1e-9);
    }
  }
  // Exponent 1 (index 0): the stress plateau is x = 1; above it the equation has no root and the
  // ratio is the smallest one sought.
  for (double x : {10.0, 100.0, 1e6}) {
    const double w = dCarreauRatio(x, 1.0);
    EXPECT_GT(w, 0.0);
    EXPECT_LT(w, 1e-290);
  }
  EXPECT_NEAR(dCarreauRatio(0.5, 1.0), 0.5, 1e-12);   // below the plateau: w = 1 - x
  EXPECT_EQ(dCarreauRatio(0.0, 0.7), 1.0);
}

TEST_F(MaterialTest, ViscosityIsFinitePositiveAtTheEdgePoints) {
  struct Case {
    int code;
    std::vector<double> c;
    double tau;
  };
  const Case cases[] = {
      {7, {1e13, 400.0, 0.0, 30.0, 51.6, 1e5, 0.01}, 1e8},   // small index, high stress
      {7, {1e13, 400.0, 0.0, 30.0, 51.6, 1e5, 0.05}, 1e9},
      {7, {1e13, 400.0, 0.0, 30.0, 51.6, 1e5, 1.3}, 0.0},    // index above 1, zero stress
      {7, {1e13, 400.0, 0.0, 30.0, 51.6, 1e5, 2.0}, 1e-30},
      {5, {5e-3, 7500.0, 2e5, 1.5, 0.0}, 0.0},
      {6, {5e-3, 7500.0, 0.1, 1.2, 0.0}, 0.0},
      {8, {3e4, 0.2, 0.999, 230.0, 150.0}, 1e7},              // Carreau exponent near 1
      {8, {3e4, 0.2, 1.0, 230.0, 150.0}, 1e7},
      {8, {3e4, 0.2, 0.99, 230.0, 150.0}, 1e6},
  };
  for (const auto& k : cases) {
    Fill(gMaterial.viscosity[1], k.code, k.c);
    const double eta = Viscosity(k.code, 1e7, 500.0, k.tau);
    SCOPED_TRACE(testing::Message() << "code " << k.code << " last " << k.c.back() << " tau " << k.tau);
    EXPECT_TRUE(std::isfinite(eta));
    EXPECT_GE(eta, 1e-30);
  }
  // Above index 1 the viscosity rises from its small zero-stress value towards η0 with the stress.
  Fill(gMaterial.viscosity[1], 7, {1e13, 400.0, 0.0, 30.0, 51.6, 1e5, 1.3});
  const double eta0 = CrossWlfZeroShear({1e13, 400.0, 0.0, 30.0, 51.6}, 500.0);
  const double at0 = Viscosity(7, 1e7, 500.0, 0.0);
  EXPECT_EQ(at0, Viscosity(7, 1e7, 500.0, 1e-20));
  // ... the root of the Cross equation at the zero-stress bound 1e-20.
  EXPECT_LT(CrossResidual(at0 / eta0, std::pow(1e-20 / 1e5, 1.0 - 1.3), 1.3), 1e-9);
  EXPECT_LT(at0, Viscosity(7, 1e7, 500.0, 1e3));
  EXPECT_LT(Viscosity(7, 1e7, 500.0, 1e3), Viscosity(7, 1e7, 500.0, 1e7));
  EXPECT_LT(Viscosity(7, 1e7, 500.0, 1e7), eta0);
  // Small index at high stress: the explicit form, η0 / (1 + (η0 γ̇/τ*)^0.95).
  Fill(gMaterial.viscosity[1], 7, {1e13, 400.0, 0.0, 30.0, 51.6, 1e5, 0.05});
  const double rate = 1e5, eta = CrossOfRate(eta0, 1e5, 0.05, rate);
  ExpectRel(Viscosity(7, 1e7, 500.0, eta * rate), eta, 1e-7);
}

// ---- Power-law form ------------------------------------------------------------------------------

void PowerLaw(int code, double T, double& K, double& n, int element = 1) {
  vPowerLawCoefficients(1, T, element, code, K, n);
}

TEST_F(MaterialTest, PowerLawCoefficientsAreTheHighShearLimits) {
  // K = lim η γ̇^(1-n): evaluate the viscosity at a stress far in the power-law region.
  struct Case {
    int code;
    std::vector<double> c;
  };
  const Case cases[] = {{5, {5e-3, 7500.0, 2e5, 0.3, 0.0}},
                        {6, {5e-3, 7500.0, std::pow(2e5, -0.7), 0.3, 0.0}},
                        {7, kCrossWlfPP},
                        {7, kCrossWlfABS},
                        {8, kCarreauPS}};
  const double T = 520.0;
  for (const auto& k : cases) {
    Fill(gMaterial.viscosity[1], k.code, k.c);
    double K = 0.0, n = 0.0;
    PowerLaw(k.code, T, K, n);
    EXPECT_EQ(dFlowIndex(1, k.code), n);
    const double tau = 1e9;
    const double eta = Viscosity(k.code, 1e6, T, tau);
    const double rate = tau / eta;
    SCOPED_TRACE(testing::Message() << "code " << k.code << " rate " << rate);
    ExpectRel(K, eta * std::pow(rate, 1.0 - n), 2e-3);
  }
}

TEST_F(MaterialTest, PowerLawCoefficientsClosedForms) {
  const double T = 500.0;
  struct Case {
    int code;
    std::vector<double> c;
    double K, n;
  };
  const Case cases[] = {
      {1, {4321.0}, 4321.0, 1.0},
      {3, {5.0, 3000.0, 0.35}, 5.0 * std::exp(6.0), 0.35},
      {4, {2e5, -0.65, -0.02}, 2e5 * std::exp(-0.02 * 227.0), 0.35},
      {5, {5e-3, 7500.0, 2e5, 0.3}, std::pow(2e5, 0.7) * std::pow(5e-3, 0.3) * std::exp(0.3 * 15.0), 0.3},
      // Index 1: the Cross forms give η0 / 2 (code 6: η0 / (1 + c3)), the Carreau form η0.
      {5, {5e-3, 7500.0, 2e5, 1.0}, 5e-3 * std::exp(15.0) / 2.0, 1.0},
      {7, {1e13, 400.0, 0.0, 30.0, 51.6, 1e5, 1.0}, 1e13 * std::exp(-30.0 * 100.0 / 151.6) / 2.0, 1.0},
      {6, {5e-3, 7500.0, 0.25, 1.0}, 5e-3 * std::exp(15.0) / 1.25, 1.0},
      {8, {3e4, 0.2, 0.0, 230.0, 150.0}, 3e4 * WlfShift(kCarreauPS, 500.0 - 273.15), 1.0},
      // No shear-thinning term: Newtonian at the zero-shear value.
      {6, {5e-3, 7500.0, 0.0, 0.3}, 5e-3 * std::exp(15.0), 1.0},
      {8, {3e4, 0.0, 0.7, 230.0, 150.0}, 3e4 * WlfShift(kCarreauPS, 500.0 - 273.15), 1.0},
  };
  for (const auto& k : cases) {
    Fill(gMaterial.viscosity[1], k.code, k.c);
    double K = 0.0, n = 0.0;
    PowerLaw(k.code, T, K, n);
    SCOPED_TRACE(testing::Message() << "code " << k.code << " c3 " << k.c[std::min<size_t>(2, k.c.size() - 1)]);
    ExpectRel(K, k.K, 1e-12);
    EXPECT_NEAR(n, k.n, 1e-15);
    if (k.n == 1.0 && k.code >= 5) ExpectRel(K, Viscosity(k.code, 1e6, T, 1e5), 1e-9);
  }
}

TEST_F(MaterialTest, EvaluationsWriteNoSharedSlot) {
  // The evaluations run on many threads at once: none may write the flow-index slot (only the
  // property reader sets it, from dFlowIndex).
  gMaterial.flow_index = -1.0;
  Fill(gMaterial.pvt[1], 13, kTaitPP);
  const std::pair<int, std::vector<double>> models[] = {
      {1, {99.0}}, {3, {5.0, 3000.0, 0.35}}, {4, {2e5, -0.65, -0.02}}, {7, kCrossWlfPP}, {8, kCarreauPS}};
  for (const auto& [code, c] : models) {
    Fill(gMaterial.viscosity[1], code, c);
#pragma omp parallel for
    for (int i = 0; i < 64; ++i) {
      double eta, K, n;
      vViscosity(1, 1e6, 480.0 + i, 1e3 * i, code, eta);
      vPowerLawCoefficients(1, 480.0 + i, 0, code, K, n);
      vThermosetViscosity(1, 480.0 + i, 1e3 * i, 0.1, code, eta);
    }
    EXPECT_EQ(gMaterial.flow_index, -1.0) << code;
  }
  Fill(gMaterial.viscosity[1], 4, {2e5, -0.65, -0.02});
  EXPECT_EQ(dFlowIndex(1, 4), 0.35);
  Fill(gMaterial.viscosity[1], 7, {1e-4, 6000.0, 1e5, 0.4, 0.3, 1.5, 1.0});
  EXPECT_EQ(dThermosetFlowIndex(1, 7), 0.4);
  EXPECT_EQ(dThermosetFlowIndex(1, 5), 1.0);
}

TEST_F(MaterialTest, QuickFillGivesTheNewtonianEquivalentAtTheStoredRate) {
  Fill(gMaterial.viscosity[1], 7, kCrossWlfPP);
  double K0, n0;
  PowerLaw(7, 520.0, K0, n0);
  const std::vector<double> rates = {0.0, 250.0, -4000.0, 0.0};
  gMaterialInputs.quickfill_switch = 1;
  gMaterialInputs.quickfill_shear_rate = rates;
  for (int e : {1, 2}) {
    double K, n;
    PowerLaw(7, 520.0, K, n, e);
    ExpectRel(K, K0 * std::pow(std::fabs(rates[e]), n0 - 1.0), 1e-12);
    EXPECT_EQ(n, 1.0);
  }
  double K, n;
  PowerLaw(7, 520.0, K, n, 3);   // no rate yet: the guarded zero rate
  ExpectRel(K, K0 * std::pow(1e-30, n0) / 2e-30, 1e-12);
  Fill(gMaterial.viscosity[1], 1, {99.0});
  PowerLaw(1, 520.0, K, n, 2);
  EXPECT_EQ(K, 99.0);
}

// ---- Reactive viscosity and cure ---------------------------------------------------------------

TEST_F(MaterialTest, CastroMacoskoViscosity) {
  // η = B e^(T_b/T) (α_g / (α_g - α))^(C1 + C2 α), α_g - α at least 0.01.
  const double b = 1e-4, tb = 6000.0, ag = 0.3, c1 = 1.5, c2 = 1.0, T = 430.0;
  Fill(gMaterial.viscosity[1], 5, {b, tb, ag, c1, c2});
  for (double a : {0.0, 0.1, 0.25, 0.29, 0.3, 0.5}) {
    const double gel = std::pow(ag / std::max(ag - a, 0.01), c1 + c2 * a);
    double eta;
    vThermosetViscosity(1, T, 1e5, a, 5, eta);
    ExpectRel(eta, b * std::exp(tb / T) * gel, 1e-12);
    EXPECT_EQ(dThermosetFlowIndex(1, 5), 1.0);
  }
  Fill(gMaterial.viscosity[1], 5, {1e20, 6000.0, 0.3, 30.0, 10.0});
  double eta;
  vThermosetViscosity(1, 300.0, 0.0, 0.29, 5, eta);
  EXPECT_EQ(eta, 1e30);
}

TEST_F(MaterialTest, CastroMacoskoCrossViscosity) {
  const double b = 1e-4, tb = 6000.0, tau_star = 1e5, n = 0.4, ag = 0.3, T = 430.0;
  Fill(gMaterial.viscosity[1], 7, {b, tb, tau_star, n, ag, 1.5, 1.0});
  for (double a : {0.0, 0.2}) {
    for (double rate : {1.0, 1e3, 1e5}) {
      const double eta0 = b * std::exp(tb / T) * std::pow(ag / (ag - a), 1.5 + a);
      const double eta = CrossOfRate(eta0, tau_star, n, rate);
      double got;
      vThermosetViscosity(1, T, eta * rate, a, 7, got);
      ExpectRel(got, eta, 1e-7);
      EXPECT_EQ(dThermosetFlowIndex(1, 7), n);
    }
  }
  // The gel term is capped at 1e10.
  Fill(gMaterial.viscosity[1], 7, {b, tb, tau_star, n, ag, 30.0, 0.0});
  double got;
  vThermosetViscosity(1, T, 0.0, 0.29, 7, got);
  ExpectRel(got, b * std::exp(tb / T) * 1e10, 1e-12);
}

TEST_F(MaterialTest, KamalSourourCureRate) {
  const double m = 0.7, n = 1.4, a1 = 2e4, a2 = 8e6, e1 = 8000.0, e2 = 7000.0;
  Fill(gMaterial.cure[1], 6, {m, n, a1, a2, e1, e2});
  Fill(gMaterial.cure[2], 6, {9, 9, 9, 9, 9, 9});
  vSetCureCoefficients(2, 0.0, 0.0, 5);   // another code leaves the coefficients
  EXPECT_EQ(gMaterial.cure_a1, 0.0);
  vSetCureCoefficients(2, 0.0, 0.0, 6);   // always material 1
  EXPECT_EQ(gMaterial.cure_m, m);
  EXPECT_EQ(gMaterial.cure_n, n);
  EXPECT_EQ(gMaterial.cure_a1, a1);
  EXPECT_EQ(gMaterial.cure_a2, a2);
  EXPECT_EQ(gMaterial.cure_e1, e1);
  EXPECT_EQ(gMaterial.cure_e2, e2);
  for (double T : {400.0, 450.0}) {
    const double k1 = a1 * std::exp(-e1 / T), k2 = a2 * std::exp(-e2 / T);
    for (double a : {0.1, 0.5, 0.9}) {
      ExpectRel(dCureRate(a, T), (k1 + k2 * std::pow(a, m)) * std::pow(1.0 - a, n), 1e-12);
    }
    ExpectRel(dCureRate(0.0, T), k1 + k2 * std::pow(1e-20, m), 1e-12);
    ExpectRel(dCureRate(1.0, T), (k1 + k2) * std::pow(1e-20, n), 1e-12);
  }
}

// ---- pvT ---------------------------------------------------------------------------------------

struct Pvt {
  double rho, drho, tt;
};
Pvt Density(int code, double p, double T, int material = 1) {
  Pvt r{};
  vDensity(material, p, T, code, r.rho, r.drho, r.tt);
  return r;
}

// Central difference of ρ in p at fixed T.
double DensitySlope(int code, double p, double T) {
  const double h = 1e-4 * std::max(p, 1e6);
  return (Density(code, p + h, T).rho - Density(code, p - h, T).rho) / (2.0 * h);
}

TEST_F(MaterialTest, TwoDomainTaitDensity) {
  Fill(gMaterial.pvt[1], 13, kTaitPP);
  struct Case {
    double p, T;
  };
  // Melt and solid sides; at 450 K the material is melt at 1e6 and solid at 1e9 dyn/cm².
  const Case cases[] = {{1e6, 500.0}, {5e8, 520.0}, {1e6, 450.0}, {1e9, 450.0},
                        {1e8, 400.0}, {1.5e9, 330.0}, {1e6, 298.0}};
  for (const auto& k : cases) {
    const auto r = Density(13, k.p, k.T);
    SCOPED_TRACE(testing::Message() << "p " << k.p << " T " << k.T);
    ExpectRel(r.rho, 1.0 / TaitVolume(kTaitPP, k.p, k.T, true), 1e-12);
    EXPECT_NEAR(r.tt, kTaitPP[8] + kTaitPP[9] * k.p, 1e-9);
    ExpectRel(r.drho, DensitySlope(13, k.p, k.T), 1e-5);
  }
  EXPECT_GT(Density(13, 1e9, 450.0).rho, Density(13, 1e6, 450.0).rho);
  // Code 10: the same without the transition term b7 e^(b8 ΔT - b9 p).
  Fill(gMaterial.pvt[1], 10, std::vector<double>(kTaitPP.begin(), kTaitPP.begin() + 10));
  for (const auto& k : cases) {
    const auto r = Density(10, k.p, k.T);
    ExpectRel(r.rho, 1.0 / TaitVolume(kTaitPP, k.p, k.T, false), 1e-12);
    ExpectRel(r.drho, DensitySlope(10, k.p, k.T), 1e-5);
  }
}

TEST_F(MaterialTest, TaitBelowMinusBTakesThePressureFloor) {
  // ln(1 + p/B) holds for p > -B only: far below, the density is that at 1 + p/B = 0.01, finite,
  // positive and with a finite slope; above the floor nothing changes.
  Fill(gMaterial.pvt[1], 13, kTaitPP);
  for (double T : {520.0, 400.0}) {
    const double d = T - kTaitPP[8];
    const bool melt = T >= kTaitPP[8];
    const double b = melt ? kTaitPP[2] * std::exp(-kTaitPP[3] * d) : kTaitPP[6] * std::exp(-kTaitPP[7] * d);
    const auto floor = Density(13, -0.99 * b, T);
    for (double p : {-1.0 * b, -2.0 * b, -1e12}) {
      const auto r = Density(13, p, T);
      SCOPED_TRACE(testing::Message() << "T " << T << " p " << p);
      ASSERT_TRUE(std::isfinite(r.rho) && r.rho > 0.0);
      ASSERT_TRUE(std::isfinite(r.drho));
      if (melt) {
        ExpectRel(r.rho, floor.rho, 1e-12);
      }
    }
    ExpectRel(Density(13, -0.5 * b, T).rho, 1.0 / TaitVolume(kTaitPP, -0.5 * b, T, true), 1e-12);
  }
}

TEST_F(MaterialTest, SpencerGilmoreAndConstantDensity) {
  Fill(gMaterial.pvt[1], 3, kSpencerGilmorePS);
  const auto& k = kSpencerGilmorePS;
  for (double p : {0.0, 1e8, 1e9}) {
    for (double T : {300.0, 473.0, 550.0}) {
      const auto r = Density(3, p, T);
      ExpectRel(r.rho, 1.0 / (1.0 / k[1] + k[2] * T / (k[0] + p)), 1e-12);
      ExpectRel(r.drho, DensitySlope(3, p, T), 1e-6);
      EXPECT_EQ(r.tt, 0.0);
    }
  }
  Fill(gMaterial.pvt[2], 1, {0.95});
  const auto r = Density(1, 1e9, 500.0, 2);
  EXPECT_EQ(r.rho, 0.95);
  EXPECT_EQ(r.drho, 0.0);
  EXPECT_EQ(r.tt, 0.0);
}

TEST_F(MaterialTest, IncompleteTaitRowStaysFinite) {
  Fill(gMaterial.pvt[1], 2, {1.1, 5e-4});   // no B coefficient: no pressure term
  const auto r = Density(2, 1e8, 500.0);
  ExpectRel(r.rho, 1.0 / (1.1 + 5e-4 * 500.0), 1e-12);
  EXPECT_EQ(r.drho, 0.0);
}

TEST_F(MaterialTest, FibreMixingByWeight) {
  Fill(gMaterial.pvt[1], 13, kTaitPP);
  gMaterial.fibre[kFibreDensity] = 2.54;
  const auto plain = Density(13, 1e8, 500.0);
  gMaterialInputs.fibre_switch = 1;
  struct Case {
    double phi, rho_fibre, rho;
  };
  const Case cases[] = {{0.0, 2.54, plain.rho},
                        {1.0, 2.54, 2.54},
                        {0.3, 2.54, 1.0 / (0.7 / plain.rho + 0.3 / 2.54)},
                        {0.0, 0.0, plain.rho},    // no fibre density given: the polymer's
                        {0.3, 0.0, plain.rho},
                        {0.3, -1.0, plain.rho}};
  for (const auto& k : cases) {
    gMaterialInputs.fibre_weight_fraction = k.phi;
    gMaterial.fibre[kFibreDensity] = k.rho_fibre;
    const auto r = Density(13, 1e8, 500.0);
    SCOPED_TRACE(testing::Message() << "phi " << k.phi << " rho_f " << k.rho_fibre);
    ExpectRel(r.rho, k.rho, 1e-14);
    EXPECT_EQ(r.drho, plain.drho);
    EXPECT_EQ(r.tt, plain.tt);
  }
}

// ---- Thermal properties --------------------------------------------------------------------------

TEST_F(MaterialTest, SpecificHeatAndConductivitySlots) {
  Fill(gMaterial.specific_heat[1], 1, {2.1e7});
  Fill(gMaterial.conductivity[1], 1, {1.9e4});
  Fill(gMaterial.specific_heat[2], 3, {1.8e7, 5e3, 1.0});
  Fill(gMaterial.conductivity[2], -1, {});
  vSetSpecificHeat(1, 0.0, 0.0, 1);
  vSetConductivity(1, 0.0, 0.0, 1);
  EXPECT_EQ(gMaterial.current_specific_heat, 2.1e7);
  EXPECT_EQ(gMaterial.current_conductivity, 1.9e4);
  vSetSpecificHeat(2, 0.0, 0.0, 3);    // another model: its first coefficient
  vSetConductivity(2, 0.0, 0.0, -1);   // no data: unchanged
  EXPECT_EQ(gMaterial.current_specific_heat, 1.8e7);
  EXPECT_EQ(gMaterial.current_conductivity, 1.9e4);
}

// ---- Compressibility terms -----------------------------------------------------------------------

TEST_F(MaterialTest, CompressibilityTermsIntegrateAcrossTheGap) {
  // Spencer-Gilmore: β = (1/ρ) dρ/dp and ln ρ in closed form per layer temperature.
  Fill(gMaterial.pvt[1], 3, kSpencerGilmorePS);
  Fill(gMaterial.pvt[2], 1, {0.9});   // incompressible second material
  const auto& k = kSpencerGilmorePS;
  const auto rho = [&](double p, double T) { return 1.0 / (1.0 / k[1] + k[2] * T / (k[0] + p)); };
  const auto beta = [&](double p, double T) { return (1.0 - rho(p, T) / k[1]) / (k[0] + p); };

  const int L = 5;
  const double dt = 0.02, p = 4e8;
  std::vector<float> T(L + 1), T0(L + 1);
  std::vector<int> mat(L + 1, 1);
  for (int i = 1; i <= L; ++i) {
    T[i] = static_cast<float>(520.0 - 15.0 * (i - 1));
    T0[i] = static_cast<float>(T[i] + 4.0f);
  }
  mat[L] = 2;   // the wall layer of the other material adds nothing
  // Trapezoid sums over the layers, written out.
  const auto sums = [&](bool triangle, double size, double& sc, double& ss) {
    const double d = size / (2.0 * (L - 1));
    sc = ss = 0.0;
    for (int i = 1; i < L; ++i) {   // layer L is incompressible and unchanged
      const double w = (i == 1 ? 0.5 : 1.0) * (triangle ? d : (i - 1) * d * d);
      const double b = beta(p, T[i]);
      sc += w * b;
      ss += w * (std::log(rho(p, T[i])) - b * p - std::log(rho(p, T0[i])));
    }
  };
  double c, s, sc, ss;
  vNodeCompressibilityTerms(true, 0.25, 3.0, L, p, dt, T, T0, mat, c, s);
  sums(true, 0.25, sc, ss);
  ExpectRel(c, 3.0 / 3.0 * sc / dt, 1e-12);
  ExpectRel(s, 3.0 / 3.0 * ss / dt, 1e-12);
  vNodeCompressibilityTerms(false, 0.6, 2.0, L, p, dt, T, T0, mat, c, s);
  sums(false, 0.6, sc, ss);
  ExpectRel(c, kPi * 2.0 / 2.0 * sc / dt, 1e-12);
  ExpectRel(s, kPi * 2.0 / 2.0 * ss / dt, 1e-12);

  // Uniform temperatures: the trapezoid sums are exact, c = (A/3) β (h/2) / dt and, for a runner,
  // (π l / 2) β (R²/2) / dt; the pressure is taken at least 1e6.
  std::fill(T.begin(), T.end(), 500.0f);
  std::fill(T0.begin(), T0.end(), 500.0f);
  std::fill(mat.begin(), mat.end(), 1);
  vNodeCompressibilityTerms(true, 0.3, 6.0, L, 0.0, dt, T, T0, mat, c, s);
  ExpectRel(c, 2.0 * beta(1e6, 500.0) * 0.15 / dt, 1e-12);
  ExpectRel(s, -2.0 * beta(1e6, 500.0) * 1e6 * 0.15 / dt, 1e-12);
  vNodeCompressibilityTerms(false, 0.8, 5.0, L, 1e8, dt, T, T0, mat, c, s);
  ExpectRel(c, kPi * 5.0 / 2.0 * beta(1e8, 500.0) * 0.4 * 0.4 / 2.0 / dt, 1e-12);
  // A step of no length adds nothing.
  vNodeCompressibilityTerms(true, 0.3, 6.0, L, 1e8, 0.0, T, T0, mat, c, s);
  EXPECT_EQ(c, 0.0);
  EXPECT_EQ(s, 0.0);
}

}  // namespace
