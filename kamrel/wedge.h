// The wedge element on the model records: triangle areas and normals (before the renumbering),
// the element frame (half-thickness offset, D5015), the Jacobian of the current point with its
// D5016 message, element volumes with the nodal volumes and temperatures, and the element
// stiffness and load of a pass. The computation itself is in the kernels of element.h; these
// routines only gather an element's numbers from the records and report.
#pragma once

#include "kamrel/element.h"

void vTriangleAreas();

// Half the thickness along the unit normal of the element's triangle (layered node numbers);
// D5015 and a zero offset for a triangle without area.
Vector3 vCheckElementFrame(int e);

// The current quadrature point of vWedgeJacobian: indices i (triangle) and j (thickness), set
// by the caller; the routine fills the rest.
struct WedgePoint {
  int i = 1, j = 1;
  WedgeShape shape;
  Mat3 jac{}, inverse{};
  double det = 0.0;   // after the D5016 replacement
  double w = 0.0;     // det J W_i V_j
};
extern WedgePoint gWedgePoint;

// Node positions of element e: bottom nodes at minus, top nodes at plus the offset.
WedgeNodes WedgeNodesOf(int e, const Vector3& offset);

// Shape functions, Jacobian, D5016 (when det J <= 0; the mean determinant replaces it when
// positive), inverse and weight at the current point of element e.
void vWedgeJacobian(int e, const WedgeNodes& x);

// Volume of every wedge; a sixth of it to each of its nodes' volumes and, times the face
// temperature, to their temperature sums; the mean determinant; the nodal temperatures.
// Returns the number of points at which D5016 was reported.
int nElementVolumes();

// The oriented material, temperatures and residual stress of element e in one load case.
// Thread-safe (reads the records only); pass 1 of two has no thermal load.
void vElementLoadCase(int e, int pass, WedgeLoadCase& load);

// Element stiffness and load of element e in a pass into the caller's buffer, boundary nodes 2
// and 3 turned to their frame. No messages: thread-safe, the computation forms elements in
// parallel; and the set-up has already stopped on every wedge with a point of det J <= 0 (D5016).
void vElementStiffness(int e, int pass, WedgeElement& out);
