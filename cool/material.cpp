// Material reader: the polymer section [First_Kind] (read so that the report shows it; the melt's
// specific heat, conductivity and density are kept), and the mould and coolant values of
// [Mold_Material] and [Cool_Material]. Each labelled line is read whole after its label; a count
// above the line's capacity, fewer values than the count, and a kept value of 0 or less stop the
// run as input errors.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "cool/input.h"
#include "cool/records.h"
#include "model/material.h"
#include "model/units.h"
#include "runtime/inputfile.h"
#include "runtime/labelled.h"
#include "runtime/message.h"
#include "runtime/platform.h"

CoolMaterial gCoolMaterial;

namespace {

constexpr int kFirstPropertyLine = 8;
constexpr int kSpecificHeatLine = 9;
constexpr int kConductivityLine = 10;
constexpr int kViscosityLine = 11;
constexpr int kPvtLine = 12;
constexpr int kSecondRowLine = 13;
constexpr int kLastPropertyLine = 17;
constexpr double kDensityPressure = 1e7;   // dyn/cm^2 (1 MPa), where the melt density is taken

// Value capacities of the property lines 8 to 17 (and of line 13's second row).
int iCapacity(int line) {
  switch (line) {
    case kFirstPropertyLine: return kTransitionValues;
    case kSpecificHeatLine:
    case kConductivityLine: return kThermalValues;
    case kViscosityLine: return kViscosityValues;
    default: return kPropertyRowValues;
  }
}

// The melt density of the pvT line at 1 MPa and the melt temperature (degC + 273.0 here, as the
// part cooling takes it): the count selects the form (1 constant, 3 Spencer-Gilmore, 10 Tait, any
// other the two-domain Tait).
double dMeltDensity(const std::vector<double>& values) {
  std::array<double, kPropertyRowValues + 1> k{};
  for (size_t i = 1; i < values.size() && i <= static_cast<size_t>(kPropertyRowValues); ++i) k[i] = values[i];
  double rho = 0.0, drho_dp = 0.0, transition = 0.0;
  vEvaluatePvt(static_cast<int>(values.size()) - 1, k, kDensityPressure,
               gCoolProcess.melt_temperature + kResultsCelsiusOffset, rho, drho_dp, transition);
  return rho;
}

struct SectionReader {
  FILE* in = nullptr;
  const char* section = "";
  int line = 0;
};

[[noreturn]] void vBadLine(const SectionReader& r, const std::string& what) {
  std::fclose(r.in);
  vStopOnInputError("\n !! Error !!  Polymer properties file '%s', %s line %d: %s.\n", gCoolFiles.material.c_str(),
                    r.section, r.line, what.c_str());
}

// The next line with its label echoed through the "=" ("<br>" in front); the rest follows.
InputLine ReadLabelled(SectionReader& r, int line) {
  r.line = line;
  InputLine rest;
  if (!bReadInputLine(r.in, rest)) vBadLine(r, "the file ends before this line");
  if (!rest.text.empty() && rest.text.back() == '\r') rest.text.pop_back();
  const size_t equals = rest.text.find('=');
  if (equals == std::string::npos) vBadLine(r, "no \"=\" after the label");
  vMessage(kStream, "<br>%s", rest.text.substr(0, equals + 1).c_str());
  rest.pos = equals + 1;
  return rest;
}

// A line of one value after its label (an integer or a real), echoed with `format`.
bool bNextField(InputLine& line, int& v) { return bNextInt(line, v); }
bool bNextField(InputLine& line, double& v) { return bNextReal(line, v); }

template <typename T>
T ReadOneValueLine(SectionReader& r, int line, const char* format) {
  InputLine rest = ReadLabelled(r, line);
  T v{};
  if (!bNextField(rest, v)) vBadLine(r, "no number after the \"=\"");
  vMessage(kStream, format, v);
  vMessage(kStream, "\n");
  return v;
}

int iReadIntLine(SectionReader& r, int line) { return ReadOneValueLine<int>(r, line, "  %d"); }
void vReadRealLine(SectionReader& r, int line) { ReadOneValueLine<double>(r, line, "  %lf"); }

void vReadTextLine(SectionReader& r, int line) {
  const InputLine rest = ReadLabelled(r, line);
  vMessage(kStream, "%s\n", rest.text.substr(rest.pos).c_str());
}

// A count and that many values (1-based), at most `capacity`.
std::vector<double> ReadCountAndValues(SectionReader& r, InputLine& rest, int capacity) {
  int count = 0;
  if (!bNextInt(rest, count) || count < 0) vBadLine(r, "no count after the \"=\"");
  if (count > capacity)
    vBadLine(r, "count " + std::to_string(count) + " above the line's capacity of " + std::to_string(capacity));
  std::vector<double> values{0.0};
  for (int i = 1; i <= count; ++i) {
    double v = 0.0;
    if (!bNextReal(rest, v)) vBadLine(r, "fewer values than its count");
    values.push_back(v);
  }
  return values;
}

void vEchoValues(const std::vector<double>& values) {
  vMessage(kStream, "  %d", static_cast<int>(values.size()) - 1);
  for (size_t i = 1; i < values.size(); ++i) vMessage(kStream, "  %5.2le", values[i]);
  vMessage(kStream, "\n");
}

void vFindSection(FILE* in, const char* section) {
  if (!bFindSectionLine(in, section)) {
    std::fclose(in);
    vStopOnInputError("\n !! Error !!  Section %s not found in polymer properties file '%s'.\n", section,
                      gCoolFiles.material.c_str());
  }
  vMessage(kStream, "\n%s\n", section);
}

// The first coefficient of a property line, which must be above 0.
double dFirstCoefficient(SectionReader& r, const std::vector<double>& values) {
  if (values.size() < 2 || !(values[1] > 0.0)) vBadLine(r, "its first coefficient must be above 0");
  return values[1];
}

void vReadPolymerSection(FILE* in) {
  SectionReader r{in, "[First_Kind]", 0};
  vFindSection(in, r.section);
  iReadIntLine(r, 1);
  iReadIntLine(r, 2);
  vMessage(kStream, "<b>\n");
  vReadTextLine(r, 3);
  vReadTextLine(r, 4);
  vMessage(kStream, "</b>\n");
  for (int line = 5; line <= 7; ++line) vReadRealLine(r, line);
  for (int line = kFirstPropertyLine; line <= kLastPropertyLine; ++line) {
    InputLine rest = ReadLabelled(r, line);
    const std::vector<double> values = ReadCountAndValues(r, rest, iCapacity(line));
    vEchoValues(values);
    if (line == kSpecificHeatLine) gCoolMaterial.melt_specific_heat = dFirstCoefficient(r, values);
    if (line == kConductivityLine) gCoolMaterial.melt_conductivity = dFirstCoefficient(r, values);
    if (line == kPvtLine) {
      gCoolMaterial.melt_density = dMeltDensity(values);
      if (!(gCoolMaterial.melt_density > 0.0) || !std::isfinite(gCoolMaterial.melt_density))
        vBadLine(r, "it gives no density above 0 at the melt temperature");
    }
    if (line == kSecondRowLine) {
      InputLine row;
      if (!bReadNonBlankLine(in, row)) vBadLine(r, "the file ends before the second row");
      const std::vector<double> second = ReadCountAndValues(r, row, iCapacity(line));
      vMessage(kStreamBreak, "%33s%d", "", static_cast<int>(second.size()) - 1);
      for (size_t i = 1; i < second.size(); ++i) vMessage(kStream, "  %5.2le", second[i]);
      vMessage(kStream, "\n");
    }
  }
  vMessage(kStream, "<br>\n");
  vMessage(kStream, "<br>\n");
}

// [Mold_Material] or [Cool_Material]: an integer, a name line, then `count` value lines each
// keeping the last of its values.
void vReadValueSection(FILE* in, const char* section, double* const* kept, int count) {
  SectionReader r{in, section, 0};
  vFindSection(in, section);
  iReadIntLine(r, 1);
  vMessage(kStream, "<b>\n");
  vReadTextLine(r, 2);
  vMessage(kStream, "</b>\n");
  for (int k = 0; k < count; ++k) {
    InputLine rest = ReadLabelled(r, k + 3);
    int n = 0;
    if (!bNextInt(rest, n) || n < 1) vBadLine(r, "no count of 1 or more after the \"=\"");
    double v = 0.0;
    for (int i = 1; i <= n; ++i)
      if (!bNextReal(rest, v)) vBadLine(r, "fewer values than its count");
    if (!(v > 0.0)) vBadLine(r, "the value must be above 0");
    *kept[k] = v;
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
  vMessage(kReport, "<br>\n");
  vMessage(kReport, "<b>\n");
  vMessage(kConsoleReport, "\n # Material data information ......                \n");
  vMessage(kReport, "</b>\n");
  vMessage(kReport, "<br>\n");
  vMessage(kReport, "<br>\n");
  FILE* in = pOpenWithRetries(gCoolFiles.material, "r");
  if (!in) {
    vMessage(kConsoleReport, "\n !! Error D1009 !!  Polymer properties file 'filename.MAL' not found \n");
    vStopAfterKey();
  }
  vOpenAddedMessageFile();
  vEchoToDelimiter(in, -1);   // the first line as it stands
  vReadPolymerSection(in);
  CoolMaterial& m = gCoolMaterial;
  double* const mould[] = {&m.mould_specific_heat, &m.mould_conductivity, &m.mould_density};
  vReadValueSection(in, "[Mold_Material]", mould, 3);
  double* const coolant[] = {&m.coolant_specific_heat, &m.coolant_conductivity, &m.coolant_density,
                             &m.coolant_viscosity};
  vReadValueSection(in, "[Cool_Material]", coolant, 4);
  std::fclose(in);
  vCloseMessageFile();
}
