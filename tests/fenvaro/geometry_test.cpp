// Part geometry and boundary-condition reader: elements, nodes, factors, runners, the thickness
// divisor, gates and their windows, the flow-rate history head, the clamp-force section, and every
// stop of the reader.
#include <gtest/gtest.h>

#include "fenvaro/arrays.h"
#include "fenvaro/input.h"
#include "tests/fenvaro/input_support.h"
#include "fenvaro/records.h"

namespace {

namespace fs = std::filesystem;
using inputtest::BoundaryFile;
using inputtest::PlateGeometry;

const char* const kOneGate = "1 2 0.0 0.0 100.0 0.0 0.0 0.0\n";

class Geometry : public inputtest::InputStageTest {
 protected:
  void SetUp() override {
    InputStageTest::SetUp();
    gProcess.mould_temperature = 50.0 + 273.15;
  }
  // The geometry file of one element line in front of the 2 x 1 plate's nodes.
  static std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  }
};

TEST_F(Geometry, PlateWithFactorsAndSpareSlots) {
  std::string plate = Replace(PlateGeometry(2, 1), "  1.0  1.0", "  0.5  2.0");
  Write(".PG1", plate);
  Write(".BC1", BoundaryFile(kOneGate));
  vReadGeometryData();
  const ModelCounts& c = gCounts;
  EXPECT_EQ(c.element_count, 4);
  EXPECT_EQ(c.node_count, 6);
  EXPECT_EQ(c.working_element_count, 4);
  EXPECT_EQ(c.working_node_count, 6);
  EXPECT_EQ(c.runner_count, 0);
  EXPECT_DOUBLE_EQ(gMesh.thickness[3], 0.1);
  EXPECT_EQ(gMesh.node3[4], 5);
  EXPECT_DOUBLE_EQ(gMesh.x[3], 4.0);   // node 3 at x = 2, coordinate factor 2
  EXPECT_DOUBLE_EQ(gMesh.y[6], 2.0);
  EXPECT_DOUBLE_EQ(c.coordinate_sum[1], 2.0 * 2 * (0 + 1 + 2));
  EXPECT_EQ(gMesh.gate_flag[1], 2);
  EXPECT_EQ(gMesh.gate_flag_read[1], 2);
  EXPECT_EQ(gMesh.valve_flag[1], 2);
  EXPECT_EQ(gMesh.window_close1[1], 100);
  EXPECT_EQ(c.injection_gate_count, 1);
  EXPECT_EQ(gStep.open_gate_count, 1);
  EXPECT_EQ(gMesh.inverse_divisor[1], 1.0);
  EXPECT_EQ(gMesh.corrected_thickness[1], 0.0);
  EXPECT_NE(Report().find("<br>\n # Thickness Correction=  0\n\n"), std::string::npos);
  // Element E + 100 and node N + 121 are addressable; the initial values.
  ASSERT_EQ(static_cast<int>(gMesh.node1.size()), 4 + 101);
  ASSERT_EQ(static_cast<int>(gMesh.x.size()), 6 + 122);
  ASSERT_EQ(static_cast<int>(gFlow.fill_state.size()), 6 + 122);
  for (int k = 0; k <= 6 + 121; ++k) EXPECT_EQ(gFlow.fill_state[k], -1);
  EXPECT_FLOAT_EQ(gFlow.temperature[6 + 120], 323.15f);
  ASSERT_EQ(static_cast<int>(gLayers.layerTemperature.size()), 7);   // layer slots 0 to 6
  for (const auto& layer : gLayers.layerTemperature) {
    ASSERT_EQ(static_cast<int>(layer.size()), 6 + 122);
    for (float v : layer) EXPECT_EQ(v, 0.0f);
  }
  EXPECT_EQ(static_cast<int>(gResults.element_factor.size()), 4 + 102);
  EXPECT_EQ(gResults.element_factor[4 + 101], 1.0f);
  EXPECT_FALSE(fs::exists(JobFile(".QX1")));
}

