// `SAMG` over hypre: checks the system, starts MPI and hypre once per process, builds a fresh
// BoomerAMG hierarchy and runs preconditioned CG or GMRES on it.
#include "linsolve/samg.h"

#include <mpi.h>
#include <HYPRE.h>
#include <HYPRE_parcsr_ls.h>
#include <_hypre_utilities.h>   // hypre_CTAlloc: hypre takes over (and frees) the kind map
#include <_hypre_parcsr_ls.h>   // the levels of a set-up hierarchy (matrices, interpolations)

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <mutex>
#include <vector>

#include "linsolve/csr.h"
#include "linsolve/multigrid.h"
#include "linsolve/session.h"

namespace {

// Settings of the three setters; they last until changed.
struct SamgSettings {
  int nThreads = 1;
  int iModeMess = -1;
  int iNtypGalerkin = 0;
  int iReuse = 0;   // SAMG_SET_HIERARCHY_REUSE: 1 the next call may use the kept hierarchy
};
SamgSettings gSamg;
SamgCallSummary gLastCall;

double dSecondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// BoomerAMG options (hypre's codes).
constexpr int kCoarsenHmis = 10;
constexpr int kInterpExtPlusI = 6;
constexpr int kRelaxL1SymmetricGs = 8;
constexpr int kAggressiveLevels = 1;
constexpr int kPmaxScalar = 3, kPmaxSystem = 4;
constexpr double kStrengthScalar = 0.25, kStrengthSystem = 0.8;
constexpr int kGmresRestart = 50;
// Relative tolerance of the symmetry test (against the diagonal scale of each pair).
constexpr double kSymmetryTolerance = 1e-10;

// ---- MPI and hypre, once per process ----

// OpenMPI keeps what its start-up allocates until exit and frees part of it only from modules it
// has unloaded by then, so LeakSanitizer would report it with stacks that no suppression can
// match. Its start and end are therefore kept out of leak checking; everything else is checked.
struct LeakCheckPause {
#if defined(__SANITIZE_ADDRESS__)
  LeakCheckPause() { __lsan_disable(); }
  ~LeakCheckPause() { __lsan_enable(); }
#else
  LeakCheckPause() {}
  ~LeakCheckPause() {}
#endif
  LeakCheckPause(const LeakCheckPause&) = delete;
  LeakCheckPause& operator=(const LeakCheckPause&) = delete;
};

bool gbLibraryReady = false;
bool gbMpiStartedHere = false;
// Each process keeps OpenMPI's session files in a folder of its own (linsolve/session.h).
void vUsePrivateSessionFolder() {
  if (std::getenv("OMPI_MCA_orte_tmpdir_base") != nullptr) return;
  const std::string folder = sMakePrivateSessionFolder();
  if (!folder.empty()) setenv("OMPI_MCA_orte_tmpdir_base", folder.c_str(), 0);
}

void vForgetKeptHierarchy();

void vStopSolverLibrary() {
  vForgetKeptHierarchy();
  LeakCheckPause pause;
  HYPRE_Finalize();
  int bFinalized = 0;
  MPI_Finalized(&bFinalized);
  if (gbMpiStartedHere && !bFinalized) MPI_Finalize();
  vRemoveSessionFolder();
}

void vStartSolverLibrary() {
  LeakCheckPause pause;
  int bStarted = 0;
  MPI_Initialized(&bStarted);
  if (!bStarted) {
    // Without a launcher OpenMPI would fork a helper daemon and look for network interfaces;
    // these keep a single process to itself. Under mpirun the launcher's settings stand.
    if (std::getenv("OMPI_COMM_WORLD_SIZE") == nullptr) {
      setenv("OMPI_MCA_ess_singleton_isolated", "1", 0);
      setenv("OMPI_MCA_pml", "ob1", 0);
      setenv("OMPI_MCA_btl", "self", 0);
      setenv("OMPI_MCA_if", "^linux_ipv6,posix_ipv4", 0);
      vUsePrivateSessionFolder();
    }
    int provided = 0;
    if (MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided) != MPI_SUCCESS) {
      vRemoveSessionFolder();
      return;
    }
    gbMpiStartedHere = true;
  }
  if (HYPRE_Init() != 0) return;
  std::atexit(vStopSolverLibrary);
  gbLibraryReady = true;
}

