// pipe: coolant flow and pressure drop in the cooling-channel network of a job. Started as
//   pipe <job path> 1@
// it reads <job>.CG3 and [Pipes_ProcessData] of <job>.PRC, solves every coolant circuit and writes
// <job>.PI3 for the cooling program; its report is <job>.PID3 (this program keeps no log).
#include <ctime>
#include <string>

#include "pipe/input.h"
#include "pipe/records.h"
#include "pipe/results.h"
#include "runtime/cmdline.h"
#include "runtime/message.h"
#include "runtime/platform.h"
#include "pipe/solve.h"

namespace {

const char* const kBannerLine = "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n";
const char* const kDashedLine = " ---------------------------------------------------------------------\n";
constexpr double kSecondsPerMs = 0.001;

std::string sJobFile(const std::string& job, const char* extension) {
  std::string name;
  vMakeFileName(name, job + extension, "wmain");
  return name;
}

void vBuildPipeFileNames(const CommandLine& cl) {
  PipeFiles& f = gPipeFiles;
  f.job_path = sJobFile(cl.job_path, "");
  f.report = sJobFile(cl.job_path, ".PID3");
  f.results = sJobFile(cl.job_path, ".PI3");
  f.geometry = sJobFile(cl.job_path, ".CG3");
  f.process = sJobFile(cl.job_path, ".PRC");
  f.material = sJobFile(cl.job_path, ".MAL");
  gMessageFiles.variant = MessageVariant::Pipe;
  gMessageFiles.report = f.report;
  gMessageFiles.log.clear();
}

// The opening banner; the report is truncated after it, so it stays on the console.
void vWriteBanner() {
  vMessage(kConsoleReport, "%s", kBannerLine);
  vMessage(kConsoleReport, "  Quorvant Injection Molding Simulation     \n");
  vMessage(kConsoleReport, "%77s\n", "");
  vMessage(kConsoleReport, "  Coolant flow and pressure drop in cooling-channel networks\n");
  vMessage(kConsoleReport, "%s", kBannerLine);
}

void vWriteReportHead() {
  vMessage(kReport, "<HTML>\n");
  vMessage(kReport, "<HEAD>\n");
  vMessage(kReport, "<font face= 'Arial'> \n");
  vMessage(kReport, "<font size= '1.5'> \n");
  vMessage(kReport, "</HEAD>\n");
  vMessage(kConsoleReport, "\n @@ Software Released Time: PIPE/R-Uzara  %s @@\n\n", sProgramFileTime().c_str());
  vMessage(kConsoleReport, "%s", kDashedLine);
  vMessage(kConsoleReport, " ** PIPE/Didav3O Report/Record File **\n\n");
  vMessage(kReport, "<BR>&nbsp;\n");
  vMessage(kConsoleReport, " Date/time : %s\n", vTimeStamp(std::time(nullptr), "%Y/%m/%d  %H:%M:%S").c_str());
  vMessage(kConsoleReport, " File path : %s\n", gPipeFiles.job_path.c_str());
  vMessage(kConsoleReport, " Software type : x64\n");
  vMessage(kConsoleReport, "%s", kDashedLine);
  vMessage(kConsoleReport, "\n# PIPE ANALYSIS #\n");
}

// The closing lines; returns the exit code (1 when a circuit could not be solved).
int iCloseRun(double start_ms) {
  double elapsed = dClockMs() - start_ms;
  if (elapsed < 0) elapsed = -elapsed;
  vMessage(kConsoleReport, "\n **   CPU Time   **  : %.2lf sec\n", elapsed * kSecondsPerMs);
  vMessage(kConsoleReport, "\n ** Output Files **  :\n");
  vMessage(kConsoleReport, " Provided - %s\n", gPipeFiles.results.c_str());
  vMessage(kConsoleReport, " Recorded - %s\n", gPipeFiles.report.c_str());
  vMessage(kConsoleReport, "%s\n\n", std::string(79, '_').c_str());
  const int unsolved = gPipe.unsolved_circuits;
  if (unsolved == 0) vMessage(kConsoleReport, "###   Line PIPE V2019 Analysis has Completed       ###\n");
  else vMessage(kConsoleReport, "###   Line PIPE V2019 Analysis has Stopped: %d circuit(s) not solved   ###\n", unsolved);
  vMessage(kConsole, "%29s\n", "");
  vMessage(kReport, "</font> \n");
  vMessage(kReport, "</HTML>\n");
  return unsolved == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, char** argv) {
  const CommandLine cl = ScanCommandLine(argc, argv);
  if (cl.job_path.empty()) {
    // Without a job path every file name would be a bare extension in the current folder.
    vMessage(kConsole, "\n !! Error !!  No job path: start the program as  pipe <job path> 1@\n");
    return 1;
  }
  vBuildPipeFileNames(cl);
  const double start_ms = dClockMs();
  vWriteBanner();
  vOpenMessageFile();
  vCloseMessageFile();
  vWriteReportHead();
  vReadPipeInput();
  vMessage(kConsoleReport, " # System machine information - Number of processor= %3d\n\n", iProcessorCount());
  vMessage(kConsole, "\n # Line PIPE V2019 analysis is beginning ......\n");
  vSolveManifolds();
  vWritePipeResults();
  return iCloseRun(start_ms);
}

int main(int argc, char** argv) { return wmain(argc, argv); }
