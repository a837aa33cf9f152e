// Boundary-element mould solve figures: a plate of part triangles in a mould block, the block's
// faces split into squares, at about 2k and 8k elements (more on request), each on 1 and 8
// threads: integration time and time per element pair, refresh time, iterative solver iterations and time,
// stored and lagged coefficients per row, peak memory. One summary line per run; figures only.
// Usage: bench_cool [element counts ...]   (default 2000 8000)
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/cool/bem_fixture.h"

namespace {

double dSeconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double dPeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// The plate in a block of 2 cm over each face, about `elements` elements in all, a fifth of them
// on the plate.
BemModel sPlateModel(int elements, int threads) {
  const int plate = std::max(2, static_cast<int>(std::sqrt(elements / 5.0 / 2.0)));
  const int block = std::max(1, static_cast<int>(std::sqrt((elements - 2.0 * plate * plate) / 12.0)));
  BemModel m = bemtest::sPlateInBlock(plate, block, 2.0, 2.0, 2000.0, 245.0, 503.15, 298.15);
  m.threads = threads;
  return m;
}

void vRun(int elements, int threads) {
  vSetQuadratureRules(4, 4);
  const BemModel m = sPlateModel(elements, threads);
  const int count = static_cast<int>(m.element.size()) - 1;
  std::vector<float> tw(static_cast<size_t>(m.unknowns) + 1, 318.15F);
  MouldSystem sys;
  auto t0 = std::chrono::steady_clock::now();
  sGeometricIntegration(m, tw, sys, [](int) {});
  const double integration = dSeconds(t0);
  t0 = std::chrono::steady_clock::now();
  sUpdateRightHandSide(m, tw, sys);
  const double refresh = dSeconds(t0);
  MouldSolveSettings s;
  s.max_iterations = 500;
  s.tolerance = 1e-4;
  s.t_lo = 298.15;
  s.t_hi = 600.0;
  s.columns = &sys.columns;
  std::vector<float> x = tw;
  t0 = std::chrono::steady_clock::now();
  const MouldSolveResult r = sSolveIterative(sys.rows, sys.b, s, x, [](const std::string&) {});
  const double solve = dSeconds(t0);
  std::printf("bench_cool elements %6d threads %d | integration %8.2f s  %6.3f us/pair | refresh %7.3f s | "
              "solve %4d it %7.3f s | stored %7.1f lagged %7.1f + %6.1f blocks per row | peak %7.1f MB\n",
              count, threads, integration, 1e6 * integration / (static_cast<double>(count) * count), refresh,
              r.iterations, solve, static_cast<double>(sys.rows.value.size()) / m.unknowns,
              static_cast<double>(sys.lagged.near.value.size()) / m.unknowns,
              static_cast<double>(sys.lagged.far.value.size()) / m.unknowns, dPeakMegabytes());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int a = 1; a < argc; ++a) sizes.push_back(std::atoi(argv[a]));
  if (sizes.empty()) sizes = {2000, 8000};
  for (const int n : sizes) {
    if (n < 20) {
      std::fprintf(stderr, "bench_cool: element counts must be 20 or more\n");
      return 1;
    }
    for (const int threads : {1, 8}) vRun(n, threads);
  }
  return 0;
}
