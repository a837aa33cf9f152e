// The polymer property section reader shared by the programs (polymer.h).
#include "model/polymer.h"

#include <algorithm>
#include <string>
#include <utility>

#include "model/composite.h"
#include "model/units.h"
#include "runtime/inputfile.h"
#include "runtime/message.h"

namespace {

// Value capacities of the property lines 8 to 17 and 27.
constexpr int Capacity(int line) {
  switch (line) {
    case kPolymerTransitionLine: return kTransitionValues;
    case kPolymerSpecificHeatLine:
    case kPolymerConductivityLine: return kThermalValues;
    case kPolymerViscosityLine: return kViscosityValues;
    default: return kPropertyRowValues;
  }
}
constexpr int kNoCapacity = -1;   // the lines whose values are only echoed

// Gas core defaults of a second material whose constant density is below kGasDensity, and the
// solid defaults of one whose constant viscosity is below kGasViscosity.
constexpr double kGasDensity = 0.01;
constexpr double kGasViscosity = 1.01;
constexpr double kGasTransition = 373.0;
constexpr double kGasSpecificHeat = 1e7;
constexpr double kGasConductivity = 2720.0;
constexpr double kGasViscosityValue = 0.0001;
constexpr double kGasExpansion = 4.9e-6;
constexpr double kGasModulus = 1e5;
constexpr double kGasPoisson = 0.4;

// A line of one value after its label (an integer or a real), echoed with `format`.
bool bNextField(InputLine& line, int& v) { return bNextInt(line, v); }
bool bNextField(InputLine& line, double& v) { return bNextReal(line, v); }

template <typename T>
T ReadOneValueLine(PolymerLineReader& r, int line, const char* format) {
  InputLine rest = ReadLabelledRest(r, line);
  T v{};
  if (!bNextField(rest, v)) vBadPolymerLine(r, "no number after the \"=\"");
  vMessage(kStream, format, v);
  vMessage(kStream, "\n");
  return v;
}

double dReadRealLine(PolymerLineReader& r, int line) { return ReadOneValueLine<double>(r, line, "  %lf"); }

void vEchoValues(const PolymerLine& p) {
  vMessage(kStream, "  %d", p.count);
  for (int i = 1; i <= p.count; ++i) vMessage(kStream, "  %5.2le", p.values[i]);
  vMessage(kStream, "\n");
}

// The pair rule of the expansion, modulus and Poisson lines: two values in the given order, one
// value doubled.
void vApplyPairRule(PolymerLine& p, bool ascending) {
  if (p.count == 2) {
    if (ascending ? p.values[1] > p.values[2] : p.values[1] < p.values[2]) std::swap(p.values[1], p.values[2]);
  } else if (p.count == 1) {
    p.count = 2;
    p.values.push_back(p.values[1]);
  }
}

// Lines 18, 19, 21, 22: a count, and one real when the count is above 0 (not kept).
void vReadOptionalValueLine(PolymerLineReader& r, int line) {
  InputLine rest = ReadLabelledRest(r, line);
  int count = 0;
  if (!bNextInt(rest, count)) vBadPolymerLine(r, "no count after the \"=\"");
  vMessage(kStream, "  %d", count);
  if (count > 0) {
    double v = 0.0;
    if (!bNextReal(rest, v)) vBadPolymerLine(r, "no value after its count");
    vMessage(kStream, "  %5.2lf", v);
  }
  vMessage(kStream, "\n");
}

void vReadFibreLine(PolymerLineReader& r, PolymerFibreSet& fibre) {
  InputLine rest = ReadLabelledRest(r, kPolymerFibreLine);
  int count = 0;
  if (!bNextInt(rest, count)) vBadPolymerLine(r, "no count after the \"=\"");
  vMessage(kStream, "  %d", count);
  fibre.count = count;
  fibre.values.fill(kFibreValueUnset);
  static const char* const kFormats[kFibreValues + 1] = {"", "  %lf", "  %lf", "  %le", "  %le", "  %lf", "  %lf"};
  for (int i = 1; i <= std::min(count, kFibreValues); ++i) {
    double v = 0.0;
    if (!bNextReal(rest, v)) vBadPolymerLine(r, "fewer values than its count");
    fibre.values[i] = v;
    vMessage(kStream, kFormats[i], v);
  }
  vMessage(kStream, "\n");
}

// Line 23: a count and that many values, echoed with two decimals.
void vReadShrinkageLine(PolymerLineReader& r) {
  InputLine rest = ReadLabelledRest(r, kPolymerShrinkageLine);
  const PolymerLine last = ReadCountAndValues(r, rest, kNoCapacity);
  vMessage(kStream, "  %d", last.count);
  for (int i = 1; i <= last.count; ++i) vMessage(kStream, "  %5.2lf", last.values[i]);
  vMessage(kStream, "\n");
}

// Line 27: the shear modulus; a count below 1 takes the isotropic value of lines 15 and 16.
void vReadShearModulusLine(PolymerLineReader& r, PolymerSectionLines& lines) {
  PolymerLine& g = lines.property[kPolymerShearModulusLine];
  g = ReadPropertyLine(r, kPolymerShearModulusLine, Capacity(kPolymerShearModulusLine));
  vMessage(kStream, "  %d", g.count);
  for (int i = 1; i <= g.count; ++i) vMessage(kStream, "  %5.2le", g.values[i]);
  vMessage(kStream, "\n");
  if (g.count >= 1) return;
  const PolymerLine& e = lines.property[kPolymerModulusLine];
  const PolymerLine& nu = lines.property[kPolymerPoissonLine];
  const double e1 = e.count >= 1 ? e.values[1] : 0.0;
  const double nu1 = nu.count >= 1 ? nu.values[1] : 0.0;
  g = PolymerLine{};
  g.count = 1;
  g.values.push_back(dShearModulus(e1, nu1));
}

PolymerLine Constant(double value) {
  PolymerLine p;
  p.count = 1;
  p.values.push_back(value);
  return p;
}

// Copies the lines read into the material record.
template <int N>
void vStoreRow(PropertyRow<N>& row, const PolymerLine& p) {
  row = PropertyRow<N>{};
  row.code = p.count;
  for (int i = 1; i <= std::min(p.count, N); ++i) row.c[i] = p.values[i];
}

}  // namespace

