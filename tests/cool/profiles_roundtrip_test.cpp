// The two profiles the cooling program hands on, read back by their readers: the wall temperature
// profile by the filling program's reader (every element of the part geometry file covered, no
// D6001, (face 1 + face 2)/2 on both faces), the part temperature profile by the shared record
// reader (no connector lines). The part has three connectors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cool/analysis.h"
#include "cool/records.h"
#include "cool/results.h"
#include "fenvaro/checks.h"
#include "fenvaro/records.h"
#include "model/exchange.h"
#include "model/units.h"
#include "runtime/message.h"
#include "tests/cool/cool_job.h"

namespace {

const double kK = kCelsiusToKelvin;

// Two squares of two triangles each, side by side with their own edge nodes, linked by three
// connectors (positions 3, 4 and 7), and a runner at position 8.
const char kThreeConnectors[] =
    "/* two squares joined by three connectors, and a runner */\n"
    "8 9 1.0 1.0\n"
    "1 1 2 3 0.2 1 0.0 0.0\n"
    "2 1 3 4 0.2 1 0.0 0.0\n"
    "3 2 5 0 0.0 -1 0.0 0.0\n"
    "4 3 8 0 0.0 -1 0.0 0.0\n"
    "5 5 6 7 0.2 1 0.0 0.0\n"
    "6 5 7 8 0.2 1 0.0 0.0\n"
    "7 4 7 0 0.0 -1 0.0 0.0\n"
    "8 1 9 0 0.4 2 0.0 0.0\n"
    "1 0.0 0.0 0.0 0\n"
    "2 1.0 0.0 0.0 0\n"
    "3 1.0 1.0 0.0 0\n"
    "4 0.0 1.0 0.0 0\n"
    "5 1.0 0.0 0.0 0\n"
    "6 2.0 0.0 0.0 0\n"
    "7 2.0 1.0 0.0 0\n"
    "8 1.0 1.0 0.0 0\n"
    "9 0.0 -1.0 0.0 0\n";

class ProfilesRoundTrip : public cooljob::CoolJobTest {};

TEST_F(ProfilesRoundTrip, ReadBackByTheFillingAndWarpagePrograms) {
  files[".PG1"] = kThreeConnectors;
  Run();
  CoolModel& m = gCool;
  ASSERT_EQ(m.connectors, 3);
  ASSERT_EQ(m.part_kept, 5);
  vAllocateCoolState();
  // Face temperatures by element: 40 + 2e and 45 + 3e oC; part temperatures 60 + e and 70 + e.
  for (int e = 1; e <= m.element_total; ++e) {
    const size_t i = static_cast<size_t>(e);
    const size_t u1 = static_cast<size_t>(m.unknown1[i]);
    m.solver_temperature[u1] = m.wall_temperature[u1] = static_cast<float>(40.0 + 2 * e + kK);
    if (m.unknown2[i]) {
      const size_t u2 = static_cast<size_t>(m.unknown2[i]);
      m.solver_temperature[u2] = m.wall_temperature[u2] = static_cast<float>(45.0 + 3 * e + kK);
    }
  }
  vComputeHeatFluxes();
  ResultsFile cr1;
  ASSERT_TRUE(bOpenResultsFile(cr1, gCoolFiles.results, "w"));
  vWriteCoolResultsFile(cr1);   // the nodal wall temperatures of the connector lines
  ASSERT_TRUE(bCloseResultsFile(cr1));
  for (int e = 1; e <= m.part_kept; ++e) {
    gCoolState.part_temperature1[static_cast<size_t>(e)] = static_cast<float>(60.0 + e + kK);
    gCoolState.part_temperature2[static_cast<size_t>(e)] = static_cast<float>(70.0 + e + kK);
  }
  vWriteWallAndPartTemperature();

  // The filling program's model of the same file: codes and nodes by position.
  const int codes[9] = {0, 1, 1, -1, -1, 1, 1, -1, 2};
  const int n1[9] = {0, 1, 1, 2, 3, 5, 5, 4, 1}, n2[9] = {0, 2, 3, 5, 8, 6, 7, 7, 9}, n3[9] = {0, 3, 4, 0, 0, 7, 8, 0, 0};
  gCounts = ModelCounts{};
  gCounts.element_count = gCounts.working_element_count = 8;
  gCounts.node_count = gCounts.working_node_count = 9;
  gMesh = MeshArrays{};
  gMesh.code.assign(codes, codes + 9);
  gMesh.node1.assign(n1, n1 + 9);
  gMesh.node2.assign(n2, n2 + 9);
  gMesh.node3.assign(n3, n3 + 9);
  gMesh.wall_temperature1.assign(9, 0.0f);
  gMesh.wall_temperature2.assign(9, 0.0f);
  gMesh.wall_temperature1[8] = gMesh.wall_temperature2[8] = 313.15f;   // the runner's own
  gMesh.gate_flag.assign(10, 0);
  gProcess.mould_temperature = 50.0 + kK;
  gSwitches.material_kind = kThermoplastic;
  gFiles.wl1 = gCoolFiles.wall;
  vReadWallTemperature();
  const std::string report = Report();
  EXPECT_THAT(report, testing::HasSubstr("COOL results file 'filename.WL1/WL2/WL3'(Cycle Averaged Wall Temperature) existed"));
  EXPECT_THAT(report, testing::Not(testing::HasSubstr("D6001")));
  // Triangles: the mean of cool's two faces (single precision) + 273.15.
  const int combined[9] = {0, 1, 2, 0, 0, 3, 4, 0, 0};
  for (int p : {1, 2, 5, 6}) {
    const int e = combined[p];
    const double expected = ((40.0 + 2 * e) + (45.0 + 3 * e)) / 2.0 + kK;
    EXPECT_NEAR(gMesh.wall_temperature1[static_cast<size_t>(p)], expected, 1e-4) << p;
    EXPECT_EQ(gMesh.wall_temperature1[static_cast<size_t>(p)], gMesh.wall_temperature2[static_cast<size_t>(p)]);
  }
  // Connectors: the mean of the nodal wall temperatures of their two nodes.
  for (int p : {3, 4, 7}) {
    const double a = gCoolState.node_wall_temperature[static_cast<size_t>(n1[p])];
    const double b = gCoolState.node_wall_temperature[static_cast<size_t>(n2[p])];
    EXPECT_NEAR(gMesh.wall_temperature1[static_cast<size_t>(p)], (a + b) / 2.0 + kK, 1e-3) << p;
  }
  EXPECT_FLOAT_EQ(gMesh.wall_temperature1[8], 313.15f);   // runners keep their own

  // The part temperature profile: triangles and the runner, no connectors.
  FILE* in = std::fopen(gCoolFiles.profile.c_str(), "r");
  ASSERT_NE(in, nullptr);
  char title[200];
  ASSERT_NE(std::fgets(title, sizeof title, in), nullptr);
  EXPECT_STREQ(title, kPartProfileTitle);
  std::vector<long> numbers;
  PartProfileRecord r;
  while (eReadPartProfileRecord(in, r) == RecordRead::Record) {
    numbers.push_back(r.element);
    const int e = static_cast<int>(numbers.size());
    EXPECT_NEAR(r.face1, 60.0 + e, 1e-4);
    EXPECT_NEAR(r.face2, 70.0 + e, 1e-4);
  }
  std::fclose(in);
  EXPECT_EQ(numbers, (std::vector<long>{1, 2, 5, 6, 8}));
}

}  // namespace
