// The mould temperature solvers on the compressed rows of the boundary-element system: an
// under-relaxed Gauss-Seidel sweep with clamping, and a Krylov solver for unsymmetric systems:
// the stabilised biconjugate gradient method (BiCGSTAB) in place of the conjugate gradient
// squared method (CGS). CGS squares the biconjugate residual polynomial and diverged on a plate
// in a mould block from its first wall temperatures (residual 1e4 to 1e15 in 500 iterations)
// where BiCGSTAB converges in about 50; both take the same matrix products per iteration.
// Rows and columns are the mould unknowns 1..n; every row holds only its surviving coefficients.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Compressed rows: row u's slots are first[u] .. first[u+1]-1 (0-based slot positions), each a
// column (1..n) and a single-precision value. first has n + 2 entries (first[0] unused). The
// columns are kept as runs of consecutive columns: a row's near couplings are long runs of
// neighbouring unknowns (about a hundred slots per run on a mould block), so that the columns
// cost next to nothing beside the values. Run r starts at slot run_slot[r] with column
// run_column[r]; row u's runs are run_first[u] .. run_first[u+1]-1. Rows whose runs would be
// short (a few slots each) keep their columns slot by slot instead (`by_slot`, column[k] for
// slot k, no runs): 4 bytes a slot in place of 8 a run, and rows can then be walked side by side.
struct MouldRows {
  int n = 0;
  std::vector<int> first;
  std::vector<float> value;
  std::vector<int> run_first;
  std::vector<int> run_column;
  std::vector<int> run_slot;
  int started = 0;   // rows whose first slot is set (while appending)

  std::vector<int> column;   // by_slot: per slot
  bool by_slot = false;

  void vStart(int rows, bool slot_columns = false);   // empty rows, ready for vAppend row by row
  void vAppend(int row, int col, float v);  // rows must come in increasing order
  // vAppend of each (column, value) of `slots` in turn, at once.
  void vAppendRow(int row, const std::vector<std::pair<int, float>>& slots);
  void vEndRows();                          // closes the rows not yet appended to
  // The value of column col in row u, or 0 with found = false.
  float fCoefficient(int u, int col, bool& found) const;
  // f(column, slot) for row u's slots in slot order.
  template <typename F>
  void vForEach(int u, F f) const {
    const size_t uu = static_cast<size_t>(u);
    if (by_slot) {
      for (int k = first[uu]; k < first[uu + 1]; ++k) f(column[static_cast<size_t>(k)], k);
      return;
    }
    const int runs_end = run_first[uu + 1];
    for (int r = run_first[uu]; r < runs_end; ++r) {
      const size_t rr = static_cast<size_t>(r);
      const int end = r + 1 < runs_end ? run_slot[rr + 1] : first[uu + 1];
      int col = run_column[rr];
      for (int k = run_slot[rr]; k < end; ++k) f(col++, k);
    }
  }

  // f(lane, column, slot) for rows first_row .. last_row, kLanes of them side by side: each row's
  // slots in slot order, as vForEach gives them, one row per lane at a time, and done(lane, row)
  // once the row's last slot is through; a lane then takes the next row. The lanes go side by side
  // over the stretches where all of them are inside a run, so that sums kept per lane do not wait
  // on one another.
  template <int kLanes, typename F, typename D>
  void vForRowsSideBySide(int first_row, int last_row, F f, D done) const {
    int row[kLanes], run[kLanes], runs_end[kLanes], col[kLanes], slot[kLanes], left[kLanes];
    int next = first_row;
    auto vTake = [&](int l) {
      row[l] = next <= last_row ? next++ : 0;
      const size_t uu = static_cast<size_t>(row[l]);
      run[l] = row[l] != 0 ? run_first[uu] : 0;
      runs_end[l] = row[l] != 0 ? run_first[uu + 1] : 0;
      left[l] = 0;
    };
    for (int l = 0; l < kLanes; ++l) vTake(l);
    for (;;) {
      bool all = true, any = false;
      for (int l = 0; l < kLanes; ++l) {
        while (row[l] != 0 && left[l] == 0) {
          if (run[l] < runs_end[l]) {
            const size_t rr = static_cast<size_t>(run[l]);
            col[l] = run_column[rr];
            slot[l] = run_slot[rr];
            left[l] = (run[l] + 1 < runs_end[l] ? run_slot[rr + 1] : first[static_cast<size_t>(row[l]) + 1]) - slot[l];
            ++run[l];
          } else {
            done(l, row[l]);
            vTake(l);
          }
        }
        all = all && row[l] != 0;
        any = any || row[l] != 0;
      }
      if (!any) return;
      if (!all) {
        // The last rows of the range: their current runs one at a time.
        for (int l = 0; l < kLanes; ++l) {
          for (int t = 0; t < left[l]; ++t) f(l, col[l] + t, slot[l] + t);
          left[l] = 0;
        }
        continue;
      }
      int len = left[0];
      for (int l = 1; l < kLanes; ++l) len = std::min(len, left[l]);
      for (int t = 0; t < len; ++t)
        for (int l = 0; l < kLanes; ++l) f(l, col[l] + t, slot[l] + t);
      for (int l = 0; l < kLanes; ++l) col[l] += len, slot[l] += len, left[l] -= len;
    }
  }

