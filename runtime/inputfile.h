// File-level rules of the input files that several programs read: the compute data file (one
// section per program, the job's file or the installation's default), the labelled-value sections
// of the compute data and process condition files, section lines, and the uncoded input-error stop
// that every reader uses for a file it cannot make sense of (a missing section, a file that ends
// early, a number that does not fit).
#pragma once

#include <cstdio>
#include <functional>
#include <string>

constexpr size_t kSectionLineChars = 1023;   // section search reads lines of at most this length

// Prints an input error on the console and into the report (kind 1), closes a held report stream,
// waits for a key press and ends the run with exit code 1.
[[noreturn]] void vStopOnInputError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Opens the job's compute data file, or, when it stays missing after its tries, the installation's
// default compute data file the same way. Null when neither opens; the change to the default file
// is not reported. `opened` receives the name of the file that opened.
FILE* pOpenComputeDataFile(const std::string& job_file, const std::string& default_file, std::string* opened);

// Reads lines (pieces of at most 1023 characters) up to and including the first one whose first
// characters are `section`. False when the file ends first.
bool bFindSectionLine(FILE* in, const char* section);

// One labelled-value section: where it stands, what comes before its values, how many it holds.
struct LabelledSection {
  const char* file_kind;        // for messages: "compute data", "process condition", ...
  std::string file_name;        // for messages
  const char* section;          // "[Flpk_ComputeData]", "[Cool_ComputeData]", ...
  int skipped_lines = 0;        // lines ignored after the section line (2 in compute data files)
  const char* lead = "";        // written (kind -2) before the first value
  int value_count = 0;          // value lines to read at most
};

// Called after each value line with its position (1-based), its value and the reader's result
// (1, or 0 for an inconsistent string id); the string id found is gLabelled.string_id (0 when the
// line's id has no entry). Writes the line's echo tail and makes the checks; returns false to end
// the section early.
using LabelledValueHook = std::function<bool(int position, double value, int result)>;

// The echo tail of a plain value line.
bool bPlainTail(int position, double value, int result);

// Finds the section in the open file (the caller holds the report open), skips its ignored lines,
// writes the lead and reads the value lines in order, calling `hook` after each. A value a line
// lacks (an unknown string id) reads as 0. A missing section, a section that ends (at the end of
// the file or at the next section line) before its values, and a value that is not a finite number
// stop the run as input errors. Returns the number of value lines read.
int nReadLabelledSection(FILE* in, const LabelledSection& section, const LabelledValueHook& hook);

// One line of a numeric input file, read whole (any length; LF or CRLF), and a cursor over its
// blank-separated fields. Whether a line holds an optional last field is told by bLineHasMore.
struct InputLine {
  std::string text;
  size_t pos = 0;
};
bool bReadInputLine(FILE* in, InputLine& line);        // false at the end of the file
bool bReadNonBlankLine(FILE* in, InputLine& line);     // skips blank lines; false at the end
bool bNextInt(InputLine& line, int& value);            // false when the next field is no integer
bool bNextReal(InputLine& line, double& value);        // false when it is no finite real
bool bLineHasMore(const InputLine& line);              // a further field follows

// The integer of a real value, truncated toward zero and held inside the int range (NaN gives 0).
int iTruncate(double value);
