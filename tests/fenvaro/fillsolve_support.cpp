#include "tests/fenvaro/fillsolve_support.h"

#include <cmath>

#include "fenvaro/arrays.h"
#include "fenvaro/framefile.h"
#include "fenvaro/run.h"
#include "fenvaro/input.h"
#include "model/material.h"
#include "fenvaro/records.h"
#include "runtime/platform.h"

namespace filltest {

void FillSolveTest::SetUp() {
  pretest::PreprocessTest::SetUp();
}

void FillSolveTest::Prepare(const std::string& pg1, const std::string& bc1, const std::map<int, double>& process,
                            const std::map<int, double>& compute, const std::string& ram_block,
                            const std::string& pack_block) {
  // Every record afresh, as at the start of a run (a test may prepare several jobs).
  pretest::PreprocessTest::SetUp();
  gStep = TimeStepState{};
  gSwitches.start_clock_ms = dClockMs();
  std::vector<inputtest::ProcessLine> lines = inputtest::DefaultProcessLines();
  for (auto& l : lines) {
    auto it = process.find(l.id);
    if (it != process.end()) l.value = it->second;
    // The filling tests run to the end of filling: without a packing stage the step output ends
    // the run after the cavity-full step, unless a test asks for packing.
    else if (l.id == 31007) l.value = 0;
  }
  Write(".CPU", inputtest::ComputeFile(compute));
  Write(".PRC", inputtest::ProcessFile(lines, ram_block, pack_block));
  Write(".PG1", pg1);
  Write(".BC1", bc1);
  vReadComputeData();
  vReadProcessData();
  gMaterialInputs.fibre_switch = gSwitches.fibre_switch;
  gMaterialInputs.fibre_weight_fraction = gProcess.fibre_weight_fraction;
  vReadGeometryData();
  vAllocateFiberAndPackingTables();   // as the input stage does after the geometry
  gSwitches.quick_fill_mode = gSwitches.quick_fill_switch;
  gMaterialInputs.quickfill_switch = gSwitches.quick_fill_switch;
  gMaterialInputs.quickfill_shear_rate = gResults.quick_fill_shear_rate;
  gCompute.quick_fill_exponent = 1.0;
  gCompute.flow_index_cap = dFlowIndex(1, gMaterial.viscosity[1].code);
  vWriteFrameFileHeader();   // as the entry routine does after the input stage
  vPreprocess();
  gStep.fill_order_counter = 0;
  ClearReport();
}

int FillSolveTest::Run(const std::function<void()>& after_step, int max_steps,
                       const std::function<void()>& before_output) {
  int steps = 0;
  while (steps < max_steps) {
    bool more = bSolveTimeStep();
    if (more) {
      if (before_output) before_output();
      more = bFinishTimeStep();
    }
    if (gStep.stop_flag == 1 && !more) break;
    ++steps;
    if (after_step) after_step();
    if (!more) break;
  }
  return steps;
}

double dRadius(int node) { return std::hypot(gMesh.x[node], gMesh.y[node]); }

double dMeanFrontRadius() {
  double sum = 0.0;
  int count = 0;
  for (int i = 1; i <= gCounts.output_node_count; ++i) {
    if (gFlow.fill_state[i] != kNodeFront) continue;
    sum += dRadius(i);
    ++count;
  }
  return count > 0 ? sum / count : 0.0;
}

}  // namespace filltest
