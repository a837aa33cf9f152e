// The wedge element of the solid model. For now: the triangle areas and normals the exchanged-file
// reader computes before the renumbering; the quadrature, shape functions, Jacobian, element
// stiffness and volumes come with the computation stage.
#pragma once

void vTriangleAreas();
