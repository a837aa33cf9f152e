// Part cooling across the thickness, the cycle cooling time and the mould temperature history
// (see partcooling.h for the physics). The columns are model/column's steps and means.
#include "cool/partcooling.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "cool/records.h"
#include "model/units.h"
#include "runtime/items.h"
#include "runtime/message.h"

// ---- Cores --------------------------------------------------------------------------------------

void vSlabStep(const PolymerColumn& c, double dt, double dx, double wall1, double wall2, std::span<double> profile) {
  // N lies in 3..21 (checked at input) and Fo >= 0: the step cannot fail.
  (void)bSlabStepBetweenWalls(c.points, c.conductivity * dt / (c.rho_cp * dx * dx), wall1, wall2, profile);
}

void vCylinderStep(const PolymerColumn& c, double dt, double dr, double wall, std::span<double> profile) {
  (void)bCylinderStep(c.points, c.conductivity * dt / (c.rho_cp * dr * dr), wall, profile);
}

double dClampWall(double wall, double upper, double lower) { return std::max(std::min(wall, upper), lower); }

namespace {

// dx = size/(N - 1) and dt0 = dx²/(4α) of a column; false for a size or polymer that gives none.
bool bColumnSteps(const PolymerColumn& c, double size, double& dx, double& dt0) {
  if (c.points < 2 || !(size > 0.0) || !(c.conductivity > 0.0) || !(c.rho_cp > 0.0)) return false;
  dx = size / (c.points - 1);
  dt0 = dx * dx / (4.0 * c.Diffusivity());
  return std::isfinite(dt0) && dt0 > 0.0;
}

// The periodic part of the wall temperature at a step: (q - q̄)·β·sqrt(|C/q|), 0 without flux.
double dPeriodicPart(float q, double mean, double beta, double running) {
  if (q == 0.0f) return 0.0;
  return (q - mean) * beta * std::sqrt(std::fabs(running / q));
}

double dCycleMean(double total, double cycle_time) { return cycle_time > 0.0 ? total / cycle_time : 0.0; }

}  // namespace

double dPartCoolingTime(const PolymerColumn& c, double thickness, double melt, double wall1, double wall2,
                        double eject, double t_lo, double cycle_time, bool* pCooled) {
  if (pCooled) *pCooled = true;
  const double w1 = dClampWall(wall1, eject, t_lo);
  const double w2 = dClampWall(wall2, eject, t_lo);
  const double mean_wall = (w1 + w2) / 2.0;
  if (mean_wall >= melt || eject >= melt) return 0.0;
  if (mean_wall >= eject) return cycle_time;
  double dx = 0.0, dt = 0.0;
  if (!bColumnSteps(c, thickness, dx, dt)) return 0.0;
  ColumnArray t{};
  std::fill(t.begin() + 1, t.begin() + c.points + 1, melt);
  for (int s = 2; s <= kMaxCoolingSteps; ++s) {
    vSlabStep(c, dt, dx, w1, w2, t);
    if (dSlabColumnMean(c.points, t) <= eject) return (s - 1) * dt;
  }
  if (pCooled) *pCooled = false;
  return kMaxCoolingSteps * dt;
}

double dCycleCoolingTime(std::span<const float> times) {
  if (times.empty()) return kShortestCycle;
  std::vector<float> sorted(times.begin(), times.end());
  std::sort(sorted.begin(), sorted.end());
  const double n = static_cast<double>(sorted.size());
  for (size_t k = 0; k < sorted.size(); ++k) {
    // Triangles whose time is at or below this one (ties included).
    const size_t at_or_below = static_cast<size_t>(std::upper_bound(sorted.begin(), sorted.end(), sorted[k]) - sorted.begin());
    if (static_cast<double>(at_or_below) / n >= kEjectQuantile) return sorted[k];
  }
  return std::max(static_cast<double>(sorted.back()), kShortestCycle);   // not reached: the last one counts all
}

double dEjectableFraction(int triangles, int hot) { return std::fabs((triangles - hot) / (triangles + 1e-5)); }

