// Element flow conductance of the pressure solve: the melt's fluidity integrated across the
// thickness of a triangle (Hele-Shaw flow between two walls) or across the radius of a two-node
// element (flow in a round channel), from the gapwise layer temperatures and the local shear
// stress; and the gradient of a linear field over a triangle.
#pragma once

#include <array>
#include <numbers>
#include <vector>

#include "model/material.h"
#include "model/trianglegradient.h"

// What the full kernel takes from the material data, found once for a loop over the elements:
// the log form of each material's viscosity where it has one (Cross-WLF with a tabulated ratio).
struct ConductanceMaterials {
  std::array<LogCrossWlf, kMaterialSlots> log_forms{};
  // Optional, for a loop over many elements: per material with a log form, ln eta0 at the last
  // temperatures of every layer of nodes 1..nodes (node n, layer l at (n - 1) layers + l - 1);
  // the layers are those of the model.
  int nodes = 0, layers = 0;
  std::vector<double> ln_zero_shear[kMaterialSlots];
};
ConductanceMaterials ConductanceMaterialsOfJob();
// The log forms of the job's melts: material 1, material 2 with co-injection; none for a thermoset.
std::array<LogCrossWlf, kMaterialSlots> LogCrossWlfFormsOfJob();
// The node layers' ln eta0 of `materials`: room for nodes 1..nodes (on one thread), then the
// values, shared out among the threads of the enclosing parallel region (all of them call it; with
// none, the calling thread finds them all).
void vSizeNodeZeroShear(ConductanceMaterials& materials, int nodes);
void vFindNodeZeroShear(ConductanceMaterials& materials);

// Conductance kernels; each writes only the element's own conductance. The full kernel takes the
// pressure gradient at least at `gradient_floor` (dyn/cm³; the pressure solve's starting value for
// a melt whose viscosity has no zero-shear limit); a loop passes the materials it found once.
void vElementConductance(int element, double gradient_floor = 0.0);
void vElementConductance(int element, double gradient_floor, const ConductanceMaterials& materials);
void vElementConductanceQuickFill(int element);

// The pressure gradient the full kernel sees in an element (dyn/cm³, at least 1e-15): |grad p| over
// a triangle, |p1 - p2| / length along a two-node element.
double dElementPressureGradient(int element);

// Gradient of the linear field with corner values a1, a2, a3 over the model's triangle `element`
// (the corners from the mesh record; the geometry is dGradientOfPoints): returns |grad a| and gives the centroid, the edge products E11 = e1.e1, E12 = e1.e2, E22 = e2.e2
// (e1 = P1 - P3, e2 = P2 - P3), the unit gradient and an isoline direction (in the element's
// plane, perpendicular to the gradient, not normalised).
double dTriangleGradient(double a1, double a2, double a3, int element, double& cx, double& cy, double& cz,
                         double& E11, double& E12, double& E22, Vector3& unit_gradient, Vector3& isoline);

// The same gradient with the mean edge length; 0 for a triangle without area (dGradientAndSizeOfPoints).
double dTriangleGradientAndSize(double a1, double a2, double a3, int element, double& E11, double& E12,
                                double& E22, Vector3& unit_gradient, double& mean_edge);

// Fluidity of one node's column over the layers 1..layers (layer 1 on the mid-plane or the axis,
// the last on the wall), by the trapezoid rule:
//   triangle  (size = thickness): sum of z^2 dz / eta, z = (l - 1) dz + offset, dz = h / (2 (L - 1))
//   two-node  (size = diameter):  half the sum of r^3 dr / eta, r = (l - 1) dr + offset
// eta(l, z) is the viscosity of layer l at distance z from the middle.
template <typename Eta>
double dColumnFluidity(bool triangle, double size, int layers, double offset, Eta&& eta) {
  if (layers < 2) return 0.0;
  const double step = size / (2.0 * (layers - 1));
  double sum = 0.0;
  for (int l = 1; l <= layers; ++l) {
    const double z = (l - 1) * step + offset;
    double term = (triangle ? z * z : z * z * z) * step / eta(l, z);
    if (l == 1 || l == layers) term *= 0.5;
    sum += term;
  }
  return triangle ? sum : 0.5 * sum;
}

// Conductance from the node columns' fluidities: the mean for a triangle; for a two-node element
// pi times the mean, so that a round channel carries the Hagen-Poiseuille flow
// Q = pi D^4 dp / (128 eta L).
inline double dTriangleConductance(double s1, double s2, double s3) { return (s1 + s2 + s3) / 3.0; }
inline double dChannelConductance(double s1, double s2) { return std::numbers::pi * (s1 + s2) / 2.0; }
