// Writer and reader of the results-file and XY-data-file layout (see results.h for the layout).
#include "runtime/results.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <sstream>

#include "runtime/platform.h"

#include <strings.h>

namespace {

std::time_t gFixedResultsTime = 0;  // 0: the header shows the clock

int iAsInt(long value) { return static_cast<int>(value); }

}  // namespace

// ---- Writing -----------------------------------------------------------------------------------

bool bOpenResultsFile(ResultsFile& f, const std::string& name, const char* mode, int tries,
                      int pause_ms) {
  if (f.stream) std::fclose(f.stream);
  f.stream = nullptr;
  f.name = name;
  f.bWriteFailed = false;
  f.bNonFinite = false;
  f.stream = pOpenWithRetries(name, mode, {tries, pause_ms});
  return f.stream != nullptr;
}

bool bCloseResultsFile(ResultsFile& f) {
  if (!f.stream) return false;
  bool ok = !f.bWriteFailed && !f.bNonFinite && !std::ferror(f.stream);
  if (std::fclose(f.stream) != 0) ok = false;
  f.stream = nullptr;
  // A file that was to hold a nan or inf stopped taking text there: what it holds is incomplete
  // and goes, so that no results file of a failed solution is left for the front end.
  if (f.bNonFinite) std::remove(f.name.c_str());
  return ok;
}

namespace {

bool bTokenEdge(char c) { return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }

// Whether printed text holds a value printf wrote for a NaN or an infinity ("nan", "-nan", "inf",
// "-INF", ...): the word standing alone between blanks, signs or line ends.
bool bHoldsNonFinite(const char* text) {
  for (const char* p = text; *p; ++p) {
    const char c = static_cast<char>(*p | 0x20);
    if (c != 'n' && c != 'i') continue;
    const char* word = c == 'n' ? "nan" : "inf";
    if (strncasecmp(p, word, 3) != 0) continue;
    const bool starts = p == text || bTokenEdge(p[-1]) || p[-1] == '-' || p[-1] == '+';
    if (starts && bTokenEdge(p[3])) return true;
  }
  return false;
}

void vResultsText(ResultsFile& f, bool values, const char* format, va_list args) {
  if (!f.stream) {
    f.bWriteFailed = true;
    return;
  }
  if (f.bNonFinite) return;
  char small[512];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) {
    f.bWriteFailed = true;
    return;
  }
  std::string large;
  const char* text = small;
  if (static_cast<size_t>(n) >= sizeof small) {
    large.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(large.data(), large.size(), format, args);
    text = large.c_str();
  }
  if (values && bHoldsNonFinite(text)) f.bNonFinite = true;
  if (f.bNonFinite) return;   // nothing more of a failed file is written
  if (std::fwrite(text, 1, static_cast<size_t>(n), f.stream) != static_cast<size_t>(n)) f.bWriteFailed = true;
}

// Header texts (titles, the job path) are not values: a folder named "inf" is no failed result.
void vHeaderPrintf(ResultsFile& f, const char* format, ...) __attribute__((format(printf, 2, 3)));
void vHeaderPrintf(ResultsFile& f, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vResultsText(f, false, format, args);
  va_end(args);
}

}  // namespace

void vResultsPrintf(ResultsFile& f, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vResultsText(f, true, format, args);
  va_end(args);
}

void vTextPrintf(ResultsText& t, const char* format, ...) {
  std::string& s = t.text;
  const size_t at = s.size();
  constexpr size_t kRoom = 256;
  s.resize(at + kRoom);
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(s.data() + at, kRoom, format, copy);
  va_end(copy);
  if (n >= static_cast<int>(kRoom)) {
    s.resize(at + static_cast<size_t>(n) + 1);
    n = std::vsnprintf(s.data() + at, static_cast<size_t>(n) + 1, format, args);
  }
  va_end(args);
  s.resize(at + static_cast<size_t>(std::max(n, 0)));
  t.piece_ends.push_back(s.size());
}

void vResultsWriteText(ResultsFile& f, const ResultsText& t) {
  if (!f.stream) {
    f.bWriteFailed = true;
    return;
  }
  if (f.bNonFinite) return;
  if (!bHoldsNonFinite(t.text.c_str())) {
    vResultsWrite(f, t.text);
    return;
  }
  // Piece by piece: what comes before the first piece that holds one is written, nothing after.
  size_t from = 0;
  for (const size_t end : t.piece_ends) {
    const std::string piece = t.text.substr(from, end - from);
    from = end;
    if (bHoldsNonFinite(piece.c_str())) {
      f.bNonFinite = true;
      return;
    }
    vResultsWrite(f, piece);
  }
}

