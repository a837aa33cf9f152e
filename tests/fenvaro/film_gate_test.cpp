// A film gate: a strip injected along a whole 300-node edge, every gate joined to the common inlet
// by its own connector in the spare element slots.
#include <algorithm>
#include <string>

#include "fenvaro/fill.h"
#include "fenvaro/records.h"
#include "tests/fenvaro/fillsolve_support.h"

using namespace filltest;

TEST_F(FillSolveTest, FilmGateAlongA300NodeEdgeFillsTheStripEvenly) {
  const int nx = 299, ny = 3;   // 1 cm cells: the edge y = 0 holds nodes 1..300
  std::string gates;
  for (int n = 1; n <= nx + 1; ++n) gates += std::to_string(n) + " 2 0.0 0.0 100.0 0.0 0.0 0.0\n";
  Prepare(inputtest::PlateGeometry(nx, ny, 0.2), inputtest::BoundaryFile(gates), {{31006, 100.0}});
  gProcess.switch_over_fraction = 2.0;   // flow-rate control to the end
  const int elements = 2 * nx * ny;
  EXPECT_EQ(gCounts.injection_gate_count, nx + 1);
  EXPECT_EQ(gCounts.working_element_count, elements + nx + 1) << "one connector per gate";
  EXPECT_EQ(gCounts.working_node_count, (nx + 1) * (ny + 1) + 1) << "the common inlet node";

  const int steps = Run({}, 2000);
  EXPECT_GT(steps, 1);
  EXPECT_EQ(gStep.unfilled_count, 0);
  EXPECT_EQ(gStep.failed_solves, 0);
  // The front runs straight across the strip: every row away from the strip's two ends fills at
  // one time.
  for (int row = 1; row <= ny; ++row) {
    float lo = 1e30f, hi = 0.0f;
    for (int i = 2; i <= nx - 2; ++i) {
      const float t = gFlow.fill_time[row * (nx + 1) + i + 1];
      lo = std::min(lo, t);
      hi = std::max(hi, t);
    }
    EXPECT_GT(lo, 0.0f) << "row " << row;
    EXPECT_LE(hi - lo, 0.01f * hi) << "row " << row;
  }
}
