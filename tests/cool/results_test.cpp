// The results stage: the part temperatures at the end of the cooling time, the nodal cooling results
// parsed back by the results layout reader, the report summary, and the wall and part temperature
// profiles, with connectors in the part geometry file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "cool/analysis.h"
#include "cool/partcooling.h"
#include "cool/records.h"
#include "cool/results.h"
#include "model/units.h"
#include "runtime/results.h"
#include "tests/cool/cool_job.h"

namespace {

using ::testing::HasSubstr;
const double kK = kCelsiusToKelvin;

// Four triangles on a 2 x 1 cm strip (nodes 1-6), a connector at position 5 from node 6 to a fifth
// triangle (nodes 7-9), a runner from node 1 (node 10), a connector from node 9 to node 11, which
// no other element touches.
const char kPartWithConnectors[] =
    "/* strip of four triangles, a connector, a triangle, a runner and a connector */\n"
    "8 11 1.0 1.0\n"
    "1 1 2 5 0.2 1 0.0 0.0\n"
    "2 1 5 4 0.2 1 0.0 0.0\n"
    "3 2 3 6 0.2 1 0.0 0.0\n"
    "4 2 6 5 0.2 1 0.0 0.0\n"
    "5 6 7 0 0.0 -1 0.0 0.0\n"
    "6 7 8 9 0.2 1 0.0 0.0\n"
    "7 1 10 0 0.4 2 0.0 0.0\n"
    "8 9 11 0 0.0 -1 0.0 0.0\n"
    "1 0.0 0.0 0.0 0\n"
    "2 1.0 0.0 0.0 0\n"
    "3 2.0 0.0 0.0 0\n"
    "4 0.0 1.0 0.0 0\n"
    "5 1.0 1.0 0.0 0\n"
    "6 2.0 1.0 0.0 0\n"
    "7 2.0 1.0 0.0 0\n"
    "8 3.0 1.0 0.0 0\n"
    "9 3.0 2.0 0.0 0\n"
    "10 0.0 -1.0 0.0 0\n"
    "11 3.0 2.0 0.0 0\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class CoolResults : public cooljob::CoolJobTest {
 protected:
  // The job with connectors, through the input and check stages, with a state set by hand: every
  // triangle face at 50 oC (solver and wall), triangle 1 at 50 / 60 oC, the runner at 55 oC.
  void Prepare() {
    files[".PG1"] = kPartWithConnectors;
    Run();
    ASSERT_EQ(gCool.part_kept, 6);
    ASSERT_EQ(gCool.connectors, 2);
    vAllocateCoolState();
    CoolProcess& p = gCoolProcess;
    p.melt_temperature = 230.0 + kK;
    p.eject_temperature = 100.0 + kK;
    p.coolant_temperature = p.ambient_temperature = 25.0 + kK;
    p.cooling_time = 6.0;
    CoolModel& m = gCool;
    for (int e = 1; e <= m.element_total; ++e) {
      const size_t i = static_cast<size_t>(e);
      if (m.kind[i] == kPartTriangle || m.kind[i] == kRunner) m.temperature[i] = static_cast<float>(p.melt_temperature);
      for (int u : {m.unknown1[i], m.unknown2[i]}) {
        if (u == 0) continue;
        const float t = m.kind[i] == kCoolingElement ? m.temperature[i] + 10.0f : static_cast<float>(50.0 + kK);
        m.wall_temperature[static_cast<size_t>(u)] = m.solver_temperature[static_cast<size_t>(u)] = t;
      }
      if (m.kind[i] == kPartTriangle) gCoolState.cooling_time[i] = 4.0f + static_cast<float>(e);
      if (m.kind[i] != kCoolingElement) m.h1[i] = m.h2[i] = 2.0e4f;
    }
    vSetFaces(1, 50.0, 60.0);
    vSetFaces(6, 55.0, 55.0);   // the runner (element 6 of the combined list)
  }
  void vSetFaces(int e, double celsius1, double celsius2) {
    CoolModel& m = gCool;
    const size_t i = static_cast<size_t>(e);
    for (auto [u, t] : {std::pair{m.unknown1[i], celsius1}, std::pair{m.unknown2[i], celsius2}}) {
      if (u == 0) continue;
      m.wall_temperature[static_cast<size_t>(u)] = m.solver_temperature[static_cast<size_t>(u)] = static_cast<float>(t + kK);
    }
  }
  const ResultsRow& Row(const ResultsContent& c, long node) {
    const ResultsBlock* b = pFindBlock(c, kBlockCool);
    EXPECT_NE(b, nullptr);
    return b->rows.at(static_cast<size_t>(node - 1));
  }
  ResultsContent Parsed() {
    ResultsContent c;
    std::string error;
    EXPECT_TRUE(bReadResultsFile(gCoolFiles.results, c, error)) << error;
    EXPECT_EQ(sCheckResults(c), "");
    return c;
  }
};

