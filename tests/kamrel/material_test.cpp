// Material matrices and the density law against their closed forms, and the material errors.
#include "kamrel/material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "kamrel/records.h"
#include "model/matrix6.h"
#include "tests/kamrel/fixture.h"

namespace warptest {
namespace {

PolymerRow Row(std::initializer_list<double> values) {
  PolymerRow r;
  for (double v : values) r.v[++r.count] = v;
  return r;
}

class WarpMaterialTest : public WarpJobTest {
 public:
  // One isotropic polymer, no fibres: E 2e10, nu 0.35, G12 7e9, alpha 8e-5, density 0.9.
  void Isotropic(int m = 1) {
    WarpPolymer& p = gWarpPolymer;
    p.modulus[m] = Row({2e10, 2e10});
    p.poisson[m] = Row({0.35, 0.35});
    p.expansion[m] = Row({8e-5, 8e-5});
    p.shear[m] = Row({7e9});
    p.pvt[m] = Row({0.9});
  }
  // The engineering constants back from a stiffness: its inverse is the compliance.
  static LayerConstants Constants(Matrix6 c) {
    vInvertMatrix6(c);
    LayerConstants k;
    k.e11 = 1.0 / c[1][1];
    k.e22 = 1.0 / c[2][2];
    k.nu12 = -c[1][2] * k.e11;
    k.nu23 = -c[2][3] * k.e22;
    k.g12 = 1.0 / c[4][4];
    k.g23 = 1.0 / c[6][6];
    return k;
  }
};

TEST_F(WarpMaterialTest, IsotropicWithoutFibres) {
  Isotropic();
  vComputeMaterialMatrices();
  const Matrix6& c = gWarpMaterial.stiffness[1];
  const double e = 2e10, nu = 0.35, d = e / ((1 + nu) * (1 - 2 * nu));
  EXPECT_NEAR(c[1][1], d * (1 - nu), 1e-9 * d);
  EXPECT_NEAR(c[2][2], d * (1 - nu), 1e-9 * d);
  EXPECT_NEAR(c[3][3], d * (1 - nu), 1e-9 * d);
  EXPECT_NEAR(c[1][2], d * nu, 1e-9 * d);
  EXPECT_NEAR(c[2][3], d * nu, 1e-9 * d);
  EXPECT_NEAR(c[1][3], d * nu, 1e-9 * d);
  EXPECT_NEAR(c[4][4], 7e9, 1e-3);          // G12 of the file
  EXPECT_NEAR(c[5][5], 7e9, 1e-3);
  EXPECT_NEAR(c[6][6], e / (2 * (1 + nu)), 1e-3);   // G23 from E22 and nu23
  EXPECT_NEAR(c[1][4] + c[2][5] + c[3][6], 0.0, 1e-6);
  EXPECT_EQ(gWarpMaterial.alpha11[1], 8e-5);
  EXPECT_EQ(gWarpMaterial.alpha22[1], 8e-5);
  // One material: the second is a copy.
  EXPECT_EQ(gWarpMaterial.stiffness[2], c);
  EXPECT_EQ(gWarpMaterial.alpha22[2], 8e-5);
}

TEST_F(WarpMaterialTest, ModulusPairGivesTheConstantsBack) {
  WarpPolymer& p = gWarpPolymer;
  p.modulus[1] = Row({3e10, 1e10});
  p.poisson[1] = Row({0.3, 0.45});
  p.expansion[1] = Row({2e-5, 9e-5});
  p.shear[1] = Row({4e9});
  vComputeMaterialMatrices();
  const LayerConstants k = Constants(gWarpMaterial.stiffness[1]);
  EXPECT_NEAR(k.e11, 3e10, 1e-6 * 3e10);
  EXPECT_NEAR(k.e22, 1e10, 1e-6 * 1e10);
  EXPECT_NEAR(k.nu12, 0.3, 1e-9);
  EXPECT_NEAR(k.nu23, 0.45, 1e-9);
  EXPECT_NEAR(k.g12, 4e9, 1e-6 * 4e9);
  EXPECT_NEAR(k.g23, 1e10 / 2.9, 1e-6 * 1e10);
  EXPECT_EQ(gWarpMaterial.alpha11[1], 2e-5);
  EXPECT_EQ(gWarpMaterial.alpha22[1], 9e-5);
}

TEST_F(WarpMaterialTest, MicromechanicsClosedForms) {
  struct Case {
    double phi;
    double e11, e22;   // closed forms
  };
  const double em = 2e10, ef = 7e11, r = ef / em;   // default glass fibre
  auto halpin = [&](double zeta, double phi) {
    const double eta = (r - 1) / (r + zeta);
    return em * (1 + zeta * eta * phi) / (1 - eta * phi);
  };
  const Case cases[] = {{0.0, em, em}, {0.2, halpin(50, 0.2), halpin(1, 0.2)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phi);
    Restart();
    Isotropic();
    gWarpRun.fibre_switch = 1;
    gWarpRun.fibre_content_kind = 2;
    gWarpRun.fibre_volume_fraction = c.phi;
    vComputeMaterialMatrices();
    const LayerConstants k = Constants(gWarpMaterial.stiffness[1]);
    EXPECT_NEAR(k.e11, c.e11, 1e-9 * c.e11);
    EXPECT_NEAR(k.e22, c.e22, 1e-9 * c.e22);
    EXPECT_NEAR(k.nu12, (1 - c.phi) * 0.35 + c.phi * 0.23, 1e-12);
    if (c.phi == 0.0) {
      EXPECT_NEAR(k.g12, em / 2.7, 1e-6 * em);
      EXPECT_NEAR(gWarpMaterial.alpha11[1], 8e-5, 1e-18);
      EXPECT_NEAR(gWarpMaterial.alpha22[1], 8e-5, 1e-18);
    } else {
      EXPECT_LT(gWarpMaterial.alpha11[1], gWarpMaterial.alpha22[1]);   // fibres hold the length
    }
  }
  // The worked case by hand: R = 35, eta = 34/85 = 0.4, E11 = Em (1 + 50 * 0.4 * 0.2) / (1 - 0.08).
  EXPECT_NEAR(halpin(50, 0.2), 2e10 * 5.0 / 0.92, 1.0);
}

TEST_F(WarpMaterialTest, FibreDefaultsAndTheWeightToVolumeConversion) {
  Isotropic(1);
  Isotropic(2);
  WarpPolymer& p = gWarpPolymer;
  // Spencer-Gilmore density of material 2: rho = 1 / (c3 T / (P + c1) + 1 / c2).
  p.pvt[2] = Row({3e9, 1.2, 2e5});
  gWarpRun.fibre_switch = 1;
  gWarpRun.fibre_content_kind = 1;
  gWarpRun.fibre_weight_fraction = 0.3;
  gWarpRun.second_material_switch = 1;
  gWarpRun.melt_temperature1 = 480.0;
  gWarpRun.melt_temperature2 = 520.0;
  vComputeMaterialMatrices();
  EXPECT_EQ(p.fibre.aspect_ratio, 25.0);
  EXPECT_EQ(p.fibre.expansion, 3.5e-6);
  EXPECT_EQ(p.fibre.modulus, 7e11);
  EXPECT_EQ(p.fibre.poisson, 0.23);
  EXPECT_EQ(p.fibre.density, 2.5);
  const double rho = 1.0 / (2e5 * 520.0 / (1e7 + 3e9) + 1.0 / 1.2);   // last material, 1e7 dyn/cm2
  const double phi = (0.3 / 2.5) / (0.3 / 2.5 + 0.7 / rho);
  EXPECT_NEAR(gWarpMaterial.fibre_volume_fraction, phi, 1e-12);
  // vMaterialLaw of that call: fibres mixed in by weight.
  EXPECT_NEAR(gWarpMaterial.density, 1.0 / (0.7 / rho + 0.3 / 2.5), 1e-12);
}

TEST_F(WarpMaterialTest, DensityLawForms) {
  WarpPolymer& p = gWarpPolymer;
  // Two-domain Tait: c1..c13 = b1m b2m b3m b4m b1s b2s b3s b4s b5 b6 b7 b8 b9.
  const std::array<double, 14> c = {0, 1.279, 9.1e-4, 7.6e8, 4.7e-3, 1.1435, 3.5e-4, 2e9, 4.2e-3, 408.15, 2.2e-8,
                                    6e-2, 0.1, 1e-9};
  p.pvt[1] = PolymerRow{};
  for (int i = 1; i <= 13; ++i) p.pvt[1].v[i] = c[i];
  auto tait = [&](double P, double T, bool crystal) {
    const double dt = T - c[9];
    const bool melt = T >= c[10] * P + c[9];
    const double v0 = melt ? c[1] + c[2] * dt : c[5] + c[6] * dt;
    const double b = melt ? c[3] * std::exp(-c[4] * dt) : c[7] * std::exp(-c[8] * dt);
    const double vt = melt || !crystal ? 0.0 : c[11] * std::exp(c[12] * dt - c[13] * P);
    return 1.0 / ((1 - 0.0894 * std::log(1 + P / b)) * v0 + vt);
  };
  struct Case {
    const char* what;
    int count;
    double P, T, rho;
  };
  const Case cases[] = {
      {"melt, count 13", 13, 1e7, 503.15, tait(1e7, 503.15, true)},
      {"solid, count 13", 13, 5e8, 350.0, tait(5e8, 350.0, true)},
      {"solid, count 10: no crystallisation term", 10, 5e8, 350.0, tait(5e8, 350.0, false)},
      {"constant, count 1", 1, 5e8, 350.0, c[1]},
      {"Spencer-Gilmore, count 3", 3, 1e7, 500.0, 1.0 / (c[3] * 500.0 / (1e7 + c[1]) + 1.0 / c[2])},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    vMaterialLaw(1, k.P, k.T, k.count);
    EXPECT_NEAR(gWarpMaterial.density, k.rho, 1e-12 * k.rho);
  }
  gWarpRun.fibre_switch = 1;
  gWarpRun.fibre_weight_fraction = 0.25;
  p.fibre.density = 2.5;
  vMaterialLaw(1, 1e7, 503.15, 13);
  const double rho = tait(1e7, 503.15, true);
  EXPECT_NEAR(gWarpMaterial.density, 1.0 / (0.75 / rho + 0.25 / 2.5), 1e-12);
}

struct MaterialError {
  const char* what;
  std::function<void(WarpPolymer&)> change;
  const char* message;
};

TEST_F(WarpMaterialTest, MaterialsThatGiveNoStiffnessStop) {
  const MaterialError cases[] = {
      {"E22 of 0", [](WarpPolymer& p) { p.modulus[1] = Row({2e10, 0.0}); }, "E11, E22, G12 and G23"},
      {"G12 of 0", [](WarpPolymer& p) { p.shear[1] = Row({0.0}); }, "E11, E22, G12 and G23"},
      {"Poisson ratio 0.6: no positive definite compliance", [](WarpPolymer& p) { p.poisson[1] = Row({0.6, 0.6}); },
       "no positive definite compliance"},
      {"no modulus values", [](WarpPolymer& p) { p.modulus[1] = PolymerRow{}; }, "need their values"},
      {"no shear modulus value", [](WarpPolymer& p) { p.shear[1] = PolymerRow{}; }, "shear modulus line needs"},
      {"no density with fibres by weight",
       [](WarpPolymer& p) {
         p.pvt[1] = PolymerRow{};
         gWarpRun.fibre_switch = 1;
         gWarpRun.fibre_content_kind = 1;
         gWarpRun.fibre_weight_fraction = 0.3;
       },
       "density at the melt temperature"},
  };
  for (const MaterialError& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    std::remove(Path(".WD1").c_str());
    Isotropic();
    c.change(gWarpPolymer);
    EXPECT_EXIT(vComputeMaterialMatrices(), ::testing::ExitedWithCode(1), "");
    EXPECT_NE(Report().find(c.message), std::string::npos) << Report();
  }
}

}  // namespace
}  // namespace warptest