void vBadPolymerLine(const PolymerLineReader& r, const char* what) {
  std::fclose(r.in);
  vStopOnInputError("\n !! Error !!  Polymer properties file '%s', %s line %d: %s.\n", r.file_name->c_str(),
                    r.section, r.line, what);
}

InputLine ReadLabelledRest(PolymerLineReader& r, int line) {
  r.line = line;
  InputLine rest;
  if (!bReadInputLine(r.in, rest)) vBadPolymerLine(r, "the file ends before this line");
  if (!rest.text.empty() && rest.text.back() == '\r') rest.text.pop_back();
  const size_t equals = rest.text.find('=');
  if (equals == std::string::npos) vBadPolymerLine(r, "no \"=\" after the label");
  vMessage(kStream, "<br>%s", rest.text.substr(0, equals + 1).c_str());
  rest.pos = equals + 1;
  return rest;
}

int iReadIntLine(PolymerLineReader& r, int line) { return ReadOneValueLine<int>(r, line, "  %d"); }

PolymerLine ReadCountAndValues(PolymerLineReader& r, InputLine& rest, int capacity) {
  PolymerLine p;
  if (!bNextInt(rest, p.count)) vBadPolymerLine(r, "no count after the \"=\"");
  if (capacity >= 0 && p.count > capacity)
    vBadPolymerLine(r, ("count " + std::to_string(p.count) + " above the line's capacity of " +
                        std::to_string(capacity)).c_str());
  for (int i = 1; i <= p.count; ++i) {
    double v = 0.0;
    if (!bNextReal(rest, v)) vBadPolymerLine(r, "fewer values than its count");
    p.values.push_back(v);
  }
  return p;
}

PolymerLine ReadPropertyLine(PolymerLineReader& r, int line, int capacity) {
  InputLine rest = ReadLabelledRest(r, line);
  return ReadCountAndValues(r, rest, capacity);
}

