// Filling figures: centre-gated disks of about 5k, 20k and 80k triangles (written by the mesh
// generator, with the sample job's compute data, Cross-WLF material and process conditions, filled
// under flow-rate control to the end) on 1 and 8 threads. One summary line per run: steps, time
// per step, time in the conductance loop, the assembly and the linear solves, linear iterations
// per solve, the whole filling time with the part of it in the nodal XY writings and in the
// cooling-time estimate, peak memory. Each run is a child process of its own, so that the peak memory is its
// own. Figures only.
// Usage: bench_filling [largest triangle count, default 80000]
//        bench_filling --one RINGS SECTORS THREADS FOLDER   (one run, used by the above)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fenvaro/coolestimate.h"
#include "fenvaro/framefile.h"
#include "fenvaro/input.h"
#include "fenvaro/pressure.h"
#include "fenvaro/records.h"
#include "fenvaro/run.h"
#include "fenvaro/xydata.h"
#include "runtime/cmdline.h"
#include "runtime/message.h"
#include "runtime/platform.h"
#include "tools/meshgen/meshfiles.h"
#include "tools/meshgen/partmesh.h"

namespace fs = std::filesystem;

namespace {

double dPeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;   // kB on Linux
}

fs::path SelfPath() { return fs::read_symlink("/proc/self/exe"); }
fs::path SourceDir() { return fs::path(__FILE__).parent_path().parent_path(); }

std::string sRead(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void vReplace(std::string& s, const std::string& from, const std::string& to) {
  const size_t pos = s.find(from);
  if (pos != std::string::npos) s.replace(pos, from.size(), to);
}

// The job of one disk: geometry from the mesh generator's library (a 200 mm disk, 2 mm thick, as
// the generator's tool writes it), the sample's data files; the pressure relaxation lowered to 0.5
// so that the shear-thinning melt's iteration converges, no switch-over.
std::string sWriteJob(const fs::path& folder, int rings, int sectors) {
  const fs::path sample = SourceDir() / "samples" / "plate";
  const std::string job = (folder / "disk").string();
  std::string cpu = sRead(sample / "plate.CPU");
  vReplace(cpu, "= 32005 = 0 = 1.0", "= 32005 = 0 = 0.5");
  std::string prc = sRead(sample / "plate.PRC");
  vReplace(prc, "= 31006 = 2 = 98.0", "= 31006 = 2 = 100.0");
  std::ofstream(job + ".CPU") << cpu;
  std::ofstream(job + ".PRC") << prc;
  fs::copy_file(sample / "plate.MAL", job + ".MAL", fs::copy_options::overwrite_existing);
  meshgen::PartMesh disk;
  meshgen::vBuildDisk(disk, {10.0, rings, sectors, 0.2, meshgen::CellCut::kAlternating});
  meshgen::vRemoveRoundingNoise(disk);
  const std::vector<std::string> title{"Centre-gated disk for the filling benchmark"};
  std::string problem = meshgen::sWritePartGeometry(job + ".PG1", disk, title, meshgen::FileUnits{});
  if (problem.empty()) problem = meshgen::sWriteBoundaryConditions(job + ".BC1", disk);
  if (!problem.empty()) {
    std::fprintf(stderr, "bench_filling: %s\n", problem.c_str());
    std::exit(1);
  }
  return job;
}

int RunOne(int rings, int sectors, int threads, const fs::path& folder) {
  const std::string job = sWriteJob(folder, rings, sectors);
  // Console output of the run goes away; the figures go to the saved stdout.
  std::fflush(stdout);
  const int figures = dup(STDOUT_FILENO);
  std::freopen("/dev/null", "w", stdout);

  CommandLine cl;
  cl.job_path = job;
  cl.install_folder = (SourceDir() / "standard").string() + "/";
  vBuildFileNameTable(cl);
  vOpenMessageFile();
  vCloseMessageFile();
  vOpenLogMessageFile();
  vCloseLogMessageFile();
  gSwitches.thread_count = threads;
  gSwitches.start_clock_ms = dClockMs();
  vReadInputData();
  vWriteFrameFileHeader();   // the filling frames are appended to it, as in a run
  vPreprocess();
  gStep.fill_order_counter = 0;
  const int triangles = gCounts.output_element_count;
  const auto t0 = std::chrono::steady_clock::now();
  int steps = 0;
  while (bRunTimeStep()) ++steps;
  ++steps;
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  std::fflush(stdout);
  dup2(figures, STDOUT_FILENO);
  const PressureSolveStats& p = gPressureStats;
  const double solves = static_cast<double>(std::max<long long>(p.linear_solves, 1));
  std::printf("filling disk  triangles %6d  threads %d  steps %4d  per step %8.2f ms  conductance %8.2f s  "
              "assembly %7.2f s  linear solve %7.2f s  solves %5lld  iterations/solve %5.1f  "
              "mean unknowns %8.0f  unfilled %d  failed solves %d  total %7.2f s  nodal XY %7.2f s (%3d writings)  "
              "cooling estimate %6.2f s (%lld column steps)  peak %6.0f MB\n",
              triangles, threads, steps, 1000.0 * total / steps, p.conductance_ms / 1000.0, p.assembly_ms / 1000.0,
              p.linear_solve_ms / 1000.0, p.linear_solves, p.linear_iterations / solves, p.unknowns_solved / solves,
              gStep.unfilled_count, gStep.failed_solves, total, gNodalXYStats.ms / 1000.0, gNodalXYStats.writings,
              gCoolingEstimateStats.ms / 1000.0, gCoolingEstimateStats.steps, dPeakMegabytes());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--one")
    return RunOne(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
  const int largest = argc > 1 ? std::atoi(argv[1]) : 80000;
  struct Size {
    int rings, sectors;   // sectors (2 rings - 1) triangles
  } sizes[] = {{36, 72}, {72, 144}, {144, 288}};
  const fs::path base = fs::temp_directory_path() / ("bench_filling_" + std::to_string(getpid()));
  for (const Size& s : sizes) {
    if (s.sectors * (2 * s.rings - 1) > largest * 1.1) break;
    for (int threads : {1, 8}) {
      const fs::path folder = base / (std::to_string(s.rings) + "_" + std::to_string(threads));
      fs::create_directories(folder);
      bool missing = false;
      iSpawnAndWait(SelfPath().string(), {"--one", std::to_string(s.rings), std::to_string(s.sectors),
                                          std::to_string(threads), folder.string()},
                    &missing);
    }
  }
  std::error_code ec;
  fs::remove_all(base, ec);
  return 0;
}
