// Fenvaro: filling and packing of the cavity. Started as
//   Fenvaro <job path> 1@ <install folder> 2@ [-p] [-cpu N]
// it reads the job's .PG1, .BC1, .CPU, .PRC and .MAL files (and .WL1 from the cooling program),
// fills and packs the cavity step by step and writes the results, part temperature, residual
// stress, XY data and frame files; its report is <job>.KD1, its log <job>.KLG1. "-p" appends the
// new report head to the earlier run's report and log.
#include "fenvaro/framefile.h"
#include "fenvaro/input.h"
#include "fenvaro/records.h"
#include "fenvaro/run.h"
#include "runtime/cmdline.h"
#include "runtime/jobfiles.h"
#include "runtime/platform.h"
#include "runtime/programframe.h"

int wmain(int argc, char** argv) {
  const CommandLine cl = ScanCommandLine(argc, argv);
  vRequireJobPath(cl, "Fenvaro <job path> 1@ <install folder> 2@ [-p] [-cpu N]");
  gSwitches.pack_only = cl.pack_only;
  vBuildFileNameTable(cl);
  vLockJob(cl.job_path);
  vHoldFillingOutputs();
  vDeleteFile(gFiles.wdl1);
  vDeleteFile(gFiles.atp1);
  const double start_ms = dClockMs();
  gSwitches.start_clock_ms = start_ms;
  vStartReport(cl.pack_only ? ReportStart::kAppend : ReportStart::kTruncate);
  vWriteReportHead(cl);
  gStep = TimeStepState{};
  vReadInputData();
  vWriteFrameFileHeader();
  vPreprocess();
  gStep.fill_order_counter = 0;   // counts the nodes in the order they fill, from the first step
  vRunTimeLoop();
  vCleanUpAndClose(start_ms);
  return 0;
}

int main(int argc, char** argv) {
  vRestartWithPassiveThreadWait(argv);
  return wmain(argc, argv);
}