TEST_F(CoolResults, ProfilesWithConnectorLines) {
  Prepare();
  vWriteCoolResults();
  const std::vector<std::string> wall = Lines(harness::readFile(gCoolFiles.wall));
  const std::vector<std::string> part = Lines(harness::readFile(gCoolFiles.profile));
  ASSERT_EQ(wall.size(), 9u);   // title + one line per element of the file
  ASSERT_EQ(part.size(), 7u);   // title + triangles and runner
  EXPECT_EQ(wall[0], " /* COOL Mold Wall Temperature Profile for DEDI-DEDE */");
  EXPECT_EQ(part[0], " /* COOL Part Temperature Profile for WARP*/");
  // Triangle 1: its faces' solver temperatures, in degC (single precision).
  double w1 = 0, w2 = 0;
  int number = 0;
  ASSERT_EQ(std::sscanf(wall[1].c_str(), " %8d %le %le", &number, &w1, &w2), 3);
  EXPECT_EQ(number, 1);
  EXPECT_NEAR(w1, 50.0, 1e-4);
  EXPECT_NEAR(w2, 60.0, 1e-4);
  EXPECT_EQ(wall[1].substr(0, 12), "        1   ");
  // The connectors: " %5d" lines with twice the mean of the nodal wall temperatures.
  EXPECT_EQ(wall[5].substr(0, 9), "     5   ");
  EXPECT_EQ(wall[8].substr(0, 9), "     8   ");
  ASSERT_EQ(std::sscanf(wall[5].c_str(), "%d %le %le", &number, &w1, &w2), 3);
  EXPECT_EQ(w1, w2);
  EXPECT_NEAR(w1, 50.0, 1e-3);   // nodes 6 and 7 touch only 50 oC faces
  ASSERT_EQ(std::sscanf(wall[8].c_str(), "%d %le %le", &number, &w1, &w2), 3);
  // Node 11 touches no kept element: its wall temperature counts as 0 (no 0/0).
  EXPECT_NEAR(w1, 25.0, 1e-3);
  // The runner at position 7: one wall in both columns.
  ASSERT_EQ(std::sscanf(wall[7].c_str(), "%d %le %le", &number, &w1, &w2), 3);
  EXPECT_EQ(number, 7);
  EXPECT_EQ(w1, w2);
  EXPECT_NEAR(w1, 55.0, 1e-4);
  std::vector<int> numbers;
  for (size_t k = 1; k < part.size(); ++k) numbers.push_back(std::atoi(part[k].c_str()));
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 6, 7}));
}

