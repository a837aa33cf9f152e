#include "fenvaro/frame.h"

#include <cmath>

#include <algorithm>
#include <ctime>

#include "fenvaro/checks.h"
#include "fenvaro/fill.h"
#include "fenvaro/frames.h"
#include "fenvaro/input.h"
#include "fenvaro/output.h"
#include "fenvaro/pending.h"
#include "fenvaro/pressure.h"
#include "fenvaro/records.h"
#include "fenvaro/setup.h"
#include "fenvaro/temperature.h"
#include "fenvaro/timestep.h"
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
    if (!bRunTimeStep()) break;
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
  gSwitches.start_clock_ms = start_ms;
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
  vWriteFrameFileHeader();
  vPreprocess();
  gStep.fill_order_counter = 0;   // counts the nodes in the order they fill, from the first step
  vRunTimeLoop();
  vCleanUpAndClose(start_ms);
  return 0;
}
