// No-op stand-ins of the stage routines that later stages supply (pending.h).
#include "pending.h"

void vEstimateCoolingTimes() {}
void vWritePackingResults() {}
void vWritePartTemperature() {}
void vWriteResidualStress() {}
void vWriteNodalXYData() {}
void vWriteFlowRateHistory() {}