TEST_F(Geometry, DivisorDecidedFromTheRestOfTheLine) {
  Write(".BC1", BoundaryFile(kOneGate));
  std::string plate = PlateGeometry(1, 1, 0.2, true);
  Write(".PG1", plate);
  vReadGeometryData();
  EXPECT_NE(Report().find("# Thickness Correction=  1"), std::string::npos);
  EXPECT_DOUBLE_EQ(gMesh.inverse_divisor[2], 0.5);
  EXPECT_DOUBLE_EQ(gMesh.corrected_thickness[2], 0.2);

  // Trailing blanks and a CRLF line end after the eighth field mean no divisor.
  Write(".PG1", Replace(plate, "0.0 0.0 2.0\n", "0.0 0.0   \r\n"));
  vReadGeometryData();
  EXPECT_NE(Report().find("# Thickness Correction=  0"), std::string::npos);
  EXPECT_EQ(gMesh.inverse_divisor[1], 1.0);
  EXPECT_DOUBLE_EQ(gMesh.inverse_divisor[2], 0.5);
}

TEST_F(Geometry, RunnersAndConnectors) {
  // Element 3: a runner of 0.5 cm at 40 degC; 4: code 1 promoted, no wall temperature; 5: connector.
  Write(".PG1",
        "/* runners */\n5 5 1.0 1.0\n"
        "1 1 2 3 0.2 1 0.0 0.0\n2 1 3 4 0.2 1 0.0 0.0\n3 5 1 0 0.5 2 40.0 0.0\n"
        "4 5 2 0 0.5 1 0.0 0.0\n5 4 5 0 0.0005 -1 0.0 0.0\n"
        "1 0 0 0 0\n2 1 0 0 0\n3 1 1 0 0\n4 0 1 0 0\n5 0 0 1 0\n");
  Write(".BC1", BoundaryFile("5 2 0.0 0.0 100.0 0.0 0.0 0.0\n"));
  vReadGeometryData();
  EXPECT_EQ(gCounts.runner_count, 3);
  EXPECT_EQ(gMesh.code[3], 2);
  EXPECT_FLOAT_EQ(gMesh.wall_temperature1[3], 313.15f);
  EXPECT_FLOAT_EQ(gMesh.wall_temperature2[3], 313.15f);
  EXPECT_EQ(gMesh.code[4], 2);
  EXPECT_FLOAT_EQ(gMesh.wall_temperature1[4], 323.15f);
  EXPECT_EQ(gMesh.code[5], -1);
  EXPECT_EQ(gMesh.wall_temperature1[1], 0.0f);   // triangles take theirs later
}

TEST_F(Geometry, HotRunnersTakeTheWallTemperatureOfTheirLineAsColdOnesDo) {
  // Element 3: a hot runner at 230 degC; 4: a hot runner without a wall temperature. Neither may
  // be left at 0 K: the wall temperature profile of the cooling program leaves runners alone.
  Write(".PG1",
        "/* hot runners */\n4 5 1.0 1.0\n"
        "1 1 2 3 0.2 1 0.0 0.0\n2 1 3 4 0.2 1 0.0 0.0\n3 5 1 0 0.5 3 230.0 0.0\n4 5 2 0 0.5 3 0.0 0.0\n"
        "1 0 0 0 0\n2 1 0 0 0\n3 1 1 0 0\n4 0 1 0 0\n5 0 0 1 0\n");
  Write(".BC1", BoundaryFile("5 2 0.0 0.0 100.0 0.0 0.0 0.0\n"));
  vReadGeometryData();
  EXPECT_EQ(gMesh.code[3], 3);
  EXPECT_FLOAT_EQ(gMesh.wall_temperature1[3], 503.15f);
  EXPECT_FLOAT_EQ(gMesh.wall_temperature2[3], 503.15f);
  EXPECT_FLOAT_EQ(gMesh.wall_temperature1[4], static_cast<float>(gProcess.mould_temperature));
  EXPECT_FLOAT_EQ(gMesh.wall_temperature2[4], static_cast<float>(gProcess.mould_temperature));
}

