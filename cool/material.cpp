// Material reader: the polymer section [First_Kind] through the shared reader (lines 1 to 17, kept
// in file order; the melt's specific heat, conductivity and pvT density are taken from it), then
// the mould and coolant values of [Mold_Material] and [Cool_Material]. A value that the analysis
// divides by must be above 0: anything else stops the run as an input error.
#include <array>
#include <cmath>
#include <string>

#include "cool/input.h"
#include "cool/records.h"
#include "model/echo.h"
#include "model/material.h"
#include "model/polymer.h"
#include "model/units.h"
#include "runtime/inputfile.h"
#include "runtime/labelled.h"
#include "runtime/message.h"
#include "runtime/platform.h"

CoolMaterial gCoolMaterial;

namespace {

constexpr double kDensityPressure = 1e7;   // dyn/cm^2 (1 MPa), where the melt density is taken
constexpr char kPolymerSection[] = "[First_Kind]";
constexpr int kNoLimit = -1;   // a mould or coolant line may give any number of values

// The melt density of the pvT line at 1 MPa and the melt temperature (degC + 273.0 here, as the
// part cooling takes it): the count selects the form (1 constant, 3 Spencer-Gilmore, 10 Tait, any
// other the two-domain Tait).
double dMeltDensity(const PolymerLine& pvt) {
  std::array<double, kPropertyRowValues + 1> k{};
  for (int i = 1; i <= pvt.count && i <= kPropertyRowValues; ++i) k[static_cast<size_t>(i)] = pvt.values[static_cast<size_t>(i)];
  double rho = 0.0, drho_dp = 0.0, transition = 0.0;
  vEvaluatePvt(pvt.count, k, kDensityPressure, gCoolProcess.melt_temperature + kResultsCelsiusOffset, rho, drho_dp,
               transition);
  return rho;
}

void vFindSection(FILE* in, const char* section) {
  if (!bFindSectionLine(in, section)) {
    std::fclose(in);
    vStopOnInputError("\n !! Error !!  Section %s not found in polymer properties file '%s'.\n", section,
                      gCoolFiles.material.c_str());
  }
  vMessage(kStream, "\n%s\n", section);
}

// A value the analysis divides by: above 0 and finite, else the line is at fault.
double dPositive(PolymerLineReader& r, int line, double value, const char* what) {
  if (!(value > 0.0) || !std::isfinite(value)) {
    r.line = line;
    vBadPolymerLine(r, what);
  }
  return value;
}

void vReadPolymer(FILE* in) {
  vFindSection(in, kPolymerSection);
  PolymerReadOptions options;
  options.file_name = gCoolFiles.material;
  options.last_line = kPolymerCureLine;
  options.pair_rule = false;
  PolymerSectionLines lines;
  PolymerFibreSet fibre;
  bReadPolymerSection(in, kPolymerSection, options, lines, fibre);
  vMessage(kStream, "<br>\n");
  PolymerLineReader r{in, kPolymerSection, &gCoolFiles.material, 0};
  const auto first = [&](int line) {
    const PolymerLine& p = lines.property[static_cast<size_t>(line)];
    return p.count >= 1 ? p.values[1] : 0.0;
  };
  CoolMaterial& m = gCoolMaterial;
  m.melt_specific_heat = dPositive(r, kPolymerSpecificHeatLine, first(kPolymerSpecificHeatLine),
                                   "its first coefficient must be above 0");
  m.melt_conductivity = dPositive(r, kPolymerConductivityLine, first(kPolymerConductivityLine),
                                  "its first coefficient must be above 0");
  m.melt_density = dPositive(r, kPolymerPvtLine, dMeltDensity(lines.property[kPolymerPvtLine]),
                             "it gives no density above 0 at the melt temperature");
}

// [Mold_Material] or [Cool_Material]: an integer, a name line, then `count` value lines each
// keeping the last of its values.
void vReadValueSection(FILE* in, const char* section, double* const* kept, int count) {
  PolymerLineReader r{in, section, &gCoolFiles.material, 0};
  vFindSection(in, section);
  iReadIntLine(r, 1);
  vMessage(kStream, "<b>\n");
  const InputLine name = ReadLabelledRest(r, 2);
  vMessage(kStream, "%s\n", name.text.substr(name.pos).c_str());
  vMessage(kStream, "</b>\n");
  for (int k = 0; k < count; ++k) {
    const PolymerLine values = ReadPropertyLine(r, k + 3, kNoLimit);
    const int n = values.count;
    if (n < 1) vBadPolymerLine(r, "no count of 1 or more after the \"=\"");
    const double v = values.values[static_cast<size_t>(n)];
    *kept[k] = dPositive(r, k + 3, v, "the value must be above 0");
    vMessage(kStream, "  %d", n);
    for (int i = 1; i <= n; ++i) vMessage(kStream, "  %5.2le", v);
    vMessage(kStream, "\n");
  }
  vMessage(kStream, "<br>\n");
  vMessage(kStream, "<br>\n");
}

}  // namespace

void vReadCoolMaterialData() {
  gCoolMaterial = CoolMaterial{};
  vStageHeading(1, "\n # Material data information ......                \n", 2);
  FILE* in = pOpenWithRetries(gCoolFiles.material, "r");
  if (!in) {
    vMessage(kConsoleReport, "\n !! Error D1009 !!  Polymer properties file 'filename.MAL' not found \n");
    vStopAfterKey();
  }
  vOpenAddedMessageFile();
  vEchoToDelimiter(in, -1);   // the first line as it stands
  vReadPolymer(in);
  CoolMaterial& m = gCoolMaterial;
  double* const mould[] = {&m.mould_specific_heat, &m.mould_conductivity, &m.mould_density};
  vReadValueSection(in, "[Mold_Material]", mould, 3);
  double* const coolant[] = {&m.coolant_specific_heat, &m.coolant_conductivity, &m.coolant_density,
                             &m.coolant_viscosity};
  vReadValueSection(in, "[Cool_Material]", coolant, 4);
  std::fclose(in);
  vCloseMessageFile();
}
