// The algebraic-multigrid call of the pressure solve (Fenvaro) and of the warpage solve (Kamrel):
// `SAMG` and its three setters, our own layer over hypre's BoomerAMG.
//
// The system: nnu equations in compressed sparse rows whose arrays start at position 0 while the
// numbers in them stay 1-based (a caller with 1-based arrays moves them down one slot, or passes
// &ia[1]): row r's entries stand at positions ia[r-1]-1 .. ia[r]-2, its first entry is the
// diagonal, columns are 1..nnu, no column twice in a row. The solution comes back in u[0..nnu-1].
//
// Method: a fresh multigrid hierarchy per call (or the kept one, see SAMG_SET_HIERARCHY_REUSE),
// built by BoomerAMG's set-up (HMIS coarsening, extended+i interpolation, at most 3
// interpolation entries per row (4 for systems), one level of aggressive coarsening, strength
// threshold 0.25 (0.8 for systems)) on the calling thread; its levels are taken over and the
// solve phase is our own (linsolve/multigrid.h): a V-cycle with one hybrid Gauss-Seidel sweep
// down and one up (Gauss-Seidel inside fixed blocks of rows, l1-Jacobi across them), the
// coarsest level solved directly, as preconditioner of conjugate gradients when the matrix is
// numerically symmetric and of restarted GMRES when it is not (whatever `matrix` claims: rows
// replaced for prescribed values make a symmetric pattern unsymmetric). Conjugate gradients that
// break down are followed by GMRES. The solve phase runs on the threads that
// SAMG_SET_OMP_NUM_THREADS_EXTERNAL gives, with the same result bit for bit on any count; the
// set-up on one. Not re-entrant.
//
// Stopping: ||f - A u|| <= eps ||f|| (Euclidean norms), or the iteration limit of ncyc. A zero f
// gives u = 0 at once, a start vector that already meets eps is returned as it is.
//
// MPI: hypre needs MPI. The first call that iterates starts MPI (unless the program already did)
// and hypre after it; both are shut down at process exit (hypre first, MPI only when started
// here). Without a launcher (OMPI_COMM_WORLD_SIZE unset) the OpenMPI settings that let a single
// process run without a helper daemon or network are set first, each unless the environment
// already has it: OMPI_MCA_ess_singleton_isolated=1, OMPI_MCA_pml=ob1, OMPI_MCA_btl=self,
// OMPI_MCA_if=^linux_ipv6,posix_ipv4. Every process solves its own whole system (MPI_COMM_SELF).
#pragma once

// ierr values. Negative: a usable but unconverged u; positive: no solution (u then holds the
// start vector, zero, or the last iterate, and must not be used).
inline constexpr int kSamgOk = 0;
inline constexpr int kSamgIterationLimit = -1;   // limit of ncyc reached; u holds the last iterate
inline constexpr int kSamgBadArgument = 1;       // counts, nsys/iu, matrix, ifirst, eps or ncyc
inline constexpr int kSamgBadStructure = 2;      // ia/ja layout (see above)
inline constexpr int kSamgNonFiniteInput = 3;    // NaN or Inf in a, f or (ifirst 0) u
inline constexpr int kSamgZeroDiagonal = 4;      // a zero diagonal entry: singular for this method
inline constexpr int kSamgSolverFailure = 5;     // hypre failed or broke down in every method
inline constexpr int kSamgNonFiniteResult = 6;   // the iteration produced NaN or Inf
inline constexpr int kSamgLibraryFailure = 7;    // MPI or hypre could not be started
inline constexpr int kSamgDiverged = 8;          // limit reached with a residual no smaller than
                                                 // the start's (e.g. singular, f not in range)

