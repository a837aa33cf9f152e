// cool: the cycle-averaged mould temperature of a job from its part, cooling system and mould.
// Started as
//   cool <job path> 1@ <install folder> 2@ [-cpu N]
// it reads <job>.PRC, .MAL, .CPU, .PG1, .CG1, .MG1 (or a box around the model) and .PI1 (the
// channel network program's results); its report is <job>.CD1, its log <job>.CLG1.
#include "cool/analysis.h"
#include "cool/quadrature.h"
#include "cool/run.h"
#include "cool/records.h"
#include "runtime/cmdline.h"
#include "runtime/jobfiles.h"
#include "runtime/platform.h"
#include "runtime/programframe.h"

int wmain(int argc, char** argv) {
  const CommandLine cl = ScanCommandLine(argc, argv);
  vRequireJobPath(cl, "cool <job path> 1@ <install folder> 2@ [-cpu N]");
  vBuildCoolFileNames(cl);
  vLockJob(cl.job_path);
  vHoldOutputs({&gCoolFiles.results, &gCoolFiles.history, &gCoolFiles.wall, &gCoolFiles.profile});
  const double start_ms = dClockMs();
  // The banner comes before the truncation, so it stays on the console.
  vWriteBanner("  Cycle-averaged mould temperature by boundary elements\n");
  vStartReport(ReportStart::kTruncate);
  vWriteCoolReportHead(cl);
  vCheckWorkingFiles();
  vSetQuadratureRules();
  vCheckCoolDataStructure();
  vCoolAnalysis();
  vCloseCoolRun(start_ms);
  return 0;
}

int main(int argc, char** argv) {
  vRestartWithPassiveThreadWait(argv);
  return wmain(argc, argv);
}
