// XY data files and the flow-rate history (xydata.h).
//
// The nodal XY data file grows by one column per writing and is rewritten whole each time, so a
// writing costs O(N r) for N nodes and r records. The columns already written come back from the
// working copy, read once as a stream. The new copy is written beside the nodal file from the same
// numbers: it is the copy that reading the new nodal file back would give, at half the cost. Both
// go to temporary names and are put in place once complete. A value of the copy is printed as "%7.3lf" would
// print it; the values were written that way, so the text of a value in that form stands as it is
// and only other forms are converted. The node rows of the copy in their usual form (one row a line,
// every value in that form) are taken a buffer at a time and formatted on the run's threads, each
// thread a run of rows into its own text, written afterwards in row order; a row in any other form
// goes through the field-by-field reading, so the bytes and the messages are those of one thread.
#include "fenvaro/xydata.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fenvaro/conductance.h"
#include "fenvaro/fill.h"
#include "fenvaro/fillresults.h"
#include "fenvaro/outputfile.h"
#include "fenvaro/records.h"
#include "runtime/items.h"
#include "runtime/platform.h"
#include "runtime/results.h"

namespace {

constexpr int kNoElementCode = -2;   // elements of this code or below carry no flow

// ---- Global XY data ------------------------------------------------------------------------------

ResultsItem SeriesItem(int item, int color) { return {item, 1, kXYSeries, color}; }

// ---- Working copy of the nodal XY data -----------------------------------------------------------

// The numbers of the working copy, read in order from a buffered stream: head fields after the
// next "=", row labels and values as blank-separated fields. Anything that is not there or not a
// number stops the run with the file's name.
class CopyScanner {
 public:
  explicit CopyScanner(const std::string& name) : name_(name), buffer_(kChunk) {
    in_ = std::fopen(name.c_str(), "rb");
    if (!in_) vStopUnreadableFile(name_, "it cannot be opened");
  }
  ~CopyScanner() {
    if (in_) std::fclose(in_);
  }
  CopyScanner(const CopyScanner&) = delete;
  CopyScanner& operator=(const CopyScanner&) = delete;

  // The integer after the next "=" (a head or item field).
  long nField(const char* field) {
    for (;;) {
      if (pos_ == length_ && !bRefill()) vFail("it ends before the field", field);
      const char* at = static_cast<const char*>(std::memchr(buffer_.data() + pos_, '=', length_ - pos_));
      if (at) {
        pos_ = static_cast<size_t>(at - buffer_.data()) + 1;
        return nInteger(field);
      }
      pos_ = length_;
    }
  }

  // The next field as an integer.
  long nInteger(const char* what) {
    const std::string_view t = sToken(what);
    long value = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (error != std::errc{} || end != t.data() + t.size()) vFail("it holds no integer at", what);
    return value;
  }

  // The next field as a value: appended to `out` as "%7.3lf" prints it.
  void vValue(std::string& out, const char* what) {
    if (bFixedValueAhead(out)) return;
    std::string_view t = sToken(what);
    if (bFixedThreeDecimals(t)) {
      if (t.size() < 7) out.append(7 - t.size(), ' ');
      out.append(t);
      return;
    }
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (error != std::errc{} || end != t.data() + t.size() || !std::isfinite(value))
      vFail("it holds no number at", what);
    char text[64];
    std::snprintf(text, sizeof text, "%7.3lf", value);
    out.append(text);
  }

  // The complete lines held in the buffer from the next field on, at most `most` (each without its
  // line end), the buffer refilled first when half of it is read. The read position stays; it moves
  // past the first `taken` of them with vTakeLines.
  void vBufferedLines(size_t most, std::vector<std::string_view>& lines) {
    lines.clear();
    if (pos_ > buffer_.size() / 2) bRefill();
    size_t at = pos_;
    while (at < length_ && bBlank(buffer_[at])) ++at;
    while (lines.size() < most && at < length_) {
      const char* end = static_cast<const char*>(std::memchr(buffer_.data() + at, '\n', length_ - at));
      if (!end) break;
      const size_t stop = static_cast<size_t>(end - buffer_.data());
      lines.emplace_back(buffer_.data() + at, stop - at);
      at = stop + 1;
    }
  }
  void vTakeLines(const std::vector<std::string_view>& lines, size_t taken) {
    if (taken > 0) pos_ = static_cast<size_t>(lines[taken - 1].data() + lines[taken - 1].size() - buffer_.data());
  }

