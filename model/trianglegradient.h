// The gradient of a linear field over a triangle, from its three corner points and corner values:
// the pressure gradient of the conductance kernels, the temperature gradient of the gapwise
// solve, the flow direction of the results and the fibre orientation. Pure functions over plain
// points; a program hands in the corners of its own element (fenvaro/conductance.h).
//
// With e1 = P1 - P3, e2 = P2 - P3 and the edge products E11 = e1.e1, E12 = e1.e2, E22 = e2.e2,
// the gradient is (d1 e2 + d2 e1) / (E11 E22 - E12^2) with d1 = (a2 - a3) E11 - (a1 - a3) E12 and
// d2 = (a1 - a3) E22 - (a2 - a3) E12: the vector in the triangle's plane whose dot products with e1
// and e2 are a1 - a3 and a2 - a3.
#pragma once

#include "model/vector3.h"

// |grad a| of the field with corner values a1, a2, a3 over P1 P2 P3; gives the edge products,
// the unit gradient and an isoline direction (in the plane, perpendicular to the gradient, not
// normalised). Guards keep a triangle without area or a constant field finite.
double dGradientOfPoints(const Vector3& P1, const Vector3& P2, const Vector3& P3, double a1, double a2,
                         double a3, double& E11, double& E12, double& E22, Vector3& unit_gradient,
                         Vector3& isoline);

// |grad a| alone, as dGradientOfPoints returns it.
double dGradientLengthOfPoints(const Vector3& P1, const Vector3& P2, const Vector3& P3, double a1, double a2,
                               double a3);

// The same gradient with the mean edge length instead of the isoline; 0 for a triangle without
// area.
double dGradientAndSizeOfPoints(const Vector3& P1, const Vector3& P2, const Vector3& P3, double a1,
                                double a2, double a3, double& E11, double& E12, double& E22,
                                Vector3& unit_gradient, double& mean_edge);
