// The solid model of wedges over plain arguments: the three boundary nodes of the 3-2-1
// support, the boundary frame, the element's half-thickness offset, the check that neighbouring
// triangles face the same way, and the sink depth of the results. The set-up and results stages
// feed them from the model records. Node and element arrays are 1-based (slot 0 unused).
#pragma once

#include <array>
#include <vector>

#include "kamrel/element.h"

using PartTriangle = std::array<int, 4>;   // mid-surface nodes in slots 1..3

// Status of the boundary-node choice.
inline constexpr int kBoundaryOk = 0;
inline constexpr int kBoundaryOutOfRange = 1;    // a given node outside 1..N
inline constexpr int kBoundaryNotOnPart = 2;     // a given node on no part triangle

// Uses the given nodes (slots 1..3) when all three are non-zero, otherwise chooses all three:
// 1 nearest to the centroid of the triangles' distinct nodes (the first of equal distances),
// 2 farthest from 1 (the first of equal distances), 3 spanning with them the largest triangle
// (the last of equal areas). coordinates[1..N]; the result replaces `nodes`.
int nChooseBoundaryNodes(const std::vector<PartTriangle>& triangles,
                         const std::vector<Vector3>& coordinates, std::array<int, 4>& nodes);

// Area of the triangle p1 p2 p3 (Heron's formula) and the frame columns e1 = p1->p2, n the
// normal, e2 = n x e1 (frame[a][c]: component a of column c).
double dBoundaryFrame(const Vector3& p1, const Vector3& p2, const Vector3& p3, Mat3& frame);
inline constexpr double kBoundaryAreaFloor = 1e-8;   // cm^2: a smaller area is D5014

// Half the thickness along the unit normal of (p2 - p1) x (p3 - p1); false (and a zero offset)
// for a triangle without area.
bool bElementOffset(const Vector3& p1, const Vector3& p2, const Vector3& p3, double dThickness,
                    Vector3& offset);

// Two triangles that alone share an edge and run it the same way face opposite ways: their
// layered nodes would lie on opposite faces and the solid would fold. Returns true with the
// first such pair (element order) in e1 < e2.
bool bFindFoldedPair(const std::vector<PartTriangle>& triangles, int& e1, int& e2);

// Sink depth per bottom node (1..b): over the triangles around a node, a third of the element
// volume t A times its thickness loss, over the volume of the node and its layer partner. The
// deformed thickness of a wedge is |2h + (top mean - bottom mean)| of the final displacement
// (which already holds the in-mould part), at most t. A node without volume gets 0.
void vSinkDepth(const std::vector<WedgeTriangle>& wedges, const std::vector<double>& thickness,
                const std::vector<Vector3>& offset, const std::vector<Vector3>& coordinates,
                const std::vector<double>& displacement, const std::vector<double>& nodalVolume,
                const std::vector<int>& partner, int nBottom, std::vector<double>& sink);