// Solves A u = f.
//   nnu, nna       equation count, stored-entry count (ia[nnu] = nna + 1)
//   nsys           unknowns per point: 1 scalar; > 1 a system (BoomerAMG's systems variant, one
//                  function per unknown kind)
//   ia, ja, a      the matrix as described above (not changed)
//   f              right-hand side, nnu entries (not changed)
//   u              solution, nnu entries; with ifirst 0 also the start vector
//   iu, ndiu       unknown kind of each equation, 1..nsys; read only when nsys > 1 and
//                  ndiu >= nnu. With nsys > 1 and ndiu < nnu the equations are taken as ordered
//                  point by point, kind 1..nsys within each point (nnu a multiple of nsys).
//   ip, ndip       point number of each equation; not read (the unknown-based systems variant
//                  needs only the kinds)
//   matrix         two digits: 1x symmetric, 2x unsymmetric (a hint: symmetry is tested on the
//                  values); x1 zero row sums, x2 not (not used). Other codes: kSamgBadArgument.
//   iscale         per-kind scaling flags; not read (no scaling)
//   res_in         out: ||f - A u|| of the start vector
//   res_out        out: ||f - A u|| of the returned u
//   ncyc_done      out: iterations done (summed over a GMRES follow-up)
//   ierr           out: see above
//   nsolve         solution strategy code; not used (the method is chosen as described above)
//   ifirst         start vector: 0 the u given (zero instead when its residual is no smaller than
//                  ||f||, that of a zero start), 1 zero (u is not read). Other values rejected.
//   eps            relative residual reduction, 0 < eps < 1
//   ncyc           decimal code: first digit cycle type, second accelerator, third stopping
//                  rule (none of the three used), the remaining digits the iteration limit, e.g.
//                  110100 -> 100, 1303000 -> 3000, 13010000 -> 10000; a code below 1000 is the
//                  limit itself. A limit of 0 is rejected.
//   iswtch         memory and set-up switches; not used (a new hierarchy is built every call,
//                  unless SAMG_SET_HIERARCHY_REUSE allows the kept one)
//   a_cmplx, g_cmplx, p_cmplx, w_avrge   complexity and truncation targets; not used
//   chktol         input checking level; not used (the input is always checked)
//   idump, iout    dump and print levels; not used (SAMG_SET_MODE_MESS controls output)
void SAMG(int nnu, int nna, int nsys, const int* ia, const int* ja, const double* a,
          const double* f, double* u, const int* iu, int ndiu, const int* ip, int ndip,
          int matrix, const int* iscale, double& res_in, double& res_out, int& ncyc_done,
          int& ierr, int nsolve, int ifirst, double eps, int ncyc, int iswtch, double a_cmplx,
          double g_cmplx, double p_cmplx, double w_avrge, double chktol, int idump, int iout);

// Thread count of the solve phase for the calls that follow (below 1: 1). The result does not
// depend on it, bit for bit; systems of fewer than some 8000 equations run on one thread.
void SAMG_SET_OMP_NUM_THREADS_EXTERNAL(int nThreads);

// Message mode: negative (the default) silent; 0 or above one summary line per call on stderr
// (method, iterations, relative residual, times, ierr; see SamgLastCall).
void SAMG_SET_MODE_MESS(int iMode);

// Galerkin coarse-operator variant. hypre forms every coarse matrix as R A P in its own way; the
// value is kept for the summary line only.
void SAMG_SET_NTYP_GALERKIN(int iType);

// Hierarchy reuse for the calls that follow: 1 a call may precondition with the hierarchy kept from
// the last solve of a scalar system that built one when its matrix has the same rows and columns
// (ia, ja) and takes the same method (conjugate gradients or GMRES) as that one; its finest level then takes the new matrix (and its smoother),
// the coarser levels stay those of the old values (a good preconditioner while the values change
// little). A reused run gets about twice the iterations the hierarchy's own solve took (more in
// proportion when eps is tighter than that solve's: cap = max(2 n log(eps)/log(eps_own), n + 2),
// at most the limit); one that does not converge within them, or gives NaN or Inf, is run again
// with a fresh hierarchy from the same start (ncyc_done counts both). 0 (the default; other
// values too) a fresh hierarchy every call. The hierarchy is kept until a call builds a new one.
void SAMG_SET_HIERARCHY_REUSE(int iReuse);

// Text for an ierr value, for messages.
const char* sSamgErrorText(int ierr);

// What the last SAMG call did, for benchmarks and diagnostics.
struct SamgCallSummary {
  const char* sMethod = "none";   // "AMG-CG", "AMG-GMRES" or "none" (no iteration was needed)
  int nIterations = 0;
  double dRelativeResidual = 0.0;   // ||f - A u|| / ||f|| of the returned u
  double dSetupSeconds = 0.0;       // matrix transfer, symmetry test, hierarchy set-up, smoother
  double dSolveSeconds = 0.0;       // the Krylov iteration
  bool bReused = false;             // preconditioned (first) by the kept hierarchy
  int ierr = 0;
};
SamgCallSummary SamgLastCall();
