// The cooling program's run frame: the file-name table, the report head, the input-stage and
// check-stage drivers, the element statistics and the closing lines.
#include "cool/run.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

#include "cool/input.h"
#include "cool/records.h"
#include "runtime/jobfiles.h"
#include "runtime/labelled.h"
#include "runtime/message.h"
#include "runtime/platform.h"
#include "runtime/programframe.h"

CoolFiles gCoolFiles;

void vBuildCoolFileNames(const CommandLine& cl) {
  CoolFiles& f = gCoolFiles;
  vFillFileNames(cl.job_path, {{&f.report, ".CD1"}, {&f.log, ".CLG1"}, {&f.material, ".MAL"},
                               {&f.process, ".PRC"}, {&f.compute, ".CPU"}, {&f.history, ".CX1"},
                               {&f.part, ".PG1"}, {&f.channel, ".CG1"}, {&f.mould, ".MG1"},
                               {&f.results, ".CR1"}, {&f.wall, ".WL1"}, {&f.profile, ".CT1"},
                               {&f.pipe_results, ".PI1"}, {&f.job_path, ""}});
  vFillFileNames(cl.install_folder, {{&f.string_file, "Standard/String.STD"}, {&f.unit_file, "Standard/Unit.STD"},
                                     {&f.default_compute, "Standard/File.CPU"}});
  vUseFrameFiles({MessageVariant::Full, f.report, f.log, f.string_file, f.unit_file});
}

void vWriteCoolReportHead(const CommandLine& cl) {
  ReportHead head{"COOL/D-Uradi", kTildeRule, " ** Surface COOL Report/Record File **\n\n", "\n# COOL ANALYSIS #\n",
                  gCoolFiles.job_path};
  head.processor_lines = ProcessorLines::kSystemLines;
  head.cpu_request = cl.cpu_request;
  gMouldSolve.threads = std::max(iWriteReportHead(head), 1);
}

void vCheckErrorFlag() {
  if (gCool.input_error) vStopAfterKey();
}

void vCheckWorkingFiles() {
  CoolModel& m = gCool;
  m = CoolModel{};
  vMessage(kConsoleReport, "\n @@@   Surface COOL  Analysis V2017   @@@         \n");
  vMessage(kConsole, "\n # Check if working files exist or not ......         \n");
  vCheckErrorFlag();
  vReadCoolProcessData();
  vReadCoolMaterialData();
  vReadCoolComputeData();
  vReadModelSizes();
  vAllocateCoolArrays();
  vReadPartGeometry();
  vScanChannelGeometry();
  vPrepareCoolData();
  vLoadPartGeometry();
  vPrintPartExtent();
  vReadChannelGeometry();
  vModelCentreAndRadius();
  vReadMoldGeometry();
  if (m.input_error) vStopAfterKey();
}

void vPrintElementStatistics() {
  const CoolModel& m = gCool;
  vMessage(kConsoleReport, "   Total elements                  =%6d \n", m.cooling_elements + m.part_elements);
  vMessage(kConsoleReport, "   Part surface elements           =%6d \n", m.part_elements);
  vMessage(kConsoleReport, "     Triangular  elements          =%6d \n", m.triangles);
  vMessage(kConsoleReport, "     Cold Runner elements          =%6d \n", m.runners - m.hot_runners);
  vMessage(kConsoleReport, "     Hot Runner  elements          =%6d \n", m.hot_runners);
  vMessage(kConsoleReport, "     Connector   elements          =%6d \n", m.connectors);
  vMessage(kConsoleReport, "   Cooling system elements         =%6d \n", m.cooling_elements);
  vMessage(kConsoleReport, "     Channel  elements             =%6d \n", m.channels);
  vMessage(kConsoleReport, "     Baffle   elements             =%6d \n", m.baffles);
  vMessage(kConsoleReport, "     Bubbler  elements             =%6d \n", m.bubblers);
  vMessage(kConsoleReport, "     Neutral  elements             =%6d \n\n", m.neutrals);
  vMessage(kReport, "<br>\n");
}

void vCheckCoolDataStructure() {
  gCoolCompute.solved_unknown_mode = 1;
  if (gCoolProcess.control_mode == kEjectTemperatureControl) gCoolProcess.cooling_time = kStartingCoolingTime;
  vPrintElementStatistics();
  vMessage(kConsole, "\n # Check data structure: geometry, parameter ......\n");
  vSetPartMeltTemperature();
  vReadPipeResults();
  vElementSizes();
  vCheckAspectRatios();
  vCheckMeshTopology();
  vCheckChannelIntercepts();
  vNumberUnknowns();
  vInitialWallTemperatures();
  vElementDirections();
  vOrientMouldNormals();
  vCheckCavityInMold();
  vChannelHeatTransfer();
  vAdjustCloseChannels();
  if (gCool.input_error) std::exit(1);
}

void vCloseCoolRun(double start_ms) {
  // Only a converged analysis gets here: one that ran out of iterations, diverged or broke down
  // has ended as an error, its work copies deleted.
  vPublishOutputs();
  vWriteCpuTime(CpuTimeLine::kStandard, start_ms);
  vMessage(kConsoleReport, " Report File - %s\n", gCoolFiles.report.c_str());
  vWriteClosingLines("###   Surface COOL V2017 Analysis has Completed   ###\n");
}
