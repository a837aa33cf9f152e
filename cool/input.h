// The stages of the cooling program up to its analysis, in the order the run frame calls them.
#pragma once

// Input stage.
void vReadCoolProcessData();    // [Cool_ProcessData] (process.cpp)
void vReadCoolMaterialData();   // [First_Kind], [Mold_Material], [Cool_Material] (material.cpp)
void vReadCoolComputeData();    // [Cool_ComputeData] (process.cpp)
void vReadModelSizes();         // geometry.cpp, in this order
void vAllocateCoolArrays();
void vReadPartGeometry();
void vScanChannelGeometry();
void vPrepareCoolData();
void vLoadPartGeometry();
void vPrintPartExtent();
void vReadChannelGeometry();
void vModelCentreAndRadius();
void vReadMoldGeometry();

// Check stage.
void vSetPartMeltTemperature();   // checks.cpp
void vCheckAspectRatios();
void vCheckMeshTopology();
void vCheckChannelIntercepts();
void vCheckCavityInMold();
void vElementSizes();             // prepare.cpp
void vNumberUnknowns();
void vInitialWallTemperatures();
void vElementDirections();
void vOrientMouldNormals();
void vReadPipeResults();          // coolant.cpp
void vChannelHeatTransfer();
void vAdjustCloseChannels();
void vCoolantTemperatureRise();

// Area of a triangle (Heron) or length of a line element of the combined list, in double.
double dElementSize(int e);
