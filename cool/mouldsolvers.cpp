// Mould temperature solvers (see mouldsolvers.h). Vectors are single precision like the system;
// every row sum and inner product is accumulated in double.
#include "cool/mouldsolvers.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "cool/records.h"
#include "model/units.h"
#include "runtime/message.h"

namespace {

constexpr double kModeSwitchChange = 1e-4;   // Gauss-Seidel: relative change that switches to pivots
constexpr double kCgsClampChange = 0.001;    // CGS: clamp once the relative change is this small
constexpr int kGaussSeidelProgress = 50;
constexpr int kCgsProgress = 20;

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

// y := A v over rows 1..n.
void vMultiply(const MouldRows& rows, const std::vector<float>& v, std::vector<float>& y) {
  for (int u = 1; u <= rows.n; ++u) {
    double s = 0.0;
    for (int k = rows.first[static_cast<size_t>(u)]; k < rows.first[static_cast<size_t>(u) + 1]; ++k) {
      s += static_cast<double>(rows.value[static_cast<size_t>(k)]) * v[static_cast<size_t>(rows.column[static_cast<size_t>(k)])];
    }
    y[static_cast<size_t>(u)] = static_cast<float>(s);
  }
}

double dInner(const std::vector<float>& a, const std::vector<float>& b, int n) {
  double s = 0.0;
  for (size_t u = 1; u <= static_cast<size_t>(n); ++u) s += static_cast<double>(a[u]) * b[u];
  return s;
}

}  // namespace

void MouldRows::vStart(int rows) {
  n = rows;
  first.assign(static_cast<size_t>(rows) + 2, -1);
  first[0] = 0;
  started = 0;
  column.clear();
  value.clear();
}

void MouldRows::vAppend(int row, int col, float v) {
  // Rows not yet started, up to this one, start (the skipped ones empty) where the slots stand now.
  while (started < row) first[static_cast<size_t>(++started)] = static_cast<int>(column.size());
  column.push_back(col);
  value.push_back(v);
}

void MouldRows::vEndRows() {
  while (started < n + 1) first[static_cast<size_t>(++started)] = static_cast<int>(column.size());
}

float MouldRows::fCoefficient(int u, int col, bool& found) const {
  for (int k = first[static_cast<size_t>(u)]; k < first[static_cast<size_t>(u) + 1]; ++k) {
    if (column[static_cast<size_t>(k)] == col) {
      found = true;
      return value[static_cast<size_t>(k)];
    }
  }
  found = false;
  return 0.0F;
}

