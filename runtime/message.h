// Message and log files: every console, report and log text of a program goes through vMessage.
// The report (an HTML-marked text file) and the log are opened for one write and closed again, so
// they are complete on disk whenever the program stops; a caller that writes a long block holds the
// report open (vOpenAddedMessageFile) and uses the stream kinds -1, -2, -3.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>

constexpr size_t kFileNameChars = 1024;   // a file-name buffer: at most 1023 characters fit

// The variant of the message layer a program carries. The channel network program has no log;
// its kind 100 writes to the console and into the report stream that the caller holds open.
enum class MessageVariant { Full, Pipe };

struct MessageFiles {
  MessageVariant variant = MessageVariant::Full;
  std::string report;          // report name (set by the program's entry routine)
  std::string log;             // log name (empty for the channel network program)
  FILE* report_stream = nullptr;
  FILE* log_stream = nullptr;
};
extern MessageFiles gMessageFiles;

// Message kinds.
constexpr int kConsole = 0;          // console only
constexpr int kConsoleReport = 1;    // console and report ("<br>" first in the report)
constexpr int kReport = 2;           // report only
constexpr int kConsoleLog = 100;     // console and log
constexpr int kStreamClose = -1;     // held report stream: "<br>", text, then closed
constexpr int kStream = -2;          // held report stream: text, left open
constexpr int kStreamBreak = -3;     // held report stream: "<br>", text, left open

void vMessage(int kind, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The text of a printf format and its arguments (for the message functions of the programs).
std::string sFormat(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

void vOpenMessageFile();          // truncates the report
void vOpenAddedMessageFile();     // opens the report for appending and holds it
void vCloseMessageFile();
void vOpenLogMessageFile();
void vOpenAddedLogMessageFile();
void vCloseLogMessageFile();

// Copies `name` into a file-name slot; a name of 1024 characters or more is reported with the
// caller's name and ends the run (exit code 1). So does a report or log that cannot be opened
// (its opener's fatal text and the file's name) or written (a full disk: every write and close of
// the report and log is checked).
void vMakeFileName(std::string& destination, const std::string& name, const char* caller);

// Local time as "%Y/%m/%d  %H:%M:%S" (or the given format); empty when the text does not fit or the
// format is null.
std::string vTimeStamp(std::time_t t, const char* format = "%Y/%m/%d  %H:%M:%S");

bool bFileExists(const std::string& name);   // a folder counts as existing