bool bSolverLibraryReady() {
  static std::once_flag once;
  std::call_once(once, vStartSolverLibrary);
  return gbLibraryReady;
}

// ---- hypre objects, released on every path ----

struct HypreParMatrix {
  hypre_ParCSRMatrix* m = nullptr;
  ~HypreParMatrix() {
    if (m) hypre_ParCSRMatrixDestroy(m);
  }
};
struct HypreParVector {
  hypre_ParVector* v = nullptr;
  ~HypreParVector() {
    if (v) hypre_ParVectorDestroy(v);
  }
};
struct HypreSolver {
  HYPRE_Solver s = nullptr;
  HYPRE_Int (*destroy)(HYPRE_Solver) = nullptr;
  ~HypreSolver() {
    if (s) destroy(s);
  }
};

// The hierarchy of the last solve of a scalar system that built one, with the rows and columns
// and the Krylov method it was built for, and what its own solve took. The cycle takes the matrix it is given as its
// finest level, so a later system with the same pattern can be preconditioned by it: the coarse
// levels are those of the old values.
struct KeptHierarchy {
  MgHierarchy h;
  bool bValid = false;
  bool bForCg = true;
  std::vector<int> ia, ja;
  int nFreshIterations = 0;   // of the solve that built it
  double dFreshEps = 0.0;     // and its tolerance
  // The same rows and columns (ia and ja of n rows and nnz entries, read only as far as that
  // many).
  bool bSamePattern(int n, int nnz, const int* ia_in, const int* ja_in) const {
    if (!bValid || static_cast<int>(ia.size()) != n + 1 || static_cast<int>(ja.size()) != nnz) return false;
    if (!std::equal(ia.begin(), ia.end(), ia_in)) return false;
    return std::equal(ja.begin(), ja.end(), ja_in);
  }
  bool bMatches(bool bCg, int n, const int* ia_in, const int* ja_in) const {
    return bValid && bCg == bForCg && bSamePattern(n, static_cast<int>(ja.size()), ia_in, ja_in);
  }
  void vForget() {
    bValid = false;
    h = MgHierarchy{};
    ia.clear();
    ja.clear();
  }
};
KeptHierarchy gKept;
void vForgetKeptHierarchy() { gKept.vForget(); }

// The system as the solve needs it: 0-based columns, row sizes, the start vector.
struct SamgSystem {
  int n = 0;
  const int* ia = nullptr;
  const int* ja = nullptr;
  const double* a = nullptr;
  const double* f = nullptr;
  int nsys = 1;
  std::vector<int> kind;   // unknown kind 0..nsys-1 per equation (nsys > 1)
  MgCsrView view() const { return {n, n, 1, ia, ja, a}; }
};

// The matrix handed to the set-up, filled in place: with one process the whole matrix is the
// "diagonal" block of hypre's parallel layout, its column numbers the global ones, no
// off-process part. The assembling interface would put the same entries in the same order (the
// diagonal already first) at several times the cost.
// The row and column starts are handed over on the stack: hypre copies them from release 2.21 on
// (earlier releases kept the pointer and freed it).
static_assert(HYPRE_RELEASE_NUMBER >= 22100, "hypre 2.21 or later is needed");
bool bMakeParMatrix(const SamgSystem& sys, HypreParMatrix& m) {
  const int n = sys.n;
  const int nnz = sys.ia[n] - 1;
  HYPRE_BigInt starts[2] = {0, n};
  m.m = hypre_ParCSRMatrixCreate(MPI_COMM_SELF, n, n, starts, starts, 0, nnz, 0);
  if (!m.m || hypre_ParCSRMatrixInitialize(m.m) != 0) return false;
  hypre_CSRMatrix* diag = hypre_ParCSRMatrixDiag(m.m);
  HYPRE_Int* ia = hypre_CSRMatrixI(diag);
  HYPRE_Int* ja = hypre_CSRMatrixJ(diag);
  HYPRE_Real* a = hypre_CSRMatrixData(diag);
  if (!ia || !ja || !a) return false;
  for (int r = 0; r <= n; ++r) ia[r] = sys.ia[r] - 1;
  for (int k = 0; k < nnz; ++k) ja[k] = sys.ja[k] - 1;
  std::copy(sys.a, sys.a + nnz, a);
  hypre_CSRMatrixSetRownnz(diag);
  hypre_ParCSRMatrixSetNumNonzeros(m.m);
  hypre_ParCSRMatrixSetDNumNonzeros(m.m);
  return true;
}

