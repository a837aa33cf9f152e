// Material models: viscosity, power-law form, reactive viscosity, pvT density, thermal properties,
// cure coefficients and compressibility terms (see material.h for units and the record).
#include "model/material.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "model/units.h"
#include "model/viscosity_table.h"

MaterialData gMaterial;
MaterialModelInputs gMaterialInputs;

namespace {

// Viscosity.
constexpr double kViscosityPressureCap = 3e9;   // dyn/cm²: pressure terms are taken at most here
constexpr double kZeroStress = 1e-20;           // dyn/cm²: a shear stress at or below counts as zero
constexpr double kStressGuard = 1e-30;          // added to a stress raised to a power
constexpr double kTransitionUnset = 0.1;        // K: |T_t| at or below: the model has no transition
constexpr double kArrheniusZero = 273.0;        // K: reference of the exponential form (code 4)
constexpr double kWlfC1 = 8.86;                 // universal WLF constants of the shift (code 8)
constexpr double kWlfC2 = 101.6;                // K
constexpr double kCrossWlfMinDenominator = 10.0;  // K: A2 + ΔT below T_s
constexpr double kCrossWlfExponentCap = 50.0;
constexpr double kNewtonianBand = 0.001;        // |n - 1| below: the power law is near-Newtonian
constexpr double kQuickFillRateGuard = 1e-30;   // 1/s

// Results are kept within these bounds: the floor keeps τ/η and z²/η of the conductance and
// temperature stages finite where a very small index drives the ratio towards zero; the ceiling
// only turns an overflow of the model's exponentials into a finite number.
constexpr double kViscosityFloor = 1e-30;       // poise
constexpr double kViscosityCeiling = 1e300;     // poise
const double kLogViscosityFloor = std::log(kViscosityFloor);
const double kLogViscosityCeiling = std::log(kViscosityCeiling);

// Lower bounds of ΔT = T - T_s below T_s for the Cross-WLF form (code 7), by D1: the first row
// whose D1 limit is exceeded applies.
struct CrossWlfBound {
  double d1_above;
  double lowest_delta;
};
constexpr CrossWlfBound kCrossWlfBounds[] = {
    {1e13, 0.0}, {1e12, -5.0}, {1e10, -10.0}, {1e8, -15.0}, {1e6, -20.0}};

// Reactive (thermoset) viscosity.
constexpr double kGelDistanceMin = 0.01;        // α_g - α at least this in the gel term
constexpr double kGelFactorMin = 1e-5;
constexpr double kReactiveViscosityCap = 1e30;  // poise (Castro-Macosko form)
constexpr double kGelTermCap = 1e10;            // gel term of the Cross form

// Shear-thinning ratio iterations: the relaxed Newton passes, then the bracketed solve.
constexpr int kRatioPasses = 1001;
constexpr int kRatioFullStepPasses = 30;        // passes 0..29 take the whole Newton step
constexpr double kRatioLateRelaxation = 0.4;
constexpr double kRatioTolerance = 1e-5;        // relative change that ends the passes
constexpr double kRatioResidual = 1e-4;         // residual a converged ratio must meet
constexpr double kMinLogRatio = -700.0;         // ln of the smallest ratio sought (about 1e-304)
constexpr int kBracketPasses = 200;
constexpr double kBracketTolerance = 1e-13;

// pvT and compressibility.
constexpr double kTaitC = 0.0894;
constexpr double kTaitMinArgument = 0.01;     // 1 + p/B of the Tait form at least this
constexpr double kSpencerGilmoreGuard = 1e-30;
constexpr double kCompressibilityPressureMin = 1e6;   // dyn/cm²

// Cure kinetics.
constexpr double kCureGuard = 1e-20;            // a and 1 - a raised to this before the powers

double dBoundedViscosity(double eta) {
  if (!(eta >= kViscosityFloor)) return kViscosityFloor;   // also a NaN of invalid coefficients
  return std::min(eta, kViscosityCeiling);
}

// ln(e^a + e^b) and the logistic function, both without overflow.
double dLogAddExp(double a, double b) {
  const double hi = std::max(a, b);
  if (hi == -std::numeric_limits<double>::infinity()) return hi;
  return hi + std::log1p(std::exp(std::min(a, b) - hi));
}
double dLogistic(double x) {
  if (x >= 0.0) return 1.0 / (1.0 + std::exp(-x));
  const double e = std::exp(x);
  return e / (1.0 + e);
}

// The relaxed Newton passes shared by the Cross and the Carreau forms: w from 1, the whole step for
// the first passes, 0.4 of it later. False when a pass leaves the positive finite numbers (where
// the next pass would take a power of a negative number) or the passes end unconverged.
template <class Step>
bool bRelaxedNewton(Step step, double& g) {
  double w = 1.0;
  for (int pass = 0; pass < kRatioPasses; ++pass) {
    g = step(w);
    if (!std::isfinite(g) || g <= 0.0) return false;
    if (std::fabs((g - w) / g) <= kRatioTolerance) return true;
    w += (pass < kRatioFullStepPasses ? 1.0 : kRatioLateRelaxation) * (g - w);
  }
  return false;
}

// Root of an increasing f on [lo, hi] with f(lo) < 0 < f(hi): Newton steps from y, a bisection
// wherever a step would leave the bracket. f returns its value and slope.
template <class F>
double dBracketedRoot(F f, double lo, double hi, double y) {
  for (int pass = 0; pass < kBracketPasses; ++pass) {
    const auto [value, slope] = f(y);
    if (value == 0.0) return y;
    (value > 0.0 ? hi : lo) = y;
    double next = y - value / slope;
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    if (std::fabs(next - y) <= kBracketTolerance * (1.0 + std::fabs(y))) return next;
    y = next;
  }
  return y;
}

// The shear stress of the Cross forms: above index 1 the ratio vanishes with the stress, so zero is
// taken at the zero-stress bound, where the ratio is small but positive.
double dCrossStress(double tau, double n) { return n > 1.0 ? std::max(tau, kZeroStress) : tau; }

// u at w = 1 for the forms with a critical stress τ*: (τ/τ*)^(1-n).
double dCrossTerm(double tau, double tau_star, double n) {
  return std::pow(dCrossStress(tau, n) / tau_star, 1.0 - n);
}

// The transition temperature of the viscosity clamp: the pvT transition at p, or the material's
// first transition temperature when the pvT model has none.
double dPvtTransition(int code, const std::array<double, kPropertyRowValues + 1>& k, double p) {
  if (code == 1 || code == 3) return 0.0;
  return k[9] + k[10] * p;   // b5 + b6 p
}
double dClampTransition(int material, double p) {
  const auto& pvt = gMaterial.pvt[material];
  const double t = dPvtTransition(pvt.code, pvt.c, p);
  return std::fabs(t) <= kTransitionUnset ? gMaterial.transition[material].c[1] : t;
}

// log10 of the WLF shift of the Carreau form (code 8) at T_c (°C): reference c4, standard c5.
double dWlfShiftLog10(double tc, double reference, double standard) {
  const double s0 = kWlfC1 * (reference - standard) / (kWlfC2 + reference - standard);
  if (tc > standard) return s0 - kWlfC1 * (tc - standard) / (kWlfC2 + tc - standard);
  return s0;
}

// ln(η0 / D1) of the Cross-WLF form (code 7) at T.
double dCrossWlfExponent(const std::array<double, kViscosityValues + 1>& c, double T) {
  const double d1 = c[1], ts = c[2], a1 = c[4], a2 = c[5];
  double dt = T - ts;
  if (dt > 0.0) return -a1 * dt / (a2 + dt);
  for (const auto& bound : kCrossWlfBounds) {
    if (d1 > bound.d1_above) {
      dt = std::max(dt, bound.lowest_delta);
      break;
    }
  }
  return std::min(-(a1 * dt) / std::max(a2 + dt, kCrossWlfMinDenominator), kCrossWlfExponentCap);
}

// Zero-shear viscosity of the Cross-WLF form (code 7) at T.
double dCrossWlfZeroShear(const std::array<double, kViscosityValues + 1>& c, double T) {
  return c[1] * std::exp(dCrossWlfExponent(c, T));
}

// Gel term of the Castro-Macosko forms: (α_g / (α_g - α))^(e0 + e1 α), guarded.
double dGelTerm(double alpha_g, double e0, double e1, double alpha) {
  const double g = std::max(alpha_g / std::max(alpha_g - alpha, kGelDistanceMin), kGelFactorMin);
  return std::pow(g, e0 + e1 * alpha);
}

}  // namespace

