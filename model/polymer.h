// The polymer property file (job + ".MAL"), shared by the three programs that read it: one section
// per material ([First_Kind], the skin; [Second_Kind], the core of a co-injection), a fixed
// sequence of labelled lines whose value counts double as model codes. The filling program reads
// lines 1 to 23 of one or two sections (fenvaro/polymer.cpp), the cooling program lines 1 to 17 of
// [First_Kind], the warpage program lines 1 to 27 with lines 5 to 7 skipped unechoed; each hands
// the lines to vStoreMaterial for its MaterialData (model/material.h) and keeps the rest it needs.
//
// Every line is read whole after its label and echoed into the held report stream: the label
// through the "=" (with "<br>" in front), then the values. A count above the line's capacity, fewer
// values than the count, a line without "=" and a file that ends early are input errors.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "model/material.h"
#include "runtime/inputfile.h"

// Line numbers of a material section.
constexpr int kPolymerEjectionLine = 7;
constexpr int kPolymerTransitionLine = 8;
constexpr int kPolymerSpecificHeatLine = 9;
constexpr int kPolymerConductivityLine = 10;
constexpr int kPolymerViscosityLine = 11;
constexpr int kPolymerPvtLine = 12;
constexpr int kPolymerRelaxationLine = 13;
constexpr int kPolymerExpansionLine = 14;
constexpr int kPolymerModulusLine = 15;
constexpr int kPolymerPoissonLine = 16;
constexpr int kPolymerCureLine = 17;
constexpr int kPolymerFibreLine = 20;
constexpr int kPolymerShrinkageLine = 23;   // the filling program's last line
constexpr int kPolymerShearModulusLine = 27;   // the warpage program's last line

// A count and its values (1-based) as read from one property line.
struct PolymerLine {
  int count = 0;
  std::vector<double> values{0.0};
};

// What one material section held.
struct PolymerSectionLines {
  bool read = false;
  int present = 0;                       // line 1: 0 when the section holds no material data
  double ejection_temperature = 0.0;     // K, line 7 (0 when lines 5 to 7 are skipped)
  std::array<PolymerLine, kPolymerShearModulusLine + 1> property;   // lines 8 to 17, 24 to 27; line 8 in K
  PolymerLine relaxation_second_row;     // line 13, second row
};

// The fibre set of line 20, one for the run (a later section's line replaces an earlier one's):
// the count and values 1..6 by position (kFibre... of material.h), kFibreValueUnset where not given.
struct PolymerFibreSet {
  int count = 0;
  std::array<double, kFibreValues + 1> values{kFibreValueUnset, kFibreValueUnset, kFibreValueUnset,
                                              kFibreValueUnset, kFibreValueUnset, kFibreValueUnset,
                                              kFibreValueUnset};
};

// How a program reads a section.
struct PolymerReadOptions {
  std::string file_name;         // for messages
  int last_line = kPolymerShrinkageLine;   // 17, 23 or 27
  bool skip_lines_5_to_7 = false;          // true: read whole and not echoed (warpage)
};

// Reads one section from the line after its section line (the caller has written the section
// name). Returns false when the reading of the file ends there: a count above 0 on line 17 (a
// thermoset) ends it at once, "<br>" written; otherwise the lines up to `last_line` follow, then
// "<br>". Line 8's temperatures are kept in kelvin; the pair rule orders lines 14 and 16
// ascending and line 15 descending (one value is doubled); line 27, when read, with a count below
// 1 becomes E1 / (2 (1 + nu1)) of lines 15 and 16.
bool bReadPolymerSection(FILE* in, const char* section, const PolymerReadOptions& options,
                         PolymerSectionLines& lines, PolymerFibreSet& fibre);

// The line primitives, for the sections a program owns on its own (the cooling program's
// [Mold_Material] and [Cool_Material] have the same labelled lines). A reader stands in one
// section; `line` is the number its messages give.
struct PolymerLineReader {
  FILE* in = nullptr;
  const char* section = "";
  const std::string* file_name = nullptr;
  int line = 0;
};
// Closes the file and stops the run: "Polymer properties file '<name>', <section> line <n>: <what>."
[[noreturn]] void vBadPolymerLine(const PolymerLineReader& r, const char* what);
// Reads the next line, echoes its label through the "=" (with "<br>" in front) and returns the
// rest. The label must stand on the line itself: a line without "=" is an error, so that a lost
// line does not shift the lines after it.
InputLine ReadLabelledRest(PolymerLineReader& r, int line);
// A line of one integer after its label, echoed "  %d" and a line end.
int iReadIntLine(PolymerLineReader& r, int line);
// A count and that many values from `rest` (at most `capacity`; no limit when negative).
PolymerLine ReadCountAndValues(PolymerLineReader& r, InputLine& rest, int capacity);
// A labelled line of a count and its values (not echoed beyond the label).
PolymerLine ReadPropertyLine(PolymerLineReader& r, int line, int capacity);

// Completes the second material: a gas core (the second section's constant density below 0.01)
// takes the gas defaults, a constant viscosity below 1.01 the solid defaults; without a second
// section every line 8 to 16 (and the second row of 13) with a count above 0 is copied from the first.
void vCompleteSecondMaterial(const PolymerSectionLines& first, PolymerSectionLines& second);

// Copies the lines of material m (1 or 2) into the material record's rows.
void vStoreMaterial(MaterialData& d, int m, const PolymerSectionLines& lines);