bool bMakeParVector(int n, const double* values, HypreParVector& v) {
  HYPRE_BigInt starts[2] = {0, n};
  v.v = hypre_ParVectorCreate(MPI_COMM_SELF, n, starts);
  if (!v.v || hypre_ParVectorInitialize(v.v) != 0) return false;
  HYPRE_Real* data = hypre_VectorData(hypre_ParVectorLocalVector(v.v));
  if (!data) return false;
  std::copy(values, values + n, data);
  return true;
}

void vConfigureAmg(HYPRE_Solver amg, const SamgSystem& sys) {
  const bool bSystem = sys.nsys > 1;
  HYPRE_BoomerAMGSetTol(amg, 0.0);
  HYPRE_BoomerAMGSetMaxIter(amg, 1);
  HYPRE_BoomerAMGSetPrintLevel(amg, 0);
  HYPRE_BoomerAMGSetCoarsenType(amg, kCoarsenHmis);
  HYPRE_BoomerAMGSetInterpType(amg, kInterpExtPlusI);
  HYPRE_BoomerAMGSetPMaxElmts(amg, bSystem ? kPmaxSystem : kPmaxScalar);
  HYPRE_BoomerAMGSetAggNumLevels(amg, kAggressiveLevels);
  HYPRE_BoomerAMGSetRelaxType(amg, kRelaxL1SymmetricGs);
  HYPRE_BoomerAMGSetNumSweeps(amg, 1);
  HYPRE_BoomerAMGSetStrongThreshold(amg, bSystem ? kStrengthSystem : kStrengthScalar);
  if (bSystem) {
    HYPRE_BoomerAMGSetNumFunctions(amg, sys.nsys);
    HYPRE_Int* kind = hypre_CTAlloc(HYPRE_Int, sys.n, HYPRE_MEMORY_HOST);
    for (int i = 0; i < sys.n; ++i) kind[i] = sys.kind[i];
    HYPRE_BoomerAMGSetDofFunc(amg, kind);
  }
}

// A level matrix of the set-up as our own copy; false for a part outside this process (none
// with MPI_COMM_SELF, checked all the same).
bool bCopyLevelMatrix(hypre_ParCSRMatrix* m, MgCsr& out) {
  if (!m) return false;
  hypre_CSRMatrix* diag = hypre_ParCSRMatrixDiag(m);
  hypre_CSRMatrix* offd = hypre_ParCSRMatrixOffd(m);
  if (!diag || (offd && hypre_CSRMatrixNumNonzeros(offd) > 0)) return false;
  out.rows = hypre_CSRMatrixNumRows(diag);
  out.cols = hypre_CSRMatrixNumCols(diag);
  const HYPRE_Int* ia = hypre_CSRMatrixI(diag);
  const HYPRE_Int* ja = hypre_CSRMatrixJ(diag);
  const HYPRE_Real* a = hypre_CSRMatrixData(diag);
  const int nnz = ia[out.rows];
  out.ia.assign(ia, ia + out.rows + 1);
  out.ja.assign(ja, ja + nnz);
  out.a.assign(a, a + nnz);
  return true;
}

