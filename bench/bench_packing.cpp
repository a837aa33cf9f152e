// Fibre and post-filling figures: centre-gated disks of about 20k, 80k and 100k triangles (mesh
// generator, the sample job's compute data, Cross-WLF material and process conditions with fibres on
// and the post-filling flag set), filled and packed to the end on 8 threads. One summary line per
// run: the whole run's wall time (input and set-up included), steps of filling and packing, and for
// each of the two stages the time per step split into conductance, assembly, linear solve (with the
// AMG set-up), the rest of the pressure solve, temperatures, fibre march (filling) or stress update
// (packing) and step output; the fibre waves per filling step, the nodal XY writings and the
// end-of-packing writers. The march and the stress update should grow about linearly with the
// model. Each run is a child process of its own. Figures only.
// Usage: bench_packing [LARGEST [SMALLEST]]   disks up to LARGEST triangles (default 80000; 100000
//                                              adds the 100k disk) from SMALLEST (default all)
//        bench_packing --one RINGS SECTORS FOLDER   (one run, used by the above)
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
#include "fenvaro/fibre.h"
#include "fenvaro/framefile.h"
#include "fenvaro/input.h"
#include "fenvaro/packingstress.h"
#include "fenvaro/pressure.h"
#include "fenvaro/records.h"
#include "fenvaro/run.h"
#include "fenvaro/temperature.h"
#include "fenvaro/timestep.h"
#include "fenvaro/xydata.h"
#include "runtime/cmdline.h"
#include "runtime/message.h"
#include "runtime/platform.h"
#include "tools/meshgen/meshfiles.h"
#include "tools/meshgen/partmesh.h"

namespace fs = std::filesystem;

namespace {

constexpr int kThreads = 8;

// A data file of the sample job with the first occurrence of each `from` replaced by its `to`.
std::string sEdited(const fs::path& file, std::initializer_list<std::pair<const char*, const char*>> edits) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  for (const auto& [from, to] : edits) {
    const size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, std::string(from).size(), to);
  }
  return s;
}

// The job of one disk (a 200 mm disk, 2 mm thick, from the mesh generator's library) with the
// sample's data files: fibres on, no switch-over, the pressure relaxation at 0.5 so that the
// shear-thinning melt's iteration converges.
std::string sDiskJob(const fs::path& folder, int rings, int sectors) {
  const fs::path sample = Sources() / "samples" / "plate";
  const std::string job = (folder / "disk").string();
  std::ofstream(job + ".CPU") << sEdited(sample / "plate.CPU", {{"= 32005 = 0 = 1.0", "= 32005 = 0 = 0.5"}});
  std::ofstream(job + ".PRC") << sEdited(sample / "plate.PRC", {{"= 31006 = 2 = 98.0", "= 31006 = 2 = 100.0"},
                                                                {"= 31011 = 0 = 0", "= 31011 = 0 = 1"}});
  fs::copy_file(sample / "plate.MAL", job + ".MAL", fs::copy_options::overwrite_existing);
  meshgen::PartMesh disk;
  meshgen::vBuildDisk(disk, {10.0, rings, sectors, 0.2, meshgen::CellCut::kAlternating});
  meshgen::vRemoveRoundingNoise(disk);
  const std::vector<std::string> title{"Centre-gated disk for the packing benchmark"};
  std::string problem = meshgen::sWritePartGeometry(job + ".PG1", disk, title, meshgen::FileUnits{});
  if (problem.empty()) problem = meshgen::sWriteBoundaryConditions(job + ".BC1", disk);
  if (!problem.empty()) {
    std::fprintf(stderr, "bench_packing: %s\n", problem.c_str());
    std::exit(1);
  }
  return job;
}

// The time of one stage of the step loop, summed over its steps.
struct StageTimes {
  int steps = 0;
  double conductance = 0, assembly = 0, linear = 0, amg_setup = 0, pressure = 0, temperatures = 0, own = 0,
         output = 0;
  long long fixed_point = 0, solves = 0, iterations = 0;
  void vPrint(const char* name, const char* own_name) const {
    const double per = 1.0 / std::max(steps, 1);
    std::printf("  %s %4d steps: per step %8.2f ms [conductance %7.2f  assembly %6.2f  linear %7.2f (AMG set-up "
                "%6.2f)  rest of pressure %6.2f  temperatures %6.2f  %s %6.2f  output %6.2f ms]  fixed-point "
                "it/step %5.2f  linear it/solve %4.1f\n",
                name, steps, (pressure + temperatures + own + output) * per, conductance * per, assembly * per,
                linear * per, amg_setup * per, (pressure - conductance - assembly - linear) * per,
                temperatures * per, own_name, own * per, output * per, fixed_point * per,
                static_cast<double>(iterations) / std::max<long long>(solves, 1));
  }
};