TEST_F(Geometry, FlowRateHistoryHeadAndClampForce) {
  Write(".PG1", PlateGeometry(2, 2));
  Write(".BC1", BoundaryFile(kOneGate,
                             "[Gate_Flow_Rate_Info]\n2\n4\n5\n[ClampForce_Info]\n1 0.0 0.0 1.0\n1\n3\n"
                             "[Gate_Flow_Rate_Info]\n3\n7\n8\n9\n[ClampForce_Info]\n0 1.0 0.0 0.0\n2\n5\n6\n"));
  vReadGeometryData();
  EXPECT_EQ(harness::readFile(JobFile(".QX1")), "3\n7   8   9   \n");
  EXPECT_EQ(gCounts.flow_rate_node_count, 3);
  EXPECT_EQ(gCounts.flow_rate_nodes[3], 9);
  EXPECT_EQ(gCounts.clamp_direction[1], 1.0);
  ASSERT_EQ(gCounts.clamp_excluded.size(), 3u);
  EXPECT_EQ(gCounts.clamp_excluded[2], 6);
}

TEST_F(Geometry, InjectionWindowsCoverTheFill) {
  Write(".PG1", PlateGeometry(2, 2));
  Write(".BC1", BoundaryFile("1 2 0.0 0.0 50.0 0.0 0.0 0.0\n9 3 0.0 50.0 100.0 0.0 0.0 0.0\n"));
  vReadGeometryData();
  EXPECT_EQ(gCounts.injection_gate_count, 2);
  // With co-injection the second windows count as well.
  gSwitches.coinjection_switch = 1;
  Write(".BC1", BoundaryFile("1 2 0.0 0.0 50.0 50.0 100.0 0.0\n"));
  vReadGeometryData();
  EXPECT_EQ(gMesh.window_close2[1], 100);
}

struct Stop {
  const char* name;
  std::string geometry;   // empty: the 2 x 2 plate
  std::string boundary;   // "-": no file
  const char* message;
};
void PrintTo(const Stop& c, std::ostream* os) { *os << c.name; }

class GeometryStops : public Geometry, public ::testing::WithParamInterface<Stop> {};

