// Kamrel: warpage of the moulded part. Started as
//   Kamrel <job path> 1@ <install folder> 2@ [-cpu N]
// it reads the job's .PG1, .BC1, .CPU, .PRC and .MAL files and the residual stresses and part
// temperatures of the earlier analyses (.RS1 and .PT1 from the filling program, .CT1 from the
// cooling program); its report is <job>.WD1, its log <job>.WLG1.
#include "kamrel/frame.h"
#include "kamrel/input.h"
#include "kamrel/records.h"
#include "kamrel/resultsstage.h"
#include "kamrel/setup.h"
#include "kamrel/compute.h"
#include "runtime/cmdline.h"
#include "runtime/jobfiles.h"
#include "runtime/message.h"
#include "runtime/platform.h"
#include "runtime/programframe.h"

int wmain(int argc, char** argv) {
  const CommandLine cl = ScanCommandLine(argc, argv);
  vRequireJobPath(cl, "Kamrel <job path> 1@ <install folder> 2@ [-cpu N]");
  vBuildWarpFileNames(cl);
  vLockJob(cl.job_path);
  vHoldOutputs({&gWarpFiles.wr1});
  vDeleteStaleWarpFiles();
  const double start_ms = dClockMs();
  // The banner comes before the truncation, so it stays on the console.
  vWriteBanner("  Filling, packing, cooling and warpage solvers for moulded parts\n");
  vStartReport(ReportStart::kTruncate);
  vWriteWarpReportHead();
  vReadWarpInputData();
  gWarpRun.thread_count = iWriteProcessorLines(ProcessorLines::kSystemLines, cl.cpu_request);
  vMessage(kConsole, "\n # Surface WARP V2017 analysis is beginning ......\n");
  vMessage(kConsoleReport, "\n");
  vSetupWarpModel();
  vWarpCompute();
  vDeleteFile(gWarpFiles.tm1);
  vWriteWarpResults();
  vPublishOutputs();
  vWriteWarpClosingLines(start_ms);
  return 0;
}

int main(int argc, char** argv) { return wmain(argc, argv); }
