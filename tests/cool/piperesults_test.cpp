// The pipe results file: what the channel network program writes, the cooling program reads back.
#include <gtest/gtest.h>

#include <vector>

#include "model/pipefile.h"
#include "pipe/records.h"
#include "pipe/results.h"
#include "runtime/message.h"
#include "tests/support/harness.h"

namespace {

TEST(CoolPipeResults, WhatThePipeProgramWritesIsReadBack) {
  harness::TempDir dir;
  PipeNetwork& n = gPipe;
  n = PipeNetwork{};
  n.elements = 3;
  n.node1 = {0, 1, 2, 3};
  n.node2 = {0, 2, 3, 4};
  n.pressure = {0.0f, 3.0e4f, 2.0e4f, 1.5e4f, 1.5e4f};
  n.flow = {0.0f, 80.0f, 80.0f, 55.5f};
  n.circuit = {0, 1, 1, 0};
  Coolant c{25.0f, 4.18e7f, 6.1e4f, 0.997f, 8.9e-3f};
  n.coolant = {Coolant{}, c, c, c};
  gPipeFiles.results = (dir.path() / "job.PI3").string();
  gMessageFiles.report = (dir.path() / "job.PID3").string();
  vWritePipeResults();
  std::vector<PipeRecord> records;
  ASSERT_TRUE(bReadPipeRecords(gPipeFiles.results, records));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].element, 1);
  EXPECT_NEAR(records[0].flow, 80.0, 1e-9);
  EXPECT_NEAR(records[0].pressure_drop, 1.0e4, 1e-6);
  EXPECT_NEAR(records[1].temperature, 25.0, 1e-9);
  EXPECT_NEAR(records[1].specific_heat, 4.18e7, 1e3);
  EXPECT_NEAR(records[1].conductivity, 6.1e4, 1.0);
  EXPECT_NEAR(records[1].density, 0.997, 1e-6);
  EXPECT_NEAR(records[1].viscosity, 8.9e-3, 1e-9);
  EXPECT_TRUE(bPipeRecordHasData(records[1]));
  // The element of no circuit: zeros, no data.
  EXPECT_EQ(records[2].element, 3);
  EXPECT_EQ(records[2].flow, 0.0);
  EXPECT_FALSE(bPipeRecordHasData(records[2]));
  EXPECT_FALSE(bReadPipeRecords((dir.path() / "none.PI3").string(), records));
}

}  // namespace
