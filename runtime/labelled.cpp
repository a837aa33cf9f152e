#include "runtime/labelled.h"

#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <sys/stat.h>

#include "runtime/message.h"
#include "runtime/numbers.h"
#include "runtime/platform.h"

LabelledInput gLabelled;

namespace {

constexpr size_t kTitlePiece = 119;   // title lines are read in pieces of this many characters
constexpr size_t kUnitTextColumn = 8; // the unit text starts at the ninth character
constexpr size_t kUnitTextMax = 50;

[[noreturn]] void vBadTitle(FILE* in, FILE* second) {
  vMessage(kConsole, "\n\n#####( !! Error !! in title format  )#####\n\n");
  if (in) std::fclose(in);
  if (second) std::fclose(second);
  vCloseMessageFile();
  vStopAfterKey();
}

[[noreturn]] void vUnreadableTable(const std::string& name) {
  vMessage(kConsoleReport, "\n !! Error !!  The installation file %s cannot be read.\n", name.c_str());
  vCloseMessageFile();
  vStopAfterKey();
}

void vAppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// An installation table must be a file: a folder of that name opens on Linux and then fails to
// read (an exception in the stream, or no lines at all).
bool bIsRegularFile(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The lines of a UTF-16LE file as UTF-8, without line ends and without a byte-order mark.
bool bReadUtf16Lines(const std::string& name, std::vector<std::string>& lines) {
  if (!bIsRegularFile(name)) return false;
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  std::string line;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t c = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
      char32_t low = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (c == 0xFEFF) continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      vAppendUtf8(line, c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return true;
}

bool bReadTextLines(const std::string& name, std::vector<std::string>& lines) {
  if (!bIsRegularFile(name)) return false;
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return !in.bad();
}

// Index of the first line after the line that holds `marker`; 0 when there is none.
size_t iPastMarker(const std::vector<std::string>& lines, const char* marker) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(marker) != std::string::npos) return i + 1;
  return 0;
}

// The same, lines.size() when there is none.
size_t iAfterMarker(const std::vector<std::string>& lines, const char* marker) {
  const size_t at = iPastMarker(lines, marker);
  return at > 0 ? at : lines.size();
}

// The first entry line of an installation table, after its section marker. A table without the
// marker (an empty or foreign file) has no entries: every value line would lose its label and its
// value, so it stops the run.
size_t iTableStart(const std::string& name, const std::vector<std::string>& lines, const char* marker) {
  if (const size_t at = iPastMarker(lines, marker); at > 0) return at;
  vMessage(kConsoleReport, "\n !! Error !!  The installation file %s holds no %s section.\n", name.c_str(), marker);
  vCloseMessageFile();
  vStopAfterKey();
}

// Parses a leading decimal integer after optional blanks; false when there is none, or when it
// does not fit an int (no entry can carry such an id).
bool bLeadingInt(const std::string& s, size_t& pos, int& value) {
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
  size_t start = pos;
  if (pos < s.size() && (s[pos] == '-' || s[pos] == '+')) ++pos;
  size_t digits = pos;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
  errno = 0;
  const long long v = pos == digits ? 0 : std::strtoll(s.c_str() + start, nullptr, 10);
  if (pos == digits || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
    pos = start;
    return false;
  }
  value = static_cast<int>(v);
  return true;
}

// The unit text of a unit id: from the ninth character, at most 50, ending before the third blank.
std::string sUnitText(int unit_id) {
  std::vector<std::string> lines;
  if (!bReadTextLines(gLabelled.unit_file, lines)) vUnreadableTable(gLabelled.unit_file);
  for (size_t i = iTableStart(gLabelled.unit_file, lines, "[Unit= Metrics]"); i < lines.size(); ++i) {
    const std::string& line = lines[i];
    size_t pos = 0;
    int id = 0;
    if (!bLeadingInt(line, pos, id) || id != unit_id) continue;
    std::string text;
    int blanks = 0;
    for (size_t i = kUnitTextColumn; i < line.size() && text.size() < kUnitTextMax; ++i) {
      if (line[i] == ' ' && ++blanks == 3) break;
      text += line[i];
    }
    return text;
  }
  return {};
}

// After the string id of a value line: "=", the unit id, "=", the value, as vSkipPastEquals and
// the number reads would take them, but within `rest`, the rest of that line. False when the line
// ends before the value.
bool bUnitAndValue(const std::string& rest, double& value) {
  const char* const text = rest.c_str();
  auto past_equals = [&](size_t from) -> size_t {
    const size_t eq = rest.find('=', from);
    if (eq == std::string::npos) return std::string::npos;
    return eq + 1 < rest.size() && rest[eq + 1] == ' ' ? eq + 2 : eq + 1;
  };
  size_t pos = past_equals(0);
  if (pos == std::string::npos) return false;
  char* end = nullptr;
  std::strtol(text + pos, &end, 10);   // the unit id: unused
  pos = past_equals(static_cast<size_t>(end - text));
  if (pos == std::string::npos) return false;
  // The value must be a decimal number standing alone: "0x10", "nan", "inf" or "12abc" are no
  // values of an input file (strtod alone would take the first three).
  const char* stop = nullptr;
  value = dDecimalReal(text + pos, &stop);
  const bool ends = *stop == '\0' || *stop == ' ' || *stop == '\t' || *stop == '\r';
  return stop != text + pos && ends;
}

}  // namespace