void vResultsWrite(ResultsFile& f, std::string_view text) {
  if (!f.stream) {
    f.bWriteFailed = true;
    return;
  }
  if (std::fwrite(text.data(), 1, text.size(), f.stream) != text.size()) f.bWriteFailed = true;
}

std::string sDateText(const std::tm& t) {
  static constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* weekday = (t.tm_wday >= 0 && t.tm_wday < 7) ? kWeekdays[t.tm_wday] : "???";
  const char* month = (t.tm_mon >= 0 && t.tm_mon < 12) ? kMonths[t.tm_mon] : "???";
  // The C run time's form "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n".
  char text[64];
  std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", weekday, month, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, 1900 + t.tm_year);
  return text;
}

std::string sLocalDateText(std::time_t t) {
  std::tm local{};
  if (!localtime_r(&t, &local)) local = std::tm{};
  return sDateText(local);
}

void vSetResultsTime(std::time_t t) { gFixedResultsTime = t; }

void vWriteResultsHeader(ResultsFile& f, ResultsLayout layout, const std::string& title,
                         const std::string& job_path) {
  const int dashes = layout == ResultsLayout::Results  ? kResultsDashes
                     : layout == ResultsLayout::XYData ? kXYDataDashes
                                                       : kGlobalXYDataDashes;
  // Built by appending: g++ 12 at -O3 reports a false overlap (-Wrestrict) in the inlined
  // copies of a chain of string additions.
  std::string rule(1, ' ');
  rule.append(static_cast<size_t>(dashes), '-');
  rule.push_back('\n');
  const std::time_t now = gFixedResultsTime != 0 ? gFixedResultsTime : std::time(nullptr);
  vResultsPrintf(f, "%s", rule.c_str());
  vHeaderPrintf(f, " ** %s **\n\n", title.c_str());
  vHeaderPrintf(f, " Date/time : %s", sLocalDateText(now).c_str());
  vHeaderPrintf(f, " File path : %s\n", job_path.c_str());
  vResultsPrintf(f, "%s", rule.c_str());
  if (layout == ResultsLayout::Results)
    vResultsPrintf(f, " \n \n");
  else
    vResultsPrintf(f, " \n\n");
}

void vWriteStyleBlock(ResultsFile& f, const char* extra_line) {
  vResultsPrintf(f, "[%s]\n%s\n", kStyleTag, kStyleSurface);
  if (extra_line) vResultsPrintf(f, "%s\n", extra_line);
  vResultsPrintf(f, "%s\n\n", kEndTag);
}

void vWriteBlockTag(ResultsFile& f, const char* name) { vResultsPrintf(f, "[%s]\n", name); }

void vWriteBlockHead(ResultsFile& f, BlockHeadForm head, long rows, long items) {
  switch (head) {
    case BlockHeadForm::Results:
      vResultsPrintf(f, "   Glength= %ld   |   Npen= 1   |   Item= %d\n", rows, iAsInt(items));
      break;
    case BlockHeadForm::WarpParts:
      vResultsPrintf(f, "   Glength= %ld    |   Npen= 1   |  Item= %ld\n", rows, items);
      break;
    case BlockHeadForm::VelocityClasses:
      vResultsPrintf(f, "   Glength= %d     |  Npen= 1   |  Item= %d\n", iAsInt(rows),
                     iAsInt(items));
      break;
    case BlockHeadForm::GlobalXY:
      vResultsPrintf(f, "   Glength= %ld  |   Npen= %ld   |   Item= %2d\n", rows, rows,
                     iAsInt(items));
      break;
    case BlockHeadForm::XYTimeFirst:
      vResultsPrintf(f, " Glength= %5d    |   Npen= %5d   |   Item= %d\n", iAsInt(rows),
                     iAsInt(rows), iAsInt(items));
      break;
    case BlockHeadForm::XYSeriesFirst:
      vResultsPrintf(f, " Glength= %ld   |   Npen= %ld   |   Item= %d\n", rows, rows,
                     iAsInt(items));
      break;
    case BlockHeadForm::XYLater:
      vResultsPrintf(f, "   Glength= %ld   |   Npen= %ld   |   Item= %ld\n", rows, rows, items);
      break;
    case BlockHeadForm::MouldHistoryTime:
      vResultsPrintf(f, " Glength= %ld     |   Npen= %5d   |   Item= %d\n", rows, iAsInt(rows),
                     iAsInt(items));
      break;
  }
}