StepPlan sStepPlan(const PolymerColumn& c, double size, double cycle_time) {
  StepPlan p;
  double dx = 0.0, dt0 = 0.0;
  if (bColumnSteps(c, size, dx, dt0)) {
    // n_0 = t_c/dt0 truncated, held in 64 bits and capped far beyond any count that matters (only
    // "at least 1000" and the stride depend on it).
    const double base = std::floor(cycle_time / dt0);
    constexpr double kCap = 1e15;
    p.base = std::isfinite(base) && base > 0.0 ? static_cast<std::int64_t>(std::min(base, kCap)) : 0;
  } else {
    dt0 = 0.0;
  }
  p.stride = std::max<std::int64_t>(p.base / kHistoryOutputs, kSmallestStride);
  if (p.base >= kMaxCoolingSteps) {
    p.steps = kMaxCoolingSteps;
    p.dt = dt0 * static_cast<double>(p.base) / kMaxCoolingSteps;
  } else if (p.base < kFewestHistorySteps + 1) {
    p.steps = kFewestHistorySteps;
    p.dt = dt0 * static_cast<double>(p.base) / kFewestHistorySteps;
  } else {
    p.steps = static_cast<int>(p.base);
    p.dt = dt0;
  }
  return p;
}

double dMouldBeta(double conductivity, double density, double specific_heat) {
  if (!(conductivity > 0.0) || !(density > 0.0) || !(specific_heat > 0.0)) return 0.0;
  return std::sqrt(6.0 * conductivity / (density * specific_heat)) / (2.0 * conductivity);
}

namespace {

double dTimeWeight(int s, int steps) { return s == 1 || s == steps ? 0.5 : 1.0; }

}  // namespace

WallHistory sPartWallHistory(const PolymerColumn& c, const StepPlan& plan, double thickness, double melt,
                             double wall1, double wall2, const MouldSide& mould, double cycle_time) {
  WallHistory h;
  const double w1 = dClampWall(wall1, mould.t_up, mould.t_lo);
  const double w2 = dClampWall(wall2, mould.t_up, mould.t_lo);
  const int n = c.points;
  const double dx = thickness / (n - 1);
  ColumnArray t{};
  std::fill(t.begin() + 1, t.begin() + n + 1, melt);
  std::vector<float> q1(static_cast<size_t>(plan.steps) + 1), q2(q1.size());
  double total1 = 0.0, total2 = 0.0;
  for (int s = 1; s <= plan.steps; ++s) {
    vSlabStep(c, plan.dt, dx, w1, w2, t);
    const double w = dTimeWeight(s, plan.steps);
    q1[static_cast<size_t>(s)] = static_cast<float>(-c.conductivity * (t[1] - t[2]) * w / dx);
    q2[static_cast<size_t>(s)] = static_cast<float>(-c.conductivity * (t[n] - t[n - 1]) * w / dx);
    total1 += q1[static_cast<size_t>(s)] * plan.dt;
    total2 += q2[static_cast<size_t>(s)] * plan.dt;
  }
  h.mean_flux1 = dCycleMean(total1, cycle_time);
  h.mean_flux2 = dCycleMean(total2, cycle_time);
  h.wall1.push_back(0.0);   // index 0, set below
  h.wall2.push_back(0.0);
  double run1 = 0.0, run2 = 0.0;
  for (int s = 1; s <= plan.steps; ++s) {
    const float f1 = q1[static_cast<size_t>(s)], f2 = q2[static_cast<size_t>(s)];
    run1 += f1 * plan.dt;
    run2 += f2 * plan.dt;
    if (!plan.bOutput(s)) continue;
    h.wall1.push_back(std::max(w1 + dPeriodicPart(f1, h.mean_flux1, mould.beta, run1), mould.t_lo));
    h.wall2.push_back(std::max(w2 + dPeriodicPart(f2, h.mean_flux2, mould.beta, run2), mould.t_lo));
  }
  h.wall1.front() = h.wall1.back();
  h.wall2.front() = h.wall2.back();
  return h;
}

WallHistory sRunnerWallHistory(const PolymerColumn& c, const StepPlan& plan, double radius, double melt,
                               double wall, const MouldSide& mould, double cycle_time) {
  WallHistory h;
  const double w = dClampWall(wall, mould.t_up, mould.t_lo);
  const int n = c.points;
  const double dr = radius / (n - 1);
  ColumnArray t{};
  std::fill(t.begin() + 1, t.begin() + n + 1, melt);
  std::vector<float> q(static_cast<size_t>(plan.steps) + 1);
  double total = 0.0;
  for (int s = 1; s <= plan.steps; ++s) {
    vCylinderStep(c, plan.dt, dr, w, t);
    q[static_cast<size_t>(s)] = static_cast<float>(-c.conductivity * (t[n] - t[n - 1]) * dTimeWeight(s, plan.steps) / dr);
    total += q[static_cast<size_t>(s)] * plan.dt;
  }
  h.mean_flux1 = dCycleMean(total, cycle_time);
  h.wall1.push_back(0.0);
  double run = 0.0;
  for (int s = 1; s <= plan.steps; ++s) {
    const float f = q[static_cast<size_t>(s)];
    run += f * plan.dt;
    if (!plan.bOutput(s)) continue;
    // Kept in degC, without the lower clamp.
    h.wall1.push_back(dPeriodicPart(f, h.mean_flux1, mould.beta, run) + t[n] - kResultsCelsiusOffset);
  }
  h.wall1.front() = h.wall1.back();
  return h;
}

