#include "fenvaro/run.h"

#include <cmath>

#include "fenvaro/checks.h"
#include "fenvaro/corefraction.h"
#include "fenvaro/cure.h"
#include "fenvaro/fibre.h"
#include "fenvaro/fill.h"
#include "fenvaro/framefile.h"
#include "fenvaro/input.h"
#include "fenvaro/output.h"
#include "fenvaro/packingstress.h"
#include "fenvaro/pressure.h"
#include "fenvaro/records.h"
#include "fenvaro/setup.h"
#include "fenvaro/temperature.h"
#include "fenvaro/timestep.h"
#include "runtime/jobfiles.h"
#include "runtime/message.h"
#include "runtime/platform.h"
#include "runtime/programframe.h"

void vBuildFileNameTable(const CommandLine& cl) {
  FileNameTable& f = gFiles;
  vFillFileNames(cl.job_path, {
      {&f.report, ".KD1"}, {&f.log, ".KLG1"}, {&f.job_path, ""}, {&f.summary, ""},
      {&f.pg1, ".PG1"}, {&f.bc1, ".BC1"}, {&f.qx1, ".QX1"}, {&f.cpu, ".CPU"},
      {&f.prc, ".PRC"}, {&f.mal, ".MAL"}, {&f.wl1, ".WL1"}, {&f.ft1, ".FT1"},
      {&f.pt1, ".PT1"}, {&f.fs1, ".FS1"}, {&f.rs1, ".RS1"}, {&f.fr1, ".FR1"},
      {&f.pr1, ".PR1"}, {&f.gx1, ".GX1"}, {&f.px1, ".PX1"}, {&f.dp1, ".DP1"},
      {&f.ffb1, ".FFB1"}, {&f.fft1, ".FFT1"}, {&f.ffb1t, ".FFB1T"}, {&f.wdl1, ".WDL1"},
      {&f.atp1, ".ATP1"}, {&f.ff1, ".FF1"}, {&f.rst1, ".RST1"},
  });
  vFillFileNames(cl.install_folder, {
      {&f.string_file, "Standard/String.STD"}, {&f.unit_file, "Standard/Unit.STD"},
      {&f.default_cpu, "Standard/File.CPU"}, {&f.default_prc, "Standard/File.PRC"},
      {&f.default_mal, "Standard/File.MAL"}, {&f.weld_folder, "Software/R-Oridu"},
  });
  vUseFrameFiles({MessageVariant::Full, f.report, f.log, f.string_file, f.unit_file});
}

void vHoldFillingOutputs() {
  FileNameTable& f = gFiles;
  // The display files first, then the files the warpage analysis reads, so that a run stopped in
  // the middle of its publishing has published no part-temperature or stress file of its own.
  vHoldOutputs({&f.fr1, &f.pr1, &f.gx1, &f.px1, &f.qx1, &f.ffb1, &f.ft1, &f.fs1, &f.rs1, &f.pt1});
}

void vPublishResultsReachedSoFar() {
  // What the front end shows of a stopped filling: results, XY data, frames. The part
  // temperature, state and stress files are end-of-stage data for the later analyses and stay
  // unpublished.
  FileNameTable& f = gFiles;
  vPublishOutputs({&f.fr1, &f.gx1, &f.px1, &f.qx1, &f.ffb1});
}

void vWriteReportHead(const CommandLine& cl) {
  ReportHead head{"DEDI-DEDE/D-Uradi", kTildeRule, " ** Surface DEDI-DEDE Report/Record File **\n\n",
                  "\n# FLOW ANALYSIS #\n", gFiles.job_path};
  iWriteReportHead(head);
  vWriteBanner("  Filling, packing, cooling and warpage solvers for moulded parts\n");
  gSwitches.thread_count = iWriteProcessorLines(ProcessorLines::kFillingLines, cl.cpu_request);
  if (cl.pack_only) vMessage(kConsoleReport, "\n* PACK Analysis ...\n");
  else vMessage(kConsoleReport, "\n* DEDI-DEDE Analysis ...\n");
}

void vPreprocess() {
  // The counters that the XY data and frame writers keep between steps start with those writers.
  vCheckDataStructure();
  vCheckMesh();
  vCountAspectRatios();
  vCheckIsolatedNodes();
  if (gSwitches.input_errors > 0) vStopAfterKey();
  vPrintModelStatistics();
  vNumberGates();
  vSetupModel();
  if (gSwitches.material_kind >= 1) vReadWallTemperature();
  if (gCompute.solve_switch >= 1) vBuildNodeNeighbourLists();
  vBuildElementLists();
  if (gSwitches.quick_fill_switch == 1) vQuickFillFaceLengths();
  vWriteFirstFrame();
}