void vWriteItemLine(ResultsFile& f, ItemLineForm form, const ResultsItem& item, long rows) {
  const int n = item.iStrIndx;
  const long w = item.nWide;
  const char* code = item.sNodElm.c_str();
  const int c = item.iColor;
  switch (form) {
    case ItemLineForm::Results:
      vResultsPrintf(f, "   StrIndx= %d  |  Long= %ld  |  Wide= %ld  |  NodElm= %s  |  Color= %d\n",
                     n, rows, w, code, c);
      break;
    case ItemLineForm::AirTraps:
      vResultsPrintf(f,
                     "   StrIndx= %d  |  Long= %ld   |   Wide= %ld  |  NodElm= %s  |  Color= %d\n",
                     n, rows, w, code, c);
      break;
    case ItemLineForm::Fibre:
      vResultsPrintf(f, "   StrIndx= %d  |  Long= %ld   | Wide= %ld  |  NodElm= %s  |  Color= %d\n",
                     n, rows, w, code, c);
      break;
    case ItemLineForm::GlobalXY:
      vResultsPrintf(f,
                     "   StrIndx= %d  |  Long= %ld  |  Wide= %ld  |  NodElm=  %s  |  Color= %d\n",
                     n, rows, w, code, c);
      break;
    case ItemLineForm::XYTimeFirst:
      vResultsPrintf(f, " StrIndx= %d  |   Long= %5d   |  Wide= %ld  |  NodElm= %s  |  Color= %d\n",
                     n, iAsInt(rows), w, code, c);
      break;
    case ItemLineForm::XYSeriesFirst:
      vResultsPrintf(
          f, " StrIndx= %d  |  Long= %ld   |   Wide= %ld   |   NodElm= %s   |   Color= %d\n", n,
          rows, w, code, c);
      break;
    case ItemLineForm::XYTimeLater:
      vResultsPrintf(
          f, "   StrIndx= %d  |  Long= %ld   |   Wide=  %ld   |   NodElm= %s   |   Color= %d\n", n,
          rows, w, code, c);
      break;
    case ItemLineForm::XYSeriesLater:
      vResultsPrintf(
          f, "   StrIndx= %d  |  Long= %ld   |   Wide= %ld   |   NodElm= %s   |   Color= %d\n", n,
          rows, w, code, c);
      break;
    case ItemLineForm::MouldHistoryTime:
      vResultsPrintf(
          f, " StrIndx= %d  |   Long= %5d   |   Wide= %ld   |   NodElm= %s   |  Color= %d\n", n,
          iAsInt(rows), w, code, c);
      break;
    case ItemLineForm::MouldHistorySeries:
      vResultsPrintf(
          f, " StrIndx= %d  |   Long= %ld   |   Wide= %ld   |   NodElm= %s   |   Color= %d\n", n,
          rows, w, code, c);
      break;
  }
}

void vWriteBlockStart(ResultsFile& f, const char* name, BlockHeadForm head, long rows,
                      ItemLineForm form, const std::vector<ResultsItem>& items) {
  vWriteBlockTag(f, name);
  vWriteBlockHead(f, head, rows, static_cast<long>(items.size()));
  for (const ResultsItem& item : items) vWriteItemLine(f, form, item, rows);
}

void vWriteBlockEnd(ResultsFile& f, bool empty_line_after) {
  vResultsPrintf(f, empty_line_after ? "%s\n\n" : "%s\n", kEndTag);
}

// ---- Reading -----------------------------------------------------------------------------------

