// The model set-up of the filling program: turns the model as read into the working model of the
// solvers. Valve gates joined to a common inlet node by connector elements; per element the area
// or length, unit normal and flow-weight matrix; per node the volume and surface weights, the gate
// element counts and the junction and end marks; the node -> element, triangle -> edge neighbour
// and node -> node lists; the stiffness and expansion of the materials; the fibre fraction
// conversion; the starting values of the time stepping.
#pragma once

#include "fenvaro/records.h"
#include "model/units.h"
#include "model/vector3.h"

// The coordinates of node n (cm).
Vector3 NodePoint(int n);

void vSetupModel();
void vMarkJunctionNodes();
void vComputeTriangleNormals();
void vSetupMaterialStiffness();
void vComputeNodalVolumes();
void vComputeElementGeometry(int e);
void vConvertFibreFraction();

void vBuildElementLists();
void vBuildNodeNeighbourLists();
void vQuickFillFaceLengths();

// Allocation of the set-up's lists (one list per node or element, each sized by what it holds).
void vAllocateNodeElementLists();
void vAllocateElementNeighbourLists();
void vAllocateNodeNeighbourLists();

constexpr double kConnectorLength = 0.1;       // cm, length given to a connector element
constexpr double kConnectorDiameter = 10.0;    // cm, diameter given to a connector element
constexpr double kConnectorVolumeLength = 1e-40;   // cm: a connector adds no volume
constexpr double kMinElementLength = 1e-8;     // cm: a two-node element on one point is this long
constexpr double kFibreReferencePressure = kMpaToDyn;   // dyn/cm2 (1 MPa): density for the fibre fractions
constexpr double kNoStepYet = 1e20;            // step start time before the first step
constexpr double kInitialPressure = 1e-10;     // dyn/cm2
constexpr int kCommonInletFlag = 2;            // working gate flag of an open injection gate
