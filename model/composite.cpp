#include "model/composite.h"

#include <cmath>

namespace {
constexpr double kIncompressibleTolerance = 1e-10;
constexpr double kExpansionGuard = 1e-20;   // keeps the Schapery weight finite when phi = 0

void vDefault(double& value, double fallback) {
  if (value < 0.0) value = fallback;
}
}  // namespace

void vApplyFibreDefaults(FibreProperties& f) {
  vDefault(f.aspect_ratio, kDefaultFibreAspectRatio);
  vDefault(f.expansion, kDefaultFibreExpansion);
  vDefault(f.modulus, kDefaultFibreModulus);
  vDefault(f.poisson, kDefaultFibrePoisson);
  vDefault(f.density, kDefaultFibreDensity);
}

double dFibreVolumeFraction(double w, double rho_fibre, double rho_matrix) {
  return (w / rho_fibre) / ((1.0 / rho_fibre - 1.0 / rho_matrix) * w + 1.0 / rho_matrix);
}

double dFibreWeightFraction(double phi, double rho_fibre, double rho_matrix) {
  return phi * rho_fibre / (phi * rho_fibre + (1.0 - phi) * rho_matrix);
}

double dShearModulus(double e, double nu) { return e / (2.0 * (1.0 + nu)); }

double dBulkModulus(double e, double nu) {
  const double d = 3.0 * (1.0 - 2.0 * nu);
  if (std::fabs(d) <= kIncompressibleTolerance) return kIncompressibleBulkModulus;
  return e / d;
}

LayerConstants MicromechanicsConstants(double em, double num, const FibreProperties& f, double phi,
                                       double zeta) {
  const double gm = dShearModulus(em, num);
  const double km = dBulkModulus(em, num);
  const double gf = dShearModulus(f.modulus, f.poisson);
  const double r = f.modulus / em;
  LayerConstants c;
  const double eta = (r - 1.0) / (r + zeta);
  c.e11 = em * (1.0 + zeta * eta * phi) / (1.0 - eta * phi);
  const double eta_t = (r - 1.0) / (r + 1.0);
  c.e22 = em * (1.0 + eta_t * phi) / (1.0 - eta_t * phi);
  c.g12 = gm * ((1.0 - phi) * gm + (1.0 + phi) * gf) / ((1.0 + phi) * gm + (1.0 - phi) * gf);
  c.nu12 = (1.0 - phi) * num + phi * f.poisson;
  // With fibres as stiff in shear as the polymer the last term is infinite and G23 = Gm.
  c.g23 = gm * (1.0 + phi / ((7.0 / 3.0 * gm + km) / (2.0 * km + 8.0 / 3.0 * gm) + gm / (gf - gm)));
  c.nu23 = c.e22 / (2.0 * c.g23) - 1.0;
  return c;
}

void vMicromechanicsExpansion(double em, double num, double alpham, const FibreProperties& f,
                              double phi, const LayerConstants& c, double* alpha_l, double* alpha_t) {
  const double km = dBulkModulus(em, num);
  const double kf = dBulkModulus(f.modulus, f.poisson);
  const double j = (1.0 - phi) * alpham + phi * f.expansion;
  const double kr = (1.0 - phi) / em + phi / f.modulus;
  const double ev = (1.0 - phi) * em + phi * f.modulus;
  const double bulk_mean = (km * alpham * (1.0 - phi) + kf * f.expansion * phi) / ((1.0 - phi) * km + phi * kf);
  *alpha_l = j + ((kr - 1.0 / c.e11) / (kr - 1.0 / ev + kExpansionGuard)) * (bulk_mean - j);
  *alpha_t = (1.0 + num) * alpham * (1.0 - phi) + (1.0 + f.poisson) * f.expansion * phi - j * c.nu12;
}

Matrix6 TransverseIsotropicCompliance(const LayerConstants& c, double shear_factor) {
  Matrix6 s{};
  s[1][1] = 1.0 / c.e11;
  s[1][2] = s[1][3] = s[2][1] = s[3][1] = -c.nu12 / c.e11;
  s[2][2] = s[3][3] = 1.0 / c.e22;
  s[2][3] = s[3][2] = -c.nu23 / c.e22;
  s[4][4] = s[5][5] = shear_factor / c.g12;
  s[6][6] = shear_factor / c.g23;
  return s;
}
