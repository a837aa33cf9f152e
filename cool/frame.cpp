#include "cool/frame.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include "cool/input.h"
#include "cool/records.h"
#include "runtime/labelled.h"
#include "runtime/message.h"
#include "runtime/platform.h"

CoolFiles gCoolFiles;

namespace {

const char* const kBannerLine = "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n";
constexpr double kSecondsPerMs = 0.001;

std::string sFileName(const std::string& stem, const char* extension) {
  std::string name;
  vMakeFileName(name, stem + extension, "wmain");
  return name;
}

// The opening banner; the report is truncated after it, so it stays on the console.
void vWriteBanner() {
  vMessage(kConsoleReport, "%s", kBannerLine);
  vMessage(kConsoleReport, "  Quorvant Injection Molding Simulation     \n");
  vMessage(kConsoleReport, "%77s\n", "");
  vMessage(kConsoleReport, "  Cycle-averaged mould temperature by boundary elements\n");
  vMessage(kConsoleReport, "%s", kBannerLine);
}

}  // namespace

void vBuildCoolFileNames(const CommandLine& cl) {
  const std::string& job = cl.job_path;
  CoolFiles& f = gCoolFiles;
  f.report = sFileName(job, ".CD1");
  f.log = sFileName(job, ".CLG1");
  f.material = sFileName(job, ".MAL");
  f.process = sFileName(job, ".PRC");
  f.compute = sFileName(job, ".CPU");
  f.history = sFileName(job, ".CX1");
  f.part = sFileName(job, ".PG1");
  f.channel = sFileName(job, ".CG1");
  f.mould = sFileName(job, ".MG1");
  f.results = sFileName(job, ".CR1");
  f.wall = sFileName(job, ".WL1");
  f.profile = sFileName(job, ".CT1");
  f.pipe_results = sFileName(job, ".PI1");
  f.job_path = sFileName(job, "");
  f.string_file = sFileName(cl.install_folder, "Standard/String.STD");
  f.unit_file = sFileName(cl.install_folder, "Standard/Unit.STD");
  f.default_compute = sFileName(cl.install_folder, "Standard/File.CPU");
  gMessageFiles.variant = MessageVariant::Full;
  gMessageFiles.report = f.report;
  gMessageFiles.log = f.log;
  gLabelled.string_file = f.string_file;
  gLabelled.unit_file = f.unit_file;
}

void vWriteCoolReportHead(const CommandLine& cl) {
  vMessage(kReport, "<HTML>\n");
  vMessage(kReport, "<HEAD>\n");
  vMessage(kReport, "<font face= 'Arial'> \n");
  vMessage(kReport, "<font size= '1.5'> \n");
  vMessage(kReport, "</HEAD>\n");
  vMessage(kConsoleReport, "\n @@ Software Released Time: COOL/D-Uradi  %s @@\n\n", sProgramFileTime().c_str());
  vMessage(kConsoleReport, " # System machine information - Number of processor= %3d\n\n", iProcessorCount());
  const int maximum = iMaxThreads();
  vMessage(kConsoleReport, " # Maximum number of treads of the run-time system= %3d\n\n", maximum);
  vMessage(kConsoleReport, " # Number of processor available of running process= %3d\n\n",
           iSettleThreadCount(cl.cpu_request, maximum));
  vMessage(kConsoleReport, "%s", kBannerLine);
  vMessage(kConsoleReport, " ** Surface COOL Report/Record File **\n\n");
  vMessage(kReport, "<BR>&nbsp;\n");
  vMessage(kConsoleReport, " Date/time : %s\n", vTimeStamp(std::time(nullptr)).c_str());
  vMessage(kConsoleReport, " File path : %s\n", gCoolFiles.job_path.c_str());
  vMessage(kConsoleReport, " Software type : x64\n");
  vMessage(kConsoleReport, "%s", kBannerLine);
  vMessage(kConsoleReport, "\n# COOL ANALYSIS #\n");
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
  double elapsed = dClockMs() - start_ms;
  if (elapsed < 0) elapsed = -elapsed;
  vMessage(kConsoleReport, "\n ** CPU Time     **  : %.2lf sec\n", elapsed * kSecondsPerMs);
  vMessage(kConsoleReport, " Report File - %s\n", gCoolFiles.report.c_str());
  vMessage(kConsoleReport, "%s\n\n", std::string(79, '_').c_str());
  vMessage(kConsoleReport, "###   Surface COOL V2017 Analysis has Completed   ###\n");
  vMessage(kConsole, "%29s\n", "");
  vMessage(kReport, "</font> \n");
  vMessage(kReport, "</HTML>\n");
}

int wmain(int argc, char** argv) {
  const CommandLine cl = ScanCommandLine(argc, argv);
  vBuildCoolFileNames(cl);
  const double start_ms = dClockMs();
  vWriteBanner();
  vOpenMessageFile();
  vCloseMessageFile();
  vOpenLogMessageFile();
  vCloseLogMessageFile();
  vWriteCoolReportHead(cl);
  vCheckWorkingFiles();
  // The quadrature rules (vSetQuadratureRules) are set here.
  vCheckCoolDataStructure();
  // The mould/melt analysis (vCoolAnalysis) runs here.
  vCloseCoolRun(start_ms);
  return 0;
}
