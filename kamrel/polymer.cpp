// Polymer property reader of the warpage program: per material ([First_Kind]; [Second_Kind] with
// the second material) the 27 labelled lines of its section, echoed into the report; the density
// law, the expansion, modulus, Poisson ratio and shear modulus lines and the fibre line are kept.
// Each line is read whole after its label: a lost label, a count above the line's capacity or
// fewer values than the count is an input error, so that one bad line cannot shift the others.
#include <algorithm>
#include <string>
#include <vector>

#include "kamrel/input.h"
#include "kamrel/records.h"
#include "runtime/inputfile.h"
#include "runtime/message.h"
#include "runtime/platform.h"

namespace {

constexpr int kPvtLine = 12;
constexpr int kRelaxationLine = 13;
constexpr int kExpansionLine = 14;
constexpr int kModulusLine = 15;
constexpr int kPoissonLine = 16;
constexpr int kCureLine = 17;
constexpr int kFibreLine = 20;
constexpr int kShearLine = 27;
constexpr int kFibreValuesRead = 6;   // values 1 to 6 of the fibre line (value 1 not kept)

bool gFibreLineRead = false;          // a section's fibre line has been read in this run

struct SectionReader {
  FILE* in = nullptr;
  const char* section = "";
  int line = 0;
};

[[noreturn]] void vBadPolymerLine(const SectionReader& r, const std::string& what) {
  std::fclose(r.in);
  vStopOnInputError("\n !! Error !!  Polymer properties file '%s', %s line %d: %s.\n", gWarpFiles.mal.c_str(),
                    r.section, r.line, what.c_str());
}

// The next line of the section: its label through the "=" is echoed (with "<br>" in front), the
// rest is returned.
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

int iReadCount(SectionReader& r, InputLine& rest) {
  int count = 0;
  if (!bNextInt(rest, count)) vBadPolymerLine(r, "no count after the \"=\"");
  return count;
}

// `count` values from the rest of the line (none for a count below 1).
std::vector<double> ReadValues(SectionReader& r, InputLine& rest, int count) {
  std::vector<double> values(1, 0.0);
  for (int i = 1; i <= count; ++i) {
    double v = 0.0;
    if (!bNextReal(rest, v)) vBadPolymerLine(r, "fewer values than its count");
    values.push_back(v);
  }
  return values;
}

// A count and its values; with `keep`, at most kPolymerRowValues of them.
PolymerRow ReadRow(SectionReader& r, InputLine& rest, bool keep) {
  PolymerRow row;
  row.count = iReadCount(r, rest);
  if (keep && row.count > kPolymerRowValues)
    vBadPolymerLine(r, "count " + std::to_string(row.count) + " above " + std::to_string(kPolymerRowValues));
  const std::vector<double> values = ReadValues(r, rest, row.count);
  for (int i = 1; i < static_cast<int>(values.size()) && i <= kPolymerRowValues; ++i) row.v[i] = values[i];
  return row;
}

void vEchoRow(int count, const std::vector<double>& values) {
  vMessage(kStream, "  %d", count);
  for (int i = 1; i <= count && i < static_cast<int>(values.size()); ++i) vMessage(kStream, "  %5.2le", values[i]);
  vMessage(kStream, "\n");
}
void vEchoRow(const PolymerRow& row) {
  vEchoRow(row.count, std::vector<double>(row.v.begin(), row.v.begin() + std::clamp(row.count + 1, 1, kPolymerRowValues + 1)));
}

// A labelled line of a count and values, echoed; returned for the lines that are kept.
PolymerRow ReadPropertyLine(SectionReader& r, int line, bool keep) {
  InputLine rest = ReadLabelledRest(r, line);
  if (keep) return ReadRow(r, rest, true);
  const int count = iReadCount(r, rest);
  vEchoRow(count, ReadValues(r, rest, count));
  return PolymerRow{};
}

// The pair rule: two values put in the given order, one value doubled.
void vApplyPairRule(PolymerRow& row, bool ascending) {
  if (row.count == 2) {
    if (ascending ? row.v[1] > row.v[2] : row.v[1] < row.v[2]) std::swap(row.v[1], row.v[2]);
  } else if (row.count == 1) {
    row.count = 2;
    row.v[2] = row.v[1];
  }
}

// Lines 18, 19, 21, 22: a count, and one value when it is above 0 (not kept).
void vReadOptionalValueLine(SectionReader& r, int line) {
  InputLine rest = ReadLabelledRest(r, line);
  const int count = iReadCount(r, rest);
  vMessage(kStream, "  %d", count);
  if (count > 0) {
    double v = 0.0;
    if (!bNextReal(rest, v)) vBadPolymerLine(r, "no value after its count");
    vMessage(kStream, "  %5.2lf", v);
  }
  vMessage(kStream, "\n");
}

// Line 20: count n and values 1 to 6 as far as n reaches; values 2 to 6 are the fibre's.
void vReadFibreLine(SectionReader& r) {
  InputLine rest = ReadLabelledRest(r, kFibreLine);
  const int count = iReadCount(r, rest);
  vMessage(kStream, "  %d", count);
  FibreProperties& f = gWarpPolymer.fibre;
  f = FibreProperties{};
  gFibreLineRead = true;
  double* const slots[kFibreValuesRead + 1] = {nullptr, nullptr, &f.aspect_ratio, &f.expansion, &f.modulus,
                                               &f.poisson, &f.density};
  static const char* const kFormats[kFibreValuesRead + 1] = {"", "  %lf", "  %lf", "  %le", "  %le", "  %lf", "  %lf"};
  for (int i = 1; i <= std::min(count, kFibreValuesRead); ++i) {
    double v = 0.0;
    if (!bNextReal(rest, v)) vBadPolymerLine(r, "fewer values than its count");
    if (slots[i]) *slots[i] = v;
    vMessage(kStream, kFormats[i], v);
  }
  vMessage(kStream, "\n");
}

// Shear modulus of a material whose file gives none: E1 / (2 (1 + nu1)) from the first modulus and
// the first Poisson ratio (after their ordering).
PolymerRow DerivedShear(int m) {
  PolymerRow row;
  row.count = 1;
  row.v[1] = dShearModulus(gWarpPolymer.modulus[m].v[1], gWarpPolymer.poisson[m].v[1]);
  return row;
}

// Reads the section of material m; false when a reactive material (line 17 count above 0) ends the
// reading of the file.
bool bReadMaterialSection(SectionReader& r, int m) {
  WarpPolymer& p = gWarpPolymer;
  for (int line = 1; line <= 2; ++line) {
    InputLine rest = ReadLabelledRest(r, line);
    vMessage(kStream, "  %d", iReadCount(r, rest));
    vMessage(kStream, "\n");
  }
  vMessage(kStream, "<b>\n");
  for (int line = 3; line <= 4; ++line) {
    const InputLine rest = ReadLabelledRest(r, line);
    vMessage(kStream, "%s\n", rest.text.substr(rest.pos).c_str());
  }
  vMessage(kStream, "</b>\n");
  for (int line = 5; line <= 7; ++line) {
    r.line = line;
    InputLine skipped;
    if (!bReadInputLine(r.in, skipped)) vBadPolymerLine(r, "the file ends before this line");
  }
  for (int line = 8; line <= 11; ++line) ReadPropertyLine(r, line, false);
  p.pvt[m] = ReadPropertyLine(r, kPvtLine, true);
  vEchoRow(p.pvt[m]);
  ReadPropertyLine(r, kRelaxationLine, false);
  {
    InputLine rest;
    if (!bReadNonBlankLine(r.in, rest)) vBadPolymerLine(r, "the file ends before the second row");
    const int count = iReadCount(r, rest);
    const std::vector<double> values = ReadValues(r, rest, count);
    vMessage(kStreamBreak, "%33s%d", "", count);
    for (int i = 1; i <= count; ++i) vMessage(kStream, "  %5.2le", values[i]);
    vMessage(kStream, "\n");
  }
  struct Pair {
    int line;
    PolymerRow& row;
    bool ascending;
  };
  for (const Pair& pair : {Pair{kExpansionLine, p.expansion[m], true}, Pair{kModulusLine, p.modulus[m], false},
                           Pair{kPoissonLine, p.poisson[m], true}}) {
    pair.row = ReadPropertyLine(r, pair.line, true);
    vApplyPairRule(pair.row, pair.ascending);
    vEchoRow(pair.row);
  }
  const PolymerRow cure = ReadPropertyLine(r, kCureLine, true);
  vEchoRow(cure);
  if (cure.count > 0) {
    // Reactive material: the reading ends here. No fibre line read: no fibre values given (the
    // defaults follow); the shear modulus is derived as for a line of count 0.
    if (!gFibreLineRead) p.fibre = FibreProperties{};
    p.shear[m] = DerivedShear(m);
    return false;
  }
  vReadOptionalValueLine(r, 18);
  vReadOptionalValueLine(r, 19);
  vReadFibreLine(r);
  vReadOptionalValueLine(r, 21);
  vReadOptionalValueLine(r, 22);
  {
    InputLine rest = ReadLabelledRest(r, 23);
    const int count = iReadCount(r, rest);
    const std::vector<double> values = ReadValues(r, rest, count);
    vMessage(kStream, "  %d", count);
    for (int i = 1; i <= count; ++i) vMessage(kStream, "  %5.2lf", values[i]);
    vMessage(kStream, "\n");
  }
  for (int line = 24; line <= 26; ++line) ReadPropertyLine(r, line, false);
  InputLine rest = ReadLabelledRest(r, kShearLine);
  p.shear[m] = ReadRow(r, rest, true);
  vMessage(kStream, "  %d", p.shear[m].count);
  if (p.shear[m].count >= 1) {
    for (int i = 1; i <= p.shear[m].count; ++i) vMessage(kStream, "  %5.2le", p.shear[m].v[i]);
  } else {
    p.shear[m] = DerivedShear(m);
  }
  vMessage(kStream, "\n");
  vMessage(kStream, "<br>\n");
  return true;
}

}  // namespace