TEST_F(CoolResults, PartTemperaturesOfTheHalvesAndTheRunnerMean) {
  Prepare();
  vSetFaces(6, 230.0, 230.0);   // a runner at the melt temperature keeps it
  vComputePartTemperatures();
  const CoolAnalysisState& st = gCoolState;
  EXPECT_FLOAT_EQ(st.part_temperature1[6], static_cast<float>(230.0 + kK));
  EXPECT_FLOAT_EQ(st.part_temperature2[6], static_cast<float>(230.0 + kK));
  // Triangle 1 (50 / 60 oC) again by hand with N = 11: the halves are points 1-6 and 6-11.
  const PolymerColumn c = sPolymerColumn();
  ASSERT_EQ(c.points, 11);
  const double dx = 0.2 / 10, dt = dx * dx / (4.0 * c.Diffusivity());
  ColumnArray t{};
  std::fill(t.begin() + 1, t.begin() + 12, 230.0 + kK);
  double mean1 = 0, mean2 = 0;
  for (int s = 2; s <= kMaxCoolingSteps; ++s) {
    vSlabStep(c, dt, dx, static_cast<float>(50.0 + kK), static_cast<float>(60.0 + kK), t);
    mean1 = (0.5 * t[1] + t[2] + t[3] + t[4] + t[5] + 0.5 * t[6]) / 5.0;
    mean2 = (0.5 * t[6] + t[7] + t[8] + t[9] + t[10] + 0.5 * t[11]) / 5.0;
    if ((s - 1) * dt >= 6.0) break;
  }
  EXPECT_FLOAT_EQ(st.part_temperature1[1], static_cast<float>(mean1));
  EXPECT_FLOAT_EQ(st.part_temperature2[1], static_cast<float>(mean2));
  EXPECT_LT(st.part_temperature1[1], st.part_temperature2[1]);
  EXPECT_FLOAT_EQ(st.part_temperature1[2], st.part_temperature2[2]);   // alike faces, alike halves
}

TEST_F(CoolResults, NodalResultsParsedBack) {
  Prepare();
  gCoolProcess.control_mode = kEjectTemperatureControl;
  vWriteCoolResults();
  const ResultsContent c = Parsed();
  EXPECT_EQ(c.title, kTitleCoolingResults);
  EXPECT_EQ(c.style_code, "00002");
  const ResultsBlock* b = pFindBlock(c, kBlockCool);
  ASSERT_NE(b, nullptr);
  const long nodes = gCool.part_nodes + gCool.cooling_nodes;
  EXPECT_EQ(b->nGlength, nodes);
  std::vector<int> items;
  std::vector<long> wide;
  for (const ResultsItem& i : b->items) {
    items.push_back(i.iStrIndx);
    wide.push_back(i.nWide);
  }
  EXPECT_EQ(items, (std::vector<int>{23001, 23002, 23003, 23004, 23005, 23006, 23007, 23008}));
  EXPECT_EQ(wide, (std::vector<long>{1, 1, 1, 1, 1, 1, 2, 2}));
  EXPECT_EQ(b->items[6].sNodElm, "2102");
  // Node 3 belongs to triangle 3 alone (faces at 50 oC, cooling time 7 s).
  const ResultsRow& r3 = Row(c, 3);
  EXPECT_NEAR(r3.values[0], 7.0, 1e-4);
  EXPECT_NEAR(r3.values[2], 50.0, 1e-3);
  EXPECT_NEAR(r3.values[3], 0.0, 1e-4);
  EXPECT_NEAR(r3.values[6], 50.0, 1e-3);
  EXPECT_NEAR(r3.values[7], 50.0, 1e-3);
  // Face fluxes (Tw - Te) h, in J/(cm2 s).
  EXPECT_NEAR(r3.values[8], (50.0 - 230.0) * 2.0e4 * 1e-7, 1e-4);
  // Node 1: triangles 1 and 2 and the runner. The runner has no cooling time: the mean is the
  // triangles' volume mean (5 and 6 s, equal volumes).
  EXPECT_NEAR(Row(c, 1).values[0], 5.5, 1e-4);
  // Node 11 touches only a connector: zeros.
  for (double v : Row(c, 11).values) EXPECT_EQ(v, 0.0);
  // A cooling node: no cooling time.
  EXPECT_EQ(Row(c, gCool.part_nodes + 1).values[0], 0.0);

  // Given cooling time of 15 s: 15 at every part node, 0 at every cooling node.
  gCoolProcess.control_mode = kCoolingTimeControl;
  gCoolProcess.cooling_time = 15.0;
  vWriteCoolResults();
  const ResultsContent given = Parsed();
  for (long n = 1; n <= nodes; ++n)
    EXPECT_EQ(Row(given, n).values[0], n <= gCool.part_nodes ? 15.0 : 0.0) << "node " << n;
}

