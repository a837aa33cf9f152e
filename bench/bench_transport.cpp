// Per-layer transport figures: centre-gated disks of about 20k and 80k triangles (mesh generator)
// filled with the test jobs' data files, once as a co-injection (tests/jobs/coinjection_pair, a
// 200 mm disk: the gate injects core material from 30 % to 70 % of the volume; filling only) and
// once as a thermoset (tests/jobs/thermoset_cure, a 100 mm disk, on which the curing epoxy still
// fills; packed until it is cured), on 8 threads. One
// summary line per run: steps, the core-fraction update per step with its passes per step and the
// time per pass, or the cure step (temperature and cure passes) per step with the cure passes per
// step and the time per cure pass (the cure solve without its temperature solves). The time per pass should grow about linearly with the model.
// Each run is a child process of its own. Figures only.
// Usage: bench_transport [largest triangle count, default 80000]
//        bench_transport --one KIND RINGS SECTORS FOLDER   (one run, used by the above)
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
#include "fenvaro/corefraction.h"
#include "fenvaro/cure.h"
#include "fenvaro/framefile.h"
#include "fenvaro/input.h"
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

// A disk of `radius` (cm), 2 mm thick, with the data files and the gate line of the test job `name`.
std::string sDiskJob(const fs::path& folder, const std::string& name, double radius, int rings, int sectors) {
  const fs::path data = Sources() / "tests" / "jobs" / name;
  const std::string job = (folder / "disk").string();
  for (const char* ext : {".CPU", ".PRC", ".MAL", ".BC1"})
    fs::copy_file(data / (std::string("job") + ext), job + ext, fs::copy_options::overwrite_existing);
  meshgen::PartMesh disk;
  meshgen::vBuildDisk(disk, {radius, rings, sectors, 0.2, meshgen::CellCut::kAlternating});
  meshgen::vRemoveRoundingNoise(disk);
  const std::vector<std::string> title{"Centre-gated disk for the transport benchmark"};
  const std::string problem = meshgen::sWritePartGeometry(job + ".PG1", disk, title, meshgen::FileUnits{});
  if (!problem.empty()) {
    std::fprintf(stderr, "bench_transport: %s\n", problem.c_str());
    std::exit(1);
  }
  // The disk's gate is its centre node 1.
  std::ofstream(job + ".BC1") << "[Gate_Info]\n      1     2  0.0  0.0  100.0  30.0  70.0  0.0\n[EOF]\n"
                                 "[Gate_Flow_Rate_Info]\n      1\n      1\n[ClampForce_Info]\n      1  0.0  0.0  1.0\n      0\n";
  return job;
}

int RunOne(const std::string& kind, int rings, int sectors, const fs::path& folder) {
  const bool thermoset = kind == "thermoset";
  const std::string job =
      sDiskJob(folder, thermoset ? "thermoset_cure" : "coinjection_pair", thermoset ? 5.0 : 10.0, rings, sectors);
  std::fflush(stdout);
  const int figures = dup(STDOUT_FILENO);
  std::freopen("/dev/null", "w", stdout);

  vStartFillingJobInProcess(job, (Sources() / "standard").string() + "/", kThreads);
  if (!thermoset) gProcess.post_fill_present = 0;   // the core transport runs while filling
  vWriteFrameFileHeader();
  vPreprocess();
  gStep.fill_order_counter = 0;

  double transport_ms = 0.0, step_ms = 0.0;   // thermoset: the cure solve alone, the whole step
  long passes = 0;
  int steps = 0, transport_steps = 0, temperature_passes = 0;
  for (bool more = true; more;) {
    vAdvanceTimeStep();
    if (gStep.stop_flag == 1) break;
    vSolvePressure();
    auto t = Clock::now();
    if (thermoset) {
      const long before = gCure.passes_run;
      const double temperature_before = gTemperatureStats.solve_ms;
      vSolveThermosetStep();
      step_ms += dSince(t);
      transport_ms += dSince(t) - (gTemperatureStats.solve_ms - temperature_before);
      passes += gCure.passes_run - before;
      temperature_passes += gCure.temperature_passes;
      ++transport_steps;
    } else {
      vSolveTemperature();
      if (gSwitches.coinjection_switch == 1 && gStep.second_material_flag == 1) {
        t = Clock::now();
        vUpdateCoreFraction();
        transport_ms += dSince(t);
        passes += gStep.inner_passes;
        ++transport_steps;
      }
    }
    more = bFinishTimeStep() && gStep.stop_flag != 1;
    ++steps;
  }

  std::fflush(stdout);
  dup2(figures, STDOUT_FILENO);
  const double per_step = transport_ms / std::max(transport_steps, 1);
  const double per_pass = transport_ms / std::max(passes, 1L);
  if (thermoset)
    std::printf("thermoset disk  triangles %6d  steps %4d  thermoset step %8.2f ms/step (temperature passes %4.2f/step)  "
                "cure %8.2f ms/step  cure passes %5.2f/step  %7.3f ms/cure pass\n",
                gCounts.output_element_count, steps, step_ms / std::max(transport_steps, 1),
                static_cast<double>(temperature_passes) / std::max(transport_steps, 1), per_step,
                static_cast<double>(passes) / std::max(transport_steps, 1), per_pass);
  else
    std::printf("co-injection disk  triangles %6d  steps %4d  core update %8.2f ms/step  passes %5.2f/step  "
                "%7.3f ms/pass\n",
                gCounts.output_element_count, transport_steps, per_step,
                static_cast<double>(passes) / std::max(transport_steps, 1), per_pass);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--one")
    return RunOne(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
  const int largest = argc > 1 ? std::atoi(argv[1]) : 80000;
  struct Size {
    int rings, sectors;   // sectors (2 rings - 1) triangles
  } sizes[] = {{72, 144}, {144, 288}};
  const fs::path base = fs::temp_directory_path() / ("bench_transport_" + std::to_string(getpid()));
  for (const char* kind : {"coinjection", "thermoset"}) {
    for (const Size& s : sizes) {
      if (s.sectors * (2 * s.rings - 1) > largest * 1.1) break;
      const fs::path folder = base / (std::string(kind) + std::to_string(s.rings));
      fs::create_directories(folder);
      bool missing = false;
      iSpawnAndWait(Self().string(),
                    {"--one", kind, std::to_string(s.rings), std::to_string(s.sectors), folder.string()}, &missing);
    }
  }
  std::error_code ec;
  fs::remove_all(base, ec);
  return 0;
}
