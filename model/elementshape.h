// Shape measures of one element from its node coordinates: triangle area, edge lengths, aspect
// ratio, unit normal, the flow-weight matrix of the pressure equation and the control-volume face
// lengths of QuickFill. Pure functions over points (model/vector3.h); the filling program's set-up
// and mesh checks apply them to its model, and the cooling and warpage programs count badly shaped
// triangles with the same aspect ratio.
#pragma once

#include "model/vector3.h"

Vector3 operator-(const Vector3& a, const Vector3& b);
double dDot(const Vector3& a, const Vector3& b);
Vector3 Cross(const Vector3& a, const Vector3& b);
double dLength(const Vector3& a);

// Area of triangle P1 P2 P3.
double dTriangleArea(const Vector3& p1, const Vector3& p2, const Vector3& p3);

// Circumradius over inradius (2 for an equilateral triangle); a degenerate triangle (collinear
// or coincident corners) counts as infinitely badly shaped.
double dTriangleAspectRatio(const Vector3& p1, const Vector3& p2, const Vector3& p3);
constexpr double kBadAspectRatio = 10.0;    // triangles with a ratio of at least this are counted
constexpr double kShortRunnerRatio = 10.0;  // runners with length / (2 d) at most this are counted
constexpr double kMinRunnerDiameter = 1e-8; // cm: thinner two-node elements are not counted

// Unit normal (P2 - P1) x (P3 - P2) / |...|; (0, 0, 1) for a triangle without area.
Vector3 TriangleUnitNormal(const Vector3& p1, const Vector3& p2, const Vector3& p3);

// Quality A / max edge / mean edge below which a triangle takes the mean triangle area for its
// flow weights.
constexpr double kSliverQuality = 0.05;
bool bSliverTriangle(const Vector3& p1, const Vector3& p2, const Vector3& p3, double area);

// The flow-weight matrix of a triangle (symmetric, every row sums to 0), from the area B of the
// triangle or, for a sliver, the mean triangle area.
struct FlowWeights {
  double w11 = 0, w22 = 0, w33 = 0, w12 = 0, w23 = 0, w13 = 0;
};
constexpr double kMinWeightArea = 1e-30;   // cm2: floor of B when every triangle is degenerate
FlowWeights TriangleFlowWeights(const Vector3& p1, const Vector3& p2, const Vector3& p3, double area,
                                double mean_area);

// The length of the control-volume boundary inside the triangle around each corner (centroid to
// the midpoints of the two edges at that corner).
void vCornerFaceLengths(const Vector3& p1, const Vector3& p2, const Vector3& p3, double lengths[3]);
