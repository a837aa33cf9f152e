// Triangle areas and unit normals of the part triangles.
#include "kamrel/wedge.h"

#include <gtest/gtest.h>

#include "kamrel/records.h"

namespace {

TEST(WarpTriangleAreas, AreaAndNormalOfEachPartTriangle) {
  vResetWarpRecords();
  WarpModel& w = gWarp;
  w.file_element_count = 3;
  w.input_node_count = 5;
  vAllocateWarpArrays();
  const double xyz[6][3] = {{0, 0, 0}, {0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 3}, {4, 0, 0}};
  for (int n = 1; n <= 5; ++n) {
    w.x[n] = xyz[n][0];
    w.y[n] = xyz[n][1];
    w.z[n] = xyz[n][2];
  }
  const int nodes[4][3] = {{0, 0, 0}, {1, 2, 3}, {1, 4, 2}, {1, 2, 5}};   // x-y, x-z, a line
  for (int e = 1; e <= 3; ++e)
    for (int k = 0; k < 3; ++k) w.node[k + 1][e] = nodes[e][k];
  w.node[3][3] = 5;
  vTriangleAreas();
  EXPECT_DOUBLE_EQ(w.area[1], 1.0);
  EXPECT_DOUBLE_EQ(w.normal[2][1], 1.0);
  EXPECT_DOUBLE_EQ(w.area[2], 3.0);
  EXPECT_DOUBLE_EQ(w.normal[1][2], 1.0);   // (0, 0, 3) x (2, 0, -3) = (0, 6, 0)
  // Three points on a line: no area, a zero normal rather than a division by zero.
  EXPECT_DOUBLE_EQ(w.area[3], 0.0);
  EXPECT_EQ(w.normal[0][3], 0.0);
  EXPECT_EQ(w.normal[1][3], 0.0);
  EXPECT_EQ(w.normal[2][3], 0.0);
}

}  // namespace