double dCrossRatio(double u1, double n) {
  if (!(u1 > 0.0)) return 1.0;                          // no shear term: the zero-shear value
  if (!std::isfinite(u1)) return std::exp(kMinLogRatio);
  // The shear-thinning indices the table serves: the root to far below the passes' tolerance.
  if (const CrossRatioTable* table = pCrossRatioTable(n))
    return std::exp(std::max(table->dLogRatio(std::log(u1)), kMinLogRatio));
  const auto step = [u1, n](double w) {
    const double u = u1 * std::pow(w, n - 1.0);
    return w - (w - 1.0 / (1.0 + u)) / (u / w * (n - 1.0) / ((1.0 + u) * (1.0 + u)) + 1.0);
  };
  double g = 1.0;
  if (bRelaxedNewton(step, g) && std::fabs(g + u1 * std::pow(g, n) - 1.0) <= kRatioResidual) {
    return g;
  }
  // The same equation as w + u1 w^n = 1 in y = ln w: φ(y) = ln(e^y + u1 e^(n y)) rises with slope
  // between n and 1 from φ(lo) < 0 to φ(0) = ln(1 + u1) >= 0.
  const double l1 = std::log(u1);
  const auto phi = [l1, n](double y) {
    const double t = l1 + n * y;
    const double share = dLogistic(y - t);   // e^y / (e^y + e^t)
    return std::pair{dLogAddExp(y, t), share + n * (1.0 - share)};
  };
  double lo = kMinLogRatio;
  if (n > 0.0) lo = std::max(lo, std::min(-std::numbers::ln2, (-std::numbers::ln2 - l1) / n) - 1.0);
  if (phi(lo).first >= 0.0) return std::exp(lo);
  return std::exp(dBracketedRoot(phi, lo, 0.0, 0.0));
}

