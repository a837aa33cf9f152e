#include "runtime/programframe.h"

#include <cstdarg>
#include <cstdlib>
#include <ctime>

#include "runtime/jobfiles.h"
#include "runtime/labelled.h"
#include "runtime/platform.h"

const char* const kTildeRule = "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n";
const char* const kDashedRule = " ---------------------------------------------------------------------\n";

namespace {
constexpr double kSecondsPerMs = 0.001;
constexpr int kClosingRuleLength = 79;
}  // namespace

void vRequireJobPath(const CommandLine& cl, const char* usage) {
  if (!cl.job_path.empty()) return;
  vMessage(kConsole, "\n !! Error !!  No job path: start the program as  %s\n", usage);
  std::exit(1);
}

void vFillFileNames(const std::string& stem, std::initializer_list<FileNameSlot> slots) {
  for (const FileNameSlot& slot : slots) vMakeFileName(*slot.name, stem + slot.tail, "wmain");
}

void vUseFrameFiles(const FrameFiles& files) {
  gMessageFiles.variant = files.variant;
  gMessageFiles.report = files.report;
  gMessageFiles.log = files.log;
  gLabelled.string_file = files.string_file;
  gLabelled.unit_file = files.unit_file;
}

void vStartReport(ReportStart start) {
  const bool log = !gMessageFiles.log.empty();
  if (start == ReportStart::kTruncate) {
    vOpenMessageFile();
    vCloseMessageFile();
    if (log) vOpenLogMessageFile();
  } else if (log) {
    vOpenAddedLogMessageFile();
  }
  if (log) vCloseLogMessageFile();
}

void vWriteBanner(const char* program_line) {
  vMessage(kConsoleReport, "%s", kTildeRule);
  vMessage(kConsoleReport, "  Quorvant Injection Molding Simulation     \n");
  vMessage(kConsoleReport, "%77s\n", "");
  vMessage(kConsoleReport, "%s", program_line);
  vMessage(kConsoleReport, "%s", kTildeRule);
}

int iWriteProcessorLines(ProcessorLines form, int cpu_request) {
  switch (form) {
    case ProcessorLines::kNone:
      return 0;
    case ProcessorLines::kFillingLines:
      vMessage(kConsoleReport, "\n * System machine information :  Number of Processor= %2d\n", iProcessorCount());
      break;
    case ProcessorLines::kSystemLines:
    case ProcessorLines::kCountOnly:
      vMessage(kConsoleReport, " # System machine information - Number of processor= %3d\n\n", iProcessorCount());
      if (form == ProcessorLines::kCountOnly) return 0;
      break;
  }
  const int maximum = iMaxThreads();
  vMessage(kConsoleReport, " # Maximum number of treads of the run-time system= %3d\n\n", maximum);
  const int threads = iSettleThreadCount(cpu_request, maximum);
  vMessage(kConsoleReport, " # Number of processor available of running process= %3d\n\n", threads);
  return threads;
}

int iWriteReportHead(const ReportHead& head) {
  vMessage(kReport, "<HTML>\n");
  vMessage(kReport, "<HEAD>\n");
  vMessage(kReport, "<font face= 'Arial'> \n");
  vMessage(kReport, "<font size= '1.5'> \n");
  vMessage(kReport, "</HEAD>\n");
  vMessage(kConsoleReport, "\n @@ Software Released Time: %s  %s @@\n\n", head.release_label,
           sProgramFileTime().c_str());
  const int threads = iWriteProcessorLines(head.processor_lines, head.cpu_request);
  vMessage(kConsoleReport, "%s", head.rule);
  vMessage(kConsoleReport, "%s", head.title);
  vMessage(kReport, "<BR>&nbsp;\n");
  vMessage(kConsoleReport, " Date/time : %s\n", vTimeStamp(std::time(nullptr)).c_str());
  vMessage(kConsoleReport, " File path : %s\n", head.job_path.c_str());
  vMessage(kConsoleReport, " Software type : x64\n");
  vMessage(kConsoleReport, "%s", head.rule);
  vMessage(kConsoleReport, "%s", head.analysis);
  return threads;
}

double dCpuSeconds(double start_ms) {
  double elapsed = dClockMs() - start_ms;
  if (elapsed < 0) elapsed = -elapsed;
  return elapsed * kSecondsPerMs;
}

void vWriteCpuTime(CpuTimeLine form, double start_ms) {
  const double seconds = dCpuSeconds(start_ms);
  if (form == CpuTimeLine::kPipe) vMessage(kConsoleReport, "\n **   CPU Time   **  : %.2lf sec\n", seconds);
  else vMessage(kConsoleReport, "\n ** CPU Time     **  : %.2lf sec\n", seconds);
}

void vWriteClosingLines(const char* completion_format, ...) {
  va_list args;
  va_start(args, completion_format);
  const std::string completion = sFormat(completion_format, args);
  va_end(args);
  vMessage(kConsoleReport, "%s\n\n", std::string(kClosingRuleLength, '_').c_str());
  vMessage(kConsoleReport, "%s", completion.c_str());
  vMessage(kConsole, "%29s\n", "");
  vMessage(kReport, "</font> \n");
  vMessage(kReport, "</HTML>\n");
}

void vResetRuntimeState() {
  vCloseMessageFile();
  vCloseLogMessageFile();
  gMessageFiles = MessageFiles{};
  gLabelled = LabelledInput{};
  vSetReportLocaleCp950(false);
  vReleaseJobFiles();
}
