#include "model/composite.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

FibreProperties Glass() {
  FibreProperties f;
  vApplyFibreDefaults(f);
  return f;
}

TEST(Composite, FibreDefaultsReplaceOnlyNegativeValues) {
  FibreProperties f;
  f.modulus = 5e11;
  f.poisson = 0.0;
  vApplyFibreDefaults(f);
  EXPECT_EQ(f.aspect_ratio, 25.0);
  EXPECT_EQ(f.expansion, 3.5e-6);
  EXPECT_EQ(f.modulus, 5e11);
  EXPECT_EQ(f.poisson, 0.0);
  EXPECT_EQ(f.density, 2.5);
}

TEST(Composite, WeightAndVolumeFractionsConvertBothWays) {
  // 30 % glass by weight in a polymer of density 1: 0.12 / (0.12 + 0.7) by volume.
  const double phi = dFibreVolumeFraction(0.3, 2.5, 1.0);
  EXPECT_NEAR(phi, 0.12 / 0.82, 1e-15);
  EXPECT_NEAR(dFibreWeightFraction(phi, 2.5, 1.0), 0.3, 1e-15);
  EXPECT_EQ(dFibreVolumeFraction(0.0, 2.5, 1.1), 0.0);
  EXPECT_NEAR(dFibreVolumeFraction(1.0, 2.5, 1.1), 1.0, 1e-15);
}

TEST(Composite, BulkModulusOfAnIncompressiblePolymerIsCapped) {
  EXPECT_EQ(dBulkModulus(1e10, 0.5), kIncompressibleBulkModulus);
  EXPECT_NEAR(dBulkModulus(3e10, 0.25), 2e10, 1e-3);
  EXPECT_NEAR(dShearModulus(2.6e10, 0.3), 1e10, 1e-3);
}

TEST(Composite, NoFibresGivesThePolymerItself) {
  const double em = 2.2e10, num = 0.36, am = 8e-5;
  const LayerConstants c = MicromechanicsConstants(em, num, Glass(), 0.0, 50.0);
  EXPECT_DOUBLE_EQ(c.e11, em);
  EXPECT_DOUBLE_EQ(c.e22, em);
  EXPECT_DOUBLE_EQ(c.g12, dShearModulus(em, num));
  EXPECT_DOUBLE_EQ(c.g23, dShearModulus(em, num));
  EXPECT_DOUBLE_EQ(c.nu12, num);
  EXPECT_NEAR(c.nu23, num, 1e-15);
  double al = 0, at = 0;
  vMicromechanicsExpansion(em, num, am, Glass(), 0.0, c, &al, &at);
  EXPECT_DOUBLE_EQ(al, am);
  EXPECT_NEAR(at, am, 1e-15 * am);
}

TEST(Composite, AllFibreGivesTheFibre) {
  const FibreProperties f = Glass();
  const LayerConstants c = MicromechanicsConstants(2.2e10, 0.36, f, 1.0, 50.0);
  EXPECT_NEAR(c.e11, f.modulus, 1e-6 * f.modulus);
  EXPECT_NEAR(c.e22, f.modulus, 1e-6 * f.modulus);
  EXPECT_NEAR(c.g12, dShearModulus(f.modulus, f.poisson), 1e-6 * f.modulus);
  EXPECT_DOUBLE_EQ(c.nu12, f.poisson);
}

TEST(Composite, LongFibresReachTheRuleOfMixturesAndItsExpansion) {
  // A very large shape factor turns the Halpin-Tsai modulus into the rule of mixtures; the
  // longitudinal expansion then is the bulk-modulus weighted mean of the two expansions.
  const double em = 2.2e10, num = 0.36, am = 8e-5, phi = 0.2;
  const FibreProperties f = Glass();
  const LayerConstants c = MicromechanicsConstants(em, num, f, phi, 1e12);
  const double ev = (1 - phi) * em + phi * f.modulus;
  EXPECT_NEAR(c.e11, ev, 1e-6 * ev);
  double al = 0, at = 0;
  vMicromechanicsExpansion(em, num, am, f, phi, c, &al, &at);
  const double km = dBulkModulus(em, num), kf = dBulkModulus(f.modulus, f.poisson);
  EXPECT_NEAR(al, (km * am * (1 - phi) + kf * f.expansion * phi) / ((1 - phi) * km + phi * kf), 1e-9 * am);
  const double j = (1 - phi) * am + phi * f.expansion;
  EXPECT_NEAR(at, (1 + num) * am * (1 - phi) + (1 + f.poisson) * f.expansion * phi - j * c.nu12, 1e-20);
  // Fibres stiffen along the flow more than across it, and expand less along it.
  const LayerConstants c25 = MicromechanicsConstants(em, num, f, phi, 50.0);
  EXPECT_GT(c25.e11, c25.e22);
  EXPECT_GT(c25.e22, em);
  EXPECT_LT(c.e22, ev);
}

TEST(Composite, FibresAsStiffInShearAsThePolymerKeepG23Finite) {
  FibreProperties f = Glass();
  f.modulus = 2.2e10;
  f.poisson = 0.36;
  const LayerConstants c = MicromechanicsConstants(2.2e10, 0.36, f, 0.3, 50.0);
  EXPECT_DOUBLE_EQ(c.g23, dShearModulus(2.2e10, 0.36));
  EXPECT_TRUE(std::isfinite(c.nu23));
}

}  // namespace
