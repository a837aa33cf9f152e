// Model set-up of the warpage program (setup.cpp).
#pragma once

void vSetupWarpModel();

// Its steps, in the order the set-up runs them.
void vChooseBoundaryNodes();
void vBuildNodeLayers();
void vSetDofCodes();
void vClearWarpVectors();
void vSetBoundaryFrame();
