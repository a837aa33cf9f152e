// Polymer property reader of the filling program: [First_Kind] and, with the co-injection switch,
// [Second_Kind] (lines 1 to 23 each; model/polymer reads a section), the core's completion and
// the material record gMaterial; then the material kind, the constant thermal properties and the
// reference flow index.
#include <array>

#include "fenvaro/input.h"
#include "fenvaro/records.h"
#include "model/echo.h"
#include "model/material.h"
#include "model/polymer.h"
#include "runtime/inputfile.h"
#include "runtime/labelled.h"
#include "runtime/message.h"
#include "runtime/platform.h"

void vReadMaterialData() {
  vStageHeading(1, "\n # Material data information ......                \n", 2);

  FILE* in = pOpenWithRetries(gFiles.mal, "r");
  if (!in) vStopOnInputError("\n !! Error D1009 !!  Polymer properties file 'filename.MAL' not found \n");
  vOpenAddedMessageFile();
  vEchoToDelimiter(in, -1);

  PolymerFibreSet fibre;
  std::array<PolymerSectionLines, 3> lines;
  const PolymerReadOptions options{gFiles.mal, kPolymerShrinkageLine, false};
  const int materials = gSwitches.coinjection_switch == 1 ? 2 : 1;
  static const char* const kSections[3] = {"", "[First_Kind]", "[Second_Kind]"};
  for (int m = 1; m <= materials; ++m) {
    if (!bFindSectionLine(in, kSections[m])) {
      if (m == 1) {
        std::fclose(in);
        vStopOnInputError("\n !! Error !!  Section [First_Kind] not found in polymer properties file '%s'.\n",
                          gFiles.mal.c_str());
      }
      // No core section at all: the same as a core section without data.
      vMessage(kConsoleReport, "\n !! Error D1024 !!  Coinject settings exist, but core matrl. data not found\n");
      gSwitches.input_errors = 1;
      break;
    }
    vMessage(kStream, "\n%s\n", kSections[m]);
    const bool go_on = bReadPolymerSection(in, kSections[m], options, lines[m], fibre);
    gSwitches.material_kind = go_on ? kThermoplastic : kThermoset;
    if (m == 2 && lines[m].present == 0) {
      vMessage(kConsoleReport, "\n !! Error D1024 !!  Coinject settings exist, but core matrl. data not found\n");
      gSwitches.input_errors = 1;
    }
    if (!go_on) break;
  }
  vCloseMessageFile();
  std::fclose(in);

  vCompleteSecondMaterial(lines[1], lines[2]);
  gMaterial = MaterialData{};
  vStoreMaterial(gMaterial, 1, lines[1]);
  vStoreMaterial(gMaterial, 2, lines[2]);
  gMaterial.fibre_count = fibre.count;
  gMaterial.fibre = fibre.values;

  const int heat = gMaterial.specific_heat[1].code, conductivity = gMaterial.conductivity[1].code;
  vSetSpecificHeat(1, 0.0, 0.0, heat);
  vSetConductivity(1, 0.0, 0.0, conductivity);
  // The flow index of the first material at the reference state (1e6 dyn/cm2, 473 K, no shear)
  // caps the pressure iteration's.
  const int code = gMaterial.viscosity[1].code;
  gMaterial.flow_index = gSwitches.material_kind == kThermoset ? dThermosetFlowIndex(1, code) : dFlowIndex(1, code);
  gCompute.flow_index_cap = gMaterial.flow_index;
}