  // -?digits.ddd with at most 12 digits before the point: the text "%7.3lf" gives for the value it
  // stands for (exactly: such a value lies far from every rounding boundary of three decimals).
  static bool bFixedThreeDecimals(std::string_view t) {
    size_t i = t.size() > 0 && t[0] == '-' ? 1 : 0;
    const size_t first = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    const size_t digits = i - first;
    if (digits == 0 || digits > 12 || i + 4 != t.size() || t[i] != '.') return false;
    for (size_t k = i + 1; k < t.size(); ++k)
      if (t[k] < '0' || t[k] > '9') return false;
    return true;
  }

  static bool bBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

  // Files to remove before a stop (the new files of a writing that cannot be completed).
  void vDiscardOnFailure(std::vector<std::string> names) { discard_ = std::move(names); }

  [[noreturn]] void vFail(const char* reason, const std::string& where) {
    for (const std::string& name : discard_) std::remove(name.c_str());
    vStopUnreadableFile(name_, std::string(reason) + " " + where);
  }

 private:
  static constexpr size_t kChunk = 4 << 20;
  static constexpr size_t kLongestField = 64;

  // The common case in one pass: the next field lies wholly in the buffer and is in the form
  // "%7.3lf" gives (as bFixedThreeDecimals tells), followed by a blank; it is appended and true is
  // returned. Otherwise nothing is read and the general path takes the field.
  bool bFixedValueAhead(std::string& out) {
    size_t i = pos_;
    while (i < length_ && bBlank(buffer_[i])) ++i;
    if (length_ - i <= kLongestField) return false;
    const char* p = buffer_.data() + i;
    size_t k = p[0] == '-' ? 1 : 0;
    const size_t first = k;
    while (k - first <= 12 && p[k] >= '0' && p[k] <= '9') ++k;   // within the buffer: 13 digits at most
    const size_t digits = k - first;
    if (digits == 0 || digits > 12 || p[k] != '.') return false;
    for (size_t d = k + 1; d <= k + 3; ++d)
      if (p[d] < '0' || p[d] > '9') return false;
    const size_t size = k + 4;
    if (!bBlank(p[size])) return false;
    if (size < 7) out.append(7 - size, ' ');
    out.append(p, size);
    pos_ = i + size;
    return true;
  }

  // Keeps the unread rest and fills the buffer up behind it; false when nothing more came.
  bool bRefill() {
    if (!in_ || std::feof(in_)) return false;
    const size_t rest = length_ - pos_;
    std::memmove(buffer_.data(), buffer_.data() + pos_, rest);
    pos_ = 0;
    const size_t got = std::fread(buffer_.data() + rest, 1, buffer_.size() - rest, in_);
    length_ = rest + got;
    return got > 0;
  }

  // The next blank-separated field, a view into the buffer valid until the next read. A field
  // longer than any number stops the run.
  std::string_view sToken(const char* what) {
    for (;;) {
      while (pos_ < length_ && bBlank(buffer_[pos_])) ++pos_;
      if (pos_ < length_) break;
      if (!bRefill()) vFail("it ends before", what);
    }
    // The whole field must lie in the buffer: fill it up when it might reach the end.
    if (length_ - pos_ <= kLongestField) bRefill();
    size_t end = pos_;
    while (end < length_ && !bBlank(buffer_[end])) ++end;
    if (end - pos_ > kLongestField) vFail("it holds no number at", what);
    const std::string_view t(buffer_.data() + pos_, end - pos_);
    pos_ = end;
    return t;
  }

  std::string name_;
  FILE* in_ = nullptr;
  std::vector<char> buffer_;
  size_t pos_ = 0, length_ = 0;
  std::vector<std::string> discard_;
};

// Appends a finite value as "%7.3lf" prints it: the correctly rounded three decimals of
// std::to_chars are those of printf (ties of the binary value to even, a negative zero signed),
// at a fraction of its cost.
void vAppendFixed(std::string& out, double value) {
  char text[64];
  const char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3).ptr;
  const size_t size = static_cast<size_t>(end - text);
  if (size < 7) out.append(7 - size, ' ');
  out.append(text, size);
}

