// The thermoplastic step output over the records: the step table in the log, the pressure limits,
// the series with the clamping force, the tenth-of-nodes cadence of small models, the switch from
// filling with and without a packing stage (weld-line stand-in, messages, stop flag, packing
// start) and the holding snapshot.
#include "fenvaro/output.h"

#include <gtest/gtest.h>

#include "fenvaro/arrays.h"
#include "fenvaro/framefile.h"
#include "model/material.h"
#include "fenvaro/records.h"
#include "fenvaro/timestep.h"
#include "tests/support/harness.h"
#include "runtime/message.h"
#include "tools/meshgen/partmesh.h"

namespace {

namespace fs = std::filesystem;

// A flat plate of nx x ny squares (side 1 cm, in the xy plane), two triangles each, machine
// direction +z, all nodes unreached; log and report in a temporary folder; the weld-line stand-in
// installed where the program looks for it.
class OutputStepTest : public ::testing::Test {
 protected:
  void SetUp() override { Build(3, 2); }
  void TearDown() override { gMessageFiles = MessageFiles{}; }

  void Build(int nx, int ny) {
    vResetRecords();
    gMessageFiles = MessageFiles{};
    gMessageFiles.report = (dir.path() / "job.KD1").string();
    gMessageFiles.log = (dir.path() / "job.KLG1").string();
    fs::remove(gMessageFiles.log);
    const fs::path weld = dir.path() / "inst/Software/R-Oridu/Weld";
    fs::create_directories(weld);
    fs::copy_file(WELDLINE_STANDIN_EXE, weld / "Vetrel.exe", fs::copy_options::overwrite_existing);
    fs::remove(weld / "args.txt");
    args = weld / "args.txt";
    gFiles.weld_folder = (dir.path() / "inst/Software/R-Oridu").string();
    gFiles.pg1 = (dir.path() / "my job.PG1").string();

    gSwitches.material_kind = kThermoplastic;
    // A constant density (the results files written at the switch and the tenths need one).
    gMaterial.pvt[1].code = 1;
    gMaterial.pvt[1].c[1] = 0.9;
    meshgen::PartMesh plate;
    meshgen::vBuildPlate(plate, {1.0 * nx, 1.0 * ny, nx, ny, 0.2, meshgen::CellCut::kUniform});
    gCounts.node_count = plate.iNodes();
    gCounts.element_count = plate.iElements();
    gCounts.layer_count = 3;
    vAllocateModelArrays();
    for (int k = 1; k <= plate.iNodes(); ++k) {
      gMesh.x[k] = plate.x[k];
      gMesh.y[k] = plate.y[k];
    }
    for (int e = 1; e <= plate.iElements(); ++e) Element(e, plate.n1[e], plate.n2[e], plate.n3[e]);
    area = nx * ny;
    // The results files of the switch from filling and of the tenths of the fill, the frame file
    // with its header and first frame as the run leaves them before the time loop, the end-of-packing
    // files (a job without a packing time writes them at the switch).
    gFiles.job_path = (dir.path() / "job").string();
    gFiles.fr1 = gFiles.job_path + ".FR1";
    gFiles.ft1 = gFiles.job_path + ".FT1";
    gFiles.ffb1 = gFiles.job_path + ".FFB1";
    gFiles.gx1 = gFiles.job_path + ".GX1";
    gFiles.px1 = gFiles.job_path + ".PX1";
    gFiles.dp1 = gFiles.job_path + ".DP1";
    gFiles.summary = gFiles.job_path;
    for (auto [name, ext] : {std::pair{&gFiles.pr1, ".PR1"}, {&gFiles.pt1, ".PT1"}, {&gFiles.fs1, ".FS1"}, {&gFiles.rs1, ".RS1"}})
      *name = gFiles.job_path + ext;
    vWriteFrameFileHeader();
    vWriteFirstFrame();
    gCounts.clamp_direction = {0, 0, 0, 1};
    gCounts.working_node_count = gCounts.output_node_count = gCounts.node_count;
    gCounts.working_element_count = gCounts.output_element_count = gCounts.element_count;
    gStep.next_tenth_count = gCounts.output_node_count / 10;
    gStep.next_xy_node_count = gCounts.output_node_count / 40;
    gStep.total_volume = 10.0;
    gStep.unfilled_count = gCounts.output_node_count;
    gProcess.max_injection_pressure = 1.5e9;
    gProcess.switch_over_fraction = 0.98;
    gCompute.max_iterations = 50;
    gCompute.xy_sampling_factor = 1;
  }
  static void Element(int e, int a, int b, int c) {
    gMesh.node1[e] = a;
    gMesh.node2[e] = b;
    gMesh.node3[e] = c;
    gMesh.code[e] = 1;
  }
  int Nodes() const { return gCounts.output_node_count; }
  // Nodes 1..filled are filled (state 2, unknown = node) at pressure p, the rest unreached.
  void Fill(int filled, double p) {
    for (int i = 1; i <= Nodes(); ++i) {
      gFlow.fill_state[i] = i <= filled ? 2 : -1;
      gFlow.unknown_number[i] = i;
      gFlow.pressure[i] = i <= filled ? p : 0.0;
    }
    gStep.unfilled_count = Nodes() - filled;
    gStep.filled_volume = gStep.total_volume * filled / Nodes();
    gStep.filled_fraction = gStep.filled_volume / gStep.total_volume + 1e-10;
    gFlow.unknown_count = filled;
  }
  void Step(double dt = 0.01) {
    gStep.time += dt;
    vOutputThermoplasticStep();
  }
  std::string Log() const { return harness::readFile(gMessageFiles.log); }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  harness::TempDir dir;
  fs::path args;
  double area = 0.0;
};

TEST_F(OutputStepTest, TableHeadBeforeSteps1And16And31) {
  Fill(1, 1e6);
  for (int k = 0; k < 31; ++k) Step();
  const std::vector<std::string> lines = harness::lines(Log());
  std::vector<int> after_head;   // step numbers of the lines that follow a table head
  for (size_t i = 0; i + 2 < lines.size(); ++i)
    if (lines[i].rfind("  I  Time(s) Pres(Mpa)|(psi)", 0) == 0) {
      EXPECT_EQ(lines[i + 1], std::string(72, '-'));
      EXPECT_EQ(lines[i - 1], "");
      after_head.push_back(std::stoi(lines[i + 2].substr(0, 3)));
    }
  EXPECT_EQ(after_head, (std::vector<int>{1, 16, 31}));
  EXPECT_EQ(gStep.step, 31);
  EXPECT_EQ(gStep.filling_step, 31);
  EXPECT_EQ(gStep.packing_step, 0);
}

TEST_F(OutputStepTest, PressureLimits) {
  Fill(5, 2e9);   // above the maximum injection pressure
  Step();
  EXPECT_EQ(gStep.max_pressure, gProcess.max_injection_pressure + 1.0);
  // Under pressure control no entry stays above the inlet pressure.
  gStep.control_mode = kPressureControl;
  gStep.inlet_pressure = 4e8;
  gFlow.pressure[3] = 7e8;
  Step();
  EXPECT_EQ(gFlow.pressure[3], 4e8);
  EXPECT_EQ(gStep.max_pressure, 4e8);
  EXPECT_NE(Log().find("  2  0.020  40.000| 5.80e+03"), std::string::npos) << Log();
}

TEST_F(OutputStepTest, SeriesHoldsTheClampForceOfEveryRecordedStep) {
  const int filled = Nodes() - 3;
  Fill(filled, 2e7);
  gStep.flow_rate = 12.0;
  Step();   // the first call records nothing
  EXPECT_EQ(gResults.series.recorded, 0);
  for (int k = 2; k <= 40; ++k) {   // more steps than the model has nodes
    gStep.flow_rate = 12.0 + k;
    Step();
  }
  const StepSeries& s = gResults.series;
  EXPECT_EQ(s.recorded, 39);
  // The force of the mean node pressures over the elements (every element here holds a filled
  // node; the unreached nodes count with pressure 0).
  double force = 0.0;
  for (int e = 1; e <= gCounts.output_element_count; ++e)
    force += 0.5 * (gFlow.pressure[gMesh.node1[e]] + gFlow.pressure[gMesh.node2[e]] + gFlow.pressure[gMesh.node3[e]]) / 3.0;
  for (int k : {1, 20, 39}) {
    EXPECT_FLOAT_EQ(s.time[k], 0.01f * (k + 1));
    EXPECT_FLOAT_EQ(s.flow_rate[k], 12.0f + k + 1);
    EXPECT_FLOAT_EQ(s.max_pressure[k], 2.0f);
    EXPECT_NEAR(s.force_machine[k], force / 1e9, 1e-7);
    EXPECT_FLOAT_EQ(s.force_x[k], 0.0f);
    EXPECT_FLOAT_EQ(s.force_z[k], s.force_machine[k]);
  }
  // Pure pressure control: entry 1 repeats entry 2.
  Build(3, 2);
  Fill(Nodes() - 3, 1e7);
  gProcess.switch_over_fraction = 0.0;
  for (int k = 1; k <= 3; ++k) {
    gStep.flow_rate = 5.0 * k;
    Step();
  }
  EXPECT_FLOAT_EQ(gResults.series.flow_rate[1], gResults.series.flow_rate[2]);
  EXPECT_FLOAT_EQ(gResults.series.flow_rate[2], 15.0f);
}

TEST_F(OutputStepTest, ClampForceOfAFullPlateIsPressureTimesArea) {
  Fill(Nodes() - 2, 3e7);
  for (int i = 1; i <= Nodes(); ++i) {
    gFlow.fill_state[i] = 2;
    gFlow.pressure[i] = 3e7;
  }
  gStep.step = 4;
  vComputeClampForce();
  EXPECT_NEAR(gResults.series.force_machine[4], 3e7 * area / 1e9, 1e-6);
  EXPECT_NEAR(gResults.series.force_z[4], 3e7 * area / 1e9, 1e-6);
  // Left-out elements contribute nothing.
  gCounts.clamp_excluded = {0, 1, 2};
  vComputeClampForce();
  EXPECT_NEAR(gResults.series.force_machine[4], 3e7 * (area - 1.0) / 1e9, 1e-6);
}

TEST_F(OutputStepTest, SmallModelSamplesOncePerTenthNotAtEveryStep) {
  Build(1, 1);   // 4 nodes: N/10 = 0
  Fill(1, 1e6);
  Step();
  EXPECT_EQ(gStep.next_tenth_count, 2);   // reached 1 node: the next writing at 2
  Step();
  Step();
  EXPECT_EQ(gStep.next_tenth_count, 2);   // no new node, no new writing
  Fill(2, 1e6);
  Step();
  EXPECT_EQ(gStep.next_tenth_count, 3);
  EXPECT_EQ(gStep.next_xy_node_count, 3);
}

TEST_F(OutputStepTest, OneNodeLeftCountsAsFullAndWithoutPackingTheStopFlagRises) {
  gProcess.post_fill_present = 0;
  Fill(Nodes() - 5, 1e7);
  Step();
  EXPECT_EQ(gStep.stop_flag, 0);
  EXPECT_FALSE(fs::exists(args));
  Fill(Nodes() - 1, 1e7);   // U = 1
  gFlow.unknown_count = Nodes();
  Step();
  EXPECT_EQ(gStep.stop_flag, 1);
  EXPECT_EQ(gStep.stage_flags[kStageFillEnd], 1);
  EXPECT_EQ(gStep.unfilled_count, 0);
  EXPECT_EQ(gStep.filled_volume, gStep.total_volume);
  for (int i = 1; i <= Nodes(); ++i) {
    EXPECT_EQ(gFlow.fill_state[i], 2);
    EXPECT_EQ(gFlow.fill_fraction[i], 1.0);
    EXPECT_EQ(gFlow.previous_pressure[i], gFlow.pressure[i]);
  }
  // The weld-line program got its two words once, at the switch.
  EXPECT_EQ(harness::readFile(args), "[ ]\n[" + gFiles.pg1 + "]\n--\n");
  const std::string log = Log();
  EXPECT_NE(log.find("     The cells have filled 100%\n     Welding line calculating ...\n"), std::string::npos);
  EXPECT_EQ(log.find("Packing process is beginning"), std::string::npos);
  EXPECT_EQ(gStep.stage_flags[kStageFrameCounter], 10);
}

TEST_F(OutputStepTest, WithPackingTheSwitchStartsPackingOnce) {
  gProcess.post_fill_present = 1;
  gProcess.pack_holding_time = 2.0;
  gProcess.packing_duration = 5.0;
  Fill(Nodes() - 1, 3e7);   // full by U = 1
  gFlow.unknown_count = Nodes();
  gMesh.gate_flag[1] = 2;
  gStep.control_mode = kPressureControl;
  gStep.inlet_pressure = 5e7;
  Step();
  EXPECT_EQ(gStep.stop_flag, 0);
  const std::string log = Log();
  const size_t end = log.find("\n# DEDI-DEDE/Surface Thermoplastic Filling process is end.\n");
  const size_t begin = log.find("\n# DEDI-DEDE/Surface Thermoplastic Packing process is beginning ......\n\n");
  const size_t pack = log.find("\n# PACK ANALYSIS #\n");
  ASSERT_NE(end, std::string::npos);
  EXPECT_LT(end, begin);
  EXPECT_LT(begin, pack);
  EXPECT_LT(log.find("Welding line calculating"), end);
  // The end-of-filling pressures by node, with the gate at the inlet pressure; the last node,
  // unfilled at the switch, holds what the stage-end fields gave it from its filled neighbours.
  EXPECT_EQ(gResults.fillEndPressure[1], 5e7);
  EXPECT_EQ(gResults.fillEndPressure[2], 3e7);
  EXPECT_NE(gFlow.unknown_number[Nodes()], Nodes());
  EXPECT_EQ(gResults.fillEndPressure[Nodes()], 3e7);
  EXPECT_EQ(gStep.packing_step, 0);
  EXPECT_EQ(gStep.filling_step, 1);

  // Packing steps: the holding snapshot while the packing time is below the holding time; the
  // switch is not made again.
  gResults.nodeShearRate[3] = 42.0f;
  gFlow.solution[3] = 7e6;
  gStep.packing_time = 1.0;
  Step();
  EXPECT_EQ(gStep.packing_step, 1);
  EXPECT_EQ(gResults.holdShearRate[3], 42.0f);
  EXPECT_EQ(gResults.holdSolution[3], 7e6);
  gResults.nodeShearRate[3] = 1.0f;
  gStep.packing_time = 3.0;
  Step();
  EXPECT_EQ(gResults.holdShearRate[3], 42.0f);   // after holding: kept
  EXPECT_EQ(Count(Log(), "Packing process is beginning"), 1u);
  EXPECT_EQ(harness::readFile(args), "[ ]\n[" + gFiles.pg1 + "]\n--\n");
}

TEST_F(OutputStepTest, ProgressLinesAtTheTenths) {
  Build(9, 9);   // 100 nodes: a tenth is 10 nodes
  for (int filled = 5; filled <= 95; filled += 10) {
    Fill(filled, 1e6);
    gFlow.unknown_count = filled / 2;   // below 97 % of the nodes: the progress lines show
    Step();
  }
  const std::string log = Log();
  for (int share = 10; share <= 90; share += 10)
    EXPECT_NE(log.find("     The cells have filled " + std::to_string(share) + " %\n\n"), std::string::npos)
        << share << "\n" << log;
  EXPECT_EQ(gStep.next_tenth_count, 100);
}

}  // namespace
