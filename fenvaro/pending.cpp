// No-op stand-ins of the stage routines that later stages supply (pending.h).
#include "pending.h"

void vComputeStageEndFields(int) {}
void vEqualizeLinkedNodes() {}
void vSmoothNodalTemperatures() {}
void vEstimateCoolingTimes() {}
void vWriteFillingResults() {}
void vWriteAirTraps(int) {}
void vWriteVelocityResults() {}
void vWriteFiberResults(int) {}
void vWritePackingResults() {}
void vWritePartTemperature() {}
void vWriteResidualStress() {}
void vWriteNodalXYData() {}
void vWriteFlowRateHistory() {}