// The value a node contributes to block `temperature` (else pressure) now: MPa, or degC with a
// temperature of 273 K or less first replaced, in the field, by the mould temperature.
double dNodalValue(int node, bool temperature) {
  if (!temperature) return dNodePressure(node) / kMpaToDyn;
  float& bulk = gResults.nodeBulkTemperature[node];
  if (bulk <= kColdNodeTemperature) bulk = static_cast<float>(gProcess.mould_temperature);
  return bulk - kCelsiusToKelvin;
}

struct NodeBlock {
  const char* tag;
  int item;
  bool temperature;
};
constexpr NodeBlock kNodeBlocks[] = {{kBlockNodalPressureXY, kItemNodalPressure, false},
                                     {kBlockNodalTemperatureXY, kItemNodalTemperature, true}};

// A value that is not a finite number stops the run before the file is touched, so that no XY
// file is left holding "nan" or "inf" (the file of the last writing stays as it was).
void vStopUnlessNodalValuesFinite() {
  for (int i = 1; i <= gCounts.node_count; ++i)
    for (const NodeBlock& b : kNodeBlocks)
      if (!std::isfinite(dNodalValue(i, b.temperature))) vStopNonFiniteResults(gFiles.px1);
  if (!std::isfinite(gStep.time)) vStopNonFiniteResults(gFiles.px1);
}

// First writing: the time block with the record of time 0 and one column per node block.
void vWriteFirstNodalXY() {
  const int nn = gCounts.node_count;
  ResultsFile px, dp;
  vOpenOutputOrStop(px, gFiles.px1, "w");
  vOpenOutputOrStop(dp, gFiles.dp1, "w");
  vWriteResultsHeader(px, ResultsLayout::XYData, kTitleNodalXYData, gFiles.job_path);
  vWriteBlockStart(px, kBlockTime, BlockHeadForm::XYTimeFirst, 1, ItemLineForm::XYTimeFirst,
                   {SeriesItem(kItemTime, -1)});
  vResultsPrintf(px, "    1    %7.3lf\n", 0.0);
  vWriteBlockEnd(px, true);
  vResultsPrintf(dp, " Glength= %5d    |   Npen= %5d   |  Item= 1\n", 1, 1);
  vWriteItemLine(dp, ItemLineForm::XYTimeFirst, SeriesItem(kItemTime, -1), 1);
  vResultsPrintf(dp, " %5d    %7.3lf\n", 1, 0.0);

  for (const NodeBlock& b : kNodeBlocks) {
    vWriteBlockTag(px, b.tag);
    const ResultsItem item{b.item, 1, kNodeScalar, -1};
    for (ResultsFile* f : {&px, &dp}) {
      vWriteBlockHead(*f, BlockHeadForm::XYSeriesFirst, nn, 1);
      vWriteItemLine(*f, ItemLineForm::XYSeriesFirst, item, nn);
    }
    for (int i = 1; i <= nn; ++i) {
      const double v = dNodalValue(i, b.temperature);
      vResultsPrintf(px, "%6d   %7.3lf\n", i, v);
      vResultsPrintf(dp, "%6d   %7.3lf\n", i, v);
    }
    // Every block of the layout ends with its end line, the first writing's too.
    vWriteBlockEnd(px, true);
  }
  vCloseOutputOrStop(px);
  vCloseOutputOrStop(dp);
}

