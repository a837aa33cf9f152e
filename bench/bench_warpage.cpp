// The warpage solve on generated plates (one layer of wedges, 3-2-1 support, a fibre material at
// 30 degrees, residual stress and a through-thickness temperature difference): element loop,
// assembly, reordering and factorisation, one solve per pass. Prints one line per size; the
// second pass reuses the factor, so it costs one solve; up to 80k dof also the multigrid layer
// (one pass, iterations and time). The line names the BLAS the process loaded (the supernodal
// factor's dense blocks run in it, each call on one thread). Threads of the element loop and
// of the factor: OMP_NUM_THREADS.
// Usage: bench_warpage [max dof, default 320000] [min dof, default 0]
#include <omp.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kamrel/assembly.h"
#include "kamrel/element.h"
#include "linsolve/samg.h"
#include "model/composite.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The BLAS library mapped into the process (the file name of the first mapping that names one).
std::string loadedBlas() {
  std::FILE* maps = std::fopen("/proc/self/maps", "r");
  std::string found = "unknown";
  if (maps == nullptr) return found;
  char line[1024];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    const char* path = std::strchr(line, '/');
    if (path == nullptr || std::strstr(path, "blas") == nullptr) continue;
    found = path;
    while (!found.empty() && (found.back() == '\n' || found.back() == ' ')) found.pop_back();
    break;
  }
  std::fclose(maps);
  return found;
}

double peakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

Matrix6 fibreMatrix() {
  const double e11 = 5e10, e22 = 1e10, nu12 = 0.35, nu23 = 0.45, g12 = 2e9;
  const LayerConstants layer{e11, e22, g12, e22 / (2.0 * (1.0 + nu23)), nu12, nu23};
  Matrix6 c = TransverseIsotropicCompliance(layer, kEngineeringShear);
  vInvertMatrix6(c);
  return c;
}

