// Process and compute data readers: [Cool_ProcessData] of the process condition file and
// [Cool_ComputeData] of the compute data file (or the installation's default). Values are taken by
// position; each is echoed into the report with its continuation. Values that later divide or
// index are checked here: an out-of-range value stops the run as an input error.
#include <cmath>
#include <cstdio>
#include <string>

#include "cool/input.h"
#include "cool/records.h"
#include "model/computedata.h"
#include "model/echo.h"
#include "model/units.h"
#include "runtime/inputfile.h"
#include "runtime/message.h"
#include "runtime/platform.h"

CoolProcess gCoolProcess;
CoolCompute gCoolCompute;

namespace {

constexpr int kProcessValues = 8;
constexpr int kComputeValues = 10;
constexpr int kLineRuleSmall = 4, kLineRuleLarge = 6;
constexpr int kTriangleRuleSmall = 4, kTriangleRuleLarge = 13;

bool bTakeProcessValue(int position, double value, int) {
  CoolProcess& p = gCoolProcess;
  switch (position) {
    case 1: p.melt_temperature = value; vValueTail(ValueTail::kFahrenheit, value); break;
    case 2: p.coolant_temperature = value; vValueTail(ValueTail::kFahrenheit, value); break;
    case 3: p.ambient_temperature = value; vValueTail(ValueTail::kFahrenheit, value); break;
    case 4: p.first_cooling_term = value; vValueTail(ValueTail::kLineEnd, value); break;
    case 5: p.coolant_flow_rate = value; vValueTail(ValueTail::kOunces, value); break;
    case 6: p.control_mode = iTruncate(value); vValueTail(ValueTail::kLineEnd, value); break;
    case 7: p.eject_temperature = value; vValueTail(ValueTail::kFahrenheit, value); break;
    default: p.second_cooling_term = value; vValueTail(ValueTail::kLineEnd, value); break;
  }
  return true;
}

// The checks of values that the analysis divides by.
void vCheckProcessValues() {
  const CoolProcess& p = gCoolProcess;
  const std::string& file = gCoolFiles.process;
  if (p.control_mode != kEjectTemperatureControl && p.control_mode != kCoolingTimeControl)
    vStopOnInputError("\n !! Error !!  [Cool_ProcessData] of '%s': cooling time control %d is neither 1 (eject"
                      " temperature) nor 2 (cooling time).\n", file.c_str(), p.control_mode);
  if (p.control_mode == kCoolingTimeControl && !(p.cooling_time > 0.0))
    vStopOnInputError("\n !! Error !!  [Cool_ProcessData] of '%s': the cooling time %.2lf s must be above 0.\n",
                      file.c_str(), p.cooling_time);
  if (p.control_mode == kEjectTemperatureControl && !(p.eject_temperature < p.melt_temperature))
    vStopOnInputError("\n !! Error !!  [Cool_ProcessData] of '%s': the eject temperature %.2lf oC must be below"
                      " the melt temperature %.2lf oC.\n", file.c_str(), p.eject_temperature, p.melt_temperature);
}

bool bTakeComputeValue(int position, double value, int) {
  CoolCompute& c = gCoolCompute;
  switch (position) {
    case 1: c.thickness_points = iTruncate(value); break;
    case 2: c.outer_relaxation = value; break;
    case 3: c.outer_iterations = iTruncate(value); break;
    case 4: c.outer_tolerance = value; break;
    case 5: c.solver_relaxation = value; break;
    case 6: c.solver_iterations = iTruncate(value); break;
    case 7: c.solver_tolerance = value; break;
    case 8: c.line_points = iTruncate(value); break;
    case 9: c.triangle_points = iTruncate(value); break;
    default: c.solver_choice = iTruncate(value); break;
  }
  vValueTail(ValueTail::kLineEnd, value);
  return true;
}

// Ranges of the iteration settings. The outer iteration relaxes the wall temperatures towards
// the solver's (a factor in (0, 1]: 0 would never move them); from its sixth iteration on it
// accepts a relative change of 0.05, so a looser tolerance is no tolerance; it needs at least one
// iteration to produce any result. The Gauss-Seidel sweep converges for a relaxation in (0, 2);
// its tolerance is on the sum of squared changes of one sweep (K^2): above 1 a sweep that still
// moves a wall by a kelvin would end the solve.
constexpr int kMaxOuterIterations = 1000;
constexpr double kLoosestOuterTolerance = 0.05;
constexpr double kLargestSolverRelaxation = 2.0;
constexpr int kMaxSolverIterations = 100000;
constexpr double kLoosestSolverTolerance = 1.0;

void vCheckComputeRange(const std::string& file, bool inside, int position, const char* what, double value,
                        const std::string& range) {
  if (inside) return;
  vStopOnInputError("\n !! Error !!  [Cool_ComputeData] of '%s': value %d, the %s, is %g (%s).\n", file.c_str(),
                    position, what, value, range.c_str());
}

// A limit as the range texts print it (%g: 0.05, 2, 1000).
std::string sLimit(double limit) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", limit);
  return text;
}

