// Material matrices: the moulded material is transversely isotropic about axis 1 (the fibre
// direction), or isotropic without fibres.
//
// With fibres and an isotropic polymer (its two moduli within 1 dyn/cm2) the layer constants come
// from micromechanics over the polymer's mean modulus, Poisson ratio and expansion and the fibre
// constants at volume fraction phi: Halpin-Tsai moduli (shape factor 50 along the fibres, 1 across),
// Hashin shear moduli, Schapery expansion (composite.h). Otherwise the polymer file gives them
// directly: E11, E22 from the modulus pair, nu12, nu23 from the Poisson pair, G12 from the shear
// modulus line, G23 = E22 / (2 (1 + nu23)), alpha11 and alpha22 from the expansion pair.
//
// The stiffness is the inverse of the compliance with engineering shear strain: S11 = 1/E11,
// S12 = S13 = -nu12/E11, S22 = S33 = 1/E22, S23 = -nu23/E22, S44 = S55 = 1/G12, S66 = 1/G23.
//
// The weight fraction w of the fibres becomes the volume fraction phi = (w/rho_f) / (w/rho_f +
// (1 - w)/rho) with rho the polymer's density at 1e7 dyn/cm2 and the melt temperature of the last
// material; both materials take that phi.
#include "kamrel/material.h"

#include <cmath>

#include "kamrel/records.h"
#include "model/composite.h"
#include "model/material.h"
#include "model/matrix6.h"
#include "runtime/inputfile.h"

