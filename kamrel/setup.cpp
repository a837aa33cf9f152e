// Model set-up of the warpage program: turns the model as read into the solid model of wedge
// elements. Today it runs the residual-stress flag, the exchanged-file reader and the material
// matrices (steps 1, 3 and 9 of the set-up); the wedge quadrature, the boundary nodes, the node
// layers, the DOF codes, the boundary frame and the element volumes come with the computation
// stage.
#include "kamrel/setup.h"

#include "kamrel/exchanged.h"
#include "kamrel/material.h"
#include "kamrel/records.h"

void vSetupWarpModel() {
  // Cleared by the exchanged-file reader when the residual stresses are missing or rejected.
  gWarpRun.residual_stress_flag = 1;
  vReadStressAndTemperatures();
  vComputeMaterialMatrices();
}