void vCheckTitleBlock(FILE* in, FILE* second, int echo_mode) {
  char piece[kTitlePiece + 1];
  bool opened = false;
  while (std::fgets(piece, sizeof piece, in)) {
    if (echo_mode == 2) vMessage(kConsole, "%s", piece);
    if (echo_mode >= 1 && second) std::fputs(piece, second);
    if (std::strstr(piece, "/*")) opened = true;
    if (std::strstr(piece, "*/")) {
      if (!opened) break;
      // The data starts on the next line: drop the rest of a long closing line.
      if (!std::strchr(piece, '\n')) vSkipLine(in);
      return;
    }
  }
  vBadTitle(in, second);
}

void vSkipPastEquals(FILE* in) {
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '=') {
  }
  if (c == EOF) return;
  c = std::fgetc(in);
  if (c != ' ' && c != EOF) std::ungetc(c, in);
}

void vSkipLine(FILE* in) {
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '\n') {
  }
}

void vEchoToDelimiter(FILE* in, int mode) {
  const bool copy = mode == 1 || mode == 2 || mode == -1 || mode == -2;
  const int delimiter = mode > 0 ? '=' : '\n';
  if (mode > 0) vMessage(kStream, "<br>");
  std::string text;
  int c;
  while ((c = std::fgetc(in)) != EOF) {
    if (c != '\r') text += static_cast<char>(c);
    if (c == delimiter) break;
  }
  if (copy && !text.empty()) vMessage(kStream, "%s", text.c_str());
}

bool bFindStringEntry(int string_id, std::string* label, int* unit_id) {
  std::vector<std::string> lines;
  if (!bReadUtf16Lines(gLabelled.string_file, lines)) vUnreadableTable(gLabelled.string_file);
  for (size_t i = iTableStart(gLabelled.string_file, lines, "[Language= ENGLISH]"); i < lines.size(); ++i) {
    const std::string& line = lines[i];
    size_t pos = 0;
    int id = 0, unit = 0;
    if (!bLeadingInt(line, pos, id) || id != string_id) continue;
    if (!bLeadingInt(line, pos, unit)) unit = 0;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || (line[pos] >= '0' && line[pos] <= '9'))) ++pos;
    if (label) *label = line.substr(pos) + "\n";
    if (unit_id) *unit_id = unit;
    return true;
  }
  return false;
}

int vReadLabelledValue(FILE* in) {
  vSkipPastEquals(in);
  int id = 0;
  if (std::fscanf(in, "%d", &id) != 1) {
    if (std::feof(in)) return -1;
    vMessage(kConsoleReport, "\n !! Error !!  A value line cannot be read (no string id).\n");
    vCloseMessageFile();
    vStopAfterKey();
  }
  vMessage(kStream, "<br>\n");
  vSetReportLocaleCp950();

  std::string label;
  int unit_id = 0;
  if (!bFindStringEntry(id, &label, &unit_id)) {
    vSkipLine(in);
    if (id > kCheckedStringId) {
      vMessage(kConsoleReport, "\n   >>> !! Warning !! <<<  There is inconsistent %d string detected.\n", id);
      return 0;
    }
    return 1;
  }
  gLabelled.string_id = id;

  if (id > kTitleEntryId) {
    // A title entry: echo its comment block from the language string file.
    std::vector<std::string> lines;
    if (!bReadUtf16Lines(gLabelled.string_file, lines)) vUnreadableTable(gLabelled.string_file);
    bool at_entry = false, opened = false, closed = false;
    for (size_t i = iAfterMarker(lines, "[Language= ENGLISH]"); i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (!at_entry) {
        size_t pos = 0;
        int entry = 0;
        if (bLeadingInt(line, pos, entry) && entry == id) {
          at_entry = true;
          opened = line.find("/*") != std::string::npos;
        }
        continue;
      }
      vMessage(kStream, "<br>%s\n", line.c_str());
      if (line.find("/*") != std::string::npos) opened = true;
      if (line.find("*/") != std::string::npos) {
        closed = true;
        break;
      }
    }
    vSkipLine(in);
    if (!closed || !opened) vBadTitle(in, nullptr);
    gLabelled.value = -1.0;
    return 1;
  }

  // The unit id (read, not used) and the value stand on the line of the string id: a line that
  // lacks them must not take its value from the next line.
  std::string rest;
  for (int c; (c = std::fgetc(in)) != EOF && c != '\n';) rest += static_cast<char>(c);
  double value = 0.0;
  if (!bUnitAndValue(rest, value)) {
    vMessage(kConsoleReport, "\n !! Error !!  The value of item %d cannot be read.\n", id);
    vCloseMessageFile();
    vStopAfterKey();
  }
  gLabelled.value = value;

  vMessage(kStream, "   %s", label.c_str());
  vMessage(kStream, "      = %4.2le ", value);
  vMessage(kStream, "%s", sUnitText(unit_id).c_str());
  return 1;
}