void run(int nx, int ny) {
  const double h = 0.25, t = 0.2;
  const int b = (nx + 1) * (ny + 1), nNodes = 2 * b;
  std::vector<Vector3> mid(b + 1);
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) mid[j * (nx + 1) + i + 1] = {i * h, j * h, 0.0};
  std::vector<WedgeTriangle> triangles;
  auto id = [&](int i, int j) { return j * (nx + 1) + i + 1; };
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int a = id(i, j), bb = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
      triangles.push_back({0, a, bb, c, a + b, bb + b, c + b});
      triangles.push_back({0, a, c, d, a + b, c + b, d + b});
    }
  std::vector<int> codes(nNodes + 1, 1);
  codes[id(0, 0)] = -1;
  codes[id(nx, 0)] = -2;
  codes[id(0, ny)] = -3;

  vSetWedgeQuadrature();
  WedgeLoadCase base;
  const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
  const Mat3 frame = {Vector3{c30, s30, 0}, Vector3{-s30, c30, 0}, Vector3{0, 0, 1}};
  vOrientedMaterial(fibreMatrix(), 2e-5, 6e-5, 0.8, frame, base.d, base.alpha);
  base.dTref = 300.0;
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q)
      base.stress[p][q] = 2e7 * frame[0][p] * frame[0][q] + 1e7 * frame[1][p] * frame[1][q];
  auto form = [&](int e, WedgeElement& out) {
    WedgeLoadCase load = base;
    WedgeNodes x{};
    for (int k = 1; k <= 3; ++k) {
      x[k] = mid[triangles[e][k]];
      x[k][2] -= 0.5 * t;
      x[k + 3] = mid[triangles[e][k]];
      x[k + 3][2] += 0.5 * t;
      load.dT[k] = 370.0;
      load.dT[k + 3] = 350.0;
    }
    vWedgeElement(x, load, 0.0, out);
  };

  auto start = std::chrono::steady_clock::now();
  WarpSystem sys;
  vBuildWarpSystem(nNodes, triangles, codes, sys);
  const double tStructure = seconds(start);
  start = std::chrono::steady_clock::now();
  std::vector<double> residual, thermal;
  // Element loop alone, then the loop with the additions.
  {
    WedgeElement el;
    for (size_t e = 0; e < std::min<size_t>(triangles.size(), 20000); ++e)
      form(static_cast<int>(e), el);
  }
  const double usPerWedge =
      seconds(start) * 1e6 / static_cast<double>(std::min<size_t>(triangles.size(), 20000));
  start = std::chrono::steady_clock::now();
  nAssembleWarpSystem(triangles, codes, form, sys, residual, thermal);
  std::vector<int> sign;
  vFinishRows(sys, sign);
  const double tAssembly = seconds(start);
  start = std::chrono::steady_clock::now();
  WarpDirectSolve solver;
  const int status = iFactorWarpSystem(sys, nMemoryLimitMegabytes(), solver);
  const double tFactor = seconds(start);
  std::vector<double> x1, x2, total(residual);
  for (size_t r = 0; r < total.size(); ++r) total[r] += thermal[r];
  start = std::chrono::steady_clock::now();
  iSolveWarpSystem(solver, residual, x1);
  const double tSolve1 = seconds(start);
  start = std::chrono::steady_clock::now();
  iSolveWarpSystem(solver, total, x2);
  const double tSolve2 = seconds(start);
  // The multigrid layer with the warpage program's settings, one pass, to 80k dof.
  char amg[96] = "amg -";
  if (sys.nEquations <= 85000) {
    SAMG_SET_OMP_NUM_THREADS_EXTERNAL(1);
    SAMG_SET_MODE_MESS(-2);
    const int n = sys.nEquations, nna = sys.ia[n + 1] - 1, iscale[3] = {0, 0, 0};
    std::vector<double> u(n + 1, 0.0);
    double resIn = 0.0, resOut = 0.0;
    int cycles = 0, ierr = 0;
    start = std::chrono::steady_clock::now();
    SAMG(n, nna, 3, sys.ia.data() + 1, sys.ja.data() + 1, sys.a.data() + 1, total.data() + 1, u.data() + 1,
         sys.iu.data() + 1, n, sys.ip.data() + 1, n, 21, iscale, resIn, resOut, cycles, ierr, 20, 0, 1e-8,
         1303000, 5120, 2.2, 1.7, 0.0, 2.4, -1.0, -1, -1);
    double diff = 0.0, largest = 0.0;
    for (int r = 1; r <= n; ++r) {
      largest = std::max(largest, std::fabs(x2[r]));
      diff = std::max(diff, std::fabs(x2[r] - u[r]));
    }
    std::snprintf(amg, sizeof amg, "amg %6.2f s %4d it ierr %d diff %.1e", seconds(start), cycles, ierr,
                  largest > 0.0 ? diff / largest : 0.0);
  }
  std::printf("warpage dof %8d wedges %7zu threads %2d  structure %6.2f s  element %5.1f us/wedge "
              "(1 thread)  assembly %6.2f s  reorder+factor %6.2f s  solve %5.2f + %5.2f s  %s  "
              "peak %6.0f MB  status %d  blas %s\n",
              sys.nEquations, triangles.size(), omp_get_max_threads(), tStructure, usPerWedge,
              tAssembly, tFactor, tSolve1, tSolve2, amg, peakMb(), status, loadedBlas().c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const long maxDof = argc > 1 ? std::atol(argv[1]) : 320000;
  const long minDof = argc > 2 ? std::atol(argv[2]) : 0;
  const int sizes[][2] = {{81, 40}, {163, 81}, {316, 158}, {408, 204}};
  for (const auto& s : sizes) {
    if (6L * (s[0] + 1) * (s[1] + 1) > maxDof * 1.05) break;
    if (6L * (s[0] + 1) * (s[1] + 1) < minDof) continue;
    run(s[0], s[1]);
  }
  return 0;
}
