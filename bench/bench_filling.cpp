// Filling figures: centre-gated disks of about 5k, 20k and 80k triangles (written by the mesh
// generator, with the sample job's compute data, Cross-WLF material and process conditions, filled
// under flow-rate control to the end) on 1 and 8 threads. One summary line per run: steps, time
// per step and its split (conductance, assembly, linear solve with the AMG set-up, temperatures,
// step output), fixed-point iterations per step, linear iterations per solve, the whole filling
// time (and the processor time of all threads) with the part of it in the nodal XY writings and
// in the cooling-time estimate, peak memory.
// Each run is a child process of its own, so that the peak memory is its
// own. Figures only.
// Usage: bench_filling [LARGEST [THREADS [SMALLEST [STEPS]]]]: disks up to LARGEST triangles
//        (default 80000; 330000 adds the 320k disk) from SMALLEST (default all), on the
//        comma-separated thread counts THREADS (default 1,8); with STEPS each run stops after
//        that many steps (the figures are then those of the first STEPS steps, "steps N*")
//        bench_filling --one RINGS SECTORS THREADS FOLDER [STEPS]   (one run, used by the above)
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

#include "bench/fillingjob.h"
#include "fenvaro/coolestimate.h"
#include "fenvaro/framefile.h"
#include "fenvaro/input.h"
#include "fenvaro/pressure.h"
#include "fenvaro/records.h"
#include "fenvaro/run.h"
#include "fenvaro/temperature.h"
#include "fenvaro/xydata.h"
#include "runtime/cmdline.h"
#include "runtime/message.h"
#include "runtime/platform.h"
#include "tools/meshgen/meshfiles.h"
#include "tools/meshgen/partmesh.h"

namespace fs = std::filesystem;

namespace {

// Processor time of the process so far (all threads, user and system), s: above the wall time
// times one thread by what the worker threads spent, spinning included.
double dProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

double dPeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;   // kB on Linux
}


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
  const fs::path sample = Sources() / "samples" / "plate";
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

int RunOne(int rings, int sectors, int threads, const fs::path& folder, int step_limit) {
  const std::string job = sWriteJob(folder, rings, sectors);
  // Console output of the run goes away; the figures go to the saved stdout.
  std::fflush(stdout);
  const int figures = dup(STDOUT_FILENO);
  std::freopen("/dev/null", "w", stdout);

  vStartFillingJobInProcess(job, (Sources() / "standard").string() + "/", threads);
  vWriteFrameFileHeader();   // the filling frames are appended to it, as in a run
  vPreprocess();
  gStep.fill_order_counter = 0;
  const int triangles = gCounts.output_element_count;
  const auto t0 = std::chrono::steady_clock::now();
  const double cpu0 = dProcessorSeconds();
  int steps = 0;
  double output_ms = 0.0;
  bool cut_short = false;
  for (;;) {
    ++steps;
    if (!bSolveTimeStep()) break;
    const auto out0 = std::chrono::steady_clock::now();
    const bool more = bFinishTimeStep();
    output_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - out0).count();
    if (!more) break;
    if (step_limit > 0 && steps >= step_limit) {
      cut_short = true;
      break;
    }
  }
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = dProcessorSeconds() - cpu0;

  std::fflush(stdout);
  dup2(figures, STDOUT_FILENO);
  const PressureSolveStats& p = gPressureStats;
  const double solves = static_cast<double>(std::max<long long>(p.linear_solves, 1));
  const double per = 1.0 / steps;
  const double other = 1000.0 * total - p.solve_ms - gTemperatureStats.solve_ms - output_ms;
  std::printf("filling disk  triangles %6d  threads %d  steps %4d%s  total %7.2f s  processor %7.1f s  per step %8.2f ms  "
              "[conductance %7.2f  assembly %6.2f  linear %7.2f (AMG set-up %6.2f)  rest of pressure %6.2f  "
              "temperatures %7.2f  output %6.2f  other %6.2f ms]  fixed-point it/step %5.2f  linear it/solve %5.1f  "
              "mean unknowns %8.0f  unfilled %d  failed solves %d  nodal XY %7.2f s (%3d writings)  "
              "cooling estimate %6.2f s (%lld column steps)  peak %6.0f MB\n",
              triangles, threads, steps, cut_short ? "*" : "", total, cpu, 1000.0 * total * per, p.conductance_ms * per, p.assembly_ms * per,
              p.linear_solve_ms * per, p.amg_setup_ms * per,
              (p.solve_ms - p.conductance_ms - p.assembly_ms - p.linear_solve_ms) * per,
              gTemperatureStats.solve_ms * per, output_ms * per, other * per, p.fixed_point_iterations * per,
              p.linear_iterations / solves, p.unknowns_solved / solves, gStep.unfilled_count, gStep.failed_solves,
              gNodalXYStats.ms / 1000.0, gNodalXYStats.writings, gCoolingEstimateStats.ms / 1000.0,
              gCoolingEstimateStats.steps, dPeakMegabytes());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  vRestartWithPassiveThreadWait(argv);   // as the program does: the figures are the program's
  if ((argc == 6 || argc == 7) && std::string(argv[1]) == "--one")
    return RunOne(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argv[5], argc == 7 ? std::atoi(argv[6]) : 0);
  const int largest = argc > 1 ? std::atoi(argv[1]) : 80000;
  std::vector<int> thread_counts = {1, 8};
  if (argc > 2) {
    thread_counts.clear();
    std::stringstream list(argv[2]);
    for (std::string item; std::getline(list, item, ',');) thread_counts.push_back(std::max(std::atoi(item.c_str()), 1));
  }
  const int smallest = argc > 3 ? std::atoi(argv[3]) : 0;
  const std::string step_limit = argc > 4 ? std::to_string(std::max(std::atoi(argv[4]), 0)) : "0";
  struct Size {
    int rings, sectors;   // sectors (2 rings - 1) triangles
  } sizes[] = {{36, 72}, {72, 144}, {144, 288}, {288, 576}};
  const fs::path base = fs::temp_directory_path() / ("bench_filling_" + std::to_string(getpid()));
  for (const Size& s : sizes) {
    if (s.sectors * (2 * s.rings - 1) > largest * 1.1) break;
    if (s.sectors * (2 * s.rings - 1) < smallest * 0.9) continue;
    for (int threads : thread_counts) {
      const fs::path folder = base / (std::to_string(s.rings) + "_" + std::to_string(threads));
      fs::create_directories(folder);
      bool missing = false;
      iSpawnAndWait(Self().string(), {"--one", std::to_string(s.rings), std::to_string(s.sectors),
                                          std::to_string(threads), folder.string(), step_limit},
                    &missing);
    }
  }
  std::error_code ec;
  fs::remove_all(base, ec);
  return 0;
}