TEST_P(GeometryStops, StopsWithItsMessage) {
  const Stop& s = GetParam();
  if (s.geometry != "-") Write(".PG1", s.geometry.empty() ? PlateGeometry(2, 2) : s.geometry);
  if (s.boundary != "-") Write(".BC1", s.boundary);
  EXPECT_EXIT(vReadGeometryData(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(Report().find(s.message), std::string::npos) << Report();
  EXPECT_FALSE(fs::exists(JobFile(".QX1")));
}

const std::string kGate = BoundaryFile(kOneGate);
const std::string kPlate = PlateGeometry(2, 2);

std::string Edit(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, GeometryStops,
    ::testing::Values(
        Stop{"D1020", "-", kGate, "\n !! Error D1020 !!  Part geometry file 'filename.PG1/PG2/PG3 not found \n"},
        Stop{"D4016", Edit(kPlate, "3 2 3 6 0.2", "3 2 3 6 0.0"), kGate,
             "\n !! Error D4016 !!  Part element #     3 has irrational thickness(or diameter)\n"},
        Stop{"D4006_D4007", Edit(kPlate, "\n3 2 3 6", "\n4 2 3 6"), kGate,
             "\n !! Error D4006 !!  Elm. #     4 of Part not continuous\n"},
        Stop{"D4007", Edit(kPlate, "\n3 2 3 6", "\n4 2 3 6"), kGate,
             "\n !! Error D4007 !!  Total elm. of Part number inconsistent \n"},
        Stop{"D4008_D4009", Edit(kPlate, "\n5 1.0 1.0", "\n15 1.0 1.0"), kGate,
             "\n !! Error D4008 !!  Node #    15 of Part not continuous\n"},
        Stop{"D4009", Edit(kPlate, "\n5 1.0 1.0", "\n15 1.0 1.0"), kGate,
             "\n !! Error D4009 !!  Total node number of Part inconsistent \n"},
        Stop{"D4001_NoFile", "", "-", "\n !! Error D4001 !!  No inlet gate is specified\n"},
        Stop{"D4001_PlainOnly", "", BoundaryFile("1 1 0.0 0.0 100.0 0.0 0.0 0.0\n"), "!! Error D4001 !!"},
        Stop{"D4019_Gap", "", BoundaryFile("1 2 0.0 0.0 50.0 0.0 0.0 0.0\n9 3 0.0 51.0 100.0 0.0 0.0 0.0\n"),
             "\n !! Error D4019 !!  There are setting errors about material injection range at gate regions\n"},
        Stop{"D4019_Empty", "", BoundaryFile("1 2 0.0 0.0 0.0 0.0 0.0 0.0\n"), "!! Error D4019 !!"},
        Stop{"ElementOutOfRange", Edit(kPlate, "\n3 2 3 6", "\n-7 2 3 6"), kGate, "Elm. #    -7 of Part not continuous"},
        Stop{"GateNodeOutOfRange", "", BoundaryFile("10 2 0.0 0.0 100.0 0.0 0.0 0.0\n"),
             "gate node # 10 is not a node of the part (1 ~ 9)"},
        Stop{"WindowAbove100", "", BoundaryFile("1 2 0.0 0.0 100.5 0.0 0.0 0.0\n"), "bound 100.50 of gate node 1 is outside 0 ~ 100"},
        Stop{"WindowNegative", "", BoundaryFile("1 1 0.0 -0.5 100.0 0.0 0.0 0.0\n"), "outside 0 ~ 100"},
        Stop{"GateLineShort", "", BoundaryFile("1 2 0.0 0.0\n"), "a gate line cannot be read"},
        Stop{"NoEofLine", "", "[Gate_Info]\n" + std::string(kOneGate), "the file ends before the [EOF] line"},
        Stop{"FlowRateCount", "", BoundaryFile(kOneGate, "[Gate_Flow_Rate_Info]\n101\n"), "count 101 outside 0 ~ 100"},
        Stop{"FlowRateNegative", "", BoundaryFile(kOneGate, "[Gate_Flow_Rate_Info]\n-1\n"), "count -1 outside 0 ~ 100"},
        Stop{"FlowRateNode", "", BoundaryFile(kOneGate, "[Gate_Flow_Rate_Info]\n1\n0\n"), "node # 0 outside 1 ~ 9"},
        Stop{"FlowRateShort", "", BoundaryFile(kOneGate, "[Gate_Flow_Rate_Info]\n3\n1\n"), "the file ends before its list"},
        Stop{"ClampElement", "", BoundaryFile(kOneGate, "[ClampForce_Info]\n1 0 0 1\n1\n9\n"), "element # 9 outside 1 ~ 8"},
        Stop{"ClampDirection", "", BoundaryFile(kOneGate, "[ClampForce_Info]\n1 0 0\n"), "the direction line cannot be read"},
        Stop{"TooShortForCounts", Edit(kPlate, "8 9  1.0", "800000 9  1.0"), kGate, "ends before its 800000 element lines"},
        Stop{"TooShortForItsLines", kPlate.substr(0, kPlate.find("\n5 4 5 8")), kGate,
             "ends before its 8 element lines and 9 node lines"},
        // A long title keeps the file large enough for its counts.
        Stop{"EndsInElements", "/*" + std::string(400, '-') + "*/" + kPlate.substr(kPlate.find("\n8 9"), 100), kGate,
             "ends before element line 5"},
        Stop{"EndsInNodes", kPlate.substr(0, kPlate.find("\n8 1.0 2.0")), kGate, "ends before node line 8"},
        Stop{"GarbageElement", Edit(kPlate, "\n3 2 3 6 0.2 1", "\n3 2 3 6 x 1"), kGate, "element line 3 cannot be read"},
        Stop{"GarbageDivisor", Edit(kPlate, "\n3 2 3 6 0.2 1 0.0 0.0", "\n3 2 3 6 0.2 1 0.0 0.0 x"), kGate,
             "the thickness divisor of element line 3 cannot be read"},
        Stop{"ZeroDivisor", Edit(kPlate, "\n3 2 3 6 0.2 1 0.0 0.0", "\n3 2 3 6 0.2 1 0.0 0.0 0"), kGate,
             "element line 3 has a thickness divisor of 0"},
        // Lengths that no longer fit a double once the factor is applied.
        Stop{"ThicknessOverflow", Edit(Edit(kPlate, "8 9  1.0", "8 9  10.0"), "\n3 2 3 6 0.2", "\n3 2 3 6 1e308"), kGate,
             "thickness (diameter) on element line 3 out of range"},
        Stop{"DivisorUnderflow", Edit(kPlate, "\n3 2 3 6 0.2 1 0.0 0.0", "\n3 2 3 6 0.2 1 0.0 0.0 1e-320"), kGate,
             "thickness divisor on element line 3 out of range"},
        Stop{"CoordinateOverflow", Edit(Edit(kPlate, "8 9  1.0  1.0", "8 9  1.0  10.0"), "\n5 1.0 1.0", "\n5 1e308 1.0"),
             kGate, "coordinates on node line 5 out of range"},
        // Lengths that fit a double but no moulding (their powers in the flow solve overflow).
        Stop{"ThicknessTooLarge", Edit(kPlate, "\n3 2 3 6 0.2", "\n3 2 3 6 1e160"), kGate,
             "thickness (diameter) on element line 3: larger than a moulding can have (at most 10000 cm)"},
        Stop{"CoordinateTooLarge", Edit(kPlate, "\n5 1.0 1.0", "\n5 1.0 -2e6"), kGate,
             "coordinates on node line 5: larger than a moulding can have (at most 1e+06 cm)"},
        Stop{"BadHeader", "/* t */\n8 x 1.0 1.0\n", kGate, "the header line"},
        Stop{"NoTitle", "8 9 1.0 1.0\n", kGate, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Geometry, MoreInjectionGatesThanSpareSlots) {
  Write(".PG1", PlateGeometry(10, 10));
  std::string gates;
  for (int n = 1; n <= 101; ++n) gates += std::to_string(n) + " 2 0.0 0.0 100.0 0.0 0.0 0.0\n";
  Write(".BC1", BoundaryFile(gates));
  EXPECT_EXIT(vReadGeometryData(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(Report().find("more than 100 injection gates"), std::string::npos);
}

TEST_F(Geometry, EmptyModelReachesTheChecks) {
  // E or N of 0 or less: nothing is read past the header, the arrays hold their spare slots and
  // the data-structure checks report the counts.
  for (const char* header : {"0 0 1.0 1.0\n", "-5 3 1.0 1.0\n1 0 0 0 0\n2 0 0 0 0\n3 0 0 0 0\n", "2 -1 1.0 1.0\n1 1 2 3 0.2 1 0 0\n2 1 3 4 0.2 1 0 0\n"}) {
    const std::string text = std::string("/* empty */\n") + header;
    Write(".PG1", text);
    Write(".BC1", BoundaryFile(kOneGate));
    vReadGeometryData();
    EXPECT_EQ(static_cast<int>(gMesh.node1.size()), std::max(gCounts.element_count, 0) + 101) << header;
    EXPECT_GE(static_cast<int>(gMesh.x.size()), 122) << header;
    EXPECT_EQ(gCounts.injection_gate_count, 0);
  }
}

}  // namespace