LogCrossWlf LogCrossWlfOf(int material) {
  LogCrossWlf v;
  const auto& row = gMaterial.viscosity[material];
  if (row.code != 7 || !(row.c[1] > 0.0) || !(row.c[6] > 0.0)) return v;
  v.n = row.c[7];
  v.table = pCrossRatioTable(v.n);
  if (v.table == nullptr) return v;
  v.material = material;
  v.ln_d1 = std::log(row.c[1]);
  v.ln_tau_star = std::log(row.c[6]);
  v.ln_floor = kLogViscosityFloor;
  v.ln_ceiling = kLogViscosityCeiling;
  return v;
}

double dLogCrossWlfShearTerm(const LogCrossWlf& v, double ln_tau) {
  return std::max(v.table->dLogRatio((1.0 - v.n) * (ln_tau - v.ln_tau_star)), kMinLogRatio);
}

double dLogCrossWlfViscosity(const LogCrossWlf& v, double T, double ln_tau) {
  return dLogCrossWlfOfShearTerm(v, T, dLogCrossWlfShearTerm(v, ln_tau));
}

double dLogCrossWlfZeroShear(const LogCrossWlf& v, double T) {
  return v.ln_d1 + dCrossWlfExponent(gMaterial.viscosity[v.material].c, T);
}

double dLogCrossWlfOfShearTerm(const LogCrossWlf& v, double T, double y) {
  return dLogCrossWlfOfParts(v, dLogCrossWlfZeroShear(v, T), y);
}

double dCarreauRatio(double x, double a) {
  if (!(x > 0.0) || a == 0.0) return 1.0;               // no shear term
  if (!std::isfinite(x)) return std::exp(a > 0.0 ? kMinLogRatio : -kMinLogRatio);
  const auto step = [x, a](double w) {
    const double b = x / w + 1.0;
    return w - (w - 1.0 / std::pow(b, a)) / (1.0 - a * x / (w * w) / std::pow(b, a + 1.0));
  };
  double g = 1.0;
  if (bRelaxedNewton(step, g) && std::fabs(g * std::pow(1.0 + x / g, a) - 1.0) <= kRatioResidual) {
    return g;
  }
  // In y = ln w: ψ(y) = y + a ln(1 + x e^(-y)), slope 1 - a x e^(-y) / (1 + x e^(-y)), rising
  // for a < 1. Its root lies below 0 for a > 0 (thinning) and above 0 for a < 0 (thickening).
  const double l0 = std::log(x);
  const auto psi = [l0, a](double y) {
    const double z = l0 - y;
    const double softplus = z > 0.0 ? z + std::log1p(std::exp(-z)) : std::log1p(std::exp(z));
    return std::pair{y + a * softplus, 1.0 - a * dLogistic(z)};
  };
  double lo = 0.0, hi = 0.0;
  if (a > 0.0) {
    lo = kMinLogRatio;
    if (a < 1.0) {
      const double bound = std::min(-a * std::numbers::ln2, -a * (std::numbers::ln2 + l0) / (1.0 - a));
      lo = std::max(lo, bound - 1.0);
    }
  } else {
    hi = std::min(1.0 - psi(0.0).first, -kMinLogRatio);   // ψ(y) >= y + a ln(1 + x) for y >= 0
  }
  if (psi(lo).first >= 0.0) return std::exp(lo);
  if (psi(hi).first <= 0.0) return std::exp(hi);
  return std::exp(dBracketedRoot(psi, lo, hi, a > 0.0 ? hi : lo));
}