// BoomerAMG's set-up (serial) for the system, its levels taken over into h.
bool bBuildHierarchy(const SamgSystem& sys, MgHierarchy& h) {
  HypreParMatrix A;
  HypreParVector b, v;
  const std::vector<double> zero(sys.n, 0.0);
  if (!bMakeParMatrix(sys, A) || !bMakeParVector(sys.n, sys.f, b) || !bMakeParVector(sys.n, zero.data(), v)) {
    return false;
  }
  auto parA = reinterpret_cast<HYPRE_ParCSRMatrix>(A.m);
  auto parB = reinterpret_cast<HYPRE_ParVector>(b.v);
  auto parX = reinterpret_cast<HYPRE_ParVector>(v.v);
  HypreSolver amg{nullptr, HYPRE_BoomerAMGDestroy};
  HYPRE_ClearAllErrors();
  HYPRE_BoomerAMGCreate(&amg.s);
  vConfigureAmg(amg.s, sys);
  const HYPRE_Int err = HYPRE_BoomerAMGSetup(amg.s, parA, parB, parX);
  HYPRE_ClearAllErrors();
  if (err != 0) return false;
  auto* data = reinterpret_cast<hypre_ParAMGData*>(amg.s);
  const int nLevels = hypre_ParAMGDataNumLevels(data);
  if (nLevels < 1) return false;
  hypre_ParCSRMatrix** levelA = hypre_ParAMGDataAArray(data);
  hypre_ParCSRMatrix** levelP = hypre_ParAMGDataPArray(data);
  h = MgHierarchy{};
  h.levels.resize(nLevels);
  for (int l = 0; l < nLevels; ++l) {
    MgLevel& L = h.levels[l];
    if (l > 0 && !bCopyLevelMatrix(levelA[l], L.A)) return false;
    if (l + 1 < nLevels) {
      if (!bCopyLevelMatrix(levelP[l], L.P)) return false;
      L.R = mgTranspose(L.P);
    }
  }
  return true;
}

enum class Method { kCg, kGmres };

struct KrylovResult {
  bool bRan = false;        // set-up and iteration went through without a hard error
  bool bConverged = false;
  bool bReused = false;     // preconditioned by the kept hierarchy
  int nIterations = 0;
  double dResidual = 0.0;   // ||f - A x|| of the returned x
  double dSetupSeconds = 0.0, dSolveSeconds = 0.0;
};

// Iterations a reused hierarchy gets before the fresh retry: about twice what its own solve took,
// scaled to the tolerance asked (a tighter one needs proportionally more), at most nLimit.
int iReuseCap(double eps, int nLimit) {
  const double scale = std::max(1.0, std::log(eps) / std::log(gKept.dFreshEps));
  const double cap = std::max(2.0 * gKept.nFreshIterations * scale, gKept.nFreshIterations + 2.0);
  return static_cast<int>(std::min<double>(nLimit, std::ceil(cap)));
}

// One preconditioned Krylov run from x (in/out), with a hierarchy of its own, or with the kept one
// when `bReuse` and it fits (then at most iReuseCap iterations). A run on a scalar system keeps its
// hierarchy.
KrylovResult runKrylov(Method method, const SamgSystem& sys, double eps, int nLimit,
                       std::vector<double>& x, bool bReuse) {
  KrylovResult out;
  const auto t0 = std::chrono::steady_clock::now();
  const bool bKeepable = sys.nsys == 1;
  out.bReused = bReuse && bKeepable && gKept.bMatches(method == Method::kCg, sys.n, sys.ia, sys.ja);
  MgHierarchy fresh;
  if (!out.bReused) {
    gKept.vForget();
    if (!bBuildHierarchy(sys, fresh)) return out;
  }
  MgHierarchy& h = out.bReused ? gKept.h : fresh;
  const MgCsrView A = sys.view();
  if (!bMgPrepare(h, A, gSamg.nThreads, !out.bReused)) return out;
  out.dSetupSeconds = dSecondsSince(t0);
  const int nRun = out.bReused ? iReuseCap(eps, nLimit) : nLimit;
  const MgKrylovResult run =
      method == Method::kCg
          ? mgConjugateGradients(h, A, sys.f, x.data(), eps, nRun, gSamg.nThreads)
          : mgGmres(h, A, sys.f, x.data(), eps, nRun, kGmresRestart, gSamg.nThreads);
  out.dSolveSeconds = dSecondsSince(t0) - out.dSetupSeconds;
  out.nIterations = run.nIterations;
  out.dResidual = run.dResidual;
  out.bRan = run.bRan;
  out.bConverged = run.bConverged;
  if (!out.bReused && bKeepable && out.bRan) {
    gKept.h = std::move(fresh);
    gKept.bValid = true;
    gKept.bForCg = method == Method::kCg;
    gKept.nFreshIterations = run.nIterations;
    gKept.dFreshEps = eps;
    gKept.ia.assign(sys.ia, sys.ia + sys.n + 1);
    gKept.ja.assign(sys.ja, sys.ja + (sys.ia[sys.n] - 1));
  }
  return out;
}

