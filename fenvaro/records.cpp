// The one instance of each process-wide record (records.h).
#include "records.h"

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