TEST_F(CoolResults, SummaryOnlyOnceConverged) {
  Prepare();
  gCoolState.converged = 0;
  vWriteCoolResults();
  EXPECT_THAT(Report(), testing::Not(HasSubstr("Cooling stage results summary")));
  gCoolState.converged = 1;
  vWriteCoolResults();
  const std::string report = Report();
  const size_t at = report.find("<br>\n<b>\n<br>\n Cooling stage results summary : \n\n<br> " + std::string(124, '-') + "\n");
  ASSERT_NE(at, std::string::npos) << report;
  EXPECT_EQ(report.find("Cooling stage results summary", at + 40), std::string::npos);
  EXPECT_THAT(report, HasSubstr("<br>   25101 : Averaged part cooling time           = "));
  EXPECT_THAT(report, HasSubstr("<br>   25111 : Cool channel heat flux range         = "));
  EXPECT_THAT(report, HasSubstr("<br> " + std::string(124, '-') + "\n</b>\n"));
  // Heat removed = mean part cooling time x the heat rate of this stage.
  EXPECT_GT(gCoolState.heat_rate, 0.0);
  const ResultsContent c = Parsed();
  double time = 0.0;
  for (long n = 1; n <= gCool.part_nodes; ++n) time += Row(c, n).values[0];
  const double energy = time / gCool.part_nodes * gCoolState.heat_rate * 1e-7;
  char line[200];
  std::snprintf(line, sizeof line, "<br>   Heat removed from cooling channel            = %6.2lf J (%6.2le Btu)\n", energy,
                energy * 0.000948);
  EXPECT_THAT(report, HasSubstr(line));
}

TEST_F(CoolResults, ChannelFluxMeanWithoutCoolingNodes) {
  Prepare();
  gCool.cooling_nodes = 0;   // no cooling nodes: no mean over them
  gCoolState.converged = 1;
  vWriteCoolResults();
  EXPECT_THAT(Report(), HasSubstr("<br>   25106 : Averaged cool channel heat flux      =   0.00 J/cm2-sec (0.00e+00 Kbtu/in2-sec)\n"));
}

TEST_F(CoolResults, HistoryBlockCountsItsRowsWithConnectorsInTheFile) {
  Prepare();
  vWriteMoldTempVsTime();
  vWriteMoldTempVsTime();
  ResultsContent c;
  std::string error;
  ASSERT_TRUE(bReadResultsFile(gCoolFiles.history, c, error)) << error;
  EXPECT_EQ(sCheckResults(c), "");
  const ResultsBlock* b = pFindBlock(c, kBlockMouldTemperatureXY);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->nGlength, 6);   // five triangles and the runner of the eight elements
  EXPECT_EQ(b->rows.size(), 6u);
}

TEST_F(CoolResults, AnOutputThatCannotBeWrittenEndsTheRun) {
  Prepare();
  gCoolFiles.history = dir.str();
  EXPECT_EXIT(vWriteMoldTempVsTime(), testing::ExitedWithCode(1), cooljob::NoSanitizerReport());
  EXPECT_THAT(Report(), HasSubstr("!! Error !!  The mould temperature history file " + dir.str() + " cannot be written.\n"));
  for (std::string* name : {&gCoolFiles.results, &gCoolFiles.wall, &gCoolFiles.profile}) {
    const std::string kept = *name;
    *name = dir.str();   // a folder cannot be opened as a file
    EXPECT_EXIT(vWriteCoolResults(), testing::ExitedWithCode(1), cooljob::NoSanitizerReport());
    EXPECT_THAT(Report(), HasSubstr("!! Error !!  The cooling output file " + dir.str() + " cannot be written.\n"));
    *name = kept;
  }
}

}  // namespace
