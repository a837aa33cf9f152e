// Boundary-element mould solve figures: a plate of part triangles in a mould block, the block's
// faces split into squares, at about 2k and 8k elements (more on request), each on 1 and 8
// threads: integration time and time per element pair, refresh time, iterative solver iterations
// and time, stored and lagged coefficients per row, peak memory. Then whole analyses of a plate job
// of the same size (part, two channel circuits, mould block; the sample's process, material and
// compute data): input and check stages and the outer mould/melt iteration, with the outer
// iterations, the mean time per iteration, the analysis and total times and the peak memory (of
// the process so far). One summary line per run; figures only.
// Usage: bench_cool [--solve-only] [--threads N] [element counts ...]   (default 2000 8000;
// --solve-only: the mould solve figures alone; --threads N: on N threads only, else on 1 and 8)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cool/analysis.h"
#include "cool/records.h"
#include "cool/run.h"
#include "runtime/cmdline.h"
#include "runtime/message.h"
#include "runtime/platform.h"
#include "tests/cool/bem_fixture.h"
#include "tools/meshgen/meshfiles.h"
#include "tools/meshgen/mouldblock.h"
#include "tools/meshgen/partmesh.h"

namespace {

namespace fs = std::filesystem;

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
  s.threads = threads;
  s.lagged = {&sys.lagged, &sys.D};   // as the analysis solves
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

// A 10 x 5 x 0.2 cm plate of 2 nx ny triangles with channels 1 cm off its mid-plane, in a block
// of squares sized so that the whole model has about `elements` elements (a fifth on the plate).
bool bWriteJob(const std::string& stem, int elements) {
  using namespace meshgen;
  const int nx = std::max(2, static_cast<int>(std::sqrt(elements / 5.0)));
  const int ny = std::max(1, nx / 2);
  PartMesh part;
  vBuildPlate(part, {10.0, 5.0, nx, ny, 0.2});
  ChannelMesh channels;
  ChannelSpec layout;
  layout.depth = 1.0;
  layout.diameter = 0.8;
  layout.part_thickness = 0.2;
  if (BuildChannels(channels, part, layout).fault != ChannelFault::kNone) return false;
  // The block: 2 cm around part and channels; squares for the rest of the elements.
  MouldSpec mould_layout;
  mould_layout.margin = 2.0;
  const double mould_triangles = std::max(200.0, elements - 2.0 * nx * ny);
  mould_layout.square = 1.0;
  for (int k = 0; k < 60 && dMouldBlockTriangles(part, &channels, mould_layout) > mould_triangles; ++k)
    mould_layout.square *= 1.05;
  for (int k = 0; k < 60 && dMouldBlockTriangles(part, &channels, mould_layout) < mould_triangles; ++k)
    mould_layout.square /= 1.05;
  MouldMesh mould;
  vBuildMouldBlock(mould, part, &channels, mould_layout);
  const FileUnits cm;
  std::string error = sWritePartGeometry(stem + ".PG1", part, {"bench plate"}, cm);
  if (error.empty()) error = sWriteChannelGeometry(stem + ".CG1", channels, {"bench channels"}, cm);
  if (error.empty()) error = sWriteMouldGeometry(stem + ".MG1", mould, {"bench mould"}, cm);
  if (!error.empty()) {
    std::fprintf(stderr, "bench_cool: %s\n", error.c_str());
    return false;
  }
  const fs::path sample = fs::path(SUITE_SOURCE_DIR) / "samples" / "plate";
  for (const char* ext : {".PRC", ".MAL", ".CPU"}) fs::copy_file(sample / (std::string("plate") + ext), stem + ext);
  return true;
}

void vRunWhole(int elements, int threads) {
  const fs::path dir = fs::temp_directory_path() / ("bench_cool_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string stem = (dir / "plate").string();
  if (!bWriteJob(stem, elements)) return;
  const auto t0 = std::chrono::steady_clock::now();
  CommandLine cl;
  cl.job_path = stem;
  cl.install_folder = std::string(SUITE_SOURCE_DIR) + "/standard/";
  vBuildCoolFileNames(cl);
  vOpenMessageFile();
  vCloseMessageFile();
  // The stage messages go to the console: keep the figures readable.
  std::fflush(stdout);
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  close(null);
  vCheckWorkingFiles();
  vSetQuadratureRules();
  vCheckCoolDataStructure();
  gMouldSolve.threads = threads;
  const auto t1 = std::chrono::steady_clock::now();
  vCoolAnalysis();
  const double analysis = dSeconds(t1), total = dSeconds(t0);
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  const int iterations = gCoolState.iteration;
  std::printf("bench_cool elements %6d threads %d | outer iterations %2d %s | %7.2f s per iteration | "
              "analysis %8.2f s | total %8.2f s | peak %7.1f MB\n",
              gCool.element_total, threads, iterations, gCoolState.converged ? "converged" : "not converged",
              iterations > 0 ? analysis / iterations : 0.0, analysis, total, dPeakMegabytes());
  std::fflush(stdout);
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  vRestartWithPassiveThreadWait(argv);   // as the program does: the figures are the program's
  // No key waits: an input error of a whole run ends it at once.
  const int null = open("/dev/null", O_RDONLY);
  dup2(null, 0);
  close(null);
  std::vector<int> sizes;
  bool whole = true;
  std::vector<int> thread_counts{1, 8};
  for (int a = 1; a < argc; ++a) {
    if (std::string(argv[a]) == "--solve-only") whole = false;
    else if (std::string(argv[a]) == "--threads" && a + 1 < argc) thread_counts = {std::max(1, std::atoi(argv[++a]))};
    else sizes.push_back(std::atoi(argv[a]));
  }
  if (sizes.empty()) sizes = {2000, 8000};
  for (const int n : sizes) {
    if (n < 20) {
      std::fprintf(stderr, "bench_cool: element counts must be 20 or more\n");
      return 1;
    }
    for (const int threads : thread_counts) vRun(n, threads);
    if (whole)
      for (const int threads : thread_counts) vRunWhole(n, threads);
  }
  return 0;
}
