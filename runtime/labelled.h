// The two input conventions every program shares: the title block at the head of geometry and
// exchanged files, and the labelled-value lines of the compute-data and process files, echoed into
// the report with a label from the language string file and a unit from the unit file.
#pragma once

#include <cstdio>
#include <string>

struct LabelledInput {
  std::string string_file;   // install folder + "Standard/String.STD" (set by the entry routine)
  std::string unit_file;     // install folder + "Standard/Unit.STD"
  double value = 0.0;        // the value last read (shared by all readers)
  int string_id = 0;         // the string id last found in the language string file
};
extern LabelledInput gLabelled;

constexpr int kTitleEntryId = 50000;      // string ids above this are title entries
constexpr int kCheckedStringId = 30000;   // unknown ids above this are reported

// Reads the title block; a missing or unclosed block stops the run. The channel network program
// passes a second stream and an echo mode (2: console and second stream, 1: second stream only).
void vCheckTitleBlock(FILE* in, FILE* second = nullptr, int echo_mode = 0);

// Reads one labelled value line and echoes it into the report, which the caller holds open.
// Returns 1 (value read, or an unknown id up to 30000, or a title entry: value -1.0), 0 for an
// unknown id above 30000, -1 at the end of the file.
int vReadLabelledValue(FILE* in);

// Reads up to and including "=" and one blank after it (a character other than a blank stays).
void vSkipPastEquals(FILE* in);

// Mode above 0: "<br>" into the report, then reads up to and including "="; mode 0 or below: reads
// up to and including the line end. Modes 1, 2, -1, -2 copy what was read into the report.
void vEchoToDelimiter(FILE* in, int mode);

// Reads and drops the rest of the current line.
void vSkipLine(FILE* in);

// The label (with its line end) and unit id of a string id; false when the id has no entry.
// Stops the run when the language string file cannot be read.
bool bFindStringEntry(int string_id, std::string* label, int* unit_id);