// A row of the copy in its usual form: on one line, the node number `node` and `columns` values in
// the form "%7.3lf" gives, blank-separated. The row is appended as the writing writes it (without
// the new value) and true returned; for any other line nothing is appended and false returned, and
// the field-by-field reading takes the row (the one that tells what is wrong with it, if anything).
bool bAppendUsualRow(std::string_view line, long node, long columns, std::string& out) {
  size_t at = 0;
  auto field = [&]() -> std::string_view {
    while (at < line.size() && CopyScanner::bBlank(line[at])) ++at;
    const size_t first = at;
    while (at < line.size() && !CopyScanner::bBlank(line[at])) ++at;
    return line.substr(first, at - first);
  };
  const std::string_view label = field();
  long number = 0;
  const auto [end, error] = std::from_chars(label.data(), label.data() + label.size(), number);
  if (label.empty() || label.size() > 20 || error != std::errc{} || end != label.data() + label.size() || number != node)
    return false;
  const size_t mark = out.size();
  char text[24];
  out.append(text, std::to_chars(text, text + sizeof text, number).ptr);
  for (long k = 0; k < columns; ++k) {
    const std::string_view value = field();
    if (!CopyScanner::bFixedThreeDecimals(value)) {
      out.resize(mark);
      return false;
    }
    out.append(value.size() < 7 ? 9 - value.size() : 2, ' ');   // "  " and the value right-aligned in 7
    out.append(value);
  }
  if (!field().empty()) {
    out.resize(mark);
    return false;
  }
  return true;
}

// True when `line` is already the row as the writing writes it (the form of every row but the first
// writing's): the number `node` as "%ld" prints it, then `columns` values each in the form "%7.3lf"
// gives, each after two blanks, nothing after the last. Such a row is taken as it stands.
bool bWrittenRow(std::string_view line, long node, long columns) {
  const char* p = line.data();
  const char* const end = p + line.size();
  if (p == end || *p < '1' || *p > '9') return false;
  long number = 0;
  for (int digits = 0; p != end && *p >= '0' && *p <= '9'; ++p, ++digits) {
    if (digits == 18) return false;
    number = 10 * number + (*p - '0');
  }
  if (number != node) return false;
  for (long k = 0; k < columns; ++k) {
    const char* const blanks = p;
    while (p != end && *p == ' ') ++p;
    const char* const value = p;
    if (p != end && *p == '-') ++p;
    const char* const digits = p;
    while (p != end && *p >= '0' && *p <= '9') ++p;
    const long count = p - digits;
    if (count == 0 || count > 12 || end - p < 4 || p[0] != '.') return false;
    if (p[1] < '0' || p[1] > '9' || p[2] < '0' || p[2] > '9' || p[3] < '0' || p[3] > '9') return false;
    p += 4;
    const long size = p - value;
    if (value - blanks != (size < 7 ? 9 - size : 2)) return false;
  }
  return p == end;
}

// Rows of one node block formatted on the run's threads: the lines of the copy cut into runs of
// rows in order, each run formatted by one thread into its own texts.
struct RowRun {
  std::string px, dp;   // the rows of the nodal file and of the new copy
  size_t rows = 0;      // the leading rows of the run in the usual form (those in the texts)
};
constexpr size_t kParallelRows = 256;   // fewer rows in a buffer are formatted on one thread

// The rows first, first + 1, ... of the lines, each with its node's value now added, into `runs`;
// returns the number of leading lines that were rows in the usual form (their texts are those of
// the first `used` runs).
size_t nFormatUsualRows(const std::vector<std::string_view>& lines, int first, int columns, bool temperature,
                        std::vector<RowRun>& runs, size_t& used) {
  const size_t count = lines.size();
  const int threads = std::max(gSwitches.thread_count, 1);
  const size_t run_count =
      threads > 1 && count >= kParallelRows ? std::min<size_t>(count, 4 * static_cast<size_t>(threads)) : 1;
  if (runs.size() < run_count) runs.resize(run_count);
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1) if (run_count > 1)
  for (long k = 0; k < static_cast<long>(run_count); ++k) {
    RowRun& run = runs[static_cast<size_t>(k)];
    run.px.clear();
    run.dp.clear();
    run.rows = 0;
    const size_t from = count * static_cast<size_t>(k) / run_count, to = count * static_cast<size_t>(k + 1) / run_count;
    for (size_t j = from; j < to; ++j) {
      const int node = first + static_cast<int>(j);
      const size_t mark = run.dp.size();
      if (bWrittenRow(lines[j], node, columns)) run.dp.append(lines[j]);
      else if (!bAppendUsualRow(lines[j], node, columns, run.dp)) break;
      run.dp.append("  ");
      vAppendFixed(run.dp, dNodalValue(node, temperature));
      run.dp.push_back('\n');
      run.px.append("   ").append(run.dp, mark, std::string::npos);
      ++run.rows;
    }
  }
  size_t taken = 0;
  used = 0;
  for (size_t k = 0; k < run_count; ++k) {
    taken += runs[k].rows;
    ++used;
    const size_t size = count * (k + 1) / run_count - count * k / run_count;
    if (runs[k].rows < size) break;
  }
  return taken;
}

