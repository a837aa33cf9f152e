// The boundary-element system of the mould: rows of the collocation equations for every mould
// unknown, scaled, with the small couplings moved to the right-hand side, stored compressed for
// the mould solvers, and the right-hand side refreshed from new wall temperatures.
//
// Unknowns: a part triangle has two (face 1, face 2: U1, U1 + 1), every other element one. Part
// faces and runners come first (the polymer unknowns 1..P). Per row element i and source j:
// part rows carry the free term 1/2 explicitly and a second row (the hypersingular equation of
// the normal flux); mould and line rows take it through the double layers added to their own
// unknown. Mould and channel sources are folded into the matrix through their convection
// (g = -h_ext/k_m, a = -h/k_m); part and runner fluxes come from the current wall temperatures.
//
// The core works on plain element data (BemModel); the program's stage routines at the end of this
// header fill it from the combined model and keep the system in the records.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cool/kernels.h"
#include "cool/mouldsolvers.h"

constexpr double kExteriorHeatTransfer = 50000.0;   // erg/(s cm^2 K), mould block to the air
constexpr double kLagLimit = 0.01;                  // scaled couplings at most this are lagged
constexpr double kStoredMinimum = 1e-30;

struct BemElement {
  int kind = 0;            // 1 part triangle, 2 runner, 20 channel-network line, 0 mould triangle
  Vector3 p1{}, p2{}, p3{};
  Vector3 dir{};           // triangle unit normal or line unit axis
  double size = 0.0;       // area or length (the stored single-precision value)
  double radius = 0.0;     // lines
  double temperature = 0.0;   // K
  double h1 = 0.0, h2 = 0.0;  // erg/(s cm^2 K)
  int u1 = 0, u2 = 0;      // unknowns (u2 only for part triangles)
  int number = 0;          // the element's number as messages name it
};

struct BemModel {
  std::vector<BemElement> element;   // 1-based
  int unknowns = 0;
  int polymer_unknowns = 0;
  std::vector<int> face_kind;        // per unknown: 2 face 1, 1 face 2, 0 otherwise
  double mould_conductivity = 0.0;   // erg/(s cm K)
  double ambient = 0.0;              // K
  double coolant = 0.0;              // K, the process coolant temperature
  int threads = 1;
};

struct MouldSystem {
  MouldRows rows;
  // The lagged couplings (scaled), kept so that their part D of the right-hand side follows the
  // wall temperatures: on a finely meshed block nearly every exterior coupling of a row is lagged,
  // and together they weigh as much as the whole exterior.
  MouldRows lagged;
  std::vector<float> b, C, D, S;   // per unknown
  std::vector<int> piv, par;
  std::vector<char> taken;
};

enum class BemStatus {
  kDone,
  kColdPolymer,      // C2009: a part or runner element below the coolant temperature
  kZeroRow,          // a row without any coefficient
};

struct BemResult {
  BemStatus status = BemStatus::kDone;
  int element = 0;         // kColdPolymer: the element; kZeroRow: the row
  double temperature = 0.0;
};

// Numbers the unknowns of the model's elements in order and sets the face kinds.
void vNumberBemUnknowns(BemModel& model);

// Builds the whole system for wall temperatures tw (1..Nu). progress(percent) is called as the
// rows pass each tenth of the elements (step = elements / 10, at least 1).
BemResult sGeometricIntegration(const BemModel& model, const std::vector<float>& tw, MouldSystem& system,
                                const std::function<void(int)>& progress);

// Rebuilds b from new wall temperatures, with D from the lagged couplings at these temperatures;
// the matrix, S and C stay.
BemResult sUpdateRightHandSide(const BemModel& model, const std::vector<float>& tw, MouldSystem& system);

// The C2009 message.
void vColdPolymerMessage(int element, double temperature);

// ---- Stage routines over the program's records -------------------------------------------------
// They read the combined model (cool/records.h) as it stands when called: element kinds, nodes,
// directions and sizes of the preparation, the line radii (thickness of a line element) and the
// heat-transfer coefficients h1, h2 and element temperatures, so that the line-element scaling of
// the outer iteration is seen while it is in force; gCool.wall_temperature as the wall
// temperatures; k_m, T_amb and the process coolant temperature; gMouldSolve.threads.
//
// vGeometricIntegration, first outer iteration: builds gMouldSystem (rows, S, C, D, piv, par, b).
// Progress lines (console and log) "\n Geometry integration is complemented %3d %%\n" as the rows
// pass every (elements / 10, at least 1)-th element, from 10 % on, not capped (25 elements: 10 %
// to 120 %).
// vUpdateRightHandSide, every later outer iteration: rebuilds b from the current part and runner
// data (h1, h2, element temperatures, radii) and wall temperatures; the lagged couplings follow
// the wall temperatures; the matrix, S and C stay, so coolant temperatures changed after the
// integration do not reach the mould equations.
// Both stop the run (exit code 1, no results, no key wait): C2009 for a part or runner element
// colder than the process coolant temperature (console and report, its internal number and
// temperature in K); a row without any coefficient ("The mould equations have no coefficient in
// row %d.").
void vGeometricIntegration();
void vUpdateRightHandSide();

// The combined model as the core reads it.
BemModel sBemModelFromRecords();