double dFlowIndex(int material, int code) {
  const auto& c = gMaterial.viscosity[material].c;
  switch (code) {
    case 3: return c[3];
    case 4: return c[2] + 1.0;
    case 5:
    case 6: return c[4];
    case 7: return c[7];
    case 8: return 1.0 - c[3];
    default: return 1.0;   // code 1, and the codes without a model: a constant
  }
}

double dThermosetFlowIndex(int material, int code) {
  return code == 7 ? gMaterial.viscosity[material].c[4] : 1.0;
}

void vViscosity(int material, double p, double T, double tau, int code, double& eta) {
  const auto& c = gMaterial.viscosity[material].c;
  p = std::min(p, kViscosityPressureCap);
  tau = std::fabs(tau);
  const double n = dFlowIndex(material, code);
  switch (code) {
    case 1:
      eta = c[1];
      break;
    case 3: {   // power law by stress
      const double t = std::max(T, dClampTransition(material, p));
      const double k = c[1] * std::exp(c[2] / t);
      eta = tau <= kZeroStress ? k : std::pow(k / std::pow(tau + kStressGuard, 1.0 - n), 1.0 / n);
      break;
    }
    case 4: {   // power law with an exponential temperature term
      const double t = std::max(T, dClampTransition(material, p));
      const double k = c[1] * std::exp(c[3] * (t - kArrheniusZero));
      const double l = c[2];
      eta = tau <= kZeroStress ? k : std::pow(k * std::pow(tau + kStressGuard, l), 1.0 / (l + 1.0));
      break;
    }
    case 5: {   // Cross, Arrhenius
      const double t = std::max(T, dClampTransition(material, p));
      eta = c[1] * std::exp(c[2] / t) * std::exp(c[5] * p) * dCrossRatio(dCrossTerm(tau, c[3], n), n);
      break;
    }
    case 6: {   // Cross with τ* = (1/c3)^(1/(1-n)): u at w = 1 is c3 τ^(1-n), which stays finite at n = 1
      const double u1 = c[3] * std::pow(dCrossStress(tau, n), 1.0 - n);
      eta = c[1] * std::exp(c[2] / T) * std::exp(c[5] * p) * dCrossRatio(u1, n);
      break;
    }
    case 7:     // Cross-WLF
      eta = dCrossWlfZeroShear(c, T) * dCrossRatio(dCrossTerm(tau, c[6], n), n);
      break;
    case 8: {   // WLF shift, Carreau-type
      const double tc = std::max(T, dClampTransition(material, p)) - kCelsiusToKelvin;
      const double eta0 = c[1] * std::pow(10.0, dWlfShiftLog10(tc, c[4], c[5]));
      eta = eta0 * dCarreauRatio(c[2] / c[1] * tau, c[3]);
      break;
    }
    default:    // no viscosity model: the first coefficient as a constant
      eta = c[1];
      break;
  }
  eta = dBoundedViscosity(eta);
}

