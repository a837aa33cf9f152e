#include "model/matrix6.h"

#include <cmath>

void vInvertMatrix6(Matrix6& a) {
  for (int k = 1; k <= 6; ++k) {
    double p = a[k][k];
    if (std::fabs(p) < kPivotFloor) p = kPivotFloor;
    for (int j = 1; j <= 6; ++j)
      if (j != k) a[k][j] /= p;
    a[k][k] = 1.0 / p;
    // Eliminate column k from the other rows with the scaled pivot row; a[i][k] still holds the
    // row's old factor until the column itself is replaced below.
    for (int i = 1; i <= 6; ++i) {
      if (i == k) continue;
      for (int j = 1; j <= 6; ++j)
        if (j != k) a[i][j] -= a[i][k] * a[k][j];
    }
    for (int i = 1; i <= 6; ++i)
      if (i != k) a[i][k] = -a[i][k] * a[k][k];
  }
}