namespace {

struct LineReader {
  std::vector<std::string> lines;
  size_t next = 0;  // index of the next line to read
  bool bAtEnd() const { return next >= lines.size(); }
  const std::string& peek() const { return lines[next]; }
  int iNumber() const { return static_cast<int>(next) + 1; }  // 1-based number of the next line
};

std::vector<std::string> vSplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string sTrim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

bool bBlank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

bool bStartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

bool bParseLong(const std::string& text, long& value) {
  const std::string t = sTrim(text);
  const char* first = t.data();
  const char* last = t.data() + t.size();
  if (first != last && *first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && ptr == last && first != last;
}

// A number of a row: the printf conversions %le, %lf and the signed "%-+8.5le" form.
bool bParseDouble(const std::string& token, double& value) {
  const char* first = token.data();
  const char* last = token.data() + token.size();
  if (first != last && *first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && ptr == last && first != last;
}

std::string sLineError(int line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

// Splits "   Name= value  |  Name= value" into its values, checking the field names in order.
bool bSplitFields(const std::string& line, const std::vector<const char*>& names,
                  std::vector<std::string>& values) {
  values.clear();
  std::stringstream in(line);
  std::string field;
  size_t i = 0;
  while (std::getline(in, field, '|')) {
    if (i >= names.size()) return false;
    const size_t eq = field.find('=');
    if (eq == std::string::npos || sTrim(field.substr(0, eq)) != names[i]) return false;
    values.push_back(sTrim(field.substr(eq + 1)));
    ++i;
  }
  return i == names.size();
}

bool bReadHeader(LineReader& in, ResultsContent& c, std::string& error) {
  auto fail = [&](const std::string& what) {
    error = sLineError(in.iNumber(), what);
    return false;
  };
  auto dashes = [](const std::string& line) -> int {
    if (line.size() < 2 || line[0] != ' ') return 0;
    for (size_t i = 1; i < line.size(); ++i)
      if (line[i] != '-') return 0;
    return static_cast<int>(line.size()) - 1;
  };
  if (in.bAtEnd()) return fail("the file is empty");
  c.nDashes = dashes(in.peek());
  if (c.nDashes == 0) return fail("the header does not begin with a dashed line");
  ++in.next;

  if (in.bAtEnd()) return fail("the title line is missing");
  const std::string& title = in.peek();
  if (!bStartsWith(title, " ** ") || title.size() < 7 || title.compare(title.size() - 3, 3, " **"))
    return fail("the title line is not \" ** title **\"");
  c.title = title.substr(4, title.size() - 7);
  ++in.next;
  if (in.bAtEnd() || !in.peek().empty()) return fail("the empty line after the title is missing");
  ++in.next;

  constexpr char kDate[] = " Date/time : ";
  constexpr char kPath[] = " File path : ";
  if (in.bAtEnd() || !bStartsWith(in.peek(), kDate)) return fail("the Date/time line is missing");
  c.date_text = in.peek().substr(std::strlen(kDate));
  ++in.next;
  if (in.bAtEnd() || !bStartsWith(in.peek(), kPath)) return fail("the File path line is missing");
  c.job_path = in.peek().substr(std::strlen(kPath));
  ++in.next;
  if (in.bAtEnd() || dashes(in.peek()) != c.nDashes)
    return fail("the header does not end with its dashed line");
  ++in.next;
  return true;
}

void vSkipBlankLines(LineReader& in) {
  while (!in.bAtEnd() && bBlank(in.peek())) ++in.next;
}

bool bTagLine(const std::string& line, std::string& name) {
  const std::string t = sTrim(line);
  if (t.size() < 3 || t.front() != '[' || t.back() != ']' || t == kEndTag) return false;
  name = t.substr(1, t.size() - 2);
  return true;
}

bool bReadStyleBlock(LineReader& in, ResultsContent& c, std::string& error) {
  c.bHasStyle = true;
  ++in.next;  // the tag line
  bool code = false;
  while (!in.bAtEnd()) {
    const std::string line = sTrim(in.peek());
    ++in.next;
    if (line == kEndTag) {
      if (!code) break;
      return true;
    }
    if (!code) {
      c.style_code = line;
      code = true;
    } else {
      c.style_extra.push_back(line);
    }
  }
  error = sLineError(in.iNumber(), code ? "the style block has no [EOF] line"
                                        : "the style block has no style code");
  return false;
}

bool bReadBlock(LineReader& in, const std::string& name, ResultsBlock& b, std::string& error) {
  auto fail = [&](const std::string& what) {
    error = sLineError(in.iNumber(), "[" + name + "]: " + what);
    return false;
  };
  b.name = name;
  ++in.next;  // the tag line
  std::vector<std::string> v;
  if (in.bAtEnd() || !bSplitFields(in.peek(), {"Glength", "Npen", "Item"}, v) ||
      !bParseLong(v[0], b.nGlength) || !bParseLong(v[1], b.nNpen) || !bParseLong(v[2], b.nItems))
    return fail("the line \"Glength= | Npen= | Item=\" is missing or not readable");
  ++in.next;

  while (!in.bAtEnd() && bStartsWith(sTrim(in.peek()), "StrIndx=")) {
    ResultsItem item;
    long number = 0, color = 0;
    if (!bSplitFields(in.peek(), {"StrIndx", "Long", "Wide", "NodElm", "Color"}, v) ||
        !bParseLong(v[0], number) || !bParseLong(v[1], item.nLong) ||
        !bParseLong(v[2], item.nWide) || v[3].empty() || !bParseLong(v[4], color))
      return fail("the item line is not readable");
    item.iStrIndx = static_cast<int>(number);
    item.sNodElm = v[3];
    item.iColor = static_cast<int>(color);
    b.items.push_back(std::move(item));
    ++in.next;
  }

  std::string next_name;
  while (!in.bAtEnd()) {
    const std::string& line = in.peek();
    if (sTrim(line) == kEndTag) {
      ++in.next;
      b.bEnded = true;
      return true;
    }
    if (bTagLine(line, next_name)) return true;  // the next block begins: this one is not ended
    if (!bBlank(line)) {
      std::istringstream tokens(line);
      std::string token;
      tokens >> token;
      ResultsRow row;
      if (!bParseLong(token, row.iLabel))
        return fail("the row label \"" + token + "\" is no number");
      while (tokens >> token) {
        double value = 0.0;
        if (!bParseDouble(token, value)) return fail("the value \"" + token + "\" is no number");
        row.values.push_back(value);
      }
      b.rows.push_back(std::move(row));
    }
    ++in.next;
  }
  return true;  // the file ends inside the block
}

}  // namespace

bool bParseResults(const std::string& text, ResultsContent& content, std::string& error) {
  content = ResultsContent{};
  error.clear();
  LineReader in;
  in.lines = vSplitLines(text);
  if (!bReadHeader(in, content, error)) return false;
  vSkipBlankLines(in);
  std::string name;
  if (!in.bAtEnd() && bTagLine(in.peek(), name) && name == kStyleTag &&
      !bReadStyleBlock(in, content, error))
    return false;
  for (;;) {
    vSkipBlankLines(in);
    if (in.bAtEnd()) return true;
    if (!bTagLine(in.peek(), name)) {
      error = sLineError(in.iNumber(), "a block tag line \"[name]\" was expected");
      return false;
    }
    ResultsBlock block;
    if (!bReadBlock(in, name, block, error)) return false;
    content.blocks.push_back(std::move(block));
  }
}

bool bReadResultsFile(const std::string& name, ResultsContent& content, std::string& error) {
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    content = ResultsContent{};
    error = name + ": the file cannot be opened (" + std::strerror(errno) + ")";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (!bParseResults(text.str(), content, error)) {
    error = name + ": " + error;
    return false;
  }
  return true;
}

std::string sCheckResults(const ResultsContent& content) {
  if (content.bHasStyle && content.style_code != kStyleSurface)
    return "style code \"" + content.style_code + "\" is not " + kStyleSurface;
  for (const ResultsBlock& b : content.blocks) {
    const std::string where = "[" + b.name + "]: ";
    if (!b.bEnded) return where + "not ended by [EOF]";
    if (b.nItems != static_cast<long>(b.items.size()))
      return where + "Item= " + std::to_string(b.nItems) + " but " +
             std::to_string(b.items.size()) + " item lines";
    const long npen = content.bHasStyle ? 1 : b.nGlength;
    if (b.nNpen != npen) return where + "Npen= " + std::to_string(b.nNpen);
    if (b.nGlength != static_cast<long>(b.rows.size()))
      return where + "Glength= " + std::to_string(b.nGlength) + " but " +
             std::to_string(b.rows.size()) + " rows";
    long width = 0;
    for (const ResultsItem& item : b.items) {
      if (item.nLong != b.nGlength)
        return where + "item " + std::to_string(item.iStrIndx) +
               " has Long= " + std::to_string(item.nLong);
      width += item.nWide;
    }
    for (const ResultsRow& row : b.rows)
      if (static_cast<long>(row.values.size()) != width)
        return where + "row " + std::to_string(row.iLabel) + " has " +
               std::to_string(row.values.size()) + " values, the items give " +
               std::to_string(width);
  }
  return {};
}

const ResultsBlock* pFindBlock(const ResultsContent& content, const std::string& name) {
  for (const ResultsBlock& b : content.blocks)
    if (b.name == name) return &b;
  return nullptr;
}
