// The multigrid call: known solutions of scalar and system problems, the symmetric and the
// unsymmetric path, the calling sequences of the pressure and the warpage solve, and every
// failure that must be reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "linsolve/samg.h"
#include "tools/models/sparse_models.h"

namespace {

using models::SparseSystem;

struct SamgCall {
  int nsys = 1;
  std::vector<int> iu{0};   // one-element work arrays as the pressure solve passes them
  std::vector<int> ip{0};
  int matrix = 12;
  int ifirst = 1;
  double eps = 1e-8;
  int ncyc = 110100;
};

struct SamgResult {
  std::vector<double> u;
  double resIn = -1, resOut = -1;
  int iterations = -1, ierr = 99;
};

// Calls SAMG on a diagonal-first system with the pressure solve's constant arguments.
SamgResult runSamg(const SparseSystem& s, const std::vector<double>& f, const SamgCall& call = {},
                   std::vector<double> u = {}) {
  SamgResult r;
  r.u = u.empty() ? std::vector<double>(s.n, 0.0) : u;
  const int iscale[3] = {0, 0, 0};
  SAMG(s.n, s.nnz(), call.nsys, s.ia.data(), s.ja.data(), s.a.data(), f.data(), r.u.data(),
       call.iu.data(), static_cast<int>(call.iu.size()), call.ip.data(),
       static_cast<int>(call.ip.size()), call.matrix, iscale, r.resIn, r.resOut, r.iterations,
       r.ierr, 10, call.ifirst, call.eps, call.ncyc, 5112, 2.2, 1.7, 0.0, 2.4, -1.0, -2, -2);
  return r;
}

SparseSystem poissonWithJumps(int nx) {
  // Coefficient 1000 in a checkerboard of 4 x 4 blocks, 1 elsewhere.
  return models::diagonalFirst(models::poisson2d(nx, nx, [nx](int i, int j) {
    return ((4 * i / nx + 4 * j / nx) % 2) ? 1000.0 : 1.0;
  }));
}

// Convection-diffusion on an m x m grid with upwind convection of the given cell Peclet number:
// an unsymmetric M-matrix, diagonal first.
SparseSystem convectionDiffusion(int m, double peclet) {
  SparseSystem cd;
  cd.n = m * m;
  for (int j = 0; j < m; ++j) {
    for (int i = 0; i < m; ++i) {
      const int r = j * m + i + 1;
      cd.ja.push_back(r);
      cd.a.push_back(4.0 + peclet);
      auto link = [&](int ii, int jj, double v) {
        if (ii >= 0 && ii < m && jj >= 0 && jj < m) {
          cd.ja.push_back(jj * m + ii + 1);
          cd.a.push_back(v);
        }
      };
      link(i - 1, j, -1.0 - peclet);   // upwind side carries the convection
      link(i + 1, j, -1.0);
      link(i, j - 1, -1.0);
      link(i, j + 1, -1.0);
      cd.ia.push_back(cd.nnz() + 1);
    }
  }
  return cd;
}

TEST(Samg, PoissonManufacturedSolutions) {
  struct Case {
    const char* name;
    SparseSystem s;
  };
  const Case cases[] = {
      {"unit coefficient 1-D strip", models::diagonalFirst(models::poisson2d(200, 2, [](int, int) { return 1.0; }))},
      {"unit coefficient 2-D", models::diagonalFirst(models::poisson2d(40, 40, [](int, int) { return 1.0; }))},
      {"1000x coefficient jumps", poissonWithJumps(64)},
  };
  SAMG_SET_OMP_NUM_THREADS_EXTERNAL(1);
  SAMG_SET_MODE_MESS(-3);
  SAMG_SET_NTYP_GALERKIN(6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> exact = models::smoothField(c.s.n);
    const std::vector<double> f = models::multiply(c.s, exact);
    const SamgResult r = runSamg(c.s, f);
    EXPECT_EQ(r.ierr, kSamgOk);
    EXPECT_LT(models::maxRelativeError(r.u, exact), 1e-5);
    EXPECT_GT(r.iterations, 0);
    EXPECT_LE(r.iterations, 30);
    // Zero start: the first residual is |f|; the last one meets eps.
    double fNorm = 0;
    for (double v : f) fNorm += v * v;
    EXPECT_NEAR(r.resIn, std::sqrt(fNorm), 1e-12 * std::sqrt(fNorm));
    EXPECT_LE(r.resOut, 1e-8 * r.resIn);
  }
}

TEST(Samg, ContinuousSolutionConvergesAtSecondOrder) {
  // -Laplace u = 2 pi^2 sin(pi x) sin(pi y): the nodal error of P1 falls by about 4 per halving.
  const double pi = std::acos(-1.0);
  auto nodalError = [&](int nx) {
    const SparseSystem s = models::diagonalFirst(models::poisson2d(nx, nx, [](int, int) { return 1.0; }));
    const double h = 1.0 / nx;
    std::vector<double> f(s.n), exact(s.n);
    for (int j = 1; j < nx; ++j) {
      for (int i = 1; i < nx; ++i) {
        const int k = (j - 1) * (nx - 1) + (i - 1);
        exact[k] = std::sin(pi * i * h) * std::sin(pi * j * h);
        f[k] = 2 * pi * pi * exact[k] * h * h;   // lumped load: six triangles of area h^2/2, a third each
      }
    }
    const SamgResult r = runSamg(s, f);
    EXPECT_EQ(r.ierr, kSamgOk);
    return models::maxRelativeError(r.u, exact);
  };
  const double e16 = nodalError(16), e32 = nodalError(32);
  EXPECT_LT(e16, 0.02);
  EXPECT_NEAR(e16 / e32, 4.0, 0.4);
}

TEST(Samg, UnsymmetricSystemsTakeTheGmresPath) {
  // Convection-diffusion with upwind convection: an unsymmetric M-matrix, passed as 21.
  const SparseSystem cd = convectionDiffusion(30, 20.0);
  // A Poisson system whose first rows are replaced by prescribed-value rows with their columns
  // moved to the right-hand side: still claimed symmetric (12), as the pressure solve passes it.
  // The prescribed rows keep their links to the free unknowns and get 1 on the diagonal.
  SparseSystem pc = models::diagonalFirst(models::poisson2d(24, 24, [](int, int) { return 1.0; }));
  const int nPrescribed = 5;
  for (int r = 1; r <= pc.n; ++r) {
    for (int k = pc.ia[r - 1] - 1; k < pc.ia[r] - 1; ++k) {
      if (pc.ja[k] <= nPrescribed) pc.a[k] = pc.ja[k] == r ? 1.0 : 0.0;
    }
  }
  struct Case {
    const char* name;
    SparseSystem s;
    int matrix;
  };
  const Case cases[] = {{"convection-diffusion", cd, 21}, {"prescribed rows", pc, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> exact = models::smoothField(c.s.n);
    const std::vector<double> f = models::multiply(c.s, exact);
    SamgCall call;
    call.matrix = c.matrix;
    const SamgResult r = runSamg(c.s, f, call);
    EXPECT_STREQ(SamgLastCall().sMethod, "AMG-GMRES");
    EXPECT_EQ(r.ierr, kSamgOk);
    EXPECT_LT(models::maxRelativeError(r.u, exact), 1e-5);
  }
  // A symmetric matrix runs conjugate gradients, even when passed as 21.
  const SparseSystem s = poissonWithJumps(16);
  SamgCall call;
  call.matrix = 21;
  EXPECT_EQ(runSamg(s, models::multiply(s, models::smoothField(s.n)), call).ierr, kSamgOk);
  EXPECT_STREQ(SamgLastCall().sMethod, "AMG-CG");
}

TEST(Samg, MessageModeControlsTheSummaryLine) {
  const SparseSystem s = poissonWithJumps(8);
  const std::vector<double> f(s.n, 1.0);
  SAMG_SET_NTYP_GALERKIN(6);
  for (int mode : {-3, 0}) {
    SAMG_SET_MODE_MESS(mode);
    testing::internal::CaptureStderr();
    const SamgResult r = runSamg(s, f);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.ierr, kSamgOk);
    if (mode < 0) {
      EXPECT_EQ(out, "");
    } else {
      EXPECT_EQ(out.rfind("SAMG: 49 unknowns, nsys 1, AMG-CG, ", 0), 0u) << out;
      EXPECT_NE(out.find("galerkin 6, ierr 0 (converged)\n"), std::string::npos) << out;
    }
  }
  SAMG_SET_MODE_MESS(-3);
  const SamgCallSummary last = SamgLastCall();
  EXPECT_GT(last.nIterations, 0);
  EXPECT_LE(last.dRelativeResidual, 1e-8);
  EXPECT_GE(last.dSetupSeconds, 0.0);
  EXPECT_GE(last.dSolveSeconds, 0.0);
}

// The warpage solve's call: three unknowns per node, kinds in iu, points in ip, zero start.
SamgResult runWarpageCall(const SparseSystem& s, const std::vector<double>& f,
                          const std::vector<int>& iu, int ndiu) {
  SamgCall call;
  call.nsys = 3;
  call.iu = iu;
  call.iu.resize(ndiu);
  call.ip.assign(s.n, 1);
  call.matrix = 21;
  call.ifirst = 0;
  call.ncyc = 1300000 + 3000;
  return runSamg(s, f, call, std::vector<double>(s.n, 0.0));
}

TEST(Samg, ElasticBlockWithThreeUnknownsPerNode) {
  const SparseSystem full = models::elasticity3d(6, 4, 4, 3.0, 2.0, 2.0, 2.1e10, 0.3);
  const SparseSystem s = models::diagonalFirst(full);
  std::vector<int> kinds(s.n);
  for (int i = 0; i < s.n; ++i) kinds[i] = i % 3 + 1;
  const std::vector<double> exact = models::smoothField(s.n);
  const std::vector<double> f = models::multiply(s, exact);
  for (int ndiu : {s.n, 1}) {
    SCOPED_TRACE(ndiu == 1 ? "kinds from the node-major order" : "kinds from iu");
    const SamgResult r = runWarpageCall(s, f, kinds, ndiu);
    EXPECT_EQ(r.ierr, kSamgOk);
    EXPECT_LT(models::maxRelativeError(r.u, exact), 1e-5);
    EXPECT_LE(r.iterations, 60);
  }

  // Supported nodes keep only some of their unknowns, so the kinds no longer follow i % 3: the
  // first free node keeps one (kind 1), the second two (kinds 1, 2).
  std::vector<bool> keep(s.n, true);
  keep[1] = keep[2] = false;
  keep[5] = false;
  const SparseSystem cut = models::diagonalFirst(models::keepEquations(full, keep));
  std::vector<int> cutKinds;
  for (int i = 0; i < s.n; ++i) {
    if (keep[i]) cutKinds.push_back(i % 3 + 1);
  }
  const std::vector<double> cutExact = models::smoothField(cut.n);
  const SamgResult r = runWarpageCall(cut, models::multiply(cut, cutExact), cutKinds, cut.n);
  EXPECT_EQ(r.ierr, kSamgOk);
  EXPECT_LT(models::maxRelativeError(r.u, cutExact), 1e-5);
  // Kinds outside 1..nsys are refused.
  cutKinds[0] = 4;
  EXPECT_EQ(runWarpageCall(cut, models::multiply(cut, cutExact), cutKinds, cut.n).ierr,
            kSamgBadArgument);
}

TEST(Samg, StartVectorAndRightHandSideCases) {
  const SparseSystem s = poissonWithJumps(16);
  const std::vector<double> exact = models::smoothField(s.n);
  const std::vector<double> f = models::multiply(s, exact);
  SamgCall call;
  call.ifirst = 0;
  // Started at the solution: nothing to do.
  SamgResult r = runSamg(s, f, call, exact);
  EXPECT_EQ(r.ierr, kSamgOk);
  EXPECT_EQ(r.iterations, 0);
  EXPECT_EQ(r.u, exact);
  // ifirst 1 starts from zero and never reads u, whatever it holds.
  call.ifirst = 1;
  r = runSamg(s, f, call, std::vector<double>(s.n, std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(r.ierr, kSamgOk);
  EXPECT_LT(models::maxRelativeError(r.u, exact), 1e-5);
  // A zero right-hand side has the zero solution.
  r = runSamg(s, std::vector<double>(s.n, 0.0), call, std::vector<double>(s.n, 5.0));
  EXPECT_EQ(r.ierr, kSamgOk);
  EXPECT_EQ(r.u, std::vector<double>(s.n, 0.0));
  // One unknown.
  SparseSystem one;
  one.n = 1;
  one.ia = {1, 2};
  one.ja = {1};
  one.a = {4.0};
  r = runSamg(one, {2.0});
  EXPECT_EQ(r.ierr, kSamgOk);
  EXPECT_NEAR(r.u[0], 0.5, 1e-12);
}

TEST(Samg, IterationLimitGivesNegativeCode) {
  const SparseSystem s = poissonWithJumps(32);
  const std::vector<double> f = models::multiply(s, models::smoothField(s.n));
  // The limit of 2 iterations written in the three forms of the ncyc code.
  for (int ncyc : {2, 1102, 1300002}) {
    SCOPED_TRACE(ncyc);
    SamgCall call;
    call.eps = 1e-14;
    call.ncyc = ncyc;
    const SamgResult r = runSamg(s, f, call);
    EXPECT_EQ(r.ierr, kSamgIterationLimit);
    EXPECT_EQ(r.iterations, 2);
    EXPECT_LT(r.resOut, 0.5 * r.resIn);   // the iterate is returned, better than the start
    for (double v : r.u) ASSERT_TRUE(std::isfinite(v));
  }
}

TEST(Samg, SingularSystemsAreReported) {
  // A row without its diagonal value.
  SparseSystem s = poissonWithJumps(8);
  s.a[s.ia[9] - 1] = 0.0;
  std::vector<double> f(s.n, 1.0);
  EXPECT_EQ(runSamg(s, f).ierr, kSamgZeroDiagonal);

  // Pure Neumann Laplacian of a chain with a right-hand side outside its range: no solution.
  // The iteration stagnates or blows up; that is a failure, not a usable iterate.
  for (int n : {50, 1000}) {
    SCOPED_TRACE(n);
    SparseSystem chain;
    chain.n = n;
    for (int r = 1; r <= n; ++r) {
      chain.ja.push_back(r);
      chain.a.push_back(r == 1 || r == n ? 1.0 : 2.0);
      if (r > 1) {
        chain.ja.push_back(r - 1);
        chain.a.push_back(-1.0);
      }
      if (r < n) {
        chain.ja.push_back(r + 1);
        chain.a.push_back(-1.0);
      }
      chain.ia.push_back(chain.nnz() + 1);
    }
    const SamgResult r = runSamg(chain, std::vector<double>(n, 1.0));
    EXPECT_GT(r.ierr, 0) << sSamgErrorText(r.ierr);
    // With a right-hand side in the range (zero sum) the same matrix is solved.
    std::vector<double> g(n);
    for (int i = 0; i < n; ++i) g[i] = i < n / 2 ? 1.0 : -1.0;
    const SamgResult ok = runSamg(chain, g);
    EXPECT_EQ(ok.ierr, kSamgOk);
    EXPECT_LE(ok.resOut, 1e-8 * ok.resIn);
  }
}

// A chain of conductances g (nodes 3..n, node n also to ground) whose nodes 1..3 are joined by
// links of 1e30 as well (a triangle of almost no area: zero row sums), a source Q at node 1.
// Floating, the short circuit stands at some Q/g: its rows, 1e30 times that, lose Q to round-off,
// so no u meets the stopping test and none may be called converged. Grounded at node 3 (a
// melt front next to it), it stands at about 0 and the rest is well posed: a source Q at node n
// gives p_i = (i - 3) Q / g for i >= 4, which a converged call must give, not only the big rows.
TEST(Samg, ShortCircuitIsSolvedOrReported) {
  const double g = 1.36e-6, Q = 25.0, big = 1e30;
  for (bool grounded : {false, true}) {
    for (int n : {9, 40}) {
      SCOPED_TRACE(testing::Message() << "grounded " << grounded << ", n " << n);
      SparseSystem chain;
      chain.n = n;
      for (int r = 1; r <= n; ++r) {
        double diag = r <= 3 ? 2.0 * big : 0.0;
        if (r == 3 && grounded) diag += big;
        if (r >= 4) diag += g;                 // link to r - 1
        if (r >= 3 && r < n) diag += g;        // link to r + 1
        if (r == n && !grounded) diag += g;    // to ground
        chain.ja.push_back(r);
        chain.a.push_back(diag);
        for (int c = 1; c <= 3 && r <= 3; ++c) {
          if (c == r) continue;
          chain.ja.push_back(c);
          chain.a.push_back(-big);
        }
        if (r >= 4) {
          chain.ja.push_back(r - 1);
          chain.a.push_back(-g);
        }
        if (r >= 3 && r < n) {
          chain.ja.push_back(r + 1);
          chain.a.push_back(-g);
        }
        chain.ia.push_back(chain.nnz() + 1);
      }
      std::vector<double> f(n, 0.0);
      f[0] = Q;
      if (grounded) f[n - 1] = Q;
      SamgCall call;
      call.eps = 1e-6;
      const SamgResult r = runSamg(chain, f, call);
      if (!grounded) {
        EXPECT_GT(r.ierr, 0) << sSamgErrorText(r.ierr);
        continue;
      }
      ASSERT_EQ(r.ierr, kSamgOk) << sSamgErrorText(r.ierr);
      for (int i = 1; i <= 3; ++i) EXPECT_LE(std::fabs(r.u[i - 1]), 1e-25) << "node " << i;
      for (int i = 4; i <= n; ++i) {
        const double exact = (i - 3) * Q / g;
        EXPECT_NEAR(r.u[i - 1], exact, 1e-6 * exact) << "node " << i;
      }
    }
  }
}

TEST(Samg, BadInputIsRefused) {
  const SparseSystem good = poissonWithJumps(8);
  const std::vector<double> f(good.n, 1.0);
  struct Case {
    const char* name;
    std::function<void(SparseSystem&, SamgCall&)> spoil;
    int ierr;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"diagonal not first", [](SparseSystem& s, SamgCall&) { std::swap(s.ja[0], s.ja[1]); }, kSamgBadStructure},
      {"column out of range", [](SparseSystem& s, SamgCall&) { s.ja[1] = s.n + 1; }, kSamgBadStructure},
      {"column twice", [](SparseSystem& s, SamgCall&) { s.ja[2] = s.ja[1]; }, kSamgBadStructure},
      {"row pointers", [](SparseSystem& s, SamgCall&) { s.ia[0] = 0; }, kSamgBadStructure},
      {"decreasing row pointer", [](SparseSystem& s, SamgCall&) { s.ia[3] = s.ia[1]; }, kSamgBadStructure},
      {"NaN value", [nan](SparseSystem& s, SamgCall&) { s.a[5] = nan; }, kSamgNonFiniteInput},
      {"matrix code", [](SparseSystem&, SamgCall& c) { c.matrix = 3; }, kSamgBadArgument},
      {"ifirst", [](SparseSystem&, SamgCall& c) { c.ifirst = 2; }, kSamgBadArgument},
      {"eps zero", [](SparseSystem&, SamgCall& c) { c.eps = 0.0; }, kSamgBadArgument},
      {"iteration limit zero", [](SparseSystem&, SamgCall& c) { c.ncyc = 110000; }, kSamgBadArgument},
      {"nsys not dividing nnu", [](SparseSystem&, SamgCall& c) { c.nsys = 4; }, kSamgBadArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SparseSystem s = good;
    SamgCall call;
    c.spoil(s, call);
    EXPECT_EQ(runSamg(s, f, call).ierr, c.ierr);
    // Also right after a solve of the good matrix, whose rows and columns the layer then keeps
    // (and need not check again when they come back): a spoiled copy is refused all the same.
    ASSERT_EQ(runSamg(good, f).ierr, kSamgOk);
    EXPECT_EQ(runSamg(s, f, call).ierr, c.ierr);
  }
  // NaN in the right-hand side and in a start vector that is read.
  std::vector<double> g = f;
  g[3] = nan;
  EXPECT_EQ(runSamg(good, g).ierr, kSamgNonFiniteInput);
  SamgCall call;
  call.ifirst = 0;
  std::vector<double> u0(good.n, 0.0);
  u0[0] = std::numeric_limits<double>::infinity();
  EXPECT_EQ(runSamg(good, f, call, u0).ierr, kSamgNonFiniteInput);
}

TEST(Samg, NewMatrixAfterOldOneGetsItsOwnHierarchy) {
  // Two different matrices of the same pattern in a row, as the pressure iterations call it.
  const SparseSystem s1 = poissonWithJumps(32);
  SparseSystem s2 = s1;
  for (int r = 1; r <= s2.n; ++r) s2.a[s2.ia[r - 1] - 1] *= 3.0;   // diagonally dominant now
  for (const SparseSystem* s : std::vector<const SparseSystem*>{&s1, &s2, &s1}) {
    const std::vector<double> exact = models::smoothField(s->n);
    const SamgResult r = runSamg(*s, models::multiply(*s, exact));
    EXPECT_EQ(r.ierr, kSamgOk);
    EXPECT_LT(models::maxRelativeError(r.u, exact), 1e-5);
  }
}

// With reuse allowed a matrix of the same pattern is preconditioned by the kept hierarchy (near
// values as fast as with a fresh one, even moved coefficient jumps to the right solution); other
// rows or columns get a fresh hierarchy.
TEST(Samg, KeptHierarchyServesMatricesOfTheSamePattern) {
  const SparseSystem s1 = poissonWithJumps(32);
  SparseSystem near = s1;
  for (int r = 1; r <= near.n; ++r) {   // up to 1 % apart, symmetric
    for (int k = near.ia[r - 1] - 1; k < near.ia[r] - 1; ++k) near.a[k] *= 1.0 + 0.01 * std::sin(0.37 * (r + near.ja[k]));
  }
  // The jumps moved: 1e6 where the old matrix had 1.
  const SparseSystem moved = models::diagonalFirst(models::poisson2d(32, 32, [](int i, int j) {
    return ((4 * i / 32 + 4 * j / 32) % 2) ? 1.0 : 1e6;
  }));
  const SparseSystem other = poissonWithJumps(24);
  // Unsymmetric systems keep theirs for GMRES; a symmetric one of the same pattern builds anew.
  const SparseSystem drift = convectionDiffusion(32, 20.0), driftNear = convectionDiffusion(32, 21.0);
  const SparseSystem driftSymmetric = convectionDiffusion(32, 0.0);
  struct Step {
    const char* name;
    const SparseSystem* s;
    bool reused;
  };
  const Step steps[] = {{"first", &s1, false}, {"near values", &near, true}, {"changed pattern", &other, false},
                        {"back to the first pattern", &s1, false}, {"jumps moved", &moved, true},
                        {"unsymmetric", &drift, false}, {"unsymmetric near values", &driftNear, true},
                        {"symmetric values of that pattern", &driftSymmetric, false}};
  int fresh_iterations = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    SAMG_SET_HIERARCHY_REUSE(&step == &steps[0] ? 0 : 1);   // the first builds its own
    const std::vector<double> exact = models::smoothField(step.s->n);
    const SamgResult r = runSamg(*step.s, models::multiply(*step.s, exact));
    EXPECT_EQ(r.ierr, kSamgOk);
    EXPECT_LT(models::maxRelativeError(r.u, exact), 1e-5);
    EXPECT_EQ(SamgLastCall().bReused, step.reused);
    if (step.s == &near || step.s == &driftNear) {
      EXPECT_LE(r.iterations, fresh_iterations + 1);
    }
    if (!step.reused) fresh_iterations = r.iterations;
  }
  SAMG_SET_HIERARCHY_REUSE(0);
}

// A kept hierarchy that does not serve a matrix gives up after about twice the iterations its own
// solve took (tolerance unchanged), then the fresh retry solves it: the reused attempt's share of
// the iterations is the total less those of a fresh solve of the same system.
TEST(Samg, ReusedAttemptIsCappedBeforeTheFreshRetry) {
  const SparseSystem s1 = poissonWithJumps(48);
  // Same pattern, coefficients from 1e-4 to 1e4 in stripes across the old checkerboard.
  const SparseSystem stripes = models::diagonalFirst(models::poisson2d(48, 48, [](int i, int j) {
    return std::pow(10.0, 4.0 * std::sin(0.9 * i + 0.05 * j));
  }));
  const std::vector<double> f1 = models::multiply(s1, models::smoothField(s1.n));
  const std::vector<double> exact = models::smoothField(stripes.n);
  const std::vector<double> f = models::multiply(stripes, exact);
  SAMG_SET_HIERARCHY_REUSE(0);
  const int fresh = runSamg(stripes, f).iterations;
  const int own = runSamg(s1, f1).iterations;
  SAMG_SET_HIERARCHY_REUSE(1);
  const SamgResult r = runSamg(stripes, f);
  SAMG_SET_HIERARCHY_REUSE(0);
  EXPECT_TRUE(SamgLastCall().bReused);
  EXPECT_EQ(r.ierr, kSamgOk);
  EXPECT_LT(models::maxRelativeError(r.u, exact), 1e-5);
  const int reusedShare = r.iterations - fresh;
  EXPECT_EQ(reusedShare, std::max(2 * own, own + 2));
}

// The solve phase shares fixed blocks of rows out among the threads: the same iterates, bit for
// bit, on any thread count, on both Krylov paths and with a kept hierarchy. The systems are large
// enough to run on a team.
TEST(Samg, ResultsDoNotDependOnTheThreadCount) {
  const SparseSystem spd = poissonWithJumps(120);
  SparseSystem near = spd;
  for (int r = 1; r <= near.n; ++r) {
    for (int k = near.ia[r - 1] - 1; k < near.ia[r] - 1; ++k) near.a[k] *= 1.0 + 0.01 * std::sin(0.37 * (r + near.ja[k]));
  }
  const SparseSystem unsymmetric = convectionDiffusion(100, 5.0);
  struct Case {
    const char* name;
    const SparseSystem* s;
    const SparseSystem* first;   // solved before with reuse off, whose hierarchy is then kept
    const char* method;
  };
  const SparseSystem unsymmetricNear = convectionDiffusion(100, 5.5);
  const Case cases[] = {{"conjugate gradients", &spd, nullptr, "AMG-CG"},
                        {"GMRES", &unsymmetric, nullptr, "AMG-GMRES"},
                        {"kept hierarchy", &near, &spd, "AMG-CG"},
                        {"kept hierarchy, GMRES", &unsymmetricNear, &unsymmetric, "AMG-GMRES"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SamgResult> runs;
    for (int threads : {1, 3, 8}) {
      SAMG_SET_OMP_NUM_THREADS_EXTERNAL(threads);
      const std::vector<double> f = models::multiply(*c.s, models::smoothField(c.s->n));
      if (c.first) {
        SAMG_SET_HIERARCHY_REUSE(0);
        runSamg(*c.first, models::multiply(*c.first, models::smoothField(c.first->n)));
        SAMG_SET_HIERARCHY_REUSE(1);
      }
      runs.push_back(runSamg(*c.s, f));
      SAMG_SET_HIERARCHY_REUSE(0);
      EXPECT_EQ(runs.back().ierr, kSamgOk);
      EXPECT_STREQ(SamgLastCall().sMethod, c.method);
      EXPECT_EQ(SamgLastCall().bReused, c.first != nullptr);
    }
    for (size_t k = 1; k < runs.size(); ++k) {
      EXPECT_EQ(runs[k].iterations, runs[0].iterations);
      EXPECT_EQ(runs[k].resOut, runs[0].resOut);
      EXPECT_TRUE(runs[k].u == runs[0].u) << "thread run " << k << " differs";
    }
  }
  SAMG_SET_OMP_NUM_THREADS_EXTERNAL(1);
}

TEST(Samg, ProcessUsingTheSolverEndsCleanly) {
  // A process that started MPI and hypre in its first call, run the way CI runs programs (stdin
  // closed, CI=true), finalises both at exit: exit code 0 and not a word from OpenMPI or hypre.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const harness::RunResult r =
      harness::run(self, {"--gtest_filter=Samg.PoissonManufacturedSolutions"}, "", {"CI=true"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::string lower = r.out;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* word : {"mpi", "pmix", "orte", "hypre", "error", "warning"}) {
    EXPECT_EQ(lower.find(word), std::string::npos) << word << " in:\n" << r.out;
  }
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out;
}

}  // namespace
