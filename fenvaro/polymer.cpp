// Polymer property reader: one section per material ([First_Kind], the skin; [Second_Kind], the
// core of a co-injection), a fixed sequence of labelled lines whose value counts double as model
// codes. Each line is read whole after its label: a count larger than the line's capacity, or
// fewer values than the count, is an input error.
#include <algorithm>
#include <array>
#include <vector>

#include "fenvaro/input.h"
#include "model/material.h"
#include "fenvaro/records.h"
#include "runtime/inputfile.h"
#include "runtime/labelled.h"
#include "runtime/message.h"
#include "runtime/platform.h"

namespace {

// Line numbers of a material section.
constexpr int kTransitionLine = 8;
constexpr int kSpecificHeatLine = 9;
constexpr int kConductivityLine = 10;
constexpr int kViscosityLine = 11;
constexpr int kPvtLine = 12;
constexpr int kRelaxationLine = 13;
constexpr int kExpansionLine = 14;
constexpr int kModulusLine = 15;
constexpr int kPoissonLine = 16;
constexpr int kCureLine = 17;
constexpr int kFibreLine = 20;
constexpr int kLastLine = 23;

// Value capacities of the property lines 8 to 17.
constexpr int Capacity(int line) {
  switch (line) {
    case kTransitionLine: return kTransitionValues;
    case kSpecificHeatLine:
    case kConductivityLine: return kThermalValues;
    case kViscosityLine: return kViscosityValues;
    default: return kPropertyRowValues;
  }
}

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

// A count and its values (1-based) as read from one property line.
struct PolymerLine {
  int count = 0;
  std::vector<double> values{0.0};
};

struct SectionReader {
  FILE* in = nullptr;
  const char* section = "";
  int line = 0;
};

[[noreturn]] void vBadPolymerLine(const SectionReader& r, const char* what) {
  std::fclose(r.in);
  vStopOnInputError("\n !! Error !!  Polymer properties file '%s', %s line %d: %s.\n", gFiles.mal.c_str(),
                    r.section, r.line, what);
}

// Reads the next line, echoes its label through the "=" (with "<br>" in front) and returns the
// rest of the line. The label must stand on the line itself: a line without "=" is an error, so
// that a lost line does not shift the lines after it.
InputLine ReadLabelledRest(SectionReader& r, int line) {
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

// A line of one value after its label (an integer or a real), echoed with `format`.
bool bNextField(InputLine& line, int& v) { return bNextInt(line, v); }
bool bNextField(InputLine& line, double& v) { return bNextReal(line, v); }

template <typename T>
T ReadOneValueLine(SectionReader& r, int line, const char* format) {
  InputLine rest = ReadLabelledRest(r, line);
  T v{};
  if (!bNextField(rest, v)) vBadPolymerLine(r, "no number after the \"=\"");
  vMessage(kStream, format, v);
  vMessage(kStream, "\n");
  return v;
}

int iReadIntLine(SectionReader& r, int line) { return ReadOneValueLine<int>(r, line, "  %d"); }
double dReadRealLine(SectionReader& r, int line) { return ReadOneValueLine<double>(r, line, "  %lf"); }

// A count and that many values from `rest`; at most `capacity` values (no limit when negative).
PolymerLine ReadCountAndValues(SectionReader& r, InputLine& rest, int capacity) {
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

void vEchoValues(const PolymerLine& p) {
  vMessage(kStream, "  %d", p.count);
  for (int i = 1; i <= p.count; ++i) vMessage(kStream, "  %5.2le", p.values[i]);
  vMessage(kStream, "\n");
}

// A property line: count (the model code) and its values.
PolymerLine ReadPropertyLine(SectionReader& r, int line) {
  InputLine rest = ReadLabelledRest(r, line);
  return ReadCountAndValues(r, rest, Capacity(line));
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
void vReadOptionalValueLine(SectionReader& r, int line) {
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

// What one material section holds for the model routines.
struct MaterialLines {
  bool read = false;
  int present = 0;                        // line 1: 0 when the section holds no material data
  double ejection_temperature = 0.0;      // K
  std::array<PolymerLine, kCureLine + 1> property;   // lines 8 to 17
  PolymerLine relaxation_second_row;      // line 13, second row
};

// The fibre data of line 20: the count and values 1..6 by position; -1 for the values not given.
int gFibreCount = 0;
std::array<double, kFibreValues + 1> gFibre;

void vReadFibreLine(SectionReader& r) {
  InputLine rest = ReadLabelledRest(r, kFibreLine);
  int count = 0;
  if (!bNextInt(rest, count)) vBadPolymerLine(r, "no count after the \"=\"");
  vMessage(kStream, "  %d", count);
  gFibreCount = count;
  gFibre.fill(kFibreValueUnset);
  static const char* const kFormats[kFibreValues + 1] = {"", "  %lf", "  %lf", "  %le", "  %le", "  %lf", "  %lf"};
  for (int i = 1; i <= std::min(count, kFibreValues); ++i) {
    double v = 0.0;
    if (!bNextReal(rest, v)) vBadPolymerLine(r, "fewer values than its count");
    gFibre[i] = v;
    vMessage(kStream, kFormats[i], v);
  }
  vMessage(kStream, "\n");
}

// Reads one material section; returns false when reading ends (a thermoset's cure line).
bool bReadMaterialSection(FILE* in, const char* section, MaterialLines& mat) {
  SectionReader r{in, section, 0};
  mat.read = true;
  mat.present = iReadIntLine(r, 1);
  iReadIntLine(r, 2);
  vMessage(kStream, "<b>\n");
  for (int line = 3; line <= 4; ++line) {
    const InputLine name = ReadLabelledRest(r, line);
    vMessage(kStream, "%s\n", name.text.substr(name.pos).c_str());
  }
  vMessage(kStream, "</b>\n");
  dReadRealLine(r, 5);
  dReadRealLine(r, 6);
  mat.ejection_temperature = dReadRealLine(r, 7) + kCelsiusToKelvin;

  for (int line = kTransitionLine; line <= kCureLine; ++line) {
    PolymerLine& p = mat.property[line];
    p = ReadPropertyLine(r, line);
    if (line == kExpansionLine || line == kPoissonLine) vApplyPairRule(p, true);
    if (line == kModulusLine) vApplyPairRule(p, false);
    vEchoValues(p);
    if (line == kTransitionLine)
      for (int i = 1; i <= p.count; ++i) p.values[i] += kCelsiusToKelvin;
    if (line == kRelaxationLine) {
      InputLine rest;
      if (!bReadNonBlankLine(in, rest)) vBadPolymerLine(r, "the file ends before the second row");
      mat.relaxation_second_row = ReadCountAndValues(r, rest, Capacity(kRelaxationLine));
      vMessage(kStreamBreak, "%33s%d", "", mat.relaxation_second_row.count);
      for (int i = 1; i <= mat.relaxation_second_row.count; ++i)
        vMessage(kStream, "  %5.2le", mat.relaxation_second_row.values[i]);
      vMessage(kStream, "\n");
    }
  }
  if (mat.property[kCureLine].count > 0) {
    gSwitches.material_kind = kThermoset;
    vMessage(kStream, "<br>\n");
    return false;
  }
  gSwitches.material_kind = kThermoplastic;
  vReadOptionalValueLine(r, 18);
  vReadOptionalValueLine(r, 19);
  vReadFibreLine(r);
  vReadOptionalValueLine(r, 21);
  vReadOptionalValueLine(r, 22);
  InputLine rest = ReadLabelledRest(r, kLastLine);
  PolymerLine last = ReadCountAndValues(r, rest, -1);
  vMessage(kStream, "  %d", last.count);
  for (int i = 1; i <= last.count; ++i) vMessage(kStream, "  %5.2lf", last.values[i]);
  vMessage(kStream, "\n");
  vMessage(kStream, "<br>\n");
  return true;
}

PolymerLine Constant(double value) {
  PolymerLine p;
  p.count = 1;
  p.values.push_back(value);
  return p;
}

// Completes the second material: a gas core, or the copy of the first material's lines.
void vCompleteSecondMaterial(const MaterialLines& first, MaterialLines& second) {
  if (second.read) {
    auto& p = second.property;
    const bool gas = p[kPvtLine].count == 1 && p[kPvtLine].values[1] < kGasDensity;
    if (gas) {
      p[kTransitionLine] = Constant(kGasTransition);
      p[kSpecificHeatLine] = Constant(kGasSpecificHeat);
      p[kConductivityLine] = Constant(kGasConductivity);
      p[kViscosityLine] = Constant(kGasViscosityValue);
    }
    if (gas || (p[kViscosityLine].count == 1 && p[kViscosityLine].values[1] < kGasViscosity)) {
      p[kExpansionLine] = Constant(kGasExpansion);
      p[kModulusLine] = Constant(kGasModulus);
      p[kPoissonLine] = Constant(kGasPoisson);
    }
    return;
  }
  for (int line = kTransitionLine; line <= kPoissonLine; ++line)
    if (first.property[line].count > 0) second.property[line] = first.property[line];
  if (first.relaxation_second_row.count > 0) second.relaxation_second_row = first.relaxation_second_row;
}

// Copies the lines read into the material record.
template <int N>
void vStoreRow(PropertyRow<N>& row, const PolymerLine& p) {
  row = PropertyRow<N>{};
  row.code = p.count;
  for (int i = 1; i <= std::min(p.count, N); ++i) row.c[i] = p.values[i];
}

void vStoreMaterial(int m, const MaterialLines& lines) {
  MaterialData& d = gMaterial;
  const auto& p = lines.property;
  d.ejection_temperature[m] = lines.ejection_temperature;
  vStoreRow(d.transition[m], p[kTransitionLine]);
  vStoreRow(d.specific_heat[m], p[kSpecificHeatLine]);
  vStoreRow(d.conductivity[m], p[kConductivityLine]);
  vStoreRow(d.viscosity[m], p[kViscosityLine]);
  vStoreRow(d.pvt[m], p[kPvtLine]);
  vStoreRow(d.relaxation[m], p[kRelaxationLine]);
  vStoreRow(d.relaxation_2[m], lines.relaxation_second_row);
  vStoreRow(d.expansion[m], p[kExpansionLine]);
  vStoreRow(d.modulus[m], p[kModulusLine]);
  vStoreRow(d.poisson[m], p[kPoissonLine]);
  vStoreRow(d.cure[m], p[kCureLine]);
}

}  // namespace

void vReadMaterialData() {
  vMessage(kReport, "<br>\n");
  vMessage(kReport, "<b>\n");
  vMessage(kConsoleReport, "\n # Material data information ......                \n");
  vMessage(kReport, "</b>\n");
  vMessage(kReport, "<br>\n");
  vMessage(kReport, "<br>\n");

  FILE* in = pOpenWithRetries(gFiles.mal, "r");
  if (!in) vStopOnInputError("\n !! Error D1009 !!  Polymer properties file 'filename.MAL' not found \n");
  vOpenAddedMessageFile();
  vEchoToDelimiter(in, -1);

  gFibreCount = 0;
  gFibre.fill(kFibreValueUnset);
  std::array<MaterialLines, 3> lines;
  const int materials = gSwitches.coinjection_switch == 1 ? 2 : 1;
  static const char* const kSections[3] = {"", "[First_Kind]", "[Second_Kind]"};
  for (int m = 1; m <= materials; ++m) {
    if (!bFindSectionLine(in, kSections[m])) {
      if (m == 1) {
        std::fclose(in);
        vStopOnInputError("\n !! Error !!  Section [First_Kind] not found in polymer properties file '%s'.\n",
                          gFiles.mal.c_str());
      }
      // No core section at all: the same as a core section without data.
      vMessage(kConsoleReport, "\n !! Error D1024 !!  Coinject settings exist, but core matrl. data not found\n");
      gSwitches.input_errors = 1;
      break;
    }
    vMessage(kStream, "\n%s\n", kSections[m]);
    const bool go_on = bReadMaterialSection(in, kSections[m], lines[m]);
    if (m == 2 && lines[m].present == 0) {
      vMessage(kConsoleReport, "\n !! Error D1024 !!  Coinject settings exist, but core matrl. data not found\n");
      gSwitches.input_errors = 1;
    }
    if (!go_on) break;
  }
  vCloseMessageFile();
  std::fclose(in);

  vCompleteSecondMaterial(lines[1], lines[2]);
  gMaterial = MaterialData{};
  vStoreMaterial(1, lines[1]);
  vStoreMaterial(2, lines[2]);
  gMaterial.fibre_count = gFibreCount;
  gMaterial.fibre = gFibre;

  const int heat = gMaterial.specific_heat[1].code, conductivity = gMaterial.conductivity[1].code;
  vSetSpecificHeat(1, 0.0, 0.0, heat);
  vSetConductivity(1, 0.0, 0.0, conductivity);
  // The flow index of the first material at the reference state (1e6 dyn/cm2, 473 K, no shear)
  // caps the pressure iteration's.
  const int code = gMaterial.viscosity[1].code;
  gMaterial.flow_index = gSwitches.material_kind == kThermoset ? dThermosetFlowIndex(1, code) : dFlowIndex(1, code);
  gCompute.flow_index_cap = gMaterial.flow_index;
}
