// Material models: the polymer property record (MaterialData, filled by model/polymer's
// vStoreMaterial from the sections each program reads) and the pure evaluations over it: melt
// viscosity (thermoplastic and reactive), the equivalent power-law form, density with its
// pressure derivative and transition temperature from the pvT model, the constant thermal
// properties, the cure-kinetics coefficients and the compressibility terms of the pressure
// assembly. The filling program evaluates them all; the cooling program takes the melt density
// of the pvT forms (vEvaluatePvt) and the warpage program the pvT and the elastic lines. The
// record has one instance per process, gMaterial, with the inputs the models read from the
// running program in gMaterialInputs.
//
// Units inside: pressure and shear stress dyn/cm², temperature K, viscosity poise (g/(cm·s)),
// density g/cm³, specific heat erg/(g·K), conductivity erg/(s·cm·K). The coefficient rows hold the
// values of the property file as read (file order, c1 first); the reader converts only the
// temperatures of line 8 and the ejection temperature to kelvin.
//
// The evaluations are pure functions of their arguments and the read-only rows: they allocate
// nothing, write no shared state and may run on many threads at once (the conductance loop). The
// shared result slots at the end of MaterialData are written only by the setters named there.
#pragma once

#include <algorithm>
#include <array>
#include <span>

class CrossRatioTable;

constexpr int kMaterialSlots = 3;          // per-material arrays: 1 first (skin), 2 second (core); 0 unused

// Capacities of the property lines (values after the count).
constexpr int kTransitionValues = 2;       // line 8
constexpr int kThermalValues = 6;          // lines 9 and 10
constexpr int kViscosityValues = 10;       // line 11
constexpr int kPropertyRowValues = 15;     // line 12 (pvT) and lines 13 to 17
constexpr int kFibreValues = 6;            // line 20

// Positions in the fibre set (line 20).
constexpr int kFibreAspectRatio = 2;
constexpr int kFibreExpansion = 3;         // 1/K
constexpr int kFibreModulus = 4;           // dyn/cm²
constexpr int kFibrePoisson = 5;
constexpr int kFibreDensity = 6;           // g/cm³
constexpr double kFibreValueUnset = -1.0;  // a value the line does not give (the set-up puts defaults)

constexpr int kMaxLayers = 16;             // gapwise layers per node: at most 31 / 2 + 1

// One property line: its count, which is also the model code (1 a constant; -1 marks a missing
// property), and its coefficients c[1..N] in file order (c[0] unused, unread slots 0).
template <int N>
struct PropertyRow {
  int code = 0;
  std::array<double, N + 1> c{};
};

// The polymer property record. Filled from the sections [First_Kind] and [Second_Kind]
// (vStoreMaterial); with one material read every line of material 1 with a count above 0 is
// copied to material 2, and with two the gas-core defaults complete material 2
// (vCompleteSecondMaterial).
struct MaterialData {
  // Per material (index 1, 2), set by the reader:
  std::array<double, kMaterialSlots> ejection_temperature{};  // K, line 7 (°C + 273.15)
  std::array<PropertyRow<kTransitionValues>, kMaterialSlots> transition{};  // K, line 8 (°C + 273.15);
                                                                 // c[1] is the fallback transition T_f
  std::array<PropertyRow<kThermalValues>, kMaterialSlots> specific_heat{};  // line 9, code 1: erg/(g·K)
  std::array<PropertyRow<kThermalValues>, kMaterialSlots> conductivity{};   // line 10, code 1: erg/(s·cm·K)
  std::array<PropertyRow<kViscosityValues>, kMaterialSlots> viscosity{};    // line 11, codes 1, 3..8
                                                                 // (poise, K, dyn/cm²; see vViscosity)
  std::array<PropertyRow<kPropertyRowValues>, kMaterialSlots> pvt{};        // line 12, codes 1, 3, 10, 13
                                                                 // (g/cm³, dyn/cm², cm³/g, K; see vDensity)
  std::array<PropertyRow<kPropertyRowValues>, kMaterialSlots> relaxation{};   // line 13, first row (kept only)
  std::array<PropertyRow<kPropertyRowValues>, kMaterialSlots> relaxation_2{}; // line 13, second row (kept only)
  std::array<PropertyRow<kPropertyRowValues>, kMaterialSlots> expansion{};  // line 14, 1/K, ascending
  std::array<PropertyRow<kPropertyRowValues>, kMaterialSlots> modulus{};    // line 15, dyn/cm², descending
  std::array<PropertyRow<kPropertyRowValues>, kMaterialSlots> poisson{};    // line 16, ascending
  std::array<PropertyRow<kPropertyRowValues>, kMaterialSlots> cure{};       // line 17; code 6: m, n, A1 (1/s),
                                                                 // A2 (1/s), E1 (K), E2 (K)