double dEffectiveCoefficient(double mean_flux, double element_temperature, double wall) {
  const double difference = element_temperature - wall;
  return difference != 0.0 ? mean_flux / difference : 0.0;
}

void vWriteHistoryRow(ResultsFile& f, long number, const std::vector<double>& celsius, long width) {
  vResultsPrintf(f, "%ld ", number);
  for (long j = 0; j < width; ++j) {
    const double v = celsius.empty() ? 0.0 : celsius[static_cast<size_t>(std::min<long>(j, static_cast<long>(celsius.size()) - 1))];
    vResultsPrintf(f, "%5.1lf ", v);
  }
  vResultsPrintf(f, "\n");
}

// ---- Stage routines -----------------------------------------------------------------------------

PolymerColumn sPolymerColumn() {
  const CoolMaterial& m = gCoolMaterial;
  return {gCoolCompute.thickness_points, m.melt_conductivity, m.melt_density * m.melt_specific_heat};
}

double dLowerClamp() { return std::min(gCoolProcess.coolant_temperature, gCoolProcess.ambient_temperature); }

namespace {

double dWall(int unknown) { return gCool.wall_temperature[static_cast<size_t>(unknown)]; }

[[noreturn]] void vHistoryFailed() {
  vMessage(kConsoleReport, "\n !! Error !!  The mould temperature history file %s cannot be written.\n",
           gCoolFiles.history.c_str());
  std::exit(1);
}

}  // namespace

void vCheckMoldTempFraction() {
  const CoolModel& m = gCool;
  const double eject = gCoolProcess.eject_temperature, lower = dLowerClamp();
  int triangles = 0, hot = 0;
  for (int e = 1; e <= m.part_kept; ++e) {
    const size_t i = static_cast<size_t>(e);
    if (m.kind[i] != kPartTriangle) continue;
    ++triangles;
    // A clamped mean at the eject temperature cannot cool below it.
    const double mean = (dClampWall(dWall(m.unknown1[i]), eject, lower) + dClampWall(dWall(m.unknown2[i]), eject, lower)) / 2.0;
    if (mean >= eject) ++hot;
  }
  const double f = dEjectableFraction(triangles, hot);
  if (f < kStopFraction) {
    vMessage(kConsoleReport, "\n !! Error C2008 !!  Error in mold temp. calculation.  Fract= %6.3lf\n", f);
    std::exit(1);
  }
  if (f < kWarnFraction) {
    vMessage(kConsoleReport, " ** Warning C2001 **  Error in boundary condition calculation\n");
    vMessage(kConsoleReport, "                      Eject temp. below mold temp.; Fract= %6.3lf\n", f);
  }
}

bool bPartTemperature1D(int e) {
  const CoolModel& m = gCool;
  const size_t i = static_cast<size_t>(e);
  bool cooled = true;
  gCoolState.cooling_time[i] = static_cast<float>(
      dPartCoolingTime(sPolymerColumn(), m.thickness[i], m.temperature[i], dWall(m.unknown1[i]), dWall(m.unknown2[i]),
                       gCoolProcess.eject_temperature, dLowerClamp(), gCoolProcess.cooling_time, &cooled));
  return cooled;
}

void vCoolingTime() {
  vCheckMoldTempFraction();
  const CoolModel& m = gCool;
  std::vector<float> times;
  int uncooled = 0, first_uncooled = 0;
  for (int e = 1; e <= m.part_kept; ++e) {
    if (m.kind[static_cast<size_t>(e)] != kPartTriangle) continue;
    if (!bPartTemperature1D(e) && uncooled++ == 0) first_uncooled = e;
    times.push_back(gCoolState.cooling_time[static_cast<size_t>(e)]);
  }
  // Such an element's time is a lower bound only (an eject temperature just above the wall
  // temperature needs many times the steps): the cycle cooling time may be too short.
  if (uncooled > 0)
    vMessage(kConsoleReport,
             " ** Warning **  Mold/melt iteration %d: %d part element(s) (the first: element # %d) did not cool to the"
             " eject temperature within %d time steps; their cooling time is a lower bound\n",
             gCoolState.iteration, uncooled, m.file_number[static_cast<size_t>(first_uncooled)], kMaxCoolingSteps);
  const double t_new = dCycleCoolingTime(times);
  double& t_c = gCoolProcess.cooling_time;
  t_c = gCoolState.iteration <= 1 ? t_new : (t_c + t_new) / 2.0;
}