// The head and item fields of one block of the copy.
struct CopyHead {
  long rows = 0, npen = 0, items = 0, item = 0, length = 0, wide = 0, color = 0;
};

CopyHead ReadCopyHead(CopyScanner& in) {
  CopyHead h;
  h.rows = in.nField("Glength=");
  h.npen = in.nField("Npen=");
  h.items = in.nField("Item=");
  h.item = in.nField("StrIndx=");
  h.length = in.nField("Long=");
  h.wide = in.nField("Wide=");
  in.nField("NodElm=");
  h.color = in.nField("Color=");
  return h;
}

// The copy's reduced head and item lines.
void vWriteCopyHead(ResultsFile& dp, long rows, long items, long item, long wide, long color) {
  vResultsPrintf(dp, "Glength= %ld   |   Npen= %ld   |   Item= %ld\n", rows, rows, items);
  vResultsPrintf(dp, "   StrIndx= %ld  |  Long= %ld   |   Wide= %ld   |   NodElm= 0101   |   Color= %ld\n",
                 item, rows, wide, color);
}

// Later writings: the r records and columns of the copy, then the new one. Both files are written
// under new names and put in place once complete, so that a copy found damaged on the way leaves
// the files of the last writing as they were.
void vWriteLaterNodalXY(int r, std::vector<int>& replaced) {
  const int nn = gCounts.node_count;
  const std::string fresh_file = gFiles.px1 + ".new", fresh_copy = gFiles.dp1 + ".new";
  CopyScanner in(gFiles.dp1);
  ResultsFile px, dp;
  vOpenOutputOrStop(px, fresh_file, "w");
  vOpenOutputOrStop(dp, fresh_copy, "w");
  in.vDiscardOnFailure({fresh_file, fresh_copy});
  vWriteResultsHeader(px, ResultsLayout::XYData, kTitleNodalXYData, gFiles.job_path);

  // Time records 1..r and r + 1 at the current time.
  const CopyHead t = ReadCopyHead(in);
  if (t.rows != r) in.vFail("its time block does not hold the", std::to_string(r) + " records written so far");
  vWriteBlockTag(px, kBlockTime);
  vWriteBlockHead(px, BlockHeadForm::XYLater, r + 1, t.items);
  vWriteItemLine(px, ItemLineForm::XYTimeLater, {static_cast<int>(t.item), 1, kXYSeries, static_cast<int>(t.color)},
                 r + 1);
  vWriteCopyHead(dp, r + 1, t.items, t.item, 1, t.color);
  std::string line;
  char label[32];
  for (int k = 1; k <= r; ++k) {
    const long number = in.nInteger("a time record");
    std::snprintf(label, sizeof label, " %5ld ", number);
    line.assign(label);
    in.vValue(line, "a time record");
    line.push_back('\n');
    vResultsWrite(px, line);
    vResultsWrite(dp, line);
  }
  for (ResultsFile* f : {&px, &dp}) vResultsPrintf(*f, " %5d %7.3lf\n", r + 1, gStep.time);
  vWriteBlockEnd(px, true);

  // Node blocks: the r columns of every node, then its value now. The rows in the usual form go a
  // buffer of the copy at a time through the threads; a row in another form (or one the buffer does
  // not hold whole) is read field by field, and the next buffer is taken small again, so that a copy
  // of other forms costs no more than twice the reading of its rows.
  constexpr size_t kFewestLines = 64;
  std::string row;
  std::vector<std::string_view> lines;
  // The run texts keep their room from writing to writing: fresh room would be taken page by page
  // by the threads, and they would wait on each other for it.
  static std::vector<RowRun> runs;
  for (const NodeBlock& b : kNodeBlocks) {
    const CopyHead h = ReadCopyHead(in);
    if (h.rows != nn || h.npen != nn || h.length != nn)
      in.vFail("its block", std::string(b.tag) + " does not hold the " + std::to_string(nn) + " nodes of the model");
    if (h.wide != r)
      in.vFail("its block", std::string(b.tag) + " does not hold the " + std::to_string(r) + " columns written so far");
    vWriteBlockTag(px, b.tag);
    vWriteBlockHead(px, BlockHeadForm::XYLater, nn, h.items);
    vWriteItemLine(px, ItemLineForm::XYSeriesLater,
                   {static_cast<int>(h.item), r + 1, kNodeScalar, static_cast<int>(h.color)}, nn);
    vWriteCopyHead(dp, nn, h.items, h.item, r + 1, h.color);
    const std::string where = std::string("a row of ") + b.tag;
    size_t want = kFewestLines;
    for (int i = 1; i <= nn;) {
      in.vBufferedLines(std::min(want, static_cast<size_t>(nn - i + 1)), lines);
      size_t used = 0;
      const size_t taken = nFormatUsualRows(lines, i, r, b.temperature, runs, used);
      for (size_t k = 0; k < used; ++k) {
        vResultsWrite(px, runs[k].px);
        vResultsWrite(dp, runs[k].dp);
      }
      in.vTakeLines(lines, taken);
      i += static_cast<int>(taken);
      if (taken == lines.size() && taken > 0) {
        want = std::min(2 * want, static_cast<size_t>(nn));
        continue;
      }
      if (i > nn) break;
      want = kFewestLines;
      const long number = in.nInteger(where.c_str());
      if (number != i) in.vFail("its rows are out of order in", b.tag);
      // The values were checked: those of the copy by the reader, the new one before the writing.
      std::snprintf(label, sizeof label, "%ld", number);
      row.assign(label);
      for (int k = 1; k <= r; ++k) {
        row.append("  ");
        in.vValue(row, where.c_str());
      }
      row.append("  ");
      vAppendFixed(row, dNodalValue(i, b.temperature));
      row.push_back('\n');
      vResultsWrite(px, "   " + row);
      vResultsWrite(dp, row);
      ++i;
    }
    vWriteBlockEnd(px, true);
  }
  vCloseOutputOrStop(px);
  vCloseOutputOrStop(dp);
  // The files of the last writing are let go of on a thread of their own (the reading of the copy
  // holds the old copy until this writing ends).
  replaced.push_back(iHoldFile(gFiles.px1));
  replaced.push_back(iHoldFile(gFiles.dp1));
  if (std::rename(fresh_file.c_str(), gFiles.px1.c_str()) != 0) vStopUnwritableFile(gFiles.px1);
  if (std::rename(fresh_copy.c_str(), gFiles.dp1.c_str()) != 0) vStopUnwritableFile(gFiles.dp1);
}

}  // namespace

