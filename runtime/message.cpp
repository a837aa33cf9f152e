#include "runtime/message.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdlib>
#include <vector>

#include "runtime/jobfiles.h"
#include "runtime/platform.h"

MessageFiles gMessageFiles;

std::string sFormat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), format, args);
  return std::string(buf.data(), static_cast<size_t>(n));
}

namespace {

void vConsole(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

// A write or close of the report or log that failed (a full disk, an I/O error): the file is
// incomplete, so the run cannot end as a success.
[[noreturn]] void vWriteFailed(const std::string& file) {
  vMessage(kConsole, "\n !! Error !!  The file %s cannot be written.\n", file.c_str());
  std::exit(1);
}

void vWrite(FILE* stream, const std::string& name, bool br, const std::string& text) {
  bool ok = std::fflush(stream) == 0;
  if (br) ok = std::fputs("<br>", stream) >= 0 && ok;
  ok = std::fputs(sToReportEncoding(text).c_str(), stream) >= 0 && ok;
  if (!ok || std::ferror(stream)) vWriteFailed(name);
}

// A report or log that cannot be opened: the opener's fatal text and the file it could not open.
// The run ends with exit code 1 like every other error stop (no core dump, no signal).
[[noreturn]] void vFatal(const char* routine, const char* reason, const std::string& file) {
  vMessage(kConsole, "Fatal error in %s\n%s\n", routine, reason);
  if (!file.empty()) vMessage(kConsole, " File: %s\n", file.c_str());
  std::exit(1);
}


constexpr const char* kAddedReason = "Couldn't open added message file for writing.";

// Appends to a file by name, or into its stream when a caller holds it open (the stream then stays
// open for its holder). A file that cannot be opened for appending ends the run as its added
// opener does (`routine`): a report or log that silently misses messages would pass for complete.
void vAppend(FILE*& held, const std::string& name, bool br, const std::string& text, const char* routine) {
  if (held) {
    vWrite(held, name, br, text);
    return;
  }
  if (name.empty()) return;
  FILE* f = std::fopen(name.c_str(), "a");
  if (!f) vFatal(routine, kAddedReason, name);
  vWrite(f, name, br, text);
  if (std::fclose(f) != 0) vWriteFailed(name);
}

constexpr const char* kReportOpener = "vOpenMessageFile";
constexpr const char* kLogOpener = "vOpenLogMessageFile";

void vOpen(FILE*& stream, const std::string& name, const char* mode, const char* routine,
           const char* reason) {
  if (stream) {
    std::fclose(stream);
    stream = nullptr;
  }
  std::string checked;
  vMakeFileName(checked, name, routine);
  stream = std::fopen(checked.c_str(), mode);
  if (!stream) vFatal(routine, reason, checked);
}

void vClose(FILE*& stream, const std::string& name) {
  if (!stream) return;
  const bool ok = std::fclose(stream) == 0;
  stream = nullptr;
  if (!ok) vWriteFailed(name);
}

}  // namespace

void vMessage(int kind, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = sFormat(format, args);
  va_end(args);
  vTestKillPoint(text);
  MessageFiles& m = gMessageFiles;
  switch (kind) {
    case kConsole:
      vConsole(text);
      break;
    case kConsoleReport:
      vConsole(text);
      vAppend(m.report_stream, m.report, true, text, kReportOpener);
      break;
    case kReport:
      vAppend(m.report_stream, m.report, false, text, kReportOpener);
      break;
    case kConsoleLog:
      vConsole(text);
      if (m.variant == MessageVariant::Pipe) vAppend(m.report_stream, m.report, false, text, kReportOpener);
      else vAppend(m.log_stream, m.log, false, text, kLogOpener);
      break;
    case kStreamClose:
    case kStream:
    case kStreamBreak:
      // These belong to a caller that holds the report open; without one the text is appended
      // to the report by name rather than written to a closed stream.
      vAppend(m.report_stream, m.report, kind != kStream, text, kReportOpener);
      if (kind == kStreamClose) vClose(m.report_stream, m.report);
      break;
    default:
      break;
  }
}

void vOpenMessageFile() {
  vOpen(gMessageFiles.report_stream, gMessageFiles.report, "w", kReportOpener,
        "Couldn't open message file for writing.");
}

void vOpenAddedMessageFile() {
  vOpen(gMessageFiles.report_stream, gMessageFiles.report, "a", kReportOpener, kAddedReason);
}

void vCloseMessageFile() { vClose(gMessageFiles.report_stream, gMessageFiles.report); }

void vOpenLogMessageFile() {
  vOpen(gMessageFiles.log_stream, gMessageFiles.log, "w", kLogOpener,
        "Couldn't open message file for writing.");
}

void vOpenAddedLogMessageFile() {
  vOpen(gMessageFiles.log_stream, gMessageFiles.log, "a", kLogOpener, kAddedReason);
}

void vCloseLogMessageFile() { vClose(gMessageFiles.log_stream, gMessageFiles.log); }

void vMakeFileName(std::string& destination, const std::string& name, const char* caller) {
  if (nCharacters(name) < kFileNameChars) {
    destination = name;
    return;
  }
  // The report may not be open (or may be the very name that failed): say it on the console.
  if (gMessageFiles.report_stream) vMessage(kStreamClose, "Problem caused by call from %s to vMakeFileName()\n", caller);
  else vMessage(kConsole, "Problem caused by call from %s to vMakeFileName()\n", caller);
  vFatal("vMakeFileName()", "Quality file name too long", name);
}

std::string vTimeStamp(std::time_t t, const char* format) {
  if (!format) return {};
  std::tm tm {};
  if (!localtime_r(&t, &tm)) {
    vMessage(kConsole, "Invalid time value\n");
    std::exit(1);
  }
  char buf[128];
  size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return n == 0 ? std::string() : std::string(buf, n);
}

bool bFileExists(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0;
}
