// The program frame: the pieces every program's entry routine (`wmain`) is built of, in the order a
// run uses them. The run sequence itself stays in each program's main.cpp, as a list of these calls
// and its own stages; what differs between the programs is passed in, never copied.
//
//   1. ScanCommandLine (runtime/cmdline.h), then vRequireJobPath where a program refuses to run
//      without a job path.
//   2. vFillFileNames: the program's table of file names, each checked against its buffer.
//   3. vUseFrameFiles: the report, log, language string and unit files the runtime writes and reads.
//   4. dClockMs (runtime/platform.h): the start of the CPU time.
//   5. vWriteBanner and vStartReport in the program's order: cool, Kamrel and pipe write the banner
//      first, so that the truncation leaves it on the console only; the filling program truncates
//      first and writes the banner inside its head.
//   6. iWriteReportHead (with the processor lines inside it for the cooling program).
//   7. The program's stages; iWriteProcessorLines where the program prints them.
//   8. vWriteCpuTime (Fenvaro and Kamrel write kind 2 "<BR>&nbsp;\n" before it), the program's
//      own output-file lines (" Report File - %s\n", " Recorded - %s\n", ...), vWriteClosingLines.
//
// A program that writes its banner first, in outline:
//
//   const CommandLine cl = ScanCommandLine(argc, argv);
//   vFillFileNames(cl.job_path, {{&f.report, ".WD1"}, {&f.log, ".WLG1"}, {&f.job_path, ""}, ...});
//   vFillFileNames(cl.install_folder, {{&f.string_file, "Standard/String.STD"}, ...});
//   vUseFrameFiles({MessageVariant::Full, f.report, f.log, f.string_file, f.unit_file});
//   const double start_ms = dClockMs();
//   vWriteBanner("  <the program's own line>\n");
//   vStartReport(ReportStart::kTruncate);
//   iWriteReportHead({"WARP/D-Uradi", kTildeRule, " ** Surface WARP Report/Record File **\n\n",
//                     "\n# WARP ANALYSIS #\n", f.job_path});
//   ... input stage ...
//   iWriteProcessorLines(ProcessorLines::kSystemLines, cl.cpu_request);
//   ... set-up, computation, results ...
//   vMessage(kReport, "<BR>&nbsp;\n");
//   vWriteCpuTime(CpuTimeLine::kStandard, start_ms);
//   vMessage(kConsoleReport, " Recorded - %s\n", f.report.c_str());
//   vWriteClosingLines("###   Surface WARP V2017 Analysis has Completed   ###\n");
//
// How the four programs use it:
//
//   program  | start                  | head                          | processor lines
//   ---------+------------------------+-------------------------------+---------------------------
//   Fenvaro  | truncate (-p: append), | tilde rule, then the banner   | kFillingLines, after the
//            | then the head          | after the analysis line       | banner
//   pipe     | banner, truncate       | dashed rule                   | kCountOnly, after input
//   cool     | banner, truncate       | tilde rule                    | kSystemLines, in the head
//            |                        |                               | after the release line
//   Kamrel   | banner, truncate       | tilde rule                    | kSystemLines, after input
//
// Everything here writes through vMessage (runtime/message.h): the report and log are opened for
// each message, so the frame needs nothing held open. Main thread only.
#pragma once

#include <initializer_list>
#include <string>

#include "runtime/cmdline.h"
#include "runtime/message.h"

// ---- Command line and file names ------------------------------------------------------------------

// Ends the run with exit code 1 and the usage line "\n !! Error !!  No job path: start the program
// as  <usage>\n" on the console when the command line gives no job path (no "1@", or "1@" first):
// without one every job file would be a bare extension in the current folder. Nothing is written
// to any file. `usage` is the program's start form, e.g. "pipe <job path> 1@".
void vRequireJobPath(const CommandLine& cl, const char* usage);

// One entry of a program's file-name table: where the name goes and what follows the stem.
struct FileNameSlot {
  std::string* name;   // the table's field
  const char* tail;    // extension (".KD1") or installation name ("Standard/String.STD"), or ""
};

// Fills every slot with `stem` followed directly by its tail (nothing is inserted: an install
// folder must end in its separator). Each name goes through vMakeFileName with the caller name
// "wmain": a name of 1024 characters or more ends the run after the fatal line (exit code 1).
void vFillFileNames(const std::string& stem, std::initializer_list<FileNameSlot> slots);

// The files the runtime itself writes and reads for a program.
struct FrameFiles {
  MessageVariant variant = MessageVariant::Full;   // Pipe: the channel network program's form
  std::string report;        // the message file (truncated or appended to by vStartReport)
  std::string log;           // the log message file; empty: the program keeps none
  std::string string_file;   // language string file of the labelled-value reader; empty: none
  std::string unit_file;     // unit file of the labelled-value reader; empty: none
};

