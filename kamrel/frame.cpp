// Run frame of the warpage program (frame.h).
#include "kamrel/frame.h"

#include <ctime>
#include <string>

#include "kamrel/input.h"
#include "kamrel/records.h"
#include "kamrel/setup.h"
#include "runtime/labelled.h"
#include "runtime/message.h"
#include "runtime/platform.h"

namespace {
const char* const kTildeRule = "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n";

std::string sJobFile(const std::string& stem, const char* ext) {
  std::string name;
  vMakeFileName(name, stem + ext, "wmain");
  return name;
}
}  // namespace

void vBuildWarpFileNames(const CommandLine& cl) {
  const std::string& job = cl.job_path;
  const std::string& inst = cl.install_folder;
  WarpFileNames& f = gWarpFiles;
  f.report = sJobFile(job, ".WD1");
  f.log = sJobFile(job, ".WLG1");
  f.mal = sJobFile(job, ".MAL");
  f.prc = sJobFile(job, ".PRC");
  f.cpu = sJobFile(job, ".CPU");
  f.default_cpu = sJobFile(inst, "Standard/File.CPU");
  f.bc1 = sJobFile(job, ".BC1");
  f.pg1 = sJobFile(job, ".PG1");
  f.rs1 = sJobFile(job, ".RS1");
  f.ct1 = sJobFile(job, ".CT1");
  f.pt1 = sJobFile(job, ".PT1");
  f.wr1 = sJobFile(job, ".WR1");
  f.tm1 = sJobFile(job, ".TM1");
  f.string_file = sJobFile(inst, "Standard/String.STD");
  f.unit_file = sJobFile(inst, "Standard/Unit.STD");
  f.job_path = sJobFile(job, "");

  gMessageFiles.variant = MessageVariant::Full;
  gMessageFiles.report = f.report;
  gMessageFiles.log = f.log;
  gLabelled.string_file = f.string_file;
  gLabelled.unit_file = f.unit_file;
}

void vDeleteStaleWarpFiles() {
  for (int k = 12; k <= 19; ++k) vDeleteFile(gWarpFiles.job_path + ".WR" + std::to_string(k));
}

void vWriteWarpReportHead() {
  vMessage(kReport, "<HTML>\n");
  vMessage(kReport, "<HEAD>\n");
  vMessage(kReport, "<font face= 'Arial'> \n");
  vMessage(kReport, "<font size= '1.5'> \n");
  vMessage(kReport, "</HEAD>\n");
  vMessage(kConsoleReport, "\n @@ Software Released Time: WARP/D-Uradi  %s @@\n\n", sProgramFileTime().c_str());
  vMessage(kConsoleReport, "%s", kTildeRule);
  vMessage(kConsoleReport, " ** Surface WARP Report/Record File **\n\n");
  vMessage(kReport, "<BR>&nbsp;\n");
  vMessage(kConsoleReport, " Date/time : %s\n", vTimeStamp(std::time(nullptr)).c_str());
  vMessage(kConsoleReport, " File path : %s\n", gWarpFiles.job_path.c_str());
  vMessage(kConsoleReport, " Software type : x64\n");
  vMessage(kConsoleReport, "%s", kTildeRule);
  vMessage(kConsoleReport, "\n# WARP ANALYSIS #\n");
}

void vPrintProcessorLines(int cpu_request) {
  vMessage(kConsoleReport, " # System machine information - Number of processor= %3d\n\n", iProcessorCount());
  const int maximum = iMaxThreads();
  vMessage(kConsoleReport, " # Maximum number of treads of the run-time system= %3d\n\n", maximum);
  gWarpRun.thread_count = iSettleThreadCount(cpu_request, maximum);
  vMessage(kConsoleReport, " # Number of processor available of running process= %3d\n\n", gWarpRun.thread_count);
}

void vWriteWarpClosingLines(double start_ms) {
  vMessage(kReport, "<BR>&nbsp;\n");
  double elapsed = dClockMs() - start_ms;
  if (elapsed < 0) elapsed = -elapsed;
  vMessage(kConsoleReport, "\n ** CPU Time     **  : %.2lf sec\n", elapsed * 0.001);
  vMessage(kConsoleReport, " Recorded - %s\n", gWarpFiles.report.c_str());
  vMessage(kConsoleReport, "%s\n\n", std::string(79, '_').c_str());
  vMessage(kConsoleReport, "###   Surface WARP V2017 Analysis has Completed   ###\n");
  vMessage(kConsole, "%29s\n", "");
  vMessage(kReport, "</font> \n");
  vMessage(kReport, "</HTML>\n");
}

int wmain(int argc, char** argv) {
  const CommandLine cl = ScanCommandLine(argc, argv);
  vBuildWarpFileNames(cl);
  vDeleteStaleWarpFiles();
  const double start_ms = dClockMs();
  // The banner reaches the console only: the report is truncated after it.
  vMessage(kConsoleReport, "  Quorvant Injection Molding Simulation     \n");
  vMessage(kConsoleReport, "%77s\n", "");
  vMessage(kConsoleReport, "  Filling, packing, cooling and warpage solvers for moulded parts\n");
  vMessage(kConsoleReport, "%s", kTildeRule);
  vOpenMessageFile();
  vCloseMessageFile();
  vOpenLogMessageFile();
  vCloseLogMessageFile();
  vWriteWarpReportHead();
  vReadWarpInputData();
  vPrintProcessorLines(cl.cpu_request);
  vMessage(kConsole, "\n # Surface WARP V2017 analysis is beginning ......\n");
  vMessage(kConsoleReport, "\n");
  vSetupWarpModel();
  // The computation and the warpage results file follow the set-up here once they exist.
  vDeleteFile(gWarpFiles.tm1);
  vWriteWarpClosingLines(start_ms);
  return 0;
}
