// The 6-node linear wedge (triangular prism) of the warpage model, as plain kernels over the
// element's own numbers: quadrature, shape functions, Jacobian, global derivatives, the oriented
// material matrix, the element stiffness and load of one pass and the rotation of the nodes that
// carry a boundary frame. The record adapter of the computation stage feeds them from the model
// records and copies the results into the element buffers.
//
// Node numbering: nodes 1-3 on the bottom face, 4-6 on the top face (node k + 3 above node k).
// Degrees of freedom: 18, node by node, x, y, z: local DOF 3k - 2, 3k - 1, 3k of node k.
// Strain and stress vectors: xx, yy, zz, xy, xz, yz (in a frame: 11, 22, 33, 12, 13, 23), shear
// strains engineering. Arrays are 1-based as everywhere in the program (slot 0 unused); the 3 x 3
// frame and Jacobian matrices are 0-based (rows x, y, z or xi, eta, zeta).
//
// Bending of one linear layer. A single layer of linear wedges through the thickness shows two
// faults of the plain fully integrated element when it bends:
//  - transverse-shear locking: the linear interpolation cannot make the transverse shear strains
//    vanish under a curvature, so the element grows stiffer with the in-plane size h over the
//    thickness t (at h/t = 5 a free strip curls by about a tenth of its true curvature);
//  - thickness normal stress: the layer's thickness strain is constant through the thickness and
//    cannot follow a linear thermal strain; the normal stress that is left feeds the in-plane
//    stresses through Poisson's ratio (the curl tends to (1 + nu) times the true one).
// The element mends both the way solid-shell elements do, keeping nodes, DOFs, loads and rule:
//  - the transverse shear strains (covariant xi-zeta and eta-zeta strains) are assumed strains
//    tied to their tangential values at the three edge midpoints of the triangle, at each
//    thickness point (the interpolation of the 3-node MITC plate triangle); under a pure bending
//    field (quadratic deflection, linear rotation) the tied strains are exactly zero, and every
//    constant strain is reproduced, so the patch tests and the six rigid modes stay;
//  - in the element frame (t1, t2 in the triangle's plane, n its normal) the thickness normal
//    stress is decoupled from the other five components: those are condensed for a zero normal
//    stress (the plane-stress block D_pp - D_p3 D_3p / D_33), the normal stress keeps D_33 alone.
//    The loads are written as an initial strain e0 of the full law (sigma = D (e - e0)): the
//    thermal strain alpha dT and, for a residual stress S (sigma = D e + S), e0 = -C S with
//    C = D^-1. Then a uniform thermal strain or residual stress gives the full law's free strain
//    in all six components (thickness strain included) and no stress, as without the mend.
// With both, a free strip whose faces differ by dT curls by alpha dT / t at any h/t and nu.
#pragma once

#include <array>

#include "model/matrix6.h"
#include "model/vector3.h"

using Mat3 = std::array<Vector3, 3>;        // 0-based rows and columns
using Vec6 = std::array<double, 7>;         // 1-based: [1..6]
using WedgeNodes = std::array<Vector3, 7>;  // node positions, 1-based nodes 1..6
using WedgeTriangle = std::array<int, 7>;   // a wedge's model node numbers in slots 1..6

// The integration rule: the 7-point triangle rule of degree 5 (weights sum to 1/2) times the
// 3-point Gauss-Legendre rule through the thickness (weights sum to 2).
struct WedgeRule {
  std::array<double, 8> dXi{}, dEta{}, dW{};   // triangle points i = 1..7
  std::array<double, 4> dZeta{}, dV{};         // thickness points j = 1..3
};
extern WedgeRule gWedgeRule;   // filled by vSetWedgeQuadrature
inline constexpr int kTrianglePoints = 7;
inline constexpr int kThicknessPoints = 3;

void vSetWedgeQuadrature();

// Shape functions N_k and their natural derivatives dN_k/dr (r = 1 xi, 2 eta, 3 zeta).
struct WedgeShape {
  std::array<double, 7> dN{};
  std::array<std::array<double, 4>, 7> dNr{};
};
void vWedgeShapeFunctions(double dXi, double dEta, double dZeta, WedgeShape& shape);

// Jacobian J[r][a] = d x_a / d r at the shape's point; returns det J.
double dWedgeJacobian(const WedgeNodes& x, const WedgeShape& shape, Mat3& jac);

// Inverse of a 3 x 3 matrix by cofactors divided by the given determinant.
void vInvertJacobian(const Mat3& jac, double dDet, Mat3& inverse);

// Global derivatives dNdx[k][a] = sum_r inverse[a][r] dN_k/dr.
void vWedgeDerivatives(const WedgeShape& shape, const Mat3& inverse,
                       std::array<Vector3, 7>& dNdx);

// Volume of the wedge: the sum of det J times the weights over the 7 x 3 points.
double dWedgeVolume(const WedgeNodes& x);

// The 6 x 6 matrix P that maps the engineering strain vector of a tensor E to that of A E A^T
// (A given by rows). With A = the frame rows (e1, e2, n) it is the strain transformation from
// global to frame axes; with A = its transpose, the one back.
void vStrainTransform(const Mat3& a, Matrix6& p);

// The oriented material of an element in global axes: the orientation average for a planar
// orientation state with share a along e1 of the transversely isotropic matrix m (axis 1 the
// fibre), then rotated from the frame rows (e1, e2, n) to global axes. alpha: the expansion
// coefficients as an engineering strain per kelvin.
void vOrientedMaterial(const Matrix6& m, double dAlpha11, double dAlpha22, double dShare,
                       const Mat3& frame, Matrix6& d, Vec6& alpha);

// What one element of one pass is given.
struct WedgeLoadCase {
  Matrix6 d{};                   // stiffness in global axes (dyn/cm^2)
  Vec6 alpha{};                  // expansion in global axes (1/K, engineering)
  std::array<double, 7> dT{};    // nodal temperatures (K)
  double dTref = 0.0;            // the temperature at which the part is free of thermal strain (K)
  bool bThermal = true;          // false: no thermal load (first pass of a two-pass run)
  Mat3 stress{};                 // residual stress tensor in global axes (dyn/cm^2)
};

// The element's results, 1-based: k[1..18][1..18], f[1..18]; points where det J <= 0 are listed
// (their determinants, in point order j outer, i inner) for the caller's message.
struct WedgeElement {
  std::array<std::array<double, 19>, 19> k{};
  std::array<double, 19> f{};          // the pass's load: residual, plus thermal when bThermal
  std::array<double, 19> fThermal{};   // the two parts, so one element loop serves both passes
  std::array<double, 19> fResidual{};
  int nBadPoints = 0;
  std::array<double, 22> dBadDet{};
};

// Element stiffness and load. dDetFallback > 0 replaces a non-positive det J at a point (the
// mean determinant of the model); otherwise the point keeps its determinant.
void vWedgeElement(const WedgeNodes& x, const WedgeLoadCase& load, double dDetFallback,
                   WedgeElement& out);

// Boundary frames: for each local node 1..6 given a frame (columns e1, e2, n; frame[k] non-null),
// K := Q^T K Q and f := Q^T f, so that the node's DOFs become its displacements along e1, e2, n.
void vRotateFramedNodes(const std::array<const Mat3*, 7>& frames, WedgeElement& out);