// Iteration limit from the ncyc code: the digits after the first three, or the code itself
// below 1000.
int iCycleLimit(int ncyc) {
  if (ncyc < 1000) return ncyc;
  int tail = 1;
  for (int rest = ncyc; rest >= 1000; rest /= 10) tail *= 10;
  return ncyc % tail;
}

int iSolve(int nnu, int nna, int nsys, const int* ia, const int* ja, const double* a,
           const double* f, double* u, const int* iu, int ndiu, int matrix, double& res_in,
           double& res_out, int& ncyc_done, int ifirst, double eps, int ncyc, SamgCallSummary& sum) {
  const int nLimit = iCycleLimit(ncyc);
  const int symmetryDigit = matrix / 10, rowSumDigit = matrix % 10;
  if (nnu < 1 || nna < nnu || nsys < 1 || !ia || !ja || !a || !f || !u) return kSamgBadArgument;
  if (symmetryDigit < 1 || symmetryDigit > 2 || rowSumDigit < 1 || rowSumDigit > 2) {
    return kSamgBadArgument;
  }
  if ((ifirst != 0 && ifirst != 1) || !(eps > 0.0 && eps < 1.0) || nLimit < 1) {
    return kSamgBadArgument;
  }
  CsrRules rules;
  rules.bDiagonalFirst = true;
  // The rows and columns of the kept hierarchy passed this check when it was built (the pressure
  // iteration passes the same pattern call after call): comparing costs a fraction of checking.
  if (!gKept.bSamePattern(nnu, nna, ia, ja) && iCheckCsr(nnu, nna, ia, ja, rules) != CsrFault::kNone) {
    return kSamgBadStructure;
  }
  if (!bAllFinite(a, nna) || !bAllFinite(f, nnu) || (ifirst == 0 && !bAllFinite(u, nnu))) {
    return kSamgNonFiniteInput;
  }
  for (int r = 1; r <= nnu; ++r) {
    if (a[ia[r - 1] - 1] == 0.0) return kSamgZeroDiagonal;
  }

  SamgSystem sys{nnu, ia, ja, a, f, nsys, {}};
  if (nsys > 1) {
    sys.kind.resize(nnu);
    if (ndiu >= nnu && iu) {
      for (int i = 0; i < nnu; ++i) {
        if (iu[i] < 1 || iu[i] > nsys) return kSamgBadArgument;
        sys.kind[i] = iu[i] - 1;
      }
    } else {
      if (nnu % nsys != 0) return kSamgBadArgument;
      for (int i = 0; i < nnu; ++i) sys.kind[i] = i % nsys;
    }
  }

  std::vector<double> x(nnu, 0.0);
  if (ifirst == 0) x.assign(u, u + nnu);
  const double fNorm = dNorm2(f, nnu);
  res_in = ifirst == 0 ? dMgResidualNorm(sys.view(), f, x.data(), gSamg.nThreads) : fNorm;
  if (ifirst == 0 && !(res_in < fNorm)) {
    // A start no better than zero: the iteration starts from zero.
    std::fill(x.begin(), x.end(), 0.0);
    res_in = fNorm;
  }
  if (fNorm == 0.0) {
    // The exact solution; no iteration needed (and none could measure a relative reduction).
    std::fill(u, u + nnu, 0.0);
    return kSamgOk;
  }
  if (res_in <= eps * fNorm) {
    std::copy(x.begin(), x.end(), u);
    res_out = res_in;
    sum.dRelativeResidual = res_in / fNorm;
    return kSamgOk;
  }
  if (!bSolverLibraryReady()) return kSamgLibraryFailure;

  const auto t0 = std::chrono::steady_clock::now();
  const bool bSymmetric = bCsrSymmetricDiagonalFirst(nnu, ia, ja, a, kSymmetryTolerance, gSamg.nThreads);
  sum.dSetupSeconds = dSecondsSince(t0);
  Method method = bSymmetric ? Method::kCg : Method::kGmres;
  const std::vector<double> start = x;
  bool bReuse = gSamg.iReuse == 1;
  auto iterate = [&] {
    const KrylovResult run = runKrylov(method, sys, eps, nLimit, x, bReuse);
    sum.bReused = sum.bReused || run.bReused;
    ncyc_done += run.nIterations;
    sum.dSetupSeconds += run.dSetupSeconds;
    sum.dSolveSeconds += run.dSolveSeconds;
    return run;
  };
  KrylovResult run = iterate();
  if (run.bReused && (!run.bConverged || !bAllFinite(x.data(), nnu))) {
    // The old hierarchy did not serve this matrix: a fresh one from the same start.
    bReuse = false;
    x = start;
    run = iterate();
  }
  if (method == Method::kCg && (!run.bRan || !bAllFinite(x.data(), nnu))) {
    // Symmetric but not positive definite enough for CG: GMRES from the same start.
    method = Method::kGmres;
    x = start;
    run = iterate();
  }
  sum.sMethod = method == Method::kCg ? "AMG-CG" : "AMG-GMRES";
  std::copy(x.begin(), x.end(), u);
  if (!bAllFinite(x.data(), nnu)) return kSamgNonFiniteResult;
  res_out = run.bRan ? run.dResidual : dMgResidualNorm(sys.view(), f, x.data(), gSamg.nThreads);
  sum.dRelativeResidual = res_out / fNorm;
  if (!std::isfinite(res_out)) return kSamgNonFiniteResult;
  if (!run.bRan) return kSamgSolverFailure;
  if (run.bConverged) return kSamgOk;
  // Stopped by the limit: usable only when the iteration got anywhere (a singular system with a
  // right-hand side outside its range stagnates or blows up).
  return res_out < res_in ? kSamgIterationLimit : kSamgDiverged;
}

}  // namespace

