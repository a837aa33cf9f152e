// Input stage of the filling program: the opening banner, the readers in their fixed order, the
// run-wide modes they settle (material kind, QuickFill, the thermoset overrides) and the
// allocation steps that need the counts of the part geometry.
#include "fenvaro/input.h"

#include "fenvaro/arrays.h"
#include "model/material.h"
#include "fenvaro/records.h"
#include "runtime/inputfile.h"
#include "runtime/message.h"

namespace {
constexpr double kThermosetCureRelaxation = 0.8;
constexpr double kThermosetCureTolerance = 0.1;   // degC
constexpr double kQuickFillRelaxation = 0.8;
constexpr double kQuickFillFlowIndexCap = 1.0;
constexpr double kQuickFillTemperature = 473.0;   // K: the QuickFill exponent is taken here
}  // namespace

double dQuickFillExponent() {
  // The plain power law, not its QuickFill (Newtonian) form.
  const int held = gMaterialInputs.quickfill_switch;
  gMaterialInputs.quickfill_switch = 0;
  double K = 0.0, n = 0.0;
  vPowerLawCoefficients(1, kQuickFillTemperature, 0, gMaterial.viscosity[1].code, K, n);
  gMaterialInputs.quickfill_switch = held;
  return n;
}

void vPrintOpeningBanner() {
  vMessage(kConsoleReport, "\n @@@   Surface DEDI-DEDE Analysis V2017   @@@        \n");
  vMessage(kReport, "<br>\n");
  vMessage(kConsole, "\n # Check if working files exist or not ......         \n");
}

void vReadInputData() {
  gSwitches.input_errors = 0;
  gSwitches.model_style = kSurfaceModel;
  vPrintOpeningBanner();
  vReadComputeData();
  vReadProcessData();
  vReadMaterialData();

  // A thermoset packing stage ends by the cure criterion (1) or at the end of packing (2): with
  // any other stop mode nothing would end it.
  const int stop_mode = gProcess.thermoset_stop_mode;
  if (gSwitches.material_kind == kThermoset && gProcess.post_fill_present == 1 && stop_mode != 1 && stop_mode != 2)
    vStopOnInputError("\n !! Error !!  Unauthorized thermoset stop mode %d (1 cure criterion, 2 end of packing)\n",
                      stop_mode);

  if (gSwitches.material_kind == kThermoset) {
    gCompute.cure_relaxation_factor = kThermosetCureRelaxation;
    gCompute.cure_temperature_tolerance = kThermosetCureTolerance;
    gSwitches.quick_fill_switch = 0;
    gSwitches.quick_fill_mode = 0;
    gSwitches.coinjection_switch = 0;
    gSwitches.fibre_switch = 0;
  } else if (gSwitches.quick_fill_switch == 1) {
    gCompute.quick_fill_exponent = dQuickFillExponent();
    gCompute.relaxation_factor = kQuickFillRelaxation;
    gSwitches.quick_fill_mode = 1;
    gCompute.flow_index_cap = kQuickFillFlowIndexCap;
  }

  // What the material models read from the other records.
  gMaterialInputs.fibre_switch = gSwitches.fibre_switch;
  gMaterialInputs.fibre_weight_fraction = gProcess.fibre_weight_fraction;
  gMaterialInputs.quickfill_switch = gSwitches.quick_fill_switch;

  vReadGeometryData();
  gMaterialInputs.quickfill_shear_rate = gResults.quick_fill_shear_rate;
  vAllocateFiberAndPackingTables();
  vAllocateThermosetTables();
}