void vPowerLawCoefficients(int material, double T, int element, int code, double& K, double& n) {
  const auto& c = gMaterial.viscosity[material].c;
  double limit_factor = 0.5;   // η0/(1 + u) with u -> 1 as n -> 1 (the Cross forms)
  switch (code) {
    case 3:
      K = c[1] * std::exp(c[2] / T);
      n = c[3];
      limit_factor = 1.0;
      break;
    case 4:
      K = c[1] * std::exp((T - kArrheniusZero) * c[3]);
      n = c[2] + 1.0;
      limit_factor = 1.0;
      break;
    case 5:
      n = c[4];
      K = std::pow(c[3], 1.0 - n) * std::pow(c[1], n) * std::exp(n * c[2] / T);
      break;
    case 6:
      n = c[4];
      if (c[3] == 0.0) {        // no shear-thinning term: Newtonian at the zero-shear viscosity
        K = c[1] * std::exp(c[2] / T);
        n = 1.0;
        limit_factor = 1.0;
      } else {
        K = std::pow(c[1], n) * std::exp(n * c[2] / T) / c[3];
        limit_factor = c[3] / (1.0 + c[3]);   // u -> c3 as n -> 1
      }
      break;
    case 7:
      n = c[7];
      K = std::pow(c[6], 1.0 - n) * std::pow(c[1], n);
      if (T > c[2]) K *= std::exp(-n * c[4] * (T - c[2]) / (T + c[5] - c[2]));
      break;
    case 8: {
      const double shift = std::pow(10.0, dWlfShiftLog10(T - kCelsiusToKelvin, c[4], c[5]));
      if (c[2] == 0.0) {        // no time constant: Newtonian at the shifted viscosity
        K = c[1] * shift;
        n = 1.0;
      } else {
        n = 1.0 - c[3];
        K = std::pow(shift, n) * c[1] / std::pow(c[2], c[3]);
      }
      limit_factor = 1.0;       // the Carreau form itself tends to η0 as n -> 1
      break;
    }
    default:                    // code 1, and the codes without a viscosity model: a constant
      K = c[1];
      n = 1.0;
      limit_factor = 1.0;
      break;
  }
  if (std::fabs(n - 1.0) < kNewtonianBand) K *= limit_factor;
  if (gMaterialInputs.quickfill_switch == 1 && code != 1) {
    const auto& rates = gMaterialInputs.quickfill_shear_rate;
    const double stored = element >= 0 && static_cast<size_t>(element) < rates.size() ? rates[element] : 0.0;
    const double rate = std::fabs(stored) + kQuickFillRateGuard;
    K = dBoundedViscosity(K * std::pow(rate, n) / (rate + kQuickFillRateGuard));
    n = 1.0;
  }
}

void vThermosetViscosity(int material, double T, double tau, double cure, int code, double& eta) {
  const auto& c = gMaterial.viscosity[material].c;
  const double n = dThermosetFlowIndex(material, code);
  switch (code) {
    case 5:     // Castro-Macosko
      eta = std::min(c[1] * std::exp(c[2] / T) * dGelTerm(c[3], c[4], c[5], cure),
                     kReactiveViscosityCap);
      break;
    case 7: {   // Castro-Macosko with Cross shear thinning
      const double w = dCrossRatio(dCrossTerm(std::fabs(tau) + kStressGuard, c[3], n), n);
      eta = w * c[1] * std::exp(c[2] / T) * std::min(dGelTerm(c[5], c[6], c[7], cure), kGelTermCap);
      break;
    }
    default:    // code 1, and the codes without a reactive model: the first coefficient
      eta = c[1];
      break;
  }
  eta = dBoundedViscosity(eta);
}

void vEvaluatePvt(int code, const std::array<double, kPropertyRowValues + 1>& k, double p, double T,
                  double& rho, double& drho_dp, double& transition) {
  transition = dPvtTransition(code, k, p);
  if (code == 1) {
    rho = k[1];
    drho_dp = 0.0;
    return;
  }
  if (code == 3) {   // Spencer-Gilmore: v = 1/k2 + k3 T / (k1 + p)
    const double rho0 = k[2] + kSpencerGilmoreGuard;
    rho = 1.0 / (1.0 / rho0 + k[3] * T / (k[1] + p));
    drho_dp = (1.0 - rho / rho0) * rho / (k[1] + p);
    return;
  }
  // Two-domain modified Tait: k1..k13 = b1m b2m b3m b4m b1s b2s b3s b4s b5 b6 b7 b8 b9.
  const double dt = T - k[9];
  const bool melt = T >= transition;
  const double v0 = melt ? k[1] + k[2] * dt : k[5] + k[6] * dt;
  const double b = melt ? k[3] * std::exp(-k[4] * dt) : k[7] * std::exp(-k[8] * dt);
  const double vt = melt || code == 10 ? 0.0 : k[11] * std::exp(k[12] * dt - k[13] * p);
  // A row without its B coefficient (a code between the known ones) has no pressure term. The
  // form holds for p > -B: a pressure further below is taken at the floor 1 + p/B = 0.01.
  const bool pressure_term = b > 0.0;
  const double pt = std::max(p, (kTaitMinArgument - 1.0) * b);
  const double v = v0 * (1.0 - (pressure_term ? kTaitC * std::log1p(pt / b) : 0.0)) + vt;
  rho = 1.0 / v;
  drho_dp = rho * rho * ((pressure_term ? kTaitC * v0 / (b + pt) : 0.0) + k[13] * vt);
}

