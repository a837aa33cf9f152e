// The warpage program's inputs on generated plates of growing size: the part geometry pre-scan and
// full read, then the exchanged-file reader (two more geometry reads, the residual stress file and
// the part temperature profile), with the time of each and the peak memory; one summary line per
// size. Usage: bench_warp_inputs [triangles ...] (default 100000 1000000).
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kamrel/exchanged.h"
#include "kamrel/geometry.h"
#include "kamrel/records.h"
#include "model/exchange.h"
#include "runtime/message.h"

namespace {

namespace fs = std::filesystem;

double dSeconds(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double dPeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// A plate of nx x ny squares of 1 mm, two triangles each, with a residual stress file and a part
// temperature profile of one record per element.
void vWriteJob(const std::string& stem, int nx, int ny) {
  const int elements = 2 * nx * ny, nodes = (nx + 1) * (ny + 1);
  FILE* pg1 = std::fopen((stem + ".PG1").c_str(), "w");
  std::fprintf(pg1, "/* generated plate %d x %d */\n%d %d 1.0 1.0\n", nx, ny, elements, nodes);
  auto node = [nx](int i, int j) { return j * (nx + 1) + i + 1; };
  int e = 0;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      std::fprintf(pg1, "%d %d %d %d 0.2 1 0 0 1.0\n", ++e, node(i, j), node(i + 1, j), node(i + 1, j + 1));
      std::fprintf(pg1, "%d %d %d %d 0.2 1 0 0 1.0\n", ++e, node(i, j), node(i + 1, j + 1), node(i, j + 1));
    }
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) std::fprintf(pg1, "%d %.6f %.6f 0.0 0\n", node(i, j), 0.1 * i, 0.1 * j);
  std::fclose(pg1);

  FILE* rs1 = std::fopen((stem + ".RS1").c_str(), "w");
  FILE* ct1 = std::fopen((stem + ".CT1").c_str(), "w");
  vWriteResidualStressTitle(rs1);
  vWritePartProfileTitle(ct1);
  for (long k = 1; k <= elements; ++k) {
    ResidualStressRecord r;
    r.element = k;
    r.stress1 = -1.0e6;
    r.stress2 = 5.0e5;
    r.orientation = 0.7;
    const double a = 0.001 * static_cast<double>(k);
    r.e1 = {std::cos(a), std::sin(a), 0.0};
    r.e2 = {-std::sin(a), std::cos(a), 0.0};
    vWriteResidualStressRecord(rs1, r);
    vWritePartProfileRecord(ct1, {k, 45.0, 55.0});
  }
  std::fclose(rs1);
  std::fclose(ct1);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {100000, 1000000};
  const fs::path dir = fs::temp_directory_path() / ("bench_warp_inputs_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::vector<std::string> summary;
  for (int triangles : sizes) {
    const int ny = std::max(1, static_cast<int>(std::sqrt(triangles / 4.0)));
    const int nx = std::max(1, triangles / (2 * ny));
    const std::string stem = (dir / ("plate" + std::to_string(triangles))).string();
    const double t_write = dSeconds([&] { vWriteJob(stem, nx, ny); });

    vResetWarpRecords();
    WarpFileNames& f = gWarpFiles;
    f.report = stem + ".WD1";
    f.log = stem + ".WLG1";
    f.pg1 = stem + ".PG1";
    f.rs1 = stem + ".RS1";
    f.ct1 = stem + ".CT1";
    f.pt1 = stem + ".PT1";
    gMessageFiles = MessageFiles{};
    gMessageFiles.report = f.report;
    gMessageFiles.log = f.log;
    gWarpRun.reference_temperature = 298.15;
    gWarpRun.residual_stress_flag = 1;

    const double t_scan = dSeconds([] { vScanPartGeometry(); });
    const double t_read = dSeconds([] { vReadWarpGeometry(); });
    const double t_exchanged = dSeconds([] { vReadStressAndTemperatures(); });
    const double total = t_scan + t_read + t_exchanged;
    const double mb = static_cast<double>(fs::file_size(stem + ".PG1") + fs::file_size(stem + ".RS1") +
                                          fs::file_size(stem + ".CT1")) / 1e6;
    std::printf("\n%d triangles (%d x %d squares), files %.1f MB, written in %.2f s\n", 2 * nx * ny, nx, ny, mb, t_write);
    std::printf("  geometry pre-scan            %8.3f s\n", t_scan);
    std::printf("  geometry full read           %8.3f s\n", t_read);
    std::printf("  exchanged files (2 geometry re-reads, .RS1, .CT1) %8.3f s\n", t_exchanged);
    char line[200];
    std::snprintf(line, sizeof line, "warp-inputs triangles=%d total=%.3fs per-1e6-triangles=%.3fs peak=%.0fMB flag=%d",
                  2 * nx * ny, total, total / (2.0 * nx * ny) * 1e6, dPeakMegabytes(), gWarpRun.residual_stress_flag);
    summary.push_back(line);
    for (const char* ext : {".PG1", ".RS1", ".CT1", ".WD1", ".WLG1"}) fs::remove(stem + ext);
  }
  std::printf("\n");
  for (const auto& s : summary) std::printf("%s\n", s.c_str());
  fs::remove_all(dir);
  return 0;
}
