// Mould temperature solvers (see mouldsolvers.h). Gauss-Seidel keeps its values in single
// precision like the system, BiCGSTAB its work vectors in double; every row sum and inner
// product is accumulated in double.
#include "cool/mouldsolvers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "cool/laggedblocks.h"
#include "cool/records.h"
#include "model/units.h"
#include "runtime/message.h"

namespace {

constexpr double kModeSwitchChange = 1e-4;   // Gauss-Seidel: relative change that switches to pivots
constexpr int kGaussSeidelProgress = 50;
constexpr int kIterativeProgress = 20;
// Iterative solve: mould temperatures lie between the coolant and the melt temperature, a few
// hundred kelvin apart. Iterates that move by more than this on the root mean square over the
// unknowns in one iteration have run away; they do not come back within the iteration limit.
constexpr double kRunawayChange = 1e4;   // K

std::string sLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string sLine(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

void vProgress(const MouldLog& log, int iterations, double sum) {
  log(sLine(" Mold Iteration No. %3d, Convergence Factor  = %-5.2le\n", iterations, sum));
}

void vLimitWarning(const MouldLog& log, int iterations) {
  log(sLine(" ** Warning C2003 **  Number of mold-iterats. above MaxterT not converge.(iiter %5d) \n", iterations));
}

void vConvergenceTemperature(const MouldLog& log, MouldSolveResult& result, double kelvin) {
  result.convergence_temperature = kelvin - kCelsiusToKelvin;
  log(sLine(" Mold Iteration Convergence Temp.            = %-6.2lf oC\n", result.convergence_temperature));
}

// Rows of one task of a matrix product.
constexpr int kProductRows = 64;

// y := A v over rows 1..n, with the lagged couplings where given: each row's stored sum, then
// plus its lagged sum. Each row's sums by one thread in slot order (four rows side by side, in
// tasks of kProductRows rows): the same result on any number of threads.
void vMultiply(const MouldRows& rows, const LaggedCouplings& lagged, const std::vector<double>& v,
               std::vector<double>& y, int threads) {
  static_assert(kRowsSideBySide == 4 && kProductRows % kRowsSideBySide == 0);
  const std::vector<std::array<double, 4>> moments =
      lagged.blocks ? sBlockMoments(*lagged.blocks, v) : std::vector<std::array<double, 4>>();
  const int tasks = (rows.n + kProductRows - 1) / kProductRows;
  const float* value = rows.value.data();
  const double* x = v.data();
#pragma omp parallel for num_threads(std::max(threads, 1)) schedule(static)
  for (int task = 0; task < tasks; ++task) {
    const int u0 = 1 + task * kProductRows, u1 = std::min(rows.n, u0 + kProductRows - 1);
    double lagged_sum[kProductRows] = {};
    if (lagged.blocks) {
      for (int u = u0; u <= u1; u += kRowsSideBySide) {
        double l[kRowsSideBySide];
        vLaggedSums(*lagged.blocks, u, v, moments, l);
        for (int k = 0; k < kRowsSideBySide && u + k <= u1; ++k) lagged_sum[u + k - u0] = l[k];
      }
    }
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    rows.vForRowsSideBySide<kRowsSideBySide>(
        u0, u1,
        [&](int l, int col, int k) {
          const double term = static_cast<double>(value[k]) * x[col];
          if (l == 0) s0 += term;
          else if (l == 1) s1 += term;
          else if (l == 2) s2 += term;
          else s3 += term;
        },
        [&](int l, int u) {
          double& s = l == 0 ? s0 : l == 1 ? s1 : l == 2 ? s2 : s3;
          y[static_cast<size_t>(u)] = lagged.blocks ? s + lagged_sum[u - u0] : s;
          s = 0.0;
        });
  }
}

// y += the lagged couplings times v, each row's sum by one thread.
void vAddLagged(const LaggedCouplings& lagged, const std::vector<double>& v, std::vector<double>& y, int n,
                int threads) {
  if (!lagged.blocks) return;
  const LaggedBlocks& lag = *lagged.blocks;
  const std::vector<std::array<double, 4>> moments = sBlockMoments(lag, v);
  const int groups = (n + kRowsSideBySide - 1) / kRowsSideBySide;
#pragma omp parallel for num_threads(std::max(threads, 1)) schedule(static)
  for (int g = 0; g < groups; ++g) {
    const int u = 1 + g * kRowsSideBySide;
    double s[kRowsSideBySide];
    vLaggedSums(lag, u, v, moments, s);
    for (int l = 0; l < kRowsSideBySide && u + l <= n; ++l) y[static_cast<size_t>(u + l)] += s[l];
  }
}

// The right-hand side of the whole system: without the lagged share of the refresh.
std::vector<double> sWholeRightHandSide(const std::vector<float>& b, const LaggedCouplings& lagged, size_t size) {
  std::vector<double> whole(size, 0.0);
  for (size_t k = 1; k < size && k < b.size(); ++k) {
    whole[k] = static_cast<double>(b[k]);
    if (lagged.blocks && lagged.rhs) whole[k] -= static_cast<double>((*lagged.rhs)[k]);
  }
  return whole;
}

double dInner(const std::vector<double>& a, const std::vector<double>& b, int n) {
  double s = 0.0;
  for (size_t u = 1; u <= static_cast<size_t>(n); ++u) s += static_cast<double>(a[u]) * b[u];
  return s;
}

}  // namespace

void MouldRows::vStart(int rows, bool slot_columns) {
  n = rows;
  column.clear();
  by_slot = slot_columns;
  first.assign(static_cast<size_t>(rows) + 2, -1);
  first[0] = 0;
  run_first.assign(by_slot ? 0 : static_cast<size_t>(rows) + 2, -1);
  if (!by_slot) run_first[0] = 0;
  started = 0;
  value.clear();
  run_column.clear();
  run_slot.clear();
}

void MouldRows::vStartRowsUpTo(int row) {
  // Rows not yet started, up to this one, start (the skipped ones empty) where the slots stand now.
  while (started < row) {
    ++started;
    first[static_cast<size_t>(started)] = static_cast<int>(value.size());
    if (!by_slot) run_first[static_cast<size_t>(started)] = static_cast<int>(run_column.size());
  }
}

void MouldRows::vAppend(int row, int col, float v) {
  vStartRowsUpTo(row);
  if (by_slot) {
    column.push_back(col);
    value.push_back(v);
    return;
  }
  const bool continues = static_cast<int>(run_column.size()) > run_first[static_cast<size_t>(row)] && col == last_column_ + 1;
  if (!continues) {
    run_column.push_back(col);
    run_slot.push_back(static_cast<int>(value.size()));
  }
  last_column_ = col;
  value.push_back(v);
}

void MouldRows::vAppendRow(int row, const std::vector<std::pair<int, float>>& slots) {
  if (slots.empty()) return;
  vStartRowsUpTo(row);
  if (by_slot) {
    for (const auto& [col, v] : slots) column.push_back(col), value.push_back(v);
    return;
  }
  // The row's runs as vAppend would find them slot by slot.
  const size_t at = value.size();
  value.resize(at + slots.size());
  float* out = value.data() + at;
  bool open = static_cast<int>(run_column.size()) > run_first[static_cast<size_t>(row)];
  int last = last_column_;
  for (size_t k = 0; k < slots.size(); ++k) {
    const int col = slots[k].first;
    if (!(open && col == last + 1)) {
      run_column.push_back(col);
      run_slot.push_back(static_cast<int>(at + k));
      open = true;
    }
    last = col;
    out[k] = slots[k].second;
  }
  last_column_ = last;
}

void MouldRows::vEndRows() { vStartRowsUpTo(n + 1); }

float MouldRows::fCoefficient(int u, int col, bool& found) const {
  const size_t uu = static_cast<size_t>(u);
  if (by_slot) {
    for (int k = first[uu]; k < first[uu + 1]; ++k) {
      if (column[static_cast<size_t>(k)] == col) {
        found = true;
        return value[static_cast<size_t>(k)];
      }
    }
    found = false;
    return 0.0F;
  }
  const int runs_end = run_first[uu + 1];
  for (int r = run_first[uu]; r < runs_end; ++r) {
    const size_t rr = static_cast<size_t>(r);
    const int end = r + 1 < runs_end ? run_slot[rr + 1] : first[uu + 1];
    const int offset = col - run_column[rr];
    if (offset >= 0 && offset < end - run_slot[rr]) {
      found = true;
      return value[static_cast<size_t>(run_slot[rr] + offset)];
    }
  }
  found = false;
  return 0.0F;
}

MouldSolveResult sSolveGaussSeidel(const MouldRows& rows, const std::vector<float>& b, const std::vector<int>& piv,
                                   const std::vector<int>& par, const MouldSolveSettings& settings, int& mode,
                                   std::vector<float>& x, const MouldLog& log) {
  MouldSolveResult result;
  const ColumnMap identity;
  const ColumnMap& map = settings.columns ? *settings.columns : identity;
  std::vector<float> y(x.size());
  for (size_t k = 1; k < x.size() && k <= static_cast<size_t>(rows.n); ++k) y[k] = static_cast<float>(map.dUnknown(k, x[k]));
  auto back = [&]() {
    for (size_t k = 1; k < x.size() && k <= static_cast<size_t>(rows.n); ++k) x[k] = static_cast<float>(map.dTemperature(k, y[k]));
  };
  const size_t size = static_cast<size_t>(rows.n) + 1;
  const bool implicit = settings.lagged.blocks != nullptr;
  const std::vector<double> whole = implicit ? sWholeRightHandSide(b, settings.lagged, size) : std::vector<double>();
  // The right-hand side of a sweep: b itself, or with the lagged couplings at the sweep's start.
  std::vector<double> rhs(size), y_start, lagged_sum;
  for (size_t k = 1; k < size; ++k) rhs[k] = b[k];
  if (implicit) y_start.resize(size), lagged_sum.resize(size);
  int iteration = 1;
  for (;;) {
    double largest = 0.0, sum = 0.0;
    if (implicit) {
      for (size_t k = 1; k < size; ++k) y_start[k] = y[k], lagged_sum[k] = 0.0;
      vAddLagged(settings.lagged, y_start, lagged_sum, rows.n, settings.threads);
      for (size_t k = 1; k < size; ++k) rhs[k] = whole[k] - lagged_sum[k];
    }
    // The new value of unknown cc (in row units): clamped, its change counted, relaxed.
    auto vTake = [&](size_t cc, double y_new) {
      const double x_old = map.dTemperature(cc, y[cc]);
      double x_new = map.dTemperature(cc, y_new);
      if (x_new >= settings.t_hi) x_new = settings.t_hi;
      if (x_new <= settings.t_lo) x_new = settings.t_lo;
      const double delta = x_new - x_old;
      if (x_new != 0.0) largest = std::max(largest, std::fabs(delta / x_new));
      sum += delta * delta;
      y[cc] = static_cast<float>(y[cc] + settings.relaxation * delta / map.dScale(cc));
    };
    // Row u's right-hand side less its columns other than c1 and c2.
    auto dRest = [&](size_t uu, int c1, int c2) {
      double s = rhs[uu];
      rows.vForEach(static_cast<int>(uu), [&](int col, int k) {
        if (col != c1 && col != c2) s -= static_cast<double>(rows.value[static_cast<size_t>(k)]) * y[static_cast<size_t>(col)];
      });
      return s;
    };
    for (int u = 1; u <= rows.n; ++u) {
      const size_t uu = static_cast<size_t>(u);
      if (mode == 1 && iteration >= settings.max_iterations - 2 && largest > kModeSwitchChange) {
        mode = 2;
        iteration = 1;
      }
      // The two faces of a part element, each row solved for the other face: one at a time they
      // trade values (a factor -1 per sweep at relaxation 1), so they are solved together.
      if (mode == 1 && u < rows.n && par[uu] == u + 1 && par[uu + 1] == u) {
        bool f11 = false, f12 = false, f21 = false, f22 = false;
        const double a11 = rows.fCoefficient(u, u, f11), a12 = rows.fCoefficient(u, u + 1, f12);
        const double a21 = rows.fCoefficient(u + 1, u, f21), a22 = rows.fCoefficient(u + 1, u + 1, f22);
        const double det = a11 * a22 - a12 * a21;
        if (f12 && f21 && det != 0.0 && std::isfinite(det)) {
          const double s1 = dRest(uu, u, u + 1), s2 = dRest(uu + 1, u, u + 1);
          const double y1 = (s1 * a22 - a12 * s2) / det, y2 = (a11 * s2 - a21 * s1) / det;
          vTake(uu, y1);
          vTake(uu + 1, y2);
          ++u;
          continue;
        }
      }
      const int c = mode == 1 ? par[uu] : piv[uu];
      bool found = false;
      const double divisor = c >= 1 && c <= rows.n ? rows.fCoefficient(u, c, found) : 0.0;
      if (!found || divisor == 0.0 || !std::isfinite(divisor)) {
        result.status = MouldSolveStatus::kNoDivisor;
        result.row = u;
        result.iterations = iteration;
        back();
        return result;
      }
      vTake(static_cast<size_t>(c), dRest(uu, c, c) / divisor);
    }
    result.iterations = iteration;
    result.change_sum = sum;
    if (!std::isfinite(sum)) {
      // Not a number never converges; the solve cannot go on from here.
      result.status = MouldSolveStatus::kBreakdown;
      vLimitWarning(log, iteration);
      back();
      return result;
    }
    if (iteration % kGaussSeidelProgress == 0) vProgress(log, iteration, sum);
    if (iteration > settings.max_iterations) {
      result.status = MouldSolveStatus::kIterationLimit;
      vLimitWarning(log, iteration);
      break;
    }
    if (sum < settings.tolerance) break;
    ++iteration;
  }
  vProgress(log, result.iterations, result.change_sum);
  back();
  vConvergenceTemperature(log, result, x[rows.n >= 2 ? 2 : static_cast<size_t>(rows.n)]);
  return result;
}

MouldSolveResult sSolveIterative(const MouldRows& rows, const std::vector<float>& b,
                                 const MouldSolveSettings& settings, std::vector<float>& x, const MouldLog& log) {
  MouldSolveResult result;
  const int n = rows.n;
  const size_t size = static_cast<size_t>(n) + 1;
  const ColumnMap identity;
  const ColumnMap& map = settings.columns ? *settings.columns : identity;
  // y: the row unknowns; the temperatures x go in and come out through the map. Work vectors in
  // double: the recurrences must keep to the true residual on these badly conditioned systems.
  std::vector<double> y(size), r(size), shadow(size), p(size), v(size), s(size), t(size), y_old(size);
  for (size_t k = 1; k < size; ++k) y[k] = map.dUnknown(k, x[k]);
  const std::vector<double> whole = sWholeRightHandSide(b, settings.lagged, size);
  auto vProduct = [&](const std::vector<double>& in, std::vector<double>& out) {
    vMultiply(rows, settings.lagged, in, out, settings.threads);
  };
  vProduct(y, v);
  for (size_t k = 1; k < size; ++k) {
    r[k] = whole[k] - v[k];
    shadow[k] = r[k];
    v[k] = p[k] = 0.0;
  }
  double rho = 1.0, alpha = 1.0, omega = 1.0;
  int iteration = 0;
  double sum = 0.0;
  auto bBad = [](double value) { return value == 0.0 || !std::isfinite(value); };
  for (;;) {
    y_old = y;
    const double rho_new = dInner(shadow, r, n);
    if (rho_new == 0.0 && dInner(r, r, n) == 0.0) break;   // y solves the system already
    if (bBad(rho_new) || bBad(omega)) {
      result.status = MouldSolveStatus::kBreakdown;
      break;
    }
    const double beta = (rho_new / rho) * (alpha / omega);
    rho = rho_new;
    for (size_t k = 1; k < size; ++k) p[k] = r[k] + beta * (p[k] - omega * v[k]);
    vProduct(p, v);
    const double sigma = dInner(shadow, v, n);
    if (bBad(sigma)) {
      result.status = MouldSolveStatus::kBreakdown;
      break;
    }
    alpha = rho / sigma;
    for (size_t k = 1; k < size; ++k) s[k] = r[k] - alpha * v[k];
    vProduct(s, t);
    const double tt = dInner(t, t, n);
    omega = tt > 0.0 ? dInner(t, s, n) / tt : 0.0;   // s = 0: the half step solved the system
    bool finite = true;
    for (size_t k = 1; k < size; ++k) {
      y[k] += alpha * p[k] + omega * s[k];
      r[k] = s[k] - omega * t[k];
      // The temperatures are kept in single precision: what does not fit there is not finite.
      if (!std::isfinite(static_cast<float>(map.dTemperature(k, y[k])))) finite = false;
    }
    if (!finite) {
      y = y_old;
      result.status = MouldSolveStatus::kBreakdown;
      break;
    }
    sum = 0.0;
    for (size_t k = 1; k < size; ++k) {
      const double change = (y_old[k] - y[k]) * map.dScale(k);
      sum += change * change;
    }
    ++iteration;
    if (!(sum <= kRunawayChange * kRunawayChange * n)) {
      vProgress(log, iteration, sum);
      y = y_old;
      result.status = MouldSolveStatus::kBreakdown;
      break;
    }
    if (iteration % kIterativeProgress == 0) vProgress(log, iteration, sum);
    if (iteration > settings.max_iterations) {
      vLimitWarning(log, iteration);
      result.status = MouldSolveStatus::kIterationLimit;
      break;
    }
    if (sum < settings.tolerance) break;
    if (tt == 0.0) break;
  }
  if (result.status == MouldSolveStatus::kBreakdown) vLimitWarning(log, iteration);
  result.iterations = iteration;
  result.change_sum = sum;
  vProgress(log, iteration, sum);
  // The bounds hold for the result, not inside the iteration: a clamped iterate no longer fits
  // the recurrences, which then settle where their own residual vanishes, far from the solution.
  for (size_t k = 1; k < size; ++k) {
    x[k] = static_cast<float>(std::min(std::max(map.dTemperature(k, y[k]), settings.t_lo), settings.t_hi));
  }
  // The mean over the unknowns that exist of the first mean_unknowns.
  int count = settings.mean_unknowns > 0 && settings.mean_unknowns < n ? settings.mean_unknowns : n;
  double mean = 0.0;
  for (size_t k = 1; k <= static_cast<size_t>(count); ++k) mean += x[k];
  if (count > 0) mean /= count;
  vConvergenceTemperature(log, result, mean);
  return result;
}

// ---- Stage routines over the records ---------------------------------------------------------------

namespace {

MouldSolveSettings sMouldSolveSettings() {
  MouldSolveSettings s;
  s.relaxation = gCoolCompute.solver_relaxation;
  s.max_iterations = gCoolCompute.solver_iterations;
  s.tolerance = gCoolCompute.solver_tolerance;
  s.t_lo = std::min(gCoolProcess.coolant_temperature, gCoolProcess.ambient_temperature);
  s.t_hi = 0.5 * (gCoolProcess.melt_temperature + gCoolProcess.eject_temperature);
  s.mean_unknowns = 2 * gCool.part_elements;
  s.columns = &gMouldSystem.columns;
  s.threads = gMouldSolve.threads;
  s.lagged = {&gMouldSystem.lagged, &gMouldSystem.D};
  return s;
}

// The opening lines of both solvers; x := the wall temperatures.
void vOpenMouldSolve() {
  if (gCoolProcess.control_mode == kEjectTemperatureControl) {
    vMessage(kConsoleLog, " Eject Temperature Control, Cooling Time     = %-7.2lf sec\n", gCoolProcess.cooling_time);
  } else if (gCoolProcess.control_mode == kCoolingTimeControl) {
    vMessage(kConsoleLog, " Cooling Time Control, Cooling Time          = %-7.2lf sec\n", gCoolProcess.cooling_time);
  }
  vMessage(kConsoleLog, " Equation Solver in Degree of Freedom        = %-5d\n", gCool.unknowns - gCool.mould_elements);
  CoolModel& m = gCool;
  std::copy(m.wall_temperature.begin(), m.wall_temperature.begin() + m.unknowns + 1, m.solver_temperature.begin());
}

void vLogLine(const std::string& line) { vMessage(kConsoleLog, "%s", line.c_str()); }

}  // namespace

void vSolveMoldGaussSeidel() {
  vOpenMouldSolve();
  const MouldSystem& sys = gMouldSystem;
  int mode = gCoolCompute.solved_unknown_mode;
  gMouldSolve.last = sSolveGaussSeidel(sys.rows, sys.b, sys.piv, sys.par, sMouldSolveSettings(), mode,
                                       gCool.solver_temperature, vLogLine);
  gCoolCompute.solved_unknown_mode = mode;
  if (gMouldSolve.last.status == MouldSolveStatus::kNoDivisor) {
    const size_t u = static_cast<size_t>(gMouldSolve.last.row);
    vMessage(kConsoleReport, " The mould solve stopped: row %d has no coefficient in column %d.\n", gMouldSolve.last.row,
             mode == 1 ? sys.par[u] : sys.piv[u]);
  }
}

void vSolveMoldIterative() {
  vOpenMouldSolve();
  const MouldSystem& sys = gMouldSystem;
  gMouldSolve.last = sSolveIterative(sys.rows, sys.b, sMouldSolveSettings(), gCool.solver_temperature, vLogLine);
}
