// The one instance of each process-wide record (records.h).
#include "fenvaro/records.h"

#include "fenvaro/fill.h"
#include "fenvaro/corefraction.h"
#include "fenvaro/cure.h"
#include "fenvaro/coolestimate.h"
#include "fenvaro/fillresults.h"
#include "fenvaro/pressure.h"
#include "fenvaro/temperature.h"
#include "fenvaro/xydata.h"
#include "model/material.h"
#include "runtime/programframe.h"

FileNameTable gFiles;
RunSwitches gSwitches;
ComputeParameters gCompute;
ProcessParameters gProcess;
ModelCounts gCounts;
MeshArrays gMesh;
NodeFlowState gFlow;
LayerFields gLayers;
ResultFields gResults;
TimeStepState gStep;
MaterialStiffness gStiffness;

void vResetRecords() {
  gFiles = FileNameTable{};
  gSwitches = RunSwitches{};
  gCompute = ComputeParameters{};
  gProcess = ProcessParameters{};
  gCounts = ModelCounts{};
  gMesh = MeshArrays{};
  gFlow = NodeFlowState{};
  gLayers = LayerFields{};
  gResults = ResultFields{};
  gStep = TimeStepState{};
  gStiffness = MaterialStiffness{};
  gMaterial = MaterialData{};
  gMaterialInputs = MaterialModelInputs{};
  // The stages' own file-scope state and the runtime's go with the records.
  vResetFillState();
  vResetPressureState();
  vResetTemperatureState();
  vResetFillResultsState();
  vResetXYDataState();
  vResetCoolingEstimateState();
  vResetCoreFractionState();
  vResetCureState();
  vResetRuntimeState();
}
