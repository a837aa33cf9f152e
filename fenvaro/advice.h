// The summary and design-advice file, named by the bare job path: a short text for the front end
// with the summary of the filling results and a list of advice codes (runtime/items.h), each
// standing for an advice text the front end holds. A thermoplastic run writes it once, at the
// switch from filling; a short shot replaces it with the single short-shot code; a thermoset run
// writes none.
#pragma once

#include <string>

// What the summary reads: the filling results' maxima (CGS units, kelvin) and the run values.
struct SummaryValues {
  double clamp_force = 0.0;            // t, tonnes
  double pressure = 0.0;               // P, required injection pressure, dyn/cm2
  double max_temperature = 0.0;        // K, largest bulk temperature
  double temperature_growth = 0.0;     // K, largest growth above the melt temperature
  double volume_shrinkage = 0.0;       // largest volumetric shrinkage (fraction)
  double shear_stress = 0.0;           // dyn/cm2
  double shear_stress_fraction = 0.0;  // share over a material limit (0: not measured)
  double shear_rate = 0.0;             // 1/s
  double shear_rate_fraction = 0.0;    // share over a material limit (0: not measured)
  double cooling_time = 0.0;           // s, largest node cooling time
  double cooling_end_temperature = 0.0;  // K, largest
  double front_max = 0.0;              // K, largest and smallest melt-front temperature
  double front_min = 0.0;
  double fill_end_time = 0.0;          // s, time of the end of filling
  double max_injection_pressure = 0.0; // Pinj, dyn/cm2 (31004)
  double melt_temperature = 0.0;       // K (31002)
};

// The file's text: the summary lines, the pressure grade (2 below half the machine pressure, 1 up
// to 0.9 of it, else 0) and the advice codes in their fixed order.
std::string sSummaryAndAdviceText(const SummaryValues& values);

// The short shot's file: its single code 75003.
std::string sShortShotAdviceText();

// Writes the file with the filling results' maxima (in the order of SummaryValues) and the run
// values of the records (the current time as the end of filling).
void vWriteSummaryAndAdvice(double clamp_force, double pressure, double max_temperature, double temperature_growth,
                            double volume_shrinkage, double shear_stress, double shear_stress_fraction,
                            double shear_rate, double shear_rate_fraction, double cooling_time,
                            double cooling_end_temperature, double front_max, double front_min);

// Writes the short shot's file in its place.
void vWriteShortShotAdvice();