void vWriteGlobalXYData() {
  const StepSeries& s = gResults.series;
  // The entries the step output recorded (each step's entry is set before its counter is raised,
  // so the counter itself runs one ahead of them).
  const long rows = std::min<long>({s.recorded, static_cast<long>(s.time.size()) - 1,
                                    static_cast<long>(s.max_pressure.size()) - 1,
                                    static_cast<long>(s.flow_rate.size()) - 1,
                                    static_cast<long>(s.force_x.size()) - 1,
                                    static_cast<long>(s.force_y.size()) - 1,
                                    static_cast<long>(s.force_z.size()) - 1,
                                    static_cast<long>(s.force_machine.size()) - 1});
  const long count = std::max(rows, 0L);
  const bool machine = bMachineDirection();
  // An entry beyond the range of the series (a float) stops the run before the file is touched.
  for (long k = 1; k <= count; ++k)
    for (const auto* v : {&s.time, &s.max_pressure, &s.flow_rate, &s.force_x, &s.force_y, &s.force_z, &s.force_machine})
      if (!std::isfinite((*v)[k])) vStopNonFiniteResults(gFiles.gx1);

  std::vector<ResultsItem> items{SeriesItem(kItemTime, 0), SeriesItem(kItemMaxPressure, -1),
                                 SeriesItem(kItemFlowRate, -2)};
  if (machine) items.push_back(SeriesItem(kItemClampForceMachine, -3));
  items.push_back(SeriesItem(kItemClampForceX, -3));
  items.push_back(SeriesItem(kItemClampForceY, -4));
  items.push_back(SeriesItem(kItemClampForceZ, -5));

  ResultsFile f;
  vOpenOutputOrStop(f, gFiles.gx1, "w");
  vWriteResultsHeader(f, ResultsLayout::GlobalXYData, kTitleGlobalXYData, gFiles.job_path);
  vWriteBlockStart(f, kBlockGlobalXY, BlockHeadForm::GlobalXY, count, ItemLineForm::GlobalXY, items);
  for (long k = 1; k <= count; ++k) {
    const double t = s.time[k], p = s.max_pressure[k], q = s.flow_rate[k];
    const double fx = s.force_x[k], fy = s.force_y[k], fz = s.force_z[k];
    if (machine)
      vResultsPrintf(f, "%6d  %6.3lf  %7.3lf  %7.3lf  %7.3lf  %7.3lf  %7.3lf  %7.3le\n", static_cast<int>(k), t, p,
                     q, static_cast<double>(s.force_machine[k]), fx, fy, fz);
    else
      vResultsPrintf(f, "%6d  %6.3lf  %7.3lf  %7.3lf  %7.3lf  %7.3lf  %7.3le\n", static_cast<int>(k), t, p, q, fx,
                     fy, fz);
  }
  vWriteBlockEnd(f);
  vCloseOutputOrStop(f);
}