  // One fibre set for the run, line 20 of a section, set by the reader (a second section's line
  // replaces the first's): the count and values 1..6 by position (kFibre...); values not given are
  // kFibreValueUnset.
  int fibre_count = 0;
  std::array<double, kFibreValues + 1> fibre{kFibreValueUnset, kFibreValueUnset, kFibreValueUnset,
                                             kFibreValueUnset, kFibreValueUnset, kFibreValueUnset,
                                             kFibreValueUnset};

  // Shared result slots:
  double flow_index = 0.0;         // flow index of material 1 at the reference state, taken by the
                                   // property reader (dFlowIndex, dThermosetFlowIndex)
  double current_specific_heat = 0.0;   // erg/(g·K), vSetSpecificHeat (input stage, temperature solve)
  double current_conductivity = 0.0;    // erg/(s·cm·K), vSetConductivity (same)
  double cure_m = 0.0;             // cure exponents and Arrhenius terms, vSetCureCoefficients (code 6)
  double cure_n = 0.0;
  double cure_a1 = 0.0;            // 1/s
  double cure_a2 = 0.0;            // 1/s
  double cure_e1 = 0.0;            // K
  double cure_e2 = 0.0;            // K
};
extern MaterialData gMaterial;

// What the material models read from the other records: the fibre mixing of the density and the
// QuickFill form of the power law. The input stage and the model set-up keep it in step with the
// process record (fibre switch 31011, fibre weight fraction from 31013 or the set-up's conversion),
// the compute data (QuickFill switch) and the fill step (per-element QuickFill wall shear rate).
struct MaterialModelInputs {
  int fibre_switch = 0;                          // 1: density of polymer and fibre mixed by weight
  double fibre_weight_fraction = 0.0;            // 0..1
  int quickfill_switch = 0;                      // 1: power law replaced by its Newtonian equivalent
  std::span<const double> quickfill_shear_rate;  // 1/s, per element (1-based), stored by the fill step
};
extern MaterialModelInputs gMaterialInputs;

// Thermoplastic melt viscosity η (poise) of `material` at pressure p, temperature T and shear stress
// tau with viscosity model `code`. Always finite and positive.
void vViscosity(int material, double p, double T, double tau, int code, double& eta);

// The flow index (power-law exponent) of the thermoplastic viscosity model `code` of `material`,
// and of the reactive model: what an evaluation of the model takes as its exponent.
double dFlowIndex(int material, int code);
double dThermosetFlowIndex(int material, int code);

// Power-law form η = K γ̇^(n-1) of the viscosity model `code` at temperature T; in QuickFill mode the
// Newtonian equivalent (n = 1) at the element's stored wall shear rate.
void vPowerLawCoefficients(int material, double T, int element, int code, double& K, double& n);

// Viscosity of a reactive material at temperature T, shear stress tau and degree of cure (0..1).
void vThermosetViscosity(int material, double T, double tau, double cure, int code, double& eta);

// Density ρ (g/cm³), its pressure derivative dρ/dp and the transition temperature T_t (K; 0 for
// the models without one) of `material` at pressure p and temperature T with pvT model `code`;
// with the fibre switch on, ρ is that of the polymer-fibre mixture.
void vDensity(int material, double p, double T, int code, double& rho, double& drho_dp,
              double& transition);

// Code 1 (a constant): the current specific heat (conductivity) becomes the material's first
// coefficient. Pressure and temperature are not used by the constant model.
void vSetSpecificHeat(int material, double p, double T, int code);
void vSetConductivity(int material, double p, double T, int code);

// Code 6: coefficients 1..6 of the cure line of material 1 become m, n, A1, A2, E1, E2.
void vSetCureCoefficients(int material, double p, double T, int code);