void vPrintModelStatistics() {
  const ModelCounts& c = gCounts;
  vMessage(kConsoleReport, "\n");
  vMessage(kConsoleReport, "   No. of Nodes...................= %-d\n", c.node_count);
  for (int n = 1; n <= c.node_count; ++n)
    if (gMesh.gate_flag[n] > 0) vMessage(kConsoleReport, "   Input Gate No. ................= %-d\n", n);
  vMessage(kConsoleReport, "   No. of Elements................= %-d\n", c.element_count);
  vMessage(kConsoleReport, "       No. of Part Elements.......= %-d\n", c.element_count - c.runner_count);
  vMessage(kConsoleReport, "       No. of Sprue/Runer Elements= %-d\n", c.runner_count);
  vMessage(kConsoleReport, "   Thickness  Factor..............= %-.2lf\n", c.thickness_factor);
  vMessage(kConsoleReport, "   Coordinate Factor..............= %-.2lf\n", c.coordinate_factor);
}

void vNumberGates() {
  int number = 0;
  for (int n = 1; n <= gCounts.node_count; ++n)
    if (gMesh.gate_flag[n] > 1) gMesh.gate_number[n] = ++number;
}

bool bSolveTimeStep() {
  TimeStepState& s = gStep;
  const RunSwitches& w = gSwitches;
  vAdvanceTimeStep();
  if (s.stop_flag == 1) return false;
  vSolvePressure();
  if (w.material_kind == kThermoplastic) {
    vSolveTemperature();
    if (w.coinjection_switch == 1 && s.second_material_flag == 1) vUpdateCoreFraction();
  } else if (w.material_kind == kThermoset) {
    vSolveThermosetStep();
  }
  if (w.fibre_switch == 1 && s.unfilled_count > 0) vComputeFiberOrientation();
  if (w.post_filling_flag == 1 && s.unfilled_count == 0) vUpdatePackingState();
  return true;
}

bool bFinishTimeStep() {
  const TimeStepState& s = gStep;
  const RunSwitches& w = gSwitches;
  if (w.material_kind == kThermoplastic) vOutputThermoplasticStep();
  else if (w.material_kind == kThermoset) vOutputThermosetStep();
  // A thermoplastic ends in the step in which the packing time reaches the packing duration;
  // otherwise the stop flag of the step output ends the run after the next step control.
  const bool packing = w.material_kind == kThermoplastic && s.unfilled_count == 0;
  return packing ? s.packing_time < gProcess.packing_duration : s.unfilled_count >= 0;
}

bool bRunTimeStep() { return bSolveTimeStep() && bFinishTimeStep(); }

// Filling steps in a row that neither advance the time nor fill a node before the run counts the
// front as stalled (a pressure solve switched off, for one, moves nothing).
constexpr int kStalledStepLimit = 100;
// What counts as an advance: a filling step of moulding lasts microseconds at the least and fills
// more than this share of the cavity; a step below both (a time of 1e-170 s added to 0, or a time
// or fill that is no number at all) has not moved the front, whatever it prints.
constexpr double kLeastStepTime = 1e-12;       // s
constexpr double kLeastStepFillShare = 1e-12;  // of the filled fraction

bool bStepMoved(double time_before, double fraction_before, int unfilled_before) {
  const TimeStepState& s = gStep;
  if (s.unfilled_count != unfilled_before) return true;
  const bool time_moved = std::isfinite(s.time) && s.time - time_before > kLeastStepTime;
  const bool fill_moved = std::isfinite(s.filled_fraction) && s.filled_fraction - fraction_before > kLeastStepFillShare;
  return time_moved || fill_moved;
}

void vRunTimeLoop() {
  int stalled = 0;
  for (;;) {
    const double time_before = gStep.time;
    const double fraction_before = gStep.filled_fraction;
    const int unfilled_before = gStep.unfilled_count;
    const bool go_on = bRunTimeStep();
    if (!go_on) break;
    const bool moved = bStepMoved(time_before, fraction_before, unfilled_before);
    stalled = (gStep.unfilled_count > 0 && !moved) ? stalled + 1 : 0;
    // The melt front no longer moves: a short shot, with the results reached so far.
    if (stalled >= kStalledStepLimit) vStopShortShot();
  }
}

void vCleanUpAndClose(double start_ms) {
  vDeleteFile(gFiles.fft1);
  vDeleteFile(gFiles.ffb1t);
  vDeleteFile("pres.dat");
  vDeleteFile("temp.dat");
  vDeleteFile(gFiles.dp1);
  vPublishOutputs();
  vMessage(kReport, "<BR>&nbsp;\n");
  vWriteCpuTime(CpuTimeLine::kStandard, start_ms);
  vMessage(kConsoleReport, " Report File - %s\n", gFiles.report.c_str());
  if (gSwitches.quick_fill_mode == 1) vWriteClosingLines("###  Surface DEDI-DEDE QuickFill V2017 Analysis has Completed  ###\n");
  else vWriteClosingLines("###  Surface DEDI-DEDE V2017 Analysis has Completed   ###\n");
}