NodalXYStats gNodalXYStats;

void vResetXYDataState() { gNodalXYStats = NodalXYStats{}; }

void vWriteNodalXYData() {
  const double start = dClockMs();
  vStopUnlessNodalValuesFinite();
  int& r = gResults.nodal_xy_records;
  if (r == 0) {
    vWriteFirstNodalXY();
  } else {
    std::vector<int> replaced;
    vWriteLaterNodalXY(r, replaced);
    vReleaseHeldFilesInBackground(std::move(replaced));
  }
  ++r;
  gNodalXYStats.ms += dClockMs() - start;
  ++gNodalXYStats.writings;
}

double dNodeFlowRate(int node) {
  MeshArrays& m = gMesh;
  const bool quick = gSwitches.quick_fill_switch == 1 && gStep.unfilled_count > 0;
  double in = 0.0, out = 0.0;
  vForNodeElements(node, [&](int e) {
    if (m.code[e] <= kNoElementCode) return;
    const double stored = m.conductance[e];
    if (quick) vElementConductanceQuickFill(e);
    else vElementConductance(e);
    const double q = dElementInflow(node, e);
    if (q > 0.0) in += q;
    else out -= q;
    m.conductance[e] = stored;
  });
  // Inside the melt what flows in flows out, and either sum is half the sum of the magnitudes; at
  // a gate (melt injected, none coming in from an element) or a dead end it is the one that is
  // not 0.
  return std::max(in, out);
}

void vWriteFlowRateHistory() {
  const int count = std::clamp(gCounts.flow_rate_node_count, 0, kFlowRateNodesMax);
  std::vector<double> q(static_cast<size_t>(count) + 1, 0.0);
  for (int k = 1; k <= count; ++k) {
    const int n = gCounts.flow_rate_nodes[k];
    const bool inside = n >= 1 && n <= gCounts.node_count;
    q[k] = inside && gFlow.fill_state[n] > 1 ? dNodeFlowRate(n) : 0.0;
    // The line is appended to the lines of the earlier steps: nothing of it when it is not finite.
    if (!std::isfinite(q[k])) vStopNonFiniteResults(gFiles.qx1);
  }
  if (!std::isfinite(gStep.time)) vStopNonFiniteResults(gFiles.qx1);
  ResultsFile f;
  vOpenOutputOrStop(f, gFiles.qx1, "a");
  vResultsPrintf(f, "%lf  ", gStep.time);
  for (int k = 1; k <= count; ++k) vResultsPrintf(f, "%lf  ", q[k]);
  vResultsPrintf(f, "\n");
  vCloseOutputOrStop(f);
}