void vCheckComputeValues(const std::string& file) {
  const CoolCompute& c = gCoolCompute;
  vCheckComputeRange(file, c.outer_relaxation > 0.0 && c.outer_relaxation <= 1.0, 2, "mould/melt relaxation factor",
                     c.outer_relaxation, "above 0, at most 1");
  vCheckComputeRange(file, c.outer_iterations >= 1 && c.outer_iterations <= kMaxOuterIterations, 3,
                     "maximum number of mould/melt iterations", c.outer_iterations,
                     "1 ~ " + sLimit(kMaxOuterIterations));
  vCheckComputeRange(file, c.outer_tolerance > 0.0 && c.outer_tolerance <= kLoosestOuterTolerance, 4,
                     "mould/melt convergence tolerance", c.outer_tolerance,
                     "above 0, at most " + sLimit(kLoosestOuterTolerance));
  vCheckComputeRange(file, c.solver_relaxation > 0.0 && c.solver_relaxation < kLargestSolverRelaxation, 5,
                     "mould solver relaxation factor", c.solver_relaxation,
                     "above 0, below " + sLimit(kLargestSolverRelaxation));
  vCheckComputeRange(file, c.solver_iterations >= 1 && c.solver_iterations <= kMaxSolverIterations, 6,
                     "maximum number of mould solver iterations", c.solver_iterations,
                     "1 ~ " + sLimit(kMaxSolverIterations));
  vCheckComputeRange(file, c.solver_tolerance > 0.0 && c.solver_tolerance <= kLoosestSolverTolerance, 7,
                     "mould solver tolerance", c.solver_tolerance, "above 0, at most " + sLimit(kLoosestSolverTolerance));
  if (c.thickness_points < kMinThicknessPoints || c.thickness_points > kMaxThicknessPoints)
    vStopOnInputError("\n !! Error !!  [Cool_ComputeData] of '%s': %d points across the part thickness (%d ~ %d).\n",
                      file.c_str(), c.thickness_points, kMinThicknessPoints, kMaxThicknessPoints);
  if (c.line_points != kLineRuleSmall && c.line_points != kLineRuleLarge)
    vStopOnInputError("\n !! Error !!  [Cool_ComputeData] of '%s': %d quadrature points on line elements (4 or 6).\n",
                      file.c_str(), c.line_points);
  if (c.triangle_points != kTriangleRuleSmall && c.triangle_points != kTriangleRuleLarge)
    vStopOnInputError("\n !! Error !!  [Cool_ComputeData] of '%s': %d quadrature points on triangles (4 or 13).\n",
                      file.c_str(), c.triangle_points);
}

}  // namespace

void vReadCoolProcessData() {
  gCoolProcess = CoolProcess{};
  vStageHeading(1, "\n # Process information ......       \n", 1);
  FILE* in = pOpenWithRetries(gCoolFiles.process, "r");
  if (!in) {
    vMessage(kConsoleReport, "\n !! Error D1004 !!  COOL process condition file 'filename.PRC' not found \n");
    vStopAfterKey();
  }
  vOpenAddedMessageFile();
  const LabelledSection section{"process condition", gCoolFiles.process, "[Cool_ProcessData]", 0, "\n\n",
                                kProcessValues};
  nReadLabelledSection(in, section, bTakeProcessValue);
  gCoolProcess.cooling_time = gCoolProcess.first_cooling_term + gCoolProcess.second_cooling_term;
  std::fclose(in);
  vCheckProcessValues();
  vCloseMessageFile();
}

void vReadCoolComputeData() {
  gCoolCompute = CoolCompute{};
  vStageHeading(1, "\n # Solver parameter information ......   \n", 1);
  ComputeDataValues values;
  vReadComputeSection(gCoolFiles.compute, gCoolFiles.default_compute, "[Cool_ComputeData]", kComputeValues, values,
                      bTakeComputeValue);
  vCheckComputeValues(values.file_name);
}