// Points the message layer (gMessageFiles) and the labelled-value reader (gLabelled) at them.
void vUseFrameFiles(const FrameFiles& files);

// ---- Report start, banner and head ----------------------------------------------------------------

enum class ReportStart {
  kTruncate,   // the report and (when kept) the log are opened for writing and closed: emptied
  kAppend,     // neither is emptied; the log is opened for appending and closed again (the
               // filling program's "-p": the new head follows the earlier run's report)
};

// The only truncation of the report and log in a run. A report or log that cannot be opened ends
// the run with its fatal line and exit code 1 (runtime/message.h).
void vStartReport(ReportStart start);

// The rules the heads draw (each with its line end).
extern const char* const kTildeRule;    // 50 "~"
extern const char* const kDashedRule;   // " " and 69 "-": the channel network program's head

// The opening banner, kind 1: the tilde rule, "  Quorvant Injection Molding Simulation     \n", a
// line of 77 blanks, `program_line` (the program's own line, with its line end), the tilde rule.
void vWriteBanner(const char* program_line);

// Which processor lines a program prints, all kind 1.
enum class ProcessorLines {
  kNone,
  // The filling program: "\n * System machine information :  Number of Processor= %2d\n", then the
  // two thread lines below.
  kFillingLines,
  // cool and Kamrel: " # System machine information - Number of processor= %3d\n\n", then the
  // two thread lines below.
  kSystemLines,
  // pipe: the system line of kSystemLines alone.
  kCountOnly,
};
// The thread lines: " # Maximum number of treads of the run-time system= %3d\n\n" with the OpenMP
// maximum, " # Number of processor available of running process= %3d\n\n" with the thread count
// settled from the "-cpu" request (iSettleThreadCount: 0 or none gives the maximum, a larger
// request the maximum, a smaller one itself).
//
// Writes the lines of `form` and returns the settled thread count (0 for kNone and kCountOnly,
// which print no thread count).
int iWriteProcessorLines(ProcessorLines form, int cpu_request);

// A program's report head: its texts, and where its processor lines stand when they belong to it.
struct ReportHead {
  const char* release_label;   // "DEDI-DEDE/D-Uradi": " @@ Software Released Time: <label>  <time> @@"
  const char* rule;            // kTildeRule or kDashedRule
  const char* title;           // " ** Surface DEDI-DEDE Report/Record File **\n\n"
  const char* analysis;        // "\n# FLOW ANALYSIS #\n"
  std::string job_path;        // the " File path : " line
  // Processor lines right after the release line (the cooling program). The other programs leave
  // kNone and call iWriteProcessorLines where their run sequence puts the lines.
  ProcessorLines processor_lines = ProcessorLines::kNone;
  int cpu_request = 0;         // the "-cpu" request, for the processor lines
};

// The report head:
//   kind 2  "<HTML>\n", "<HEAD>\n", "<font face= 'Arial'> \n", "<font size= '1.5'> \n", "</HEAD>\n"
//   kind 1  "\n @@ Software Released Time: %s  %s @@\n\n" with the label and sProgramFileTime()
//           (empty when the program file's status cannot be read)
//           [the processor lines of head.processor_lines]
//   kind 1  the rule, the title
//   kind 2  "<BR>&nbsp;\n"
//   kind 1  " Date/time : %s\n" (vTimeStamp of now), " File path : %s\n", " Software type : x64\n",
//           the rule, the analysis line
// Returns what iWriteProcessorLines returned for head.processor_lines.
int iWriteReportHead(const ReportHead& head);

// ---- CPU time and closing lines -------------------------------------------------------------------

enum class CpuTimeLine {
  kStandard,   // "\n ** CPU Time     **  : %.2lf sec\n" (Fenvaro, cool, Kamrel)
  kPipe,       // "\n **   CPU Time   **  : %.2lf sec\n"
};

// Seconds since `start_ms` (a dClockMs value): the absolute difference times 0.001.
double dCpuSeconds(double start_ms);

// The CPU-time line, kind 1.
void vWriteCpuTime(CpuTimeLine form, double start_ms);

// The closing lines after a program's output-file lines: kind 1 a line of 79 "_" and "\n\n", then
// the completion line (a printf format with its arguments); kind 0 a line of 29 blanks; kind 2
// "</font> \n" and "</HTML>\n".
void vWriteClosingLines(const char* completion_format, ...) __attribute__((format(printf, 1, 2)));

// ---- Runtime state --------------------------------------------------------------------------------

// The runtime's run state back to that of a fresh process: the message files (a held report or log
// stream is closed), the labelled-value reader and the report's code page. For tests that run one
// job after another in one process; a program calls it with its own record reset.
void vResetRuntimeState();
