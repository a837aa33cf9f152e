// Elastic constants and thermal expansion of a short-fibre filled polymer: the fibre defaults, the
// weight/volume fraction conversion, the micromechanics of a unidirectional layer (Halpin-Tsai
// moduli, Hashin shear moduli, Schapery expansion) and the compliance of a transversely isotropic
// material. Shared by the filling program's packing stresses and the warpage program, which differ
// only in the shape factor of the longitudinal modulus and in how shear strain is counted.
#pragma once

#include "model/matrix6.h"

// The fibre line of the polymer property file after its defaults.
struct FibreProperties {
  double aspect_ratio = -1.0;   // length / diameter
  double expansion = -1.0;      // 1/K
  double modulus = -1.0;        // dyn/cm2
  double poisson = -1.0;
  double density = -1.0;        // g/cm3
};

constexpr double kDefaultFibreAspectRatio = 25.0;
constexpr double kDefaultFibreExpansion = 3.5e-6;   // 1/K (glass)
constexpr double kDefaultFibreModulus = 7e11;       // dyn/cm2 (glass)
constexpr double kDefaultFibrePoisson = 0.23;
constexpr double kDefaultFibreDensity = 2.5;        // g/cm3

// Every value below 0 (not given in the polymer file) takes its default.
void vApplyFibreDefaults(FibreProperties& f);

// Volume fraction of fibres from weight fraction w, and back; rho_m is the unfilled polymer's density.
double dFibreVolumeFraction(double w, double rho_fibre, double rho_matrix);
double dFibreWeightFraction(double phi, double rho_fibre, double rho_matrix);

// Shear and bulk modulus of an isotropic material; the bulk modulus of an incompressible one
// (|3 (1 - 2 nu)| <= 1e-10) is taken as 1e20.
double dShearModulus(double e, double nu);
double dBulkModulus(double e, double nu);
constexpr double kIncompressibleBulkModulus = 1e20;

// Engineering constants of a transversely isotropic layer, axis 1 along the fibres.
struct LayerConstants {
  double e11 = 0, e22 = 0;     // dyn/cm2
  double g12 = 0, g23 = 0;     // dyn/cm2
  double nu12 = 0, nu23 = 0;
};

// Isotropic matrix polymer with modulus em and Poisson ratio num; fibres f at volume fraction phi.
// zeta is the Halpin-Tsai shape factor of the longitudinal modulus (the transverse one uses 1).
LayerConstants MicromechanicsConstants(double em, double num, const FibreProperties& f, double phi,
                                       double zeta);

// Longitudinal and transverse expansion of the same layer (alpha_m the polymer's expansion).
void vMicromechanicsExpansion(double em, double num, double alpham, const FibreProperties& f,
                              double phi, const LayerConstants& c, double* alpha_l, double* alpha_t);

// Compliance of a transversely isotropic material. The shear entries are shear_factor / G:
// 0.5 when shear strain is counted as a tensor component, 1 for engineering shear strain.
Matrix6 TransverseIsotropicCompliance(const LayerConstants& c, double shear_factor);
constexpr double kTensorShear = 0.5;
constexpr double kEngineeringShear = 1.0;
