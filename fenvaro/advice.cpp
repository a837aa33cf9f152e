// Summary and design-advice file (advice.h).
#include "fenvaro/advice.h"

#include <cstdarg>
#include <cstdio>

#include "fenvaro/fillresults.h"
#include "model/units.h"
#include "fenvaro/outputfile.h"
#include "fenvaro/records.h"
#include "runtime/items.h"

namespace {

// Shares of the machine's injection pressure that set the grade and the pressure codes.
constexpr double kGradeLow = 0.5;          // below: grade 2
constexpr double kGradeHigh = 0.9;         // from here: grade 0 and code 71004
constexpr double kPressureShareLow = 0.66; // below: code 71002, up to the high share 71003
constexpr double kMachinePressureHigh = 140.0;   // MPa: a machine pressure above it, 71005
constexpr double kGrowthLimit = 30.0;      // K of temperature growth: 72002 from here
constexpr double kFrontBand = 10.0;        // K about the melt temperature for the front
constexpr double kFractionLimit = 0.3;     // shear-rate and shear-stress fractions
constexpr double kLongCooling = 60.0;      // s: 75002 above it

void vAppend(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void vAppend(std::string& text, const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  text += line;
}

void vCode(std::string& text, int code) { vAppend(text, " %d\n", code); }

void vWriteText(const std::string& text) {
  ResultsFile f;
  vOpenOutputOrStop(f, gFiles.summary, "w");
  vResultsPrintf(f, "%s", text.c_str());
  vCloseOutputOrStop(f);
}

}  // namespace

std::string sSummaryAndAdviceText(const SummaryValues& v) {
  const double p_mpa = v.pressure / kMpaToDyn, tau_mpa = v.shear_stress / kMpaToDyn;
  const double t_max = v.max_temperature - kResultsCelsiusOffset;
  const double t_end = v.cooling_end_temperature - kResultsCelsiusOffset;
  const double pinj = v.max_injection_pressure;
  std::string t;
  vAppend(t, "[Language= ENGLISH]\n");
  vAppend(t, " ## Summary of Simulation ##\n\n");
  vAppend(t, " Filling end at time= %6.3lf\n", v.fill_end_time);
  vAppend(t, "   Clamping force= %6.2lf Tonne (%6.2lf Ton U.S)\n", v.clamp_force, v.clamp_force * kUsTonPerTonne);
  vAppend(t, "   Requiring injection pressure= %6.2lf Mpa (%6.2lf psi)\n", p_mpa, p_mpa * kPsiPerMpa);
  vAppend(t, "   Max. temperature= %6.2lf oC (%6.2lf oF)\n", t_max, dFahrenheit(t_max));
  vAppend(t, "   Max. temperature growth= %6.2lf oC (%6.2lf oF)\n", v.temperature_growth, v.temperature_growth * 1.8);
  vAppend(t, "   Max. volume shrinkage= %6.2lf %% \n", v.volume_shrinkage * 100.0);
  vAppend(t, "   Max. shear stress= %6.2lf Mpa (%6.2lf psi)\n", tau_mpa, tau_mpa * kPsiPerMpa);
  vAppend(t, "   Max. shear rate= %le 1/sec\n", v.shear_rate);
  vAppend(t, " Max. Cooling time= %6.2lf sec\n", v.cooling_time);
  vAppend(t, " Max. Cooling end temperature= %6.2lf oC (%6.2lf oF)\n", t_end, dFahrenheit(t_end));
  vAppend(t, "\n\n ## Design Advise ##\n");
  vAppend(t, " 2012.0\n");
  const double P = v.pressure;
  vAppend(t, " %d \n", P < kGradeLow * pinj ? 2 : P < kGradeHigh * pinj ? 1 : 0);

  vAppend(t, " %d  %4.1lf  %6.2lf\n", kAdviceInjectionPressure, p_mpa, p_mpa * kPsiPerMpa);
  if (P < kPressureShareLow * pinj) vCode(t, kAdvicePressureLow);
  if (P >= kPressureShareLow * pinj && P < kGradeHigh * pinj)
    vAppend(t, " %d %5.2lf%%\n", kAdvicePressureShare, pinj > 0.0 ? P / pinj * 100.0 : 0.0);
  if (P >= kGradeHigh * pinj) vCode(t, kAdvicePressureHigh);
  if (pinj / kMpaToDyn > kMachinePressureHigh) vCode(t, kAdviceMachinePressureHigh);
  vCode(t, v.temperature_growth < kGrowthLimit ? kAdviceGrowthSmall : kAdviceGrowthLarge);
  const bool hot = v.front_max > v.melt_temperature + kFrontBand;
  const bool cold = v.front_min < v.melt_temperature - kFrontBand;
  if (hot) vCode(t, kAdviceFrontHot);
  if (cold) vCode(t, kAdviceFrontCold);
  if (hot || cold) vCode(t, kAdviceFrontRange);
  if (v.shear_rate_fraction > kFractionLimit) vCode(t, kAdviceShearRate);
  if (v.shear_stress_fraction > kFractionLimit) vCode(t, kAdviceShearStress);
  vCode(t, kAdviceCooling);
  if (v.cooling_time > kLongCooling) vCode(t, kAdviceCoolingLong);
  vAppend(t, "[EoF]\n");
  return t;
}

std::string sShortShotAdviceText() {
  std::string t = "\n[Language= ENGLISH]\n\n\n ## Design Advise ##\n\n2012.0\n 0\n";
  vCode(t, kAdviceShortShot);
  return t + "[EoF]\n";
}

void vWriteSummaryAndAdvice(double clamp_force, double pressure, double max_temperature, double temperature_growth,
                            double volume_shrinkage, double shear_stress, double shear_stress_fraction,
                            double shear_rate, double shear_rate_fraction, double cooling_time,
                            double cooling_end_temperature, double front_max, double front_min) {
  SummaryValues v{clamp_force,
                  pressure,
                  max_temperature,
                  temperature_growth,
                  volume_shrinkage,
                  shear_stress,
                  shear_stress_fraction,
                  shear_rate,
                  shear_rate_fraction,
                  cooling_time,
                  cooling_end_temperature,
                  front_max,
                  front_min,
                  gStep.time,
                  gProcess.max_injection_pressure,
                  gProcess.melt_temperature};
  vWriteText(sSummaryAndAdviceText(v));
}

void vWriteShortShotAdvice() { vWriteText(sShortShotAdviceText()); }
