// Fibre and post-filling figures: centre-gated disks of about 20k and 80k triangles (mesh
// generator, the sample job's compute data, material and process conditions with fibres on and
// the post-filling flag set), filled and packed to the end on 8 threads. One summary line per
// run: steps of filling and packing, the pressure solve per step, the fibre march per filling
// step with its waves per step, the packing stress update per packing step and the end-of-packing
// writers. The march and the stress update should grow about linearly with the model. Each run is
// a child process of its own. Figures only.
// Usage: bench_packing [largest triangle count, default 80000]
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

int RunOne(int rings, int sectors, const fs::path& folder) {
  const std::string job = sDiskJob(folder, rings, sectors);
  std::fflush(stdout);
  const int figures = dup(STDOUT_FILENO);
  std::freopen("/dev/null", "w", stdout);

  vStartFillingJobInProcess(job, (Sources() / "standard").string() + "/", kThreads);
  vWriteFrameFileHeader();   // as the entry routine does after the input stage
  vPreprocess();
  gStep.fill_order_counter = 0;

  // The time loop's passes, timed stage by stage.
  double pressure_ms = 0.0, fibre_ms = 0.0, stress_ms = 0.0, output_ms = 0.0, last_output_ms = 0.0;
  long waves = 0;
  int fibre_steps = 0, stress_steps = 0, steps = 0;
  for (bool more = true; more;) {
    vAdvanceTimeStep();
    if (gStep.stop_flag == 1) break;
    auto t = Clock::now();
    vSolvePressure();
    pressure_ms += dSince(t);
    vSolveTemperature();
    if (gSwitches.fibre_switch == 1 && gStep.unfilled_count > 0) {
      t = Clock::now();
      vComputeFiberOrientation();
      fibre_ms += dSince(t);
      waves += gFibreMarch.waves;
      ++fibre_steps;
    }
    if (gSwitches.post_filling_flag == 1 && gStep.unfilled_count == 0) {
      t = Clock::now();
      vUpdatePackingState();
      stress_ms += dSince(t);
      ++stress_steps;
    }
    t = Clock::now();
    more = bFinishTimeStep();
    last_output_ms = dSince(t);
    output_ms += last_output_ms;
    ++steps;
  }

  std::fflush(stdout);
  dup2(figures, STDOUT_FILENO);
  std::printf("packing disk  triangles %6d  steps %4d (filling %4d, packing %4d)  pressure/step %8.2f ms  "
              "march/filling step %7.3f ms  waves/step %6.1f  stress update/packing step %7.3f ms  "
              "end-of-packing output %7.1f ms  all output %8.1f ms\n",
              gCounts.output_element_count, steps, fibre_steps, stress_steps, pressure_ms / std::max(steps, 1),
              fibre_ms / std::max(fibre_steps, 1), static_cast<double>(waves) / std::max(fibre_steps, 1),
              stress_ms / std::max(stress_steps, 1), last_output_ms, output_ms);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--one") return RunOne(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
  const int largest = argc > 1 ? std::atoi(argv[1]) : 80000;
  struct Size {
    int rings, sectors;   // sectors (2 rings - 1) triangles
  } sizes[] = {{72, 144}, {144, 288}};
  const fs::path base = fs::temp_directory_path() / ("bench_packing_" + std::to_string(getpid()));
  for (const Size& s : sizes) {
    if (s.sectors * (2 * s.rings - 1) > largest * 1.1) break;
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