void vReadWarpPolymerData() {
  FILE* in = pOpenWithRetries(gWarpFiles.mal, "r");
  if (!in) vStopOnInputError("\n !! Error D1009 !!  Polymer properties file 'filename.MAL' not found \n");
  vOpenAddedMessageFile();
  {
    InputLine first;
    bReadInputLine(in, first);
    if (!first.text.empty() && first.text.back() == '\r') first.text.pop_back();
    vMessage(kStream, "%s\n", first.text.c_str());
  }
  std::fclose(in);

  static const char* const kSections[kWarpMaterials + 1] = {"", "[First_Kind]", "[Second_Kind]"};
  const int materials = gWarpRun.second_material_switch == 1 ? 2 : 1;
  gFibreLineRead = false;
  int read = 0;
  for (int m = 1; m <= materials; ++m) {
    in = pOpenWithRetries(gWarpFiles.mal, "r");
    if (!in) vStopOnInputError("\n !! Error D1009 !!  Polymer properties file 'filename.MAL' not found \n");
    if (!bFindSectionLine(in, kSections[m])) {
      std::fclose(in);
      vStopOnInputError("\n !! Error !!  Section %s not found in polymer properties file '%s'.\n", kSections[m],
                        gWarpFiles.mal.c_str());
    }
    vMessage(kStream, "\n%s\n", kSections[m]);
    SectionReader r{in, kSections[m], 0};
    const bool go_on = bReadMaterialSection(r, m);
    read = m;
    std::fclose(in);
    if (!go_on) break;
  }
  WarpPolymer& p = gWarpPolymer;
  // One material, or a second one left unread after a reactive first: material 2 is material 1.
  if (read == 1) {
    p.pvt[2] = p.pvt[1];
    p.expansion[2] = p.expansion[1];
    p.modulus[2] = p.modulus[1];
    p.poisson[2] = p.poisson[1];
    p.shear[2] = p.shear[1];
  }
  vCloseMessageFile();
}
