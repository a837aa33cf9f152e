// Input stage of the warpage program: the part geometry pre-scan and the check that an exchanged
// file exists, then the process condition file ([Flpk_ProcessData] by position, [Warp_ProcessData]),
// the polymer property file, the compute data file ([Warp_ComputeData]), the boundary condition
// file ([Warp_FixBC]) and the part geometry file, each echoed into the report; the count checks,
// the aspect-ratio counts and the statistics close it. The residual stress and part temperature
// files are read later, by the model set-up.
#include "kamrel/input.h"

#include <array>
#include <string>
#include <utility>

#include "kamrel/geometry.h"
#include "kamrel/records.h"
#include "model/computedata.h"
#include "model/echo.h"
#include "model/processdata.h"
#include "model/units.h"
#include "runtime/inputfile.h"
#include "runtime/labelled.h"
#include "runtime/message.h"
#include "runtime/platform.h"

namespace {

constexpr int kFlowProcessLines = 15;    // value lines of [Flpk_ProcessData] the warpage program reads
constexpr int kWarpComputeLines = 10;    // value lines of [Warp_ComputeData]
constexpr int kDirectSolverChoice = 2;   // item 2 value that selects the direct sparse solver
constexpr int kDefaultMultigridLimit = 3000;

void vReadProcessFile() {
  FILE* in = pOpenWithRetries(gWarpFiles.prc, "r");
  if (!in) vStopOnInputError("\n !! Error D1005 !!  WARP process condition file 'filename.PRC' not found \n");
  vOpenAddedMessageFile();
  // The first 15 value lines by position; the record keeps the fibre fractions by the switch and the
  // content kind read before them.
  ProcessParameters p;
  dReadProcessSection(in, gWarpFiles.prc, p, ProcessValueKey::kPosition, kFlowProcessLines);
  WarpRun& r = gWarpRun;
  r.melt_temperature1 = p.melt_temperature;
  r.fibre_switch = p.fibre_switch;
  r.fibre_content_kind = p.fibre_content_kind;
  r.fibre_weight_fraction = p.fibre_weight_fraction;
  r.fibre_volume_fraction = p.fibre_volume_fraction;
  r.second_material_switch = p.coinjection_switch;
  r.melt_temperature2 = p.melt_temperature2;

  // Searched on from where the flow section ended: an earlier [Warp_ProcessData] is not found.
  LabelledSection warp{"process condition", gWarpFiles.prc, "[Warp_ProcessData]", 0, "\n\n", 1};
  nReadLabelledSection(in, warp, [](int, double v, int) {
    gWarpRun.reference_temperature = v + kCelsiusToKelvin;
    vValueTail(ValueTail::kFahrenheit, v);
    return true;
  });
  vCloseMessageFile();
  std::fclose(in);
  // Temperatures no moulding job has: the thermal strains are taken from their differences.
  const std::pair<const char*, double> temperatures[] = {
      {"melt", r.melt_temperature1},
      {"second material's melt", r.second_material_switch == 1 ? r.melt_temperature2 : r.melt_temperature1},
      {"warpage reference", r.reference_temperature}};
  for (const auto& [what, kelvin] : temperatures) {
    const std::string message = sImplausibleTemperature(what, kelvin);
    if (!message.empty()) vStopOnInputError("%s", message.c_str());
  }
}

void vReadComputeFile() {
  ComputeDataValues values;
  vReadComputeSection(gWarpFiles.cpu, gWarpFiles.default_cpu, "[Warp_ComputeData]", kWarpComputeLines, values,
                      [](int position, double v, int result) {
                        WarpRun& r = gWarpRun;
                        if (position == 2) r.direct_solver = iTruncate(v) == kDirectSolverChoice ? 1 : 0;
                        if (position >= 5 && position <= 7) r.boundary_node[position - 4] = iTruncate(v);
                        if (position == 10) r.multigrid_limit = result == 0 ? kDefaultMultigridLimit : iTruncate(v);
                        vMessage(kStream, "\n");
                        return true;
                      });
}

void vReadBoundaryFile() {
  FILE* in = std::fopen(gWarpFiles.bc1.c_str(), "r");
  if (!in) return;
  InputLine line;
  while (bReadInputLine(in, line)) {
    if (line.text.compare(0, 12, "[Warp_FixBC]") != 0) continue;
    // Three integers on the lines after the section line.
    std::array<int, 4> node{};
    int found = 0;
    InputLine numbers;
    while (found < 3) {
      if (!bLineHasMore(numbers) && !bReadNonBlankLine(in, numbers)) break;
      if (!bNextInt(numbers, node[found + 1])) break;
      ++found;
    }
    if (found < 3) {
      std::fclose(in);
      vStopOnInputError("\n !! Error !!  %s [Warp_FixBC]: three boundary node numbers expected.\n",
                        gWarpFiles.bc1.c_str());
    }
    for (int k = 1; k <= 3; ++k) gWarpRun.boundary_node[k] = node[k];
    vMessage(kConsoleReport, "\n");
    for (int k = 1; k <= 3; ++k) vMessage(kConsoleReport, "    BC_node %d= %ld\n", k, static_cast<long>(node[k]));
  }
  std::fclose(in);
}

}  // namespace

void vCheckResultFiles() {
  vMessage(kConsoleReport, "\n @@@   Surface WARP Analysis V2017   @@@         \n");
  vMessage(kConsole, "\n # Check if working files exist or not ......         \n");
  bool any = false;
  for (const std::string* name : {&gWarpFiles.rs1, &gWarpFiles.ct1, &gWarpFiles.pt1}) {
    if (FILE* f = std::fopen(name->c_str(), "r")) {
      std::fclose(f);
      any = true;
    }
  }
  if (any) return;
  vMessage(kConsoleReport, "\n !! Error D1025 !!  Both of results file 'filename.RS1/RS2'(from DEDI-DEDE) and \n");
  vMessage(kConsoleReport, "                    'filename.CT1/CT2/CT3'(from COOL) or'filename.PT1/PT2/PT3'(from "
                           "DEDI-DEDE) not found.\n");
  vStopAfterKey();
}

void vReadWarpInputData() {
  vScanPartGeometry();
  vCheckResultFiles();

  vStageHeading(1, "\n # Process information ......       \n", 1);
  vReadProcessFile();

  vStageHeading(1, "\n # Material data information ......                \n", 2);
  vReadWarpPolymerData();

  vStageHeading(0, "\n # Solver parameter information ......   \n", 1);
  vReadComputeFile();
  vReadBoundaryFile();

  vStageHeading(1, "\n # Geometric data information ......          \n", 0);
  vReadWarpGeometry();

  vMessage(kConsole, "\n # Check data structure: geometry, parameter ......\n");
  vMessage(kConsoleReport, "\n");
  vCheckModelCounts();
  vCountWarpAspectRatios();
  vPrintWarpStatistics();
}
