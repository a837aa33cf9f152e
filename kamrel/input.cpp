// Input stage of the warpage program: the part geometry pre-scan and the check that an exchanged
// file exists, then the process condition file ([Flpk_ProcessData] by position, [Warp_ProcessData]),
// the polymer property file, the compute data file ([Warp_ComputeData]), the boundary condition
// file ([Warp_FixBC]) and the part geometry file, each echoed into the report; the count checks,
// the aspect-ratio counts and the statistics close it. The residual stress and part temperature
// files are read later, by the model set-up.
#include "kamrel/input.h"

#include <array>

#include "kamrel/geometry.h"
#include "kamrel/records.h"
#include "model/units.h"
#include "runtime/inputfile.h"
#include "runtime/labelled.h"
#include "runtime/message.h"
#include "runtime/platform.h"

namespace {

constexpr double kPercent = 100.0;
constexpr int kFlowProcessLines = 15;    // value lines of [Flpk_ProcessData] the warpage program reads
constexpr int kWarpComputeLines = 10;    // value lines of [Warp_ComputeData]
constexpr int kDirectSolverChoice = 2;   // item 2 value that selects the direct sparse solver
constexpr int kDefaultMultigridLimit = 3000;

void vFahrenheitTail(double celsius) { vMessage(kStream, " (%6.2le oF)\n", dFahrenheit(celsius)); }

// [Flpk_ProcessData] line by position: kept values and echo tails.
bool bTakeFlowProcessLine(int position, double v, int) {
  WarpRun& r = gWarpRun;
  switch (position) {
    case 2: r.melt_temperature1 = v + kCelsiusToKelvin; break;
    case 11: r.fibre_switch = iTruncate(v); break;
    case 12: r.fibre_content_kind = iTruncate(v); break;
    case 13: r.fibre_weight_fraction = v / kPercent; break;   // sorted out after the section
    case 14: r.second_material_switch = iTruncate(v); break;
    case 15: r.melt_temperature2 = v + kCelsiusToKelvin; break;
    default: break;
  }
  if (position == 2 || position == 3 || position == 15) vFahrenheitTail(v);
  else if (position == 4) vMessage(kStream, " (%6.2le psi)\n", v * kPsiPerMpa);
  else if (position == 5) vMessage(kStream, " (%6.2le Ounces/sec)\n", v * kCubicCmToOunces);
  else vMessage(kStream, "\n");
  return true;
}

void vReadProcessFile() {
  FILE* in = pOpenWithRetries(gWarpFiles.prc, "r");
  if (!in) vStopOnInputError("\n !! Error D1005 !!  WARP process condition file 'filename.PRC' not found \n");
  vOpenAddedMessageFile();
  LabelledSection flow{"process condition", gWarpFiles.prc, "[Flpk_ProcessData]", 0, "\n", kFlowProcessLines};
  nReadLabelledSection(in, flow, bTakeFlowProcessLine);
  // The fibre content is a weight or a volume fraction by its kind; the switch decides last.
  WarpRun& r = gWarpRun;
  const double content = r.fibre_weight_fraction;
  r.fibre_weight_fraction = r.fibre_volume_fraction = 0.0;
  if (r.fibre_switch == 1) (r.fibre_content_kind == 1 ? r.fibre_weight_fraction : r.fibre_volume_fraction) = content;

  // Searched on from where the flow section ended: an earlier [Warp_ProcessData] is not found.
  LabelledSection warp{"process condition", gWarpFiles.prc, "[Warp_ProcessData]", 0, "\n\n", 1};
  nReadLabelledSection(in, warp, [](int, double v, int) {
    gWarpRun.reference_temperature = v + kCelsiusToKelvin;
    vFahrenheitTail(v);
    return true;
  });
  vCloseMessageFile();
  std::fclose(in);
}

void vReadComputeFile() {
  std::string opened;
  FILE* in = pOpenComputeDataFile(gWarpFiles.cpu, gWarpFiles.default_cpu, &opened);
  if (!in)
    vStopOnInputError("\n !! Error !!  Neither the compute data file '%s' nor the default '%s' can be opened.\n",
                      gWarpFiles.cpu.c_str(), gWarpFiles.default_cpu.c_str());
  vOpenAddedMessageFile();
  LabelledSection s{"compute data", opened, "[Warp_ComputeData]", 2, "\n\n", kWarpComputeLines};
  nReadLabelledSection(in, s, [](int position, double v, int result) {
    WarpRun& r = gWarpRun;
    if (position == 2) r.direct_solver = iTruncate(v) == kDirectSolverChoice ? 1 : 0;
    if (position >= 5 && position <= 7) r.boundary_node[position - 4] = iTruncate(v);
    if (position == 10) r.multigrid_limit = result == 0 ? kDefaultMultigridLimit : iTruncate(v);
    vMessage(kStream, "\n");
    return true;
  });
  vCloseMessageFile();
  std::fclose(in);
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

  vMessage(kReport, "<br>\n");
  vMessage(kReport, "<b>\n");
  vMessage(kConsoleReport, "\n # Process information ......       \n");
  vMessage(kReport, "</b>\n");
  vMessage(kReport, "<br>\n");
  vReadProcessFile();

  vMessage(kReport, "<br>\n");
  vMessage(kReport, "<b>\n");
  vMessage(kConsoleReport, "\n # Material data information ......                \n");
  vMessage(kReport, "</b>\n");
  vMessage(kReport, "<br>\n");
  vMessage(kReport, "<br>\n");
  vReadWarpPolymerData();

  vMessage(kReport, "<b>\n");
  vMessage(kConsoleReport, "\n # Solver parameter information ......   \n");
  vMessage(kReport, "</b>\n");
  vMessage(kReport, "<br>\n");
  vReadComputeFile();
  vReadBoundaryFile();

  vMessage(kReport, "<br>\n");
  vMessage(kReport, "<b>\n");
  vMessage(kConsoleReport, "\n # Geometric data information ......          \n");
  vMessage(kReport, "</b>\n");
  vReadPartGeometry();

  vMessage(kConsole, "\n # Check data structure: geometry, parameter ......\n");
  vMessage(kConsoleReport, "\n");
  vCheckModelCounts();
  vCountWarpAspectRatios();
  vPrintWarpStatistics();
}
