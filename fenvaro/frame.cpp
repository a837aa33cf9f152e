#include "frame.h"

#include <ctime>

#include "input.h"
#include "records.h"
#include "runtime/labelled.h"
#include "runtime/message.h"
#include "runtime/platform.h"

namespace {
const char* const kSeparator = "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n";

std::string sJobFile(const std::string& job, const char* ext) {
  std::string name;
  vMakeFileName(name, job + ext, "wmain");
  return name;
}
}  // namespace

void vBuildFileNameTable(const CommandLine& cl) {
  const std::string& job = cl.job_path;
  const std::string& inst = cl.install_folder;
  FileNameTable& f = gFiles;
  f.report = sJobFile(job, ".KD1");
  f.log = sJobFile(job, ".KLG1");
  f.job_path = sJobFile(job, "");
  f.summary = sJobFile(job, "");
  f.pg1 = sJobFile(job, ".PG1");
  f.bc1 = sJobFile(job, ".BC1");
  f.qx1 = sJobFile(job, ".QX1");
  f.cpu = sJobFile(job, ".CPU");
  f.prc = sJobFile(job, ".PRC");
  f.mal = sJobFile(job, ".MAL");
  f.wl1 = sJobFile(job, ".WL1");
  f.ft1 = sJobFile(job, ".FT1");
  f.pt1 = sJobFile(job, ".PT1");
  f.fs1 = sJobFile(job, ".FS1");
  f.rs1 = sJobFile(job, ".RS1");
  f.fr1 = sJobFile(job, ".FR1");
  f.pr1 = sJobFile(job, ".PR1");
  f.gx1 = sJobFile(job, ".GX1");
  f.px1 = sJobFile(job, ".PX1");
  f.dp1 = sJobFile(job, ".DP1");
  f.ffb1 = sJobFile(job, ".FFB1");
  f.fft1 = sJobFile(job, ".FFT1");
  f.ffb1t = sJobFile(job, ".FFB1T");
  f.wdl1 = sJobFile(job, ".WDL1");
  f.atp1 = sJobFile(job, ".ATP1");
  f.ff1 = sJobFile(job, ".FF1");
  f.rst1 = sJobFile(job, ".RST1");
  f.string_file = sJobFile(inst, "Standard/String.STD");
  f.unit_file = sJobFile(inst, "Standard/Unit.STD");
  f.default_cpu = sJobFile(inst, "Standard/File.CPU");
  f.default_prc = sJobFile(inst, "Standard/File.PRC");
  f.default_mal = sJobFile(inst, "Standard/File.MAL");
  f.weld_folder = sJobFile(inst, "Software/R-Oridu");

  gMessageFiles.variant = MessageVariant::Full;
  gMessageFiles.report = f.report;
  gMessageFiles.log = f.log;
  gLabelled.string_file = f.string_file;
  gLabelled.unit_file = f.unit_file;
}

void vWriteReportHead(const CommandLine& cl) {
  vMessage(kReport, "<HTML>\n");
  vMessage(kReport, "<HEAD>\n");
  vMessage(kReport, "<font face= 'Arial'> \n");
  vMessage(kReport, "<font size= '1.5'> \n");
  vMessage(kReport, "</HEAD>\n");
  vMessage(kConsoleReport, "\n @@ Software Released Time: DEDI-DEDE/D-Uradi  %s @@\n\n",
           sProgramFileTime().c_str());
  vMessage(kConsoleReport, "%s", kSeparator);
  vMessage(kConsoleReport, " ** Surface DEDI-DEDE Report/Record File **\n\n");
  vMessage(kReport, "<BR>&nbsp;\n");
  vMessage(kConsoleReport, " Date/time : %s\n", vTimeStamp(std::time(nullptr)).c_str());
  vMessage(kConsoleReport, " File path : %s\n", gFiles.job_path.c_str());
  vMessage(kConsoleReport, " Software type : x64\n");
  vMessage(kConsoleReport, "%s", kSeparator);
  vMessage(kConsoleReport, "\n# FLOW ANALYSIS #\n");
  vMessage(kConsoleReport, "%s", kSeparator);
  vMessage(kConsoleReport, "  Quorvant Injection Molding Simulation     \n");
  vMessage(kConsoleReport, "%77s\n", "");
  vMessage(kConsoleReport, "  Filling, packing, cooling and warpage solvers for moulded parts\n");
  vMessage(kConsoleReport, "%s", kSeparator);
  vMessage(kConsoleReport, "\n * System machine information :  Number of Processor= %2d\n", iProcessorCount());
  const int maximum = iMaxThreads();
  vMessage(kConsoleReport, " # Maximum number of treads of the run-time system= %3d\n\n", maximum);
  gSwitches.thread_count = iSettleThreadCount(cl.cpu_request, maximum);
  vMessage(kConsoleReport, " # Number of processor available of running process= %3d\n\n", gSwitches.thread_count);
  if (cl.pack_only) vMessage(kConsoleReport, "\n* PACK Analysis ...\n");
  else vMessage(kConsoleReport, "\n* DEDI-DEDE Analysis ...\n");
}

void vPreprocess() {
  // Checks, model statistics, gate numbering and model set-up run here once the input stage
  // reads a model.
}

void vRunTimeLoop() {
  // Step control, pressure and temperature solves and the step output run here, one pass per
  // time step, once the solver stages exist.
}

void vCleanUpAndClose(double start_ms) {
  vDeleteFile(gFiles.fft1);
  vDeleteFile(gFiles.ffb1t);
  vDeleteFile("pres.dat");
  vDeleteFile("temp.dat");
  vDeleteFile(gFiles.dp1);
  vMessage(kReport, "<BR>&nbsp;\n");
  double elapsed = dClockMs() - start_ms;
  if (elapsed < 0) elapsed = -elapsed;
  vMessage(kConsoleReport, "\n ** CPU Time     **  : %.2lf sec\n", elapsed * 0.001);
  vMessage(kConsoleReport, " Report File - %s\n", gFiles.report.c_str());
  vMessage(kConsoleReport, "%s\n\n", std::string(79, '_').c_str());
  if (gSwitches.quick_fill_mode == 1) vMessage(kConsoleReport, "###  Surface DEDI-DEDE QuickFill V2017 Analysis has Completed  ###\n");
  else vMessage(kConsoleReport, "###  Surface DEDI-DEDE V2017 Analysis has Completed   ###\n");
  vMessage(kConsole, "%29s\n", "");
  vMessage(kReport, "</font> \n");
  vMessage(kReport, "</HTML>\n");
}

int wmain(int argc, char** argv) {
  const CommandLine cl = ScanCommandLine(argc, argv);
  gSwitches.pack_only = cl.pack_only;
  vBuildFileNameTable(cl);
  vDeleteFile(gFiles.wdl1);
  vDeleteFile(gFiles.atp1);
  const double start_ms = dClockMs();
  if (!cl.pack_only) {
    vOpenMessageFile();
    vCloseMessageFile();
    vOpenLogMessageFile();
    vCloseLogMessageFile();
  } else {
    vOpenAddedLogMessageFile();
    vCloseLogMessageFile();
  }
  vWriteReportHead(cl);
  gStep = TimeStepState{};
  vReadInputData();
  // Frame-file header, pre-processing, then the time loop.
  vPreprocess();
  vRunTimeLoop();
  vCleanUpAndClose(start_ms);
  return 0;
}
