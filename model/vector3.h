// The suite's one 3-vector: a point (cm) or a direction, components x, y, z in slots 0, 1, 2.
// Every program and model/ layer speaks of points, normals and frames in it; the element-shape
// helpers that work on it (difference, dot and cross products, length) are in model/elementshape.h.
#pragma once

#include <array>

using Vector3 = std::array<double, 3>;