// Cure rate (1/s) of the Kamal-Sourour model with the coefficients of vSetCureCoefficients:
// (A1 e^(-E1/T) + A2 e^(-E2/T) a^m) (1 - a)^n, a and 1 - a raised to 1e-20 first.
double dCureRate(double cure, double T);

// Compressibility terms of one element node for the pressure assembly once the cavity is full:
// capacitance c (taken off the node's diagonal) and source s (added to its right-hand side).
// triangle: true for a triangle (size = thickness, measure = area), false for a two-node element
// (size = diameter, measure = length). p: the node's previous-step pressure; dt: the step (s).
// T, T0, material: per layer k = 1..layers (slot 0 unused) the node's temperature now, at the step
// start, and the material of the layer.
void vNodeCompressibilityTerms(bool triangle, double size, double measure, int layers, double p,
                               double dt, std::span<const float> T, std::span<const float> T0,
                               std::span<const int> material, double& c, double& s);

// The same in two parts, so that a node's layers are evaluated once for all its elements: the
// node's layer sums (trapezoid end weights; the cylinder's also times k - 1), then one element's
// terms from them.
struct NodeCompressibilitySums {
  double slab_c = 0.0, slab_s = 0.0;       // sum of beta, and of ln rho - beta p0 - ln rho0
  double radial_c = 0.0, radial_s = 0.0;   // the same with the weight k - 1
};
void vNodeCompressibilitySums(int layers, double p, std::span<const float> T, std::span<const float> T0,
                              std::span<const int> material, NodeCompressibilitySums& sums);
void vElementCompressibilityTerms(bool triangle, double size, double measure, int layers, double dt,
                                  const NodeCompressibilitySums& sums, double& c, double& s);

// The model cores, free of the records (also for the other programs' use of the same forms).
//
// Cross ratio w = η/η0: the root of w = 1/(1 + u), u = u1 w^(n-1) (u1 the value of u at w = 1,
// e.g. (τ/τ*)^(1-n)). Carreau ratio w: the root of w = (1 + x/w)^(-a) (x = λ τ / η0_ref, a = 1 - n).
double dCrossRatio(double u1, double n);

// The Cross-WLF viscosity (code 7) in logarithms, for the conductance kernel: ln η of vViscosity
// at temperature T and ln τ (-inf for τ = 0), with the ratio from its table (one exp less, no
// powers). `table` is null where the form does not apply (another code, no table for the flow
// index, D1 or τ* not positive): the caller then takes vViscosity.
struct LogCrossWlf {
  const CrossRatioTable* table = nullptr;
  int material = 0;
  double n = 1.0, ln_d1 = 0.0, ln_tau_star = 0.0;
  double ln_floor = 0.0, ln_ceiling = 0.0;   // ln of the viscosity's floor and ceiling
};
LogCrossWlf LogCrossWlfOf(int material);
double dLogCrossWlfViscosity(const LogCrossWlf& form, double T, double ln_tau);
// The same in two parts, for callers that meet one stress at several temperatures:
// ln η = dLogCrossWlfOfShearTerm(form, T, dLogCrossWlfShearTerm(form, ln τ)), bit for bit.
double dLogCrossWlfShearTerm(const LogCrossWlf& form, double ln_tau);
double dLogCrossWlfOfShearTerm(const LogCrossWlf& form, double T, double shear_term);
// The temperature part alone, ln η0(T) (for callers that meet one temperature at several
// stresses), and ln η from the two parts within the floor and the ceiling:
// dLogCrossWlfOfShearTerm(form, T, y) = dLogCrossWlfOfParts(form, dLogCrossWlfZeroShear(form, T), y).
double dLogCrossWlfZeroShear(const LogCrossWlf& form, double T);
inline double dLogCrossWlfOfParts(const LogCrossWlf& form, double ln_zero_shear, double shear_term) {
  const double ln_eta = ln_zero_shear + shear_term;
  if (!(ln_eta >= form.ln_floor)) return form.ln_floor;   // also a NaN
  return std::min(ln_eta, form.ln_ceiling);
}
double dCarreauRatio(double x, double a);

// pvT model `code` over the coefficient row k[1..15] (no fibre mixing).
void vEvaluatePvt(int code, const std::array<double, kPropertyRowValues + 1>& k, double p, double T,
                  double& rho, double& drho_dp, double& transition);
