// pipe: coolant flow and pressure drop in the cooling-channel network of a job. Started as
//   pipe <job path> 1@
// it reads <job>.CG3 and [Pipes_ProcessData] of <job>.PRC, solves every coolant circuit and writes
// <job>.PI3 for the cooling program; its report is <job>.PID3 (this program keeps no log).
#include "pipe/input.h"
#include "pipe/records.h"
#include "pipe/results.h"
#include "runtime/cmdline.h"
#include "runtime/jobfiles.h"
#include "runtime/message.h"
#include "runtime/platform.h"
#include "runtime/programframe.h"
#include "pipe/solve.h"

namespace {

void vBuildPipeFileNames(const CommandLine& cl) {
  PipeFiles& f = gPipeFiles;
  vFillFileNames(cl.job_path, {{&f.job_path, ""}, {&f.report, ".PID3"}, {&f.results, ".PI3"},
                               {&f.geometry, ".CG3"}, {&f.process, ".PRC"}, {&f.material, ".MAL"}});
  vUseFrameFiles({MessageVariant::Pipe, f.report, "", "", ""});
}

// The closing lines; returns the exit code (1 when a circuit could not be solved). The pipe results
// are published only when every circuit was solved: a network with an unsolved circuit leaves no
// results file that the cooling program could take for the network's flow.
int iCloseRun(double start_ms) {
  const int unsolved = gPipe.unsolved_circuits;
  if (unsolved == 0) vPublishOutputs();
  vWriteCpuTime(CpuTimeLine::kPipe, start_ms);
  vMessage(kConsoleReport, "\n ** Output Files **  :\n");
  if (unsolved == 0) vMessage(kConsoleReport, " Provided - %s\n", gPipeFiles.results.c_str());
  vMessage(kConsoleReport, " Recorded - %s\n", gPipeFiles.report.c_str());
  if (unsolved == 0) vWriteClosingLines("###   Line PIPE V2019 Analysis has Completed       ###\n");
  else vWriteClosingLines("###   Line PIPE V2019 Analysis has Stopped: %d circuit(s) not solved   ###\n", unsolved);
  return unsolved == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, char** argv) {
  const CommandLine cl = ScanCommandLine(argc, argv);
  vRequireJobPath(cl, "pipe <job path> 1@");
  vBuildPipeFileNames(cl);
  vLockJob(cl.job_path);
  vHoldOutputs({&gPipeFiles.results});
  const double start_ms = dClockMs();
  // The banner comes before the truncation, so it stays on the console.
  vWriteBanner("  Coolant flow and pressure drop in cooling-channel networks\n");
  vStartReport(ReportStart::kTruncate);
  iWriteReportHead({"PIPE/R-Uzara", kDashedRule, " ** PIPE/Didav3O Report/Record File **\n\n",
                    "\n# PIPE ANALYSIS #\n", gPipeFiles.job_path});
  vReadPipeInput();
  iWriteProcessorLines(ProcessorLines::kCountOnly, cl.cpu_request);
  vMessage(kConsole, "\n # Line PIPE V2019 analysis is beginning ......\n");
  vSolveManifolds();
  vWritePipeResults();
  return iCloseRun(start_ms);
}

int main(int argc, char** argv) { return wmain(argc, argv); }
