// The ring kernel: the Laplace kernel of a cooling channel or runner integrated around one circular
// cross-section of its wall (the ring of radius a about the source axis at one quadrature point of
// the axis), as seen from a collocation point x, with the wall normal pointing into the channel.
//
// For a point at distance rho from the axis and axial offset z from the ring plane, with
// D(phi)^2 = a^2 + rho^2 + z^2 - 2 a rho cos(phi):
//   G_ring = (1/4pi) int_0^2pi dphi / D = K(k) / (pi sqrt((a + rho)^2 + z^2)),
//            k^2 = 4 a rho / ((a + rho)^2 + z^2);
//   H_ring = -dG_ring/da (derivative along the inward wall normal);
//   K_ring = -n . grad_x G_ring; W_ring = n . grad_x H_ring (n the row direction),
// the same integrands as the triangle kernels, integrated over the ring angle. Multiplied by the
// radius and an axial length they give the integrals over the cylinder wall.
//
// Every value is a combination of six ring integrals, I0 = int 1/D, I1 = int 1/D^3,
// Ic = int cos/D^3, J1 = int 1/D^5, Jc = int cos/D^5, Jcc = int cos^2/D^5. Away from the ring
// (k^2 < 1/4) the integrand is smooth and the 16-point periodic trapezoid rule is exact to
// rounding; nearer the ring they come from the complete elliptic integrals K and E, taken by the
// arithmetic-geometric mean, which stays exact as k^2 -> 1 where the hypergeometric series of K
// and E crawl.
#pragma once

#include "cool/quadrature.h"

// Gauss hypergeometric series 2F1(a, b; c; z): terms until one is at most 1e-10 of the sum, or
// through the term of n = 18000. `converged` says whether the tolerance was reached.
double dHypergeometricSeries(double a, double b, double c, double z, bool& converged);

// The series with the warning C2004 (log) naming the row and source elements by their external
// numbers when it does not converge; the sum reached is returned.
double dHypergeometricSeries(double a, double b, double c, double z, int row_element, int source_element);

// Complete elliptic integrals of the first and second kind of parameter m = k^2, given with the
// complementary modulus kc = sqrt(1 - m) so that m near 1 loses no digits (0 <= m < 1).
void vEllipticKE(double m, double kc, double& K, double& E);

struct RingQuantities {
  double a = 0.0;       // ring radius (cm)
  double rho = 0.0;     // distance of the collocation point from the source axis
  double z = 0.0;       // axial offset of the point from the ring plane, (x - y) . d
  Vector3 radial{};     // unit vector from the axis to the point (0 on the axis)
  Vector3 axis{};       // source axis d
  double I0 = 0.0, I1 = 0.0, Ic = 0.0, J1 = 0.0, Jc = 0.0, Jcc = 0.0;
};

// The ring quantities of collocation point x, ring centre y on the source axis d (unit) and
// radius a > 0.
void vRingKernel(const Vector3& x, const Vector3& y, const Vector3& d, double a, RingQuantities& q);

void vRingSingleLayer(const RingQuantities& q, double& G);
void vRingDoubleLayer(const RingQuantities& q, double& H);
void vRingAdjointLayer(const RingQuantities& q, const Vector3& n, double& K);
void vRingHypersingular(const RingQuantities& q, const Vector3& n, double& W);