 private:
  void vStartRowsUpTo(int row);
  int last_column_ = 0;
};

// The unknowns the rows are written in: y_k = (x_k - offset[k]) / scale[k], x the temperatures
// (1..n; empty: y = x). Offsets near the temperatures keep the small differences that matter
// (a channel wall a millionth of a kelvin off its coolant under a large heat-transfer
// coefficient) from being lost to single precision, and the scales keep such a column from
// swamping its rows.
struct ColumnMap {
  std::vector<double> offset;   // K
  std::vector<double> scale;
  bool bIdentity() const { return offset.empty(); }
  double dTemperature(size_t k, double y) const { return bIdentity() ? y : offset[k] + scale[k] * y; }
  double dUnknown(size_t k, double x) const { return bIdentity() ? x : (x - offset[k]) / scale[k]; }
  double dScale(size_t k) const { return bIdentity() ? 1.0 : scale[k]; }
};

struct LaggedBlocks;

// The couplings the rows leave out (cool/laggedblocks.h) and the right-hand side share that
// stands for them at the wall temperatures of the last refresh. Given, the solvers take them at
// their own iterates: the solve then meets the whole system, not only its kept rows.
struct LaggedCouplings {
  const LaggedBlocks* blocks = nullptr;
  const std::vector<float>* rhs = nullptr;   // per row: minus the lagged sum at the refresh
};

struct MouldSolveSettings {
  double relaxation = 1.0;     // Gauss-Seidel only
  int max_iterations = 100;
  double tolerance = 1e-6;     // on the sum of squared changes of one iteration
  double t_lo = 0.0, t_hi = 1e30;   // K
  int mean_unknowns = 0;       // iterative solver's end message: the mean over unknowns 1..this (clipped to n)
  const ColumnMap* columns = nullptr;   // the unknowns of the rows; none: the temperatures
  int threads = 1;             // iterative solver: its matrix products (results alike on any count)
  LaggedCouplings lagged;      // none: the lagged couplings stay at the refresh's values
};

enum class MouldSolveStatus {
  kConverged,
  kIterationLimit,   // C2003, the values reached stand
  kNoDivisor,        // Gauss-Seidel: a row without a usable coefficient in its solved-for column
  kBreakdown,        // iterative: a zero denominator, a value that is not finite or iterates that ran
                     // away (a root mean square change above 1e4 K in one iteration); last x before kept
};

struct MouldSolveResult {
  MouldSolveStatus status = MouldSolveStatus::kConverged;
  int iterations = 0;
  double change_sum = 0.0;
  int row = 0;                // kNoDivisor: the row
  double convergence_temperature = 0.0;   // degC, as the end line prints it
};

// Receives each log line of a solve (the text as printed, with its line ends).
using MouldLog = std::function<void(const std::string&)>;

// Both solvers take and return temperatures x (1..n); they iterate on the unknowns of
// settings.columns, and every change, bound and relative change they test or report is one of
// temperature.
// Gauss-Seidel: x (1..n) starts as given and is overwritten. mode 1 solves row u for par[u],
// mode 2 for piv[u]; mode is switched to 2 (and kept) as the sweep counts near the limit. The
// lagged couplings, where given, are taken at the values of the start of each sweep.
MouldSolveResult sSolveGaussSeidel(const MouldRows& rows, const std::vector<float>& b, const std::vector<int>& piv,
                                   const std::vector<int>& par, const MouldSolveSettings& settings, int& mode,
                                   std::vector<float>& x, const MouldLog& log);

// BiCGSTAB: x (1..n) starts as given and is overwritten. Work vectors in double; the bounds
// [t_lo, t_hi] are applied to the result.
MouldSolveResult sSolveIterative(const MouldRows& rows, const std::vector<float>& b,
                                 const MouldSolveSettings& settings, std::vector<float>& x, const MouldLog& log);

// ---- Stage routines over the program's records -------------------------------------------------
// Both solve gMouldSystem (cool/records.h) for gCool.solver_temperature, starting from
// gCool.wall_temperature, with [Cool_ComputeData] entries 5 (relaxation, Gauss-Seidel), 6 (sweep
// or iteration limit) and 7 (tolerance on the sum of squared changes); values are kept between
// T_lo = min(process coolant, ambient) and T_hi = (melt + eject) / 2. Log lines (console and
// log): the cooling-time line of the control mode, " Equation Solver in Degree of Freedom ...",
// the progress lines (every 50 sweeps, every 20 iterations of the iterative solver, and once at
// the end) and the convergence temperature (Gauss-Seidel: unknown 2; iterative: the mean over the first 2 x part
// header elements that exist). C2003 when the limit is passed, the values reached stand; a
// breakdown or a value that is not finite also gives C2003 and keeps the last finite values. The
// outcome is left in gMouldSolve.last.
// vSolveMoldGaussSeidel keeps its solved-for-unknown mode in gCoolCompute.solved_unknown_mode
// (1 partner, 2 pivot); a row whose solved-for column has no coefficient ends the solve with
// " The mould solve stopped: row %d has no coefficient in column %d.\n" (console and report),
// the values reached so far standing.
void vSolveMoldGaussSeidel();
void vSolveMoldIterative();   // BiCGSTAB
