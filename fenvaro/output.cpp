// Step output of a thermoplastic run (output.h).
#include "output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Pressure of `node` through the node -> unknown map; 0 for anything outside the arrays.
double dNodePressure(const ClampForceModel& m, int node) {
  if (node < 1 || static_cast<size_t>(node) >= m.unknown_number.size()) return 0.0;
  const int k = m.unknown_number[node];
  if (k < 0 || static_cast<size_t>(k) >= m.pressure.size()) return 0.0;
  return m.pressure[k];
}

bool bNodeInside(const ClampForceModel& m, int node) {
  const size_t n = static_cast<size_t>(node);
  return node >= 1 && n < m.x.size() && n < m.y.size() && n < m.z.size() && n < m.fill_state.size();
}

template <typename T>
void vGrow(std::vector<T>& v, size_t slots) {
  if (v.size() < slots) v.resize(std::max(slots, 2 * v.size()), T{});
}

}  // namespace

// ---- Clamping force ------------------------------------------------------------------------------

void vProjectedAreas(const std::array<double, 3>& a, const std::array<double, 3>& b,
                     const std::array<double, 3>& c, double& area_yz, double& area_zx,
                     double& area_xy) {
  const double dx1 = a[0] - b[0], dy1 = a[1] - b[1], dz1 = a[2] - b[2];
  const double dx2 = c[0] - a[0], dy2 = c[1] - a[1], dz2 = c[2] - a[2];
  area_yz = std::abs(dz2 * dy1 - dy2 * dz1) / 2.0;
  area_zx = std::abs(dx2 * dz1 - dz2 * dx1) / 2.0;
  area_xy = std::abs(dy2 * dx1 - dx2 * dy1) / 2.0;
}

void vSumClampForces(const ClampForceModel& m, ClampForces& forces) {
  forces = ClampForces{};
  const int count = std::min<int>(m.element_count, static_cast<int>(
      std::min({m.node1.size(), m.node2.size(), m.node3.size()})) - 1);
  // Mark the excluded elements once instead of scanning the list per element.
  std::vector<char> excluded(static_cast<size_t>(std::max(count, 0)) + 1, 0);
  for (size_t i = 1; i < m.excluded.size(); ++i) {
    const int e = m.excluded[i];
    if (e >= 1 && e <= count) excluded[e] = 1;
  }
  for (int e = 1; e <= count; ++e) {
    if (m.node3[e] == 0 || excluded[e]) continue;
    const int na = m.node1[e], nb = m.node2[e], nc = m.node3[e];
    if (!bNodeInside(m, na) || !bNodeInside(m, nb) || !bNodeInside(m, nc)) continue;
    if (m.fill_state[na] != 2 && m.fill_state[nb] != 2 && m.fill_state[nc] != 2) continue;
    double ayz = 0.0, azx = 0.0, axy = 0.0;
    vProjectedAreas({m.x[na], m.y[na], m.z[na]}, {m.x[nb], m.y[nb], m.z[nb]},
                    {m.x[nc], m.y[nc], m.z[nc]}, ayz, azx, axy);
    const double pm = (dNodePressure(m, na) + dNodePressure(m, nb) + dNodePressure(m, nc)) / 3.0;
    forces.x += pm * ayz;
    forces.y += pm * azx;
    forces.z += pm * axy;
    forces.machine += pm * (m.direction[0] * ayz + m.direction[1] * azx + m.direction[2] * axy);
  }
}

// ---- Per-step global series ----------------------------------------------------------------------

void vRecordSeriesEntry(StepSeries& s, int step, double time, double max_pressure_mpa,
                        double flow_rate, const ClampForces& f) {
  if (step < 1) return;
  const size_t slots = static_cast<size_t>(step) + 1;
  for (auto* v : {&s.time, &s.max_pressure, &s.flow_rate, &s.force_x, &s.force_y, &s.force_z,
                  &s.force_machine})
    vGrow(*v, slots);
  s.time[step] = static_cast<float>(time);
  s.max_pressure[step] = static_cast<float>(max_pressure_mpa);
  s.flow_rate[step] = static_cast<float>(flow_rate);
  s.force_x[step] = static_cast<float>(f.x);
  s.force_y[step] = static_cast<float>(f.y);
  s.force_z[step] = static_cast<float>(f.z);
  s.force_machine[step] = static_cast<float>(f.machine);
  s.recorded = std::max(s.recorded, step);
}

// ---- Step table ----------------------------------------------------------------------------------

char cInnerPassLetter(int k, int limit) {
  static constexpr char kLetters[] = "ZELKONT";   // below 6, 11, 16, 21, 26, 31, 36 passes
  for (int i = 0; i < 7; ++i)
    if (k < 6 + 5 * i) return kLetters[i];
  return k >= limit ? 'K' : 'G';
}

const char* const kStepTableHead =
    "  I  Time(s) Pres(Mpa)|(psi)  Mrate(g/s)  Fvol(%)  UF     ErP     FR  IR \n";

std::string sStepTableRule() { return std::string(72, '-'); }

std::string sStepLine(const StepLineValues& v) {
  char text[256];
  const double mpa = v.max_pressure / 1e7;
  std::snprintf(text, sizeof text, "%3d %6.3lf %7.3lf| %5.2le  %5.2le  %6.2lf %5d  %5.2le  %c  %2d\n",
                v.line, v.time, mpa, mpa * kPsiPerMpa, v.mass_flow_rate, v.fill_fraction * 100.0,
                v.unfilled, v.pressure_error, v.letter, v.iterations);
  return text;
}

int iProgressTenths(int next_tenth, int nodes) {
  if (nodes <= 0) return 0;
  const double q = std::floor(static_cast<double>(next_tenth) * 10.0 / nodes + 0.5);
  return static_cast<int>(std::clamp(q, 0.0, 10.0));
}

int nTenthStep(int nodes) { return std::max(nodes / 10, 1); }

int nNodalXYStep(int nodes, int factor) {
  return std::max(nodes / (kNodalXYSamplesPerFill * std::max(factor, 1)), 1);
}