void SAMG(int nnu, int nna, int nsys, const int* ia, const int* ja, const double* a,
          const double* f, double* u, const int* iu, int ndiu, const int* /*ip*/, int /*ndip*/,
          int matrix, const int* /*iscale*/, double& res_in, double& res_out, int& ncyc_done,
          int& ierr, int /*nsolve*/, int ifirst, double eps, int ncyc, int /*iswtch*/,
          double /*a_cmplx*/, double /*g_cmplx*/, double /*p_cmplx*/, double /*w_avrge*/,
          double /*chktol*/, int /*idump*/, int /*iout*/) {
  res_in = 0.0;
  res_out = 0.0;
  ncyc_done = 0;
  SamgCallSummary sum;
  ierr = iSolve(nnu, nna, nsys, ia, ja, a, f, u, iu, ndiu, matrix, res_in, res_out, ncyc_done,
                ifirst, eps, ncyc, sum);
  sum.nIterations = ncyc_done;
  sum.ierr = ierr;
  gLastCall = sum;
  if (gSamg.iModeMess >= 0) {
    std::fprintf(stderr,
                 "SAMG: %d unknowns, nsys %d, %s, %d iterations, relative residual %.3e, "
                 "set-up %.3f s, solve %.3f s, galerkin %d, ierr %d (%s)\n",
                 nnu, nsys, sum.sMethod, ncyc_done, sum.dRelativeResidual, sum.dSetupSeconds,
                 sum.dSolveSeconds, gSamg.iNtypGalerkin, ierr, sSamgErrorText(ierr));
  }
}

void SAMG_SET_OMP_NUM_THREADS_EXTERNAL(int nThreads) { gSamg.nThreads = nThreads < 1 ? 1 : nThreads; }
void SAMG_SET_MODE_MESS(int iMode) { gSamg.iModeMess = iMode; }
void SAMG_SET_NTYP_GALERKIN(int iType) { gSamg.iNtypGalerkin = iType; }
void SAMG_SET_HIERARCHY_REUSE(int iReuse) { gSamg.iReuse = iReuse == 1 ? 1 : 0; }

SamgCallSummary SamgLastCall() { return gLastCall; }

const char* sSamgErrorText(int ierr) {
  switch (ierr) {
    case kSamgOk: return "converged";
    case kSamgIterationLimit: return "iteration limit reached";
    case kSamgBadArgument: return "bad argument";
    case kSamgBadStructure: return "bad matrix structure";
    case kSamgNonFiniteInput: return "NaN or Inf in the input";
    case kSamgZeroDiagonal: return "zero diagonal entry";
    case kSamgSolverFailure: return "solver failure";
    case kSamgNonFiniteResult: return "NaN or Inf in the result";
    case kSamgLibraryFailure: return "MPI or hypre could not be started";
    case kSamgDiverged: return "no reduction of the residual";
    default: return "unknown code";
  }
}
