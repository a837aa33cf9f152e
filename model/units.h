// The units and codes every program shares, each named once: the kelvin offsets, the conversions
// the readers and the report echoes use (MPa, psi, ounces, degF), the element codes of the part
// geometry file (with the connector code) and the melt states of a node. Everything inside the
// programs is CGS (cm, g, s, dyn/cm2, K); these constants convert at the files and the reports.
#pragma once

// Temperatures.
constexpr double kCelsiusToKelvin = 273.15;        // K at 0 degC: readers add it, exchange files subtract it
constexpr double kResultsCelsiusOffset = 273.0;    // what the filling and packing results, the later
                                                   // frames and the mould temperature history subtract
inline double dFahrenheit(double celsius) { return celsius * 1.8 + 32.0; }   // report echoes
// What a moulding job can have: no temperature of a melt, mould, wall or coolant lies outside
// absolute zero .. 1000 degC. The readers refuse the rest (nothing computed from 1e5 degC is sound).
constexpr double kMinCelsius = -273.15;
constexpr double kMaxProcessCelsius = 1000.0;
inline bool bPlausibleCelsius(double celsius) { return celsius >= kMinCelsius && celsius <= kMaxProcessCelsius; }

// Pressure and volume.
constexpr double kMpaToDyn = 1e7;         // MPa -> dyn/cm2
constexpr double kPsiPerMpa = 145.07;     // MPa -> psi, as the reports print it
constexpr double kCubicCmToOunces = 0.033814;   // cm3 -> US fluid ounces (volumes, flow rates per s)

// Force.
constexpr double kUsTonPerTonne = 1.102;  // tonnes -> US tons, as the reports print it

// Element codes of the part geometry file (its sixth field).
constexpr int kPartTriangleCode = 1;
constexpr int kColdRunnerCode = 2;
constexpr int kHotRunnerCode = 3;
constexpr int kConnectorCode = -1;        // a two-node link the set-up adds or the file holds

// Melt state of a node (filling program's fill steps, read by its results).
constexpr int kNodeNotReached = -1;
constexpr int kNodeFront = 1;
constexpr int kNodeFilled = 2;
constexpr int kNodeReached = 100;   // reached by an active element in this step, not yet initialised
