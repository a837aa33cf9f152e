// Thermal stresses of the packing stage. Once the holding time is over, every layer of every
// element that cools by dT (< 0) in a step takes the stress increments of a layer held flat in the
// mould (constrained in all three directions):
//     d sigma1 = -dT (S11 a1 + S12 a2 + S13 a3),   d sigma2 = -dT (S21 a1 + S22 a2 + S23 a3),
// axis 1 along the element's principal fibre direction. A layer that warms contributes nothing.
// For an isotropic material without fibres this is E alpha |dT| / (1 - 2 nu) in both directions.
//
// The stiffness S and the expansion a are the material's transversely isotropic constants (axis 1
// the fibre axis) averaged over the element's orientation with its principal second moments
// (p1, p2) (orientation averaging of a fourth-order tensor with products of second moments), with
// G12 the shear modulus along the fibres (half the tensor-shear entry C44 of the set-up's matrix):
//     B1 = C11 + C22 - 2 C12 - 4 G12, B2 = C12 - C23, B3 = G12 - (C22 - C23)/2, B4 = C23,
//     B5 = (C22 - C23)/2,
//     S11 = B1 p1^2 + 2 B2 p1 + 4 B3 p1 + B4 + 2 B5,   S22 likewise with p2,
//     S12 = B1 p1 p2 + B2 (p1 + p2) + B4,   S13 = B2 p1 + B4,   S23 = B2 p2 + B4,
//     a1 = aT + (aL - aT) p1,   a2 = aT + (aL - aT) p2,   a3 = aT.
// (1, 0) gives the material constants; an isotropic material gives them for any p1 + p2 = 1.
// A triangle with fibres takes (p1, p2) = (0.5 + f, 0.5 - f), the principal values of the
// orientation tensor of its fibre-direction layer (fibre.h: the layer whose principal direction
// the residual stress file writes as e1), f = sqrt(((a11 - a22)/2)^2 + a12^2); runners and runs
// without fibres take (1, 0).
//
// Per element and layer k = 1..N-1 the stresses accumulate in gLayers.layerStress1/2; the element
// keeps their gap mean (trapezoid weights: halves at k = 1 and k = N-1) in
// gResults.elementStress1/2. Main thread only.
#pragma once

#include <span>

#include "model/matrix6.h"

struct ThermalStiffness {
  double S11 = 0.0, S12 = 0.0, S13 = 0.0, S21 = 0.0, S22 = 0.0, S23 = 0.0;
  double alpha1 = 0.0, alpha2 = 0.0, alpha3 = 0.0;
};

// The averaging above for stiffness C (order 11, 22, 33, 12, 13, 23, tensor shear strain) and
// expansion coefficients alpha_l, alpha_t.
ThermalStiffness OrientedThermalStiffness(const Matrix6& C, double alpha_l, double alpha_t, double p1, double p2);

// The principal second moments of an element: (0.5 + f, 0.5 - f) of its fibre-direction layer's
// tensor for a triangle with fibres, else (1, 0).
void vElementSecondMoments(int element, double& p1, double& p2);

// Stiffness and expansion of `element` made of `material` (1 or 2).
void vElementThermalStiffness(int element, int material, ThermalStiffness& s);

// Stress increments of a layer that goes from T_start to T_now (K), or 0 for a warming layer.
void vLayerStressIncrement(const ThermalStiffness& s, double T_start, double T_now, double& d1, double& d2);

// Gap mean of the layer values v[1..N-1] of an element of N layers, with the trapezoid weights
// (1/2 at k = 1 and k = N-1, 1 between) over their sum N - 2, so that a uniform stress is its own
// mean; N = 2 (a single layer) gives v[1].
double dLayerMean(std::span<const double> v, int layers);

// One step: the increments of every layer of the elements of the part geometry file (after the
// holding time) and the element means.
void vUpdatePackingState();