bool bReadPolymerSection(FILE* in, const char* section, const PolymerReadOptions& options,
                         PolymerSectionLines& lines, PolymerFibreSet& fibre) {
  PolymerLineReader r{in, section, &options.file_name, 0};
  lines.read = true;
  lines.present = iReadIntLine(r, 1);
  iReadIntLine(r, 2);
  vMessage(kStream, "<b>\n");
  for (int line = 3; line <= 4; ++line) {
    const InputLine name = ReadLabelledRest(r, line);
    vMessage(kStream, "%s\n", name.text.substr(name.pos).c_str());
  }
  vMessage(kStream, "</b>\n");
  if (options.skip_lines_5_to_7) {
    for (int line = 5; line <= kPolymerEjectionLine; ++line) {
      r.line = line;
      InputLine skipped;
      if (!bReadInputLine(in, skipped)) vBadPolymerLine(r, "the file ends before this line");
    }
  } else {
    dReadRealLine(r, 5);
    dReadRealLine(r, 6);
    lines.ejection_temperature = dReadRealLine(r, kPolymerEjectionLine) + kCelsiusToKelvin;
  }

  for (int line = kPolymerTransitionLine; line <= kPolymerCureLine; ++line) {
    PolymerLine& p = lines.property[line];
    p = ReadPropertyLine(r, line, Capacity(line));
    if (line == kPolymerExpansionLine || line == kPolymerPoissonLine) vApplyPairRule(p, true);
    if (line == kPolymerModulusLine) vApplyPairRule(p, false);
    vEchoValues(p);
    if (line == kPolymerTransitionLine)
      for (int i = 1; i <= p.count; ++i) p.values[i] += kCelsiusToKelvin;
    if (line == kPolymerRelaxationLine) {
      InputLine rest;
      if (!bReadNonBlankLine(in, rest)) vBadPolymerLine(r, "the file ends before the second row");
      lines.relaxation_second_row = ReadCountAndValues(r, rest, Capacity(kPolymerRelaxationLine));
      vMessage(kStreamBreak, "%33s%d", "", lines.relaxation_second_row.count);
      for (int i = 1; i <= lines.relaxation_second_row.count; ++i)
        vMessage(kStream, "  %5.2le", lines.relaxation_second_row.values[i]);
      vMessage(kStream, "\n");
    }
  }
  if (lines.property[kPolymerCureLine].count > 0) {
    vMessage(kStream, "<br>\n");
    return false;
  }
  if (options.last_line > kPolymerCureLine) {
    vReadOptionalValueLine(r, 18);
    vReadOptionalValueLine(r, 19);
    vReadFibreLine(r, fibre);
    vReadOptionalValueLine(r, 21);
    vReadOptionalValueLine(r, 22);
    vReadShrinkageLine(r);
  }
  if (options.last_line >= kPolymerShearModulusLine) {
    for (int line = 24; line < kPolymerShearModulusLine; ++line) {
      PolymerLine& p = lines.property[line];
      p = ReadPropertyLine(r, line, kNoCapacity);
      vEchoValues(p);
    }
    vReadShearModulusLine(r, lines);
  }
  vMessage(kStream, "<br>\n");
  return true;
}

void vCompleteSecondMaterial(const PolymerSectionLines& first, PolymerSectionLines& second) {
  if (second.read) {
    auto& p = second.property;
    const bool gas = p[kPolymerPvtLine].count == 1 && p[kPolymerPvtLine].values[1] < kGasDensity;
    if (gas) {
      p[kPolymerTransitionLine] = Constant(kGasTransition);
      p[kPolymerSpecificHeatLine] = Constant(kGasSpecificHeat);
      p[kPolymerConductivityLine] = Constant(kGasConductivity);
      p[kPolymerViscosityLine] = Constant(kGasViscosityValue);
    }
    if (gas || (p[kPolymerViscosityLine].count == 1 && p[kPolymerViscosityLine].values[1] < kGasViscosity)) {
      p[kPolymerExpansionLine] = Constant(kGasExpansion);
      p[kPolymerModulusLine] = Constant(kGasModulus);
      p[kPolymerPoissonLine] = Constant(kGasPoisson);
    }
    return;
  }
  for (int line = kPolymerTransitionLine; line <= kPolymerPoissonLine; ++line)
    if (first.property[line].count > 0) second.property[line] = first.property[line];
  if (first.relaxation_second_row.count > 0) second.relaxation_second_row = first.relaxation_second_row;
}

void vStoreMaterial(MaterialData& d, int m, const PolymerSectionLines& lines) {
  const auto& p = lines.property;
  d.ejection_temperature[m] = lines.ejection_temperature;
  vStoreRow(d.transition[m], p[kPolymerTransitionLine]);
  vStoreRow(d.specific_heat[m], p[kPolymerSpecificHeatLine]);
  vStoreRow(d.conductivity[m], p[kPolymerConductivityLine]);
  vStoreRow(d.viscosity[m], p[kPolymerViscosityLine]);
  vStoreRow(d.pvt[m], p[kPolymerPvtLine]);
  vStoreRow(d.relaxation[m], p[kPolymerRelaxationLine]);
  vStoreRow(d.relaxation_2[m], lines.relaxation_second_row);
  vStoreRow(d.expansion[m], p[kPolymerExpansionLine]);
  vStoreRow(d.modulus[m], p[kPolymerModulusLine]);
  vStoreRow(d.poisson[m], p[kPolymerPoissonLine]);
  vStoreRow(d.cure[m], p[kPolymerCureLine]);
}
