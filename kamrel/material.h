// Material matrices of the warpage program (material.cpp): per material the stiffness in its own
// axes and the expansion along and across axis 1, and the density law behind the fibre fraction.
#pragma once

void vComputeMaterialMatrices();

// Density of material m at pressure p (dyn/cm2) and temperature T (K) by the pvT line's value count:
// sets gWarpMaterial.density (g/cm3), fibres mixed in by weight with the fibre switch on.
void vMaterialLaw(int m, double p, double T, int count);

// The same law without the fibres: the polymer's own density.
double dPolymerDensity(int m, double p, double T, int count);
