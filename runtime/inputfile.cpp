#include "runtime/inputfile.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "runtime/labelled.h"
#include "runtime/message.h"
#include "runtime/numbers.h"
#include "runtime/platform.h"

void vStopOnInputError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = sFormat(format, args);
  va_end(args);
  vMessage(kConsoleReport, "%s", text.c_str());
  vCloseMessageFile();
  vStopAfterKey();
}

FILE* pOpenComputeDataFile(const std::string& job_file, const std::string& default_file, std::string* opened) {
  *opened = job_file;
  if (FILE* f = pOpenWithRetries(job_file, "r")) return f;
  *opened = default_file;
  return pOpenWithRetries(default_file, "r");
}

bool bFindSectionLine(FILE* in, const char* section) {
  const size_t length = std::strlen(section);
  char piece[kSectionLineChars + 1];
  bool line_start = true;
  while (std::fgets(piece, sizeof piece, in)) {
    const bool whole = std::strchr(piece, '\n') != nullptr;
    if (line_start && std::strncmp(piece, section, length) == 0) {
      if (!whole) vSkipLine(in);   // the rest of a long section line is ignored
      return true;
    }
    line_start = whole;
  }
  return false;
}

bool bPlainTail(int, double, int) {
  vMessage(kStream, "\n");
  return true;
}

int nReadLabelledSection(FILE* in, const LabelledSection& s, const LabelledValueHook& hook) {
  if (!bFindSectionLine(in, s.section)) {
    std::fclose(in);
    vStopOnInputError("\n !! Error !!  Section %s not found in %s file '%s'.\n", s.section, s.file_kind,
                      s.file_name.c_str());
  }
  for (int i = 0; i < s.skipped_lines; ++i) vSkipLine(in);
  if (*s.lead) vMessage(kStream, "%s", s.lead);
  int read = 0;
  auto ends_early = [&]() {
    std::fclose(in);
    vStopOnInputError("\n !! Error !!  The %s file '%s' ends before value %d of section %s.\n", s.file_kind,
                      s.file_name.c_str(), read + 1, s.section);
  };
  while (read < s.value_count) {
    // The next section's line ends this one: its values do not belong here.
    int c;
    while ((c = std::fgetc(in)) == ' ' || c == '\t' || c == '\r' || c == '\n') {
    }
    if (c == '[' || c == EOF) ends_early();
    std::ungetc(c, in);
    // A line whose string id has no entry leaves value and id untouched: it reads as 0, id 0.
    gLabelled.value = 0.0;
    gLabelled.string_id = 0;
    const int result = vReadLabelledValue(in);
    if (result < 0) ends_early();
    ++read;
    if (!std::isfinite(gLabelled.value)) {
      std::fclose(in);
      vStopOnInputError("\n !! Error !!  Value %d of section %s in '%s' is not a number.\n", read, s.section,
                        s.file_name.c_str());
    }
    if (!hook(read, gLabelled.value, result)) break;
  }
  return read;
}

namespace {
bool bBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

void vSkipBlanks(InputLine& line) {
  while (line.pos < line.text.size() && bBlank(line.text[line.pos])) ++line.pos;
}

// The end of the field that starts at `pos`.
size_t iFieldEnd(const InputLine& line) {
  size_t end = line.pos;
  while (end < line.text.size() && !bBlank(line.text[end])) ++end;
  return end;
}
}  // namespace

bool bReadInputLine(FILE* in, InputLine& line) {
  line.text.clear();
  line.pos = 0;
  int c;
  bool any = false;
  while ((c = std::fgetc(in)) != EOF) {
    any = true;
    if (c == '\n') break;
    line.text += static_cast<char>(c);
  }
  return any;
}

bool bReadNonBlankLine(FILE* in, InputLine& line) {
  while (bReadInputLine(in, line)) {
    if (bLineHasMore(line)) return true;
  }
  return false;
}

bool bLineHasMore(const InputLine& line) {
  for (size_t i = line.pos; i < line.text.size(); ++i)
    if (!bBlank(line.text[i])) return true;
  return false;
}

bool bNextInt(InputLine& line, int& value) {
  vSkipBlanks(line);
  const size_t end = iFieldEnd(line);
  if (end == line.pos) return false;
  const std::string field = line.text.substr(line.pos, end - line.pos);
  size_t i = (field[0] == '-' || field[0] == '+') ? 1 : 0;
  if (i == field.size() || field.size() - i > 10) return false;
  for (size_t k = i; k < field.size(); ++k)
    if (field[k] < '0' || field[k] > '9') return false;
  const long long v = std::strtoll(field.c_str(), nullptr, 10);
  if (v > INT_MAX || v < INT_MIN) return false;
  value = static_cast<int>(v);
  line.pos = end;
  return true;
}

bool bNextReal(InputLine& line, double& value) {
  vSkipBlanks(line);
  const size_t end = iFieldEnd(line);
  if (end == line.pos) return false;
  const std::string field = line.text.substr(line.pos, end - line.pos);
  double v = 0.0;
  if (!bParseDecimalReal(field.c_str(), v)) return false;
  value = v;
  line.pos = end;
  return true;
}

int iTruncate(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}
