// Compute data reader of the filling program: the numerical settings of [Flpk_ComputeData] into
// gCompute, checked right after each value is read. The file-level rules (the job's file or the
// installation's default, the section, the value lines) are model/computedata's.
#include <cmath>

#include "fenvaro/input.h"
#include "fenvaro/records.h"
#include "model/computedata.h"
#include "model/echo.h"
#include "runtime/inputfile.h"
#include "runtime/message.h"

namespace {

constexpr int kMaxXYSamplingFactor = 1000000;

constexpr double kMaxRelativeTolerance = 0.01;
constexpr double kMinRelaxation = 1e-20;
constexpr double kMaxRelaxation = 2.0;
constexpr double kInitialFlowIndexCap = 0.01;   // replaced by the polymer property reader

// Stores value `position` and makes its check; writes the echo tail.
bool bTakeComputeValue(int position, double value, int) {
  ComputeParameters& c = gCompute;
  switch (position) {
    case 1:
      gSwitches.quick_fill_switch = iTruncate(value);
      break;
    case 2:
      c.solve_switch = iTruncate(value);
      break;
    case 3:
      c.relative_tolerance = value;
      if (value > kMaxRelativeTolerance)
        vStopOnInputError("\n !! Error C1003 !!  Unauthorized relative error tolerance %.2le (0. ~ 1.e-2).\n", value);
      break;
    case 4:
      c.cure_temperature_tolerance = value;
      vValueTail(ValueTail::kFahrenheit, value);
      return true;
    case 5:
      c.relaxation_factor = value;
      if (value > kMaxRelaxation || value <= kMinRelaxation)
        vStopOnInputError("\n !! Error C1004 !!  Unauthorized relaxation factor %.2le (0. ~ 2.).\n", value);
      break;
    case 6:
      c.cure_relaxation_factor = value;
      break;
    case 7:
      c.max_iterations = iTruncate(value);
      if (c.max_iterations < 1)
        vStopOnInputError("\n !! Error C1007 !!  Unauthorized max. iterative number %d (~ above 1).\n",
                          c.max_iterations);
      break;
    case 8:
      c.full_layers = iTruncate(value);
      if (c.full_layers < kMinFullLayers || c.full_layers > kMaxFullLayers)
        vStopOnInputError("\n !! Error C1001 !!  Unauthorized full gapwise layers %ld (4 ~ %d)\n",
                          static_cast<long>(c.full_layers), kMaxFullLayers);
      gCounts.layer_count = c.full_layers / 2 + 1;
      gCounts.half_thickness_mark = 1;
      break;
    case 9:
      c.short_shot_fraction = value;
      if (value < 0.0 || value > 1.0)
        vStopOnInputError("\n !! Error C1005 !!  Unauthorized short-shot flow rate %.2le (0. ~ 1.).\n", value);
      vValueTail(ValueTail::kOunces, value);
      return true;
    case kComputeValueCount:
      // The model set-up divides the node count by 40 times this factor.
      c.xy_sampling_factor = iTruncate(value);
      if (c.xy_sampling_factor < 1)
        vStopOnInputError("\n !! Error !!  Unauthorized nodal XY sampling factor %d (~ above 1).\n",
                          c.xy_sampling_factor);
      // Above the node count every factor samples once per node; far above it is no setting.
      if (value > kMaxXYSamplingFactor)
        vStopOnInputError("\n !! Error !!  Unauthorized nodal XY sampling factor %.0lf (1 ~ %d).\n", value,
                          kMaxXYSamplingFactor);
      break;
    default:
      c.unused[position - 9] = value;
      break;
  }
  vMessage(kStream, "\n");
  return true;
}

}  // namespace

void vReadComputeData() {
  gCompute = ComputeParameters{};
  gCompute.flow_index_cap = kInitialFlowIndexCap;
  vStageHeading(0, "\n # Solver parameter information ......   \n", 1);
  ComputeDataValues values;
  vReadComputeSection(gFiles.cpu, gFiles.default_cpu, "[Flpk_ComputeData]", kComputeValueCount, values,
                      bTakeComputeValue);
}
