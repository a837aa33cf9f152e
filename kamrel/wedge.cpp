// Wedge element geometry (wedge.h).
#include "kamrel/wedge.h"

#include <cmath>

#include "kamrel/records.h"

// Area = |(P1 - P3) x (P2 - P1)| / 2 and unit normal = (P2 - P1) x (P3 - P2), normalised, of every
// part triangle by element number. A degenerate triangle keeps a zero normal.
void vTriangleAreas() {
  WarpModel& w = gWarp;
  for (int e = 1; e <= w.file_element_count; ++e) {
    const int p1 = w.node[1][e], p2 = w.node[2][e], p3 = w.node[3][e];
    if (p3 <= 0 || p1 <= 0 || p2 <= 0) continue;
    const double a[3] = {w.x[p1] - w.x[p3], w.y[p1] - w.y[p3], w.z[p1] - w.z[p3]};
    const double b[3] = {w.x[p2] - w.x[p1], w.y[p2] - w.y[p1], w.z[p2] - w.z[p1]};
    const double c[3] = {w.x[p3] - w.x[p2], w.y[p3] - w.y[p2], w.z[p3] - w.z[p2]};
    const double axb[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double bxc[3] = {b[1] * c[2] - b[2] * c[1], b[2] * c[0] - b[0] * c[2], b[0] * c[1] - b[1] * c[0]};
    w.area[e] = std::hypot(axb[0], axb[1], axb[2]) / 2.0;
    const double length = std::hypot(bxc[0], bxc[1], bxc[2]);
    for (int k = 0; k < 3; ++k) w.normal[k][e] = length > 0.0 ? bxc[k] / length : 0.0;
  }
}
