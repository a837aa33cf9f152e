// The mould temperature solvers on the compressed rows of the boundary-element system: an
// under-relaxed Gauss-Seidel sweep with clamping, and the conjugate gradient squared method (CGS).
// Rows and columns are the mould unknowns 1..n; every row holds only its surviving coefficients.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Compressed rows: row u's slots are first[u] .. first[u+1]-1 (0-based slot positions), each a
// column (1..n) and a single-precision value. first has n + 2 entries (first[0] unused).
struct MouldRows {
  int n = 0;
  std::vector<int> first;
  std::vector<int> column;
  std::vector<float> value;
  int started = 0;   // rows whose first slot is set (while appending)

  void vStart(int rows);                    // empty rows, ready for vAppend row by row
  void vAppend(int row, int col, float v);  // rows must come in increasing order
  void vEndRows();                          // closes the rows not yet appended to
  // The value of column col in row u, or 0 with found = false.
  float fCoefficient(int u, int col, bool& found) const;
};

struct MouldSolveSettings {
  double relaxation = 1.0;     // Gauss-Seidel only
  int max_iterations = 100;
  double tolerance = 1e-6;     // on the sum of squared changes of one iteration
  double t_lo = 0.0, t_hi = 1e30;   // K
  int mean_unknowns = 0;       // CGS end message: the mean over unknowns 1..this (clipped to n)
};

enum class MouldSolveStatus {
  kConverged,
  kIterationLimit,   // C2003, the values reached stand
  kNoDivisor,        // Gauss-Seidel: a row without a usable coefficient in its solved-for column
  kBreakdown,        // CGS: a zero denominator or a value that is not finite; last finite x kept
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

// Gauss-Seidel: x (1..n) starts as given and is overwritten. mode 1 solves row u for par[u],
// mode 2 for piv[u]; mode is switched to 2 (and kept) as the sweep counts near the limit.
MouldSolveResult sSolveGaussSeidel(const MouldRows& rows, const std::vector<float>& b, const std::vector<int>& piv,
                                   const std::vector<int>& par, const MouldSolveSettings& settings, int& mode,
                                   std::vector<float>& x, const MouldLog& log);

// CGS: x (1..n) starts as given and is overwritten.
MouldSolveResult sSolveCgs(const MouldRows& rows, const std::vector<float>& b, const MouldSolveSettings& settings,
                           std::vector<float>& x, const MouldLog& log);

// ---- Stage routines over the program's records -------------------------------------------------
// Both solve gMouldSystem (cool/records.h) for gCool.solver_temperature, starting from
// gCool.wall_temperature, with [Cool_ComputeData] entries 5 (relaxation, Gauss-Seidel), 6 (sweep
// or iteration limit) and 7 (tolerance on the sum of squared changes); values are kept between
// T_lo = min(process coolant, ambient) and T_hi = (melt + eject) / 2. Log lines (console and
// log): the cooling-time line of the control mode, " Equation Solver in Degree of Freedom ...",
// the progress lines (every 50 sweeps, every 20 CGS iterations, and once at the end) and the
// convergence temperature (Gauss-Seidel: unknown 2; CGS: the mean over the first 2 x part
// header elements that exist). C2003 when the limit is passed, the values reached stand; a CGS
// breakdown or a value that is not finite also gives C2003 and keeps the last finite values. The
// outcome is left in gMouldSolve.last.
// vSolveMoldGaussSeidel keeps its solved-for-unknown mode in gCoolCompute.solved_unknown_mode
// (1 partner, 2 pivot); a row whose solved-for column has no coefficient ends the solve with
// " The mould solve stopped: row %d has no coefficient in column %d.\n" (console and report),
// the values reached so far standing.
void vSolveMoldGaussSeidel();
void vSolveMoldIterative();   // CGS
