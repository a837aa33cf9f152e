// Pre-processing of generated plates of growing size: the time of each check and set-up step, and
// one summary line per size. Usage: bench_preprocess [triangles ...] (default 10000 100000 1000000).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fenvaro/arrays.h"
#include "fenvaro/checks.h"
#include "model/material.h"
#include "model/meshsearch.h"
#include "fenvaro/records.h"
#include "runtime/message.h"
#include "fenvaro/setup.h"
#include "tools/meshgen/partmesh.h"

namespace {

// A flat plate of nx x ny squares of 1 mm, each cut into two triangles, gated at node 1.
void vMakePlate(int nx, int ny) {
  gSwitches = RunSwitches{};
  gSwitches.material_kind = kThermoplastic;
  gProcess = ProcessParameters{};
  gProcess.melt_temperature = 503.15;
  gProcess.mould_temperature = 323.15;
  gProcess.melt_temperature2 = 503.15;
  gProcess.filling_time = 1.0;
  gProcess.max_injection_pressure = 1.5e9;
  gProcess.max_flow_rate = 50.0;
  gProcess.switch_over_fraction = 0.98;
  gProcess.pack_holding_time = 5.0;
  gProcess.packing_duration = 10.0;
  for (ProcessProfile* profile : {&gProcess.ram_speed, &gProcess.pack_hold}) {
    profile->type = 1;
    profile->count = 2;
    profile->x[2] = 1.0;
    profile->y[1] = profile->y[2] = 0.8;
  }
  gCompute = ComputeParameters{};
  gCompute.solve_switch = 1;
  gCompute.xy_sampling_factor = 1;
  gStep = TimeStepState{};
  ModelCounts& c = gCounts;
  c = ModelCounts{};
  c.layer_count = 6;
  c.half_thickness_mark = 1;
  meshgen::PartMesh plate;
  meshgen::vBuildPlate(plate, {0.1 * nx, 0.1 * ny, nx, ny, 0.2, meshgen::CellCut::kUniform});
  c.element_count = plate.iElements();
  c.node_count = plate.iNodes();
  c.thickness_factor = c.coordinate_factor = 1.0;
  c.injection_gate_count = 1;
  vAllocateModelArrays();
  MeshArrays& m = gMesh;
  for (int k = 1; k <= c.node_count; ++k) {
    m.x[k] = plate.x[k];
    m.y[k] = plate.y[k];
  }
  for (int e = 1; e <= c.element_count; ++e) {
    m.node1[e] = plate.n1[e];
    m.node2[e] = plate.n2[e];
    m.node3[e] = plate.n3[e];
    m.thickness[e] = plate.size[e];
    m.code[e] = plate.code[e];
    m.inverse_divisor[e] = 1.0;
  }
  m.gate_flag[1] = m.valve_flag[1] = 2;
  m.gate_flag_read = m.gate_flag;
  c.working_element_count = c.element_count;
  c.working_node_count = c.node_count;
  for (int k = 1; k <= 2; ++k) {
    gMaterial.transition[k].code = gMaterial.specific_heat[k].code = gMaterial.conductivity[k].code = 1;
    gMaterial.viscosity[k].code = 1;
    gMaterial.pvt[k].code = 1;
    gMaterial.pvt[k].c[1] = 0.9;
    gMaterial.modulus[k].code = gMaterial.poisson[k].code = gMaterial.expansion[k].code = 2;
    gMaterial.modulus[k].c[1] = gMaterial.modulus[k].c[2] = 1.5e10;
    gMaterial.poisson[k].c[1] = gMaterial.poisson[k].c[2] = 0.4;
    gMaterial.expansion[k].c[1] = gMaterial.expansion[k].c[2] = 1e-4;
  }
}

double dMs(const std::function<void()>& step) {
  const auto t0 = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  const std::string report = (std::filesystem::temp_directory_path() / "bench_preprocess.KD1").string();
  gMessageFiles.report = report;
  gFiles.wl1 = report + ".none";

  // Each size is run three times; the best time of each step is kept (the machine may be busy).
  constexpr int kRepeats = 3;
  const char* const kSteps[] = {"overlap", "coincident", "check_data", "check_mesh", "aspect", "isolated",
                                "setup", "wall", "node_lists", "element_lists", "quickfill"};
  constexpr int kStepCount = sizeof kSteps / sizeof kSteps[0];
  std::vector<std::string> summary;
  for (long triangles : sizes) {
    // nx = 2 ny squares, nx * ny * 2 triangles.
    int ny = 1;
    while (4L * (ny + 1) * (ny + 1) <= triangles) ++ny;
    const int nx = static_cast<int>(triangles / (2L * ny));
    std::vector<double> best(kStepCount, 1e300);
    size_t pairs = 0;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
      vMakePlate(nx, ny);
      const MeshArrays& m = gMesh;
      const int ne = gCounts.element_count, nn = gCounts.node_count;
      pairs = 0;
      const double t[kStepCount] = {
          dMs([&] { pairs += FindOverlappingElements(ne, m.node1, m.node2, m.node3).size(); }),
          dMs([&] { pairs += FindCoincidentNodes(nn, m.x, m.y, m.z, kCoincidentTolerance).size(); }),
          dMs(vCheckDataStructure),
          dMs(vCheckMesh),
          dMs(vCountAspectRatios),
          dMs(vCheckIsolatedNodes),
          dMs(vSetupModel),
          dMs(vReadWallTemperature),
          dMs(vBuildNodeNeighbourLists),
          dMs(vBuildElementLists),
          dMs(vQuickFillFaceLengths)};
      for (int k = 0; k < kStepCount; ++k) best[k] = std::min(best[k], t[k]);
    }
    // The pre-processing itself: every step but the two searches, which the mesh check runs.
    double total = 0.0;
    for (int k = 2; k < kStepCount; ++k) total += best[k];
    std::string line = "preprocess triangles=" + std::to_string(gCounts.element_count) +
                       " nodes=" + std::to_string(gCounts.node_count);
    char field[64];
    for (int k = 0; k < kStepCount; ++k) {
      std::snprintf(field, sizeof field, " %s_ms=%.1f", kSteps[k], best[k]);
      line += field;
    }
    std::snprintf(field, sizeof field, " total_ms=%.1f pairs=%zu errors=%d", total, pairs, gSwitches.input_errors);
    line += field;
    std::fprintf(stderr, "%s\n", line.c_str());
    summary.push_back(line);
  }
  std::printf("\n");
  for (const std::string& s : summary) std::printf("%s\n", s.c_str());
  std::filesystem::remove(report);
  return 0;
}
