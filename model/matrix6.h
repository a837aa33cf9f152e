// The 6 x 6 matrices of the material laws (stiffness and compliance of the packing-stress and the
// warpage programs), components in the order 11, 22, 33, 12, 13, 23, and their in-place inversion
// (vInvertMatrix6: the filling program's set-up and the warpage program's material matrices).
#pragma once

#include <array>

// 1-based: a[1..6][1..6]; row and column 0 are not used.
using Matrix6 = std::array<std::array<double, 7>, 7>;

constexpr double kPivotFloor = 1e-30;   // a pivot smaller in magnitude is replaced by +1e-30

// Gauss-Jordan inversion in place, without row exchanges. A near-zero pivot is floored, so a
// singular matrix gives large but finite entries instead of a failure.
void vInvertMatrix6(Matrix6& a);