int RunOne(int rings, int sectors, const fs::path& folder) {
  const std::string job = sDiskJob(folder, rings, sectors);
  std::fflush(stdout);
  const int figures = dup(STDOUT_FILENO);
  std::freopen("/dev/null", "w", stdout);

  const auto start = Clock::now();
  vStartFillingJobInProcess(job, (Sources() / "standard").string() + "/", kThreads);
  vWriteFrameFileHeader();   // as the entry routine does after the input stage
  vPreprocess();
  gStep.fill_order_counter = 0;
  const double setup_ms = dSince(start);

  // The time loop's passes (as the program's step runs them), timed stage by stage; a step counts
  // to the stage it starts in.
  StageTimes filling, packing;
  double last_output_ms = 0.0;
  long waves = 0;
  for (bool more = true; more;) {
    vAdvanceTimeStep();
    if (gStep.stop_flag == 1) break;
    StageTimes& stage = gStep.unfilled_count > 0 ? filling : packing;
    const PressureSolveStats p0 = gPressureStats;
    const double t0 = gTemperatureStats.solve_ms;
    auto t = Clock::now();
    vSolvePressure();
    stage.pressure += dSince(t);
    const PressureSolveStats& p = gPressureStats;
    stage.conductance += p.conductance_ms - p0.conductance_ms;
    stage.assembly += p.assembly_ms - p0.assembly_ms;
    stage.linear += p.linear_solve_ms - p0.linear_solve_ms;
    stage.amg_setup += p.amg_setup_ms - p0.amg_setup_ms;
    stage.fixed_point += p.fixed_point_iterations - p0.fixed_point_iterations;
    stage.solves += p.linear_solves - p0.linear_solves;
    stage.iterations += p.linear_iterations - p0.linear_iterations;
    vSolveTemperature();
    stage.temperatures += gTemperatureStats.solve_ms - t0;
    if (gSwitches.fibre_switch == 1 && gStep.unfilled_count > 0) {
      t = Clock::now();
      vComputeFiberOrientation();
      stage.own += dSince(t);
      waves += gFibreMarch.waves;
    }
    if (gSwitches.post_filling_flag == 1 && gStep.unfilled_count == 0) {
      t = Clock::now();
      vUpdatePackingState();
      stage.own += dSince(t);
    }
    t = Clock::now();
    more = bFinishTimeStep();
    last_output_ms = dSince(t);
    stage.output += last_output_ms;
    ++stage.steps;
  }
  const double total_s = dSince(start) / 1000.0;

  std::fflush(stdout);
  dup2(figures, STDOUT_FILENO);
  std::printf("packing disk  triangles %6d  threads %d  total %7.2f s (input and set-up %6.2f s)  steps %4d "
              "(filling %4d, packing %4d)  waves/filling step %6.1f  nodal XY %6.2f s (%3d writings)  "
              "end-of-packing output %7.1f ms\n",
              gCounts.output_element_count, kThreads, total_s, setup_ms / 1000.0, filling.steps + packing.steps,
              filling.steps, packing.steps, static_cast<double>(waves) / std::max(filling.steps, 1),
              gNodalXYStats.ms / 1000.0, gNodalXYStats.writings, last_output_ms);
  filling.vPrint("filling", "fibre march  ");
  packing.vPrint("packing", "stress update");
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  vRestartWithPassiveThreadWait(argv);   // as the program does: the figures are the program's
  if (argc == 5 && std::string(argv[1]) == "--one") return RunOne(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
  const int largest = argc > 1 ? std::atoi(argv[1]) : 80000;
  const int smallest = argc > 2 ? std::atoi(argv[2]) : 0;
  struct Size {
    int rings, sectors;   // sectors (2 rings - 1) triangles
  } sizes[] = {{72, 144}, {144, 288}, {160, 320}};
  const fs::path base = fs::temp_directory_path() / ("bench_packing_" + std::to_string(getpid()));
  for (const Size& s : sizes) {
    if (s.sectors * (2 * s.rings - 1) > largest * 1.1) break;
    if (s.sectors * (2 * s.rings - 1) < smallest * 0.9) continue;
    const fs::path folder = base / std::to_string(s.rings);
    fs::create_directories(folder);
    bool missing = false;
    iSpawnAndWait(Self().string(), {"--one", std::to_string(s.rings), std::to_string(s.sectors), folder.string()},
                  &missing);
  }
  std::error_code ec;
  fs::remove_all(base, ec);
  return 0;
}