MouldSolveResult sSolveGaussSeidel(const MouldRows& rows, const std::vector<float>& b, const std::vector<int>& piv,
                                   const std::vector<int>& par, const MouldSolveSettings& settings, int& mode,
                                   std::vector<float>& x, const MouldLog& log) {
  MouldSolveResult result;
  int iteration = 1;
  for (;;) {
    double largest = 0.0, sum = 0.0;
    for (int u = 1; u <= rows.n; ++u) {
      const size_t uu = static_cast<size_t>(u);
      if (mode == 1 && iteration >= settings.max_iterations - 2 && largest > kModeSwitchChange) {
        mode = 2;
        iteration = 1;
      }
      const int c = mode == 1 ? par[uu] : piv[uu];
      bool found = false;
      const double divisor = c >= 1 && c <= rows.n ? rows.fCoefficient(u, c, found) : 0.0;
      if (!found || divisor == 0.0 || !std::isfinite(divisor)) {
        result.status = MouldSolveStatus::kNoDivisor;
        result.row = u;
        result.iterations = iteration;
        return result;
      }
      const size_t cc = static_cast<size_t>(c);
      const double x_old = x[cc];
      double s = b[uu];
      for (int k = rows.first[uu]; k < rows.first[uu + 1]; ++k) {
        const int col = rows.column[static_cast<size_t>(k)];
        if (col != c) s -= static_cast<double>(rows.value[static_cast<size_t>(k)]) * x[static_cast<size_t>(col)];
      }
      double x_new = s / divisor;
      if (x_new >= settings.t_hi) x_new = settings.t_hi;
      if (x_new <= settings.t_lo) x_new = settings.t_lo;
      const double delta = x_new - x_old;
      if (x_new != 0.0) largest = std::max(largest, std::fabs(delta / x_new));
      sum += delta * delta;
      x[cc] = static_cast<float>(x_old + settings.relaxation * delta);
    }
    result.iterations = iteration;
    result.change_sum = sum;
    if (!std::isfinite(sum)) {
      // Not a number never converges; the solve cannot go on from here.
      result.status = MouldSolveStatus::kBreakdown;
      vLimitWarning(log, iteration);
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
  vConvergenceTemperature(log, result, x[rows.n >= 2 ? 2 : static_cast<size_t>(rows.n)]);
  return result;
}

MouldSolveResult sSolveCgs(const MouldRows& rows, const std::vector<float>& b, const MouldSolveSettings& settings,
                           std::vector<float>& x, const MouldLog& log) {
  MouldSolveResult result;
  const int n = rows.n;
  const size_t size = static_cast<size_t>(n) + 1;
  std::vector<float> r(size), shadow(size), u(size), p(size), q(size), x_old(size), Ap(size), w(size), Aw(size);
  vMultiply(rows, x, Ap);
  for (size_t k = 1; k < size; ++k) {
    r[k] = static_cast<float>(static_cast<double>(b[k]) - Ap[k]);
    shadow[k] = u[k] = p[k] = r[k];
  }
  int iteration = 0;
  double sum = 0.0;
  for (;;) {
    x_old = x;
    const double rho = dInner(shadow, r, n);
    if (rho == 0.0 && dInner(r, r, n) == 0.0) break;   // x solves the system already
    vMultiply(rows, p, Ap);
    const double sigma = dInner(shadow, Ap, n);
    if (rho == 0.0 || sigma == 0.0 || !std::isfinite(rho) || !std::isfinite(sigma)) {
      result.status = MouldSolveStatus::kBreakdown;
      break;
    }
    const double alpha = rho / sigma;
    for (size_t k = 1; k < size; ++k) {
      q[k] = static_cast<float>(u[k] - alpha * Ap[k]);
      w[k] = u[k] + q[k];
    }
    vMultiply(rows, w, Aw);
    bool finite = true;
    for (size_t k = 1; k < size; ++k) {
      x[k] = static_cast<float>(x[k] + alpha * w[k]);
      r[k] = static_cast<float>(r[k] - alpha * Aw[k]);
      if (!std::isfinite(x[k])) finite = false;
    }
    if (!finite) {
      x = x_old;
      result.status = MouldSolveStatus::kBreakdown;
      break;
    }
    const double beta = dInner(shadow, r, n) / rho;
    for (size_t k = 1; k < size; ++k) {
      u[k] = static_cast<float>(r[k] + beta * q[k]);
      p[k] = static_cast<float>(u[k] + beta * (q[k] + beta * p[k]));
    }
    sum = 0.0;
    double largest = 0.0;
    for (size_t k = 1; k < size; ++k) {
      const double change = static_cast<double>(x_old[k]) - x[k];
      sum += change * change;
      if (x_old[k] != 0.0F) largest = std::max(largest, std::fabs(change / x_old[k]));
    }
    const bool converged = sum < settings.tolerance;
    ++iteration;
    if (iteration % kCgsProgress == 0) vProgress(log, iteration, sum);
    if (largest <= kCgsClampChange) {
      for (size_t k = 1; k < size; ++k) {
        if (x[k] < settings.t_lo) x[k] = static_cast<float>(settings.t_lo);
        if (x[k] > settings.t_hi) x[k] = static_cast<float>(settings.t_hi);
      }
    }
    if (iteration > settings.max_iterations) {
      vLimitWarning(log, iteration);
      result.status = MouldSolveStatus::kIterationLimit;
      break;
    }
    if (converged) break;
  }
  if (result.status == MouldSolveStatus::kBreakdown) vLimitWarning(log, iteration);
  result.iterations = iteration;
  result.change_sum = sum;
  vProgress(log, iteration, sum);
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
  gMouldSolve.last = sSolveCgs(sys.rows, sys.b, sMouldSolveSettings(), gCool.solver_temperature, vLogLine);
}
