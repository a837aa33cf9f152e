// The warpage program's file-name table, report head and closing lines, on the runtime's program
// frame (runtime/programframe.h).
#include "kamrel/frame.h"

#include <string>

#include "kamrel/records.h"
#include "runtime/message.h"
#include "runtime/platform.h"
#include "runtime/programframe.h"

void vBuildWarpFileNames(const CommandLine& cl) {
  WarpFileNames& f = gWarpFiles;
  vFillFileNames(cl.job_path, {
      {&f.report, ".WD1"}, {&f.log, ".WLG1"}, {&f.mal, ".MAL"}, {&f.prc, ".PRC"}, {&f.cpu, ".CPU"},
      {&f.bc1, ".BC1"}, {&f.pg1, ".PG1"}, {&f.rs1, ".RS1"}, {&f.ct1, ".CT1"}, {&f.pt1, ".PT1"},
      {&f.wr1, ".WR1"}, {&f.tm1, ".TM1"}, {&f.job_path, ""},
  });
  vFillFileNames(cl.install_folder, {
      {&f.default_cpu, "Standard/File.CPU"}, {&f.string_file, "Standard/String.STD"},
      {&f.unit_file, "Standard/Unit.STD"},
  });
  vUseFrameFiles({MessageVariant::Full, f.report, f.log, f.string_file, f.unit_file});
}

void vDeleteStaleWarpFiles() {
  for (int k = 12; k <= 19; ++k) vDeleteFile(gWarpFiles.job_path + ".WR" + std::to_string(k));
}

void vWriteWarpReportHead() {
  iWriteReportHead({"WARP/D-Uradi", kTildeRule, " ** Surface WARP Report/Record File **\n\n", "\n# WARP ANALYSIS #\n",
                    gWarpFiles.job_path});
}

void vWriteWarpClosingLines(double start_ms) {
  vMessage(kReport, "<BR>&nbsp;\n");
  vWriteCpuTime(CpuTimeLine::kStandard, start_ms);
  vMessage(kConsoleReport, " Recorded - %s\n", gWarpFiles.report.c_str());
  vWriteClosingLines("###   Surface WARP V2017 Analysis has Completed   ###\n");
}