void vDensity(int material, double p, double T, int code, double& rho, double& drho_dp,
              double& transition) {
  vEvaluatePvt(code, gMaterial.pvt[material].c, p, T, rho, drho_dp, transition);
  if (gMaterialInputs.fibre_switch != 1) return;
  // Mixed by weight; the derivative and the transition stay those of the polymer.
  const double phi = gMaterialInputs.fibre_weight_fraction;
  const double rho_fibre = gMaterial.fibre[kFibreDensity];
  if (phi > 0.0 && rho_fibre > 0.0) rho = 1.0 / ((1.0 - phi) / rho + phi / rho_fibre);
}

// Code 1 is the constant; the other models of these lines are taken at their first coefficient
// (their constant term), as the cooling program does, so that a material never leaves the value
// of the other material or of no material at all in the slot. Codes 0 and -1 (no data) leave it.
void vSetSpecificHeat(int material, double, double, int code) {
  if (code >= 1) gMaterial.current_specific_heat = gMaterial.specific_heat[material].c[1];
}

void vSetConductivity(int material, double, double, int code) {
  if (code >= 1) gMaterial.current_conductivity = gMaterial.conductivity[material].c[1];
}

void vSetCureCoefficients(int, double, double, int code) {
  if (code != 6) return;
  const auto& c = gMaterial.cure[1].c;
  gMaterial.cure_m = c[1];
  gMaterial.cure_n = c[2];
  gMaterial.cure_a1 = c[3];
  gMaterial.cure_a2 = c[4];
  gMaterial.cure_e1 = c[5];
  gMaterial.cure_e2 = c[6];
}

double dCureRate(double cure, double T) {
  const double a = std::max(cure, kCureGuard);
  const double rest = std::max(1.0 - cure, kCureGuard);
  const double k1 = gMaterial.cure_a1 * std::exp(-gMaterial.cure_e1 / T);
  const double k2 = gMaterial.cure_a2 * std::exp(-gMaterial.cure_e2 / T);
  return (k2 * std::pow(a, gMaterial.cure_m) + k1) * std::pow(rest, gMaterial.cure_n);
}

void vNodeCompressibilitySums(int layers, double p, std::span<const float> T, std::span<const float> T0,
                              std::span<const int> material, NodeCompressibilitySums& sums) {
  sums = NodeCompressibilitySums{};
  if (layers < 2) return;
  const double p0 = std::max(p, kCompressibilityPressureMin);
  for (int k = 1; k <= layers; ++k) {
    const int m = material[k];
    const int code = gMaterial.pvt[m].code;
    double rho, drho, transition, rho0, drho0;
    vDensity(m, p0, T[k], code, rho, drho, transition);
    vDensity(m, p0, T0[k], code, rho0, drho0, transition);
    const double beta = drho / rho;
    const double source = std::log(rho) - beta * p0 - std::log(rho0);
    const double end = (k == 1 || k == layers) ? 0.5 : 1.0;
    sums.slab_c += end * beta;
    sums.slab_s += end * source;
    sums.radial_c += end * (k - 1) * beta;
    sums.radial_s += end * (k - 1) * source;
  }
}

void vElementCompressibilityTerms(bool triangle, double size, double measure, int layers, double dt,
                                  const NodeCompressibilitySums& sums, double& c, double& s) {
  c = 0.0;
  s = 0.0;
  if (layers < 2 || !(dt > 0.0)) return;   // no layer interval, or no time passed
  const double step = size / (2.0 * (layers - 1));
  // Slab: layer weights dz; cylinder: r dr = (k - 1) dr^2.
  const double scale = triangle ? step : step * step;
  const double factor = triangle ? measure / 3.0 : std::numbers::pi * measure / 2.0;
  c = factor * scale * (triangle ? sums.slab_c : sums.radial_c) / dt;
  s = factor * scale * (triangle ? sums.slab_s : sums.radial_s) / dt;
}

void vNodeCompressibilityTerms(bool triangle, double size, double measure, int layers, double p,
                               double dt, std::span<const float> T, std::span<const float> T0,
                               std::span<const int> material, double& c, double& s) {
  NodeCompressibilitySums sums;
  vNodeCompressibilitySums(layers, p, T, T0, material, sums);
  vElementCompressibilityTerms(triangle, size, measure, layers, dt, sums, c, s);
}