namespace {

// The mould side of the history steps: the upper clamp is the melt temperature.
MouldSide sMouldSide() {
  const CoolMaterial& mat = gCoolMaterial;
  return {dMouldBeta(mat.mould_conductivity, mat.mould_density, mat.mould_specific_heat), dLowerClamp(),
          gCoolProcess.melt_temperature};
}

}  // namespace

void vPartWallHistory(int e, WallHistory& history) {
  const CoolModel& m = gCool;
  const size_t i = static_cast<size_t>(e);
  const PolymerColumn c = sPolymerColumn();
  const double t_c = gCoolProcess.cooling_time;
  history = sPartWallHistory(c, sStepPlan(c, m.thickness[i], t_c), m.thickness[i], m.temperature[i],
                             dWall(m.unknown1[i]), dWall(m.unknown2[i]), sMouldSide(), t_c);
}

void vRunnerWallHistory(int e, WallHistory& history) {
  const CoolModel& m = gCool;
  const size_t i = static_cast<size_t>(e);
  const PolymerColumn c = sPolymerColumn();
  const double t_c = gCoolProcess.cooling_time;
  history = sRunnerWallHistory(c, sStepPlan(c, m.thickness[i], t_c), m.thickness[i], m.temperature[i],
                               dWall(m.unknown1[i]), sMouldSide(), t_c);
}

void vWriteMoldTempVsTime() {
  CoolModel& m = gCool;
  ResultsFile f;
  if (!bOpenResultsFile(f, gCoolFiles.history, "w")) vHistoryFailed();
  const long width = gCoolState.history_points - 1;   // -1 before the first writing
  const double t_c = gCoolProcess.cooling_time;
  vWriteResultsHeader(f, ResultsLayout::XYData, kTitleMouldTemperatureHistory, gCoolFiles.job_path);
  vWriteBlockStart(f, kBlockTime, BlockHeadForm::MouldHistoryTime, width, ItemLineForm::MouldHistoryTime,
                   {ResultsItem{kItemTime, 1, kXYSeries, -1}});
  for (long k = 1; k <= width; ++k)
    vResultsPrintf(f, " %ld %7.3lf\n", k, width > 1 ? (k - 1) * t_c / (width - 1) : 0.0);
  vWriteBlockEnd(f, true);
  // One row per part triangle and runner: the block's count is the rows it holds (the part
  // geometry file's count would also count the connectors, which have no row).
  const long elements = m.part_kept;
  vWriteBlockStart(f, kBlockMouldTemperatureXY, BlockHeadForm::XYSeriesFirst, elements,
                   ItemLineForm::MouldHistorySeries, {ResultsItem{kItemMouldTemperature, width, kElementScalar, -1}});
  const double melt_clamp = gCoolProcess.melt_temperature, lower = dLowerClamp();
  WallHistory h;
  std::vector<double> celsius;
  for (int e = 1; e <= m.part_kept; ++e) {
    const size_t i = static_cast<size_t>(e);
    celsius.clear();
    if (m.kind[i] == kPartTriangle) {
      vPartWallHistory(e, h);
      m.h1[i] = static_cast<float>(dEffectiveCoefficient(h.mean_flux1, m.temperature[i],
                                                          dClampWall(dWall(m.unknown1[i]), melt_clamp, lower)));
      m.h2[i] = static_cast<float>(dEffectiveCoefficient(h.mean_flux2, m.temperature[i],
                                                          dClampWall(dWall(m.unknown2[i]), melt_clamp, lower)));
      for (size_t j = 0; j < h.wall1.size(); ++j) celsius.push_back((h.wall1[j] + h.wall2[j]) / 2.0 - kResultsCelsiusOffset);
    } else if (m.kind[i] == kRunner) {
      vRunnerWallHistory(e, h);
      m.h1[i] = static_cast<float>(dEffectiveCoefficient(h.mean_flux1, m.temperature[i],
                                                          dClampWall(dWall(m.unknown1[i]), melt_clamp, lower)));
      celsius = h.wall1;
    } else {
      continue;
    }
    gCoolState.history_points = h.Count();
    vWriteHistoryRow(f, m.file_number[i], celsius, width);
  }
  vWriteBlockEnd(f);
  if (!bCloseResultsFile(f)) vHistoryFailed();
}

void vCoolingTimeAndHistory() {
  if (gCoolProcess.control_mode == kEjectTemperatureControl) vCoolingTime();
  vWriteMoldTempVsTime();
}