namespace {

constexpr double kFractionPressure = 1e7;     // dyn/cm2: the density of the fibre fraction
constexpr double kIsotropicModulusGap = 1.0;  // dyn/cm2: closer moduli make an isotropic polymer
constexpr double kIsotropicExpansionGap = 1e-15;   // 1/K: the same for the expansion pair
constexpr double kHalpinTsaiShape = 50.0;     // shape factor of the longitudinal modulus

[[noreturn]] void vBadMaterial(int m, const char* what) {
  vStopOnInputError("\n !! Error !!  Polymer properties file '%s', material %d: %s.\n", gWarpFiles.mal.c_str(), m,
                    what);
}

double dMean(const PolymerRow& row) {
  double sum = 0.0;
  const int n = std::min(row.count, kPolymerRowValues);
  for (int i = 1; i <= n; ++i) sum += row.v[i];
  return n > 0 ? sum / n : 0.0;
}

// The compliance of a transversely isotropic material is positive definite when its moduli are
// positive and its 3 x 3 block of normal entries is (leading minors above 0).
bool bPositiveDefinite(const Matrix6& s) {
  const double m1 = s[1][1];
  const double m2 = s[1][1] * s[2][2] - s[1][2] * s[2][1];
  const double m3 = s[1][1] * (s[2][2] * s[3][3] - s[2][3] * s[3][2]) - s[1][2] * (s[2][1] * s[3][3] - s[2][3] * s[3][1]) +
                    s[1][3] * (s[2][1] * s[3][2] - s[2][2] * s[3][1]);
  return m1 > 0 && m2 > 0 && m3 > 0 && s[4][4] > 0 && s[5][5] > 0 && s[6][6] > 0;
}

bool bFinite(const LayerConstants& c) {
  for (double v : {c.e11, c.e22, c.g12, c.g23, c.nu12, c.nu23})
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

double dPolymerDensity(int m, double p, double T, int count) {
  double rho = 0.0, drho_dp = 0.0, transition = 0.0;
  vEvaluatePvt(count, gWarpPolymer.pvt[m].v, p, T, rho, drho_dp, transition);
  return rho;
}

void vMaterialLaw(int m, double p, double T, int count) {
  double rho = dPolymerDensity(m, p, T, count);
  if (gWarpRun.fibre_switch == 1) {
    const double w = gWarpRun.fibre_weight_fraction;
    rho = 1.0 / ((1.0 - w) / rho + w / gWarpPolymer.fibre.density);
  }
  gWarpMaterial.density = rho;
}

void vComputeMaterialMatrices() {
  const WarpRun& r = gWarpRun;
  const WarpPolymer& p = gWarpPolymer;
  WarpMaterial& out = gWarpMaterial;
  FibreProperties& fibre = gWarpPolymer.fibre;
  vApplyFibreDefaults(fibre);
  const int materials = r.second_material_switch == 1 ? 2 : 1;

  double phi = 0.0;
  if (r.fibre_switch == 1) {
    const int k = materials;
    const double melt = k == 2 ? r.melt_temperature2 : r.melt_temperature1;
    vMaterialLaw(k, kFractionPressure, melt, p.pvt[k].count);
    const double rho = dPolymerDensity(k, kFractionPressure, melt, p.pvt[k].count);
    if (!std::isfinite(gWarpMaterial.density) || !std::isfinite(rho) || rho <= 0.0)
      vBadMaterial(k, "the density at the melt temperature is no finite positive number");
    phi = r.fibre_content_kind == 1 ? dFibreVolumeFraction(r.fibre_weight_fraction, fibre.density, rho)
                                    : r.fibre_volume_fraction;
    if (!(phi >= 0.0 && phi <= 1.0)) vBadMaterial(k, "the fibre volume fraction lies outside 0 ~ 1");
  }
  out.fibre_volume_fraction = phi;

  for (int m = 1; m <= materials; ++m) {
    const PolymerRow& modulus = p.modulus[m];
    const PolymerRow& poisson = p.poisson[m];
    const PolymerRow& expansion = p.expansion[m];
    if (modulus.count < 2 || poisson.count < 2 || expansion.count < 2)
      vBadMaterial(m, "the modulus, Poisson ratio and thermal expansion lines need their values");
    const bool isotropic = std::fabs(modulus.v[1] - modulus.v[2]) < kIsotropicModulusGap;
    const bool micromechanics = r.fibre_switch == 1 && isotropic;
    const double em = dMean(modulus), num = dMean(poisson), am = dMean(expansion);

    LayerConstants c;
    if (micromechanics) {
      c = MicromechanicsConstants(em, num, fibre, phi, kHalpinTsaiShape);
    } else {
      if (p.shear[m].count < 1) vBadMaterial(m, "the shear modulus line needs its value");
      c.e11 = modulus.v[1];
      c.e22 = modulus.v[2];
      c.nu12 = poisson.v[1];
      c.nu23 = poisson.v[2];
      c.g12 = p.shear[m].v[1];
      c.g23 = c.e22 / (2.0 * (1.0 + c.nu23));
    }
    if (!bFinite(c) || !(c.e11 > 0) || !(c.e22 > 0) || !(c.g12 > 0) || !(c.g23 > 0))
      vBadMaterial(m, "the elastic constants E11, E22, G12 and G23 must be finite and above 0");
    Matrix6 s = TransverseIsotropicCompliance(c, kEngineeringShear);
    if (!bPositiveDefinite(s)) vBadMaterial(m, "the elastic constants give no positive definite compliance");
    vInvertMatrix6(s);
    out.stiffness[m] = s;

    if (micromechanics && std::fabs(expansion.v[1] - expansion.v[2]) < kIsotropicExpansionGap) {
      vMicromechanicsExpansion(em, num, am, fibre, phi, c, &out.alpha11[m], &out.alpha22[m]);
    } else {
      out.alpha11[m] = expansion.v[1];
      out.alpha22[m] = expansion.v[2];
    }
    if (!std::isfinite(out.alpha11[m]) || !std::isfinite(out.alpha22[m]))
      vBadMaterial(m, "the thermal expansion is no finite number");
  }
  if (materials == 1) {
    out.stiffness[2] = out.stiffness[1];
    out.alpha11[2] = out.alpha11[1];
    out.alpha22[2] = out.alpha22[1];
  }
}
