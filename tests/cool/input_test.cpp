// The input stage on the small job: the process, compute and material values with their report
// echo, the combined model and its statistics, the default mould box, and every value that the
// input stage rejects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cool/run.h"
#include "cool/input.h"
#include "cool/records.h"
#include "tests/cool/cool_job.h"

namespace {

using cooljob::CoolJobTest;
using cooljob::vReplace;

class CoolInput : public CoolJobTest {};

TEST_F(CoolInput, ProcessValuesAndTheirEcho) {
  Run(false);
  const CoolProcess& p = gCoolProcess;
  EXPECT_DOUBLE_EQ(p.cooling_time, 15.0);
  EXPECT_DOUBLE_EQ(p.melt_temperature, 30.0 + 273.15);
  EXPECT_DOUBLE_EQ(p.coolant_temperature, 25.0 + 273.15);
  EXPECT_DOUBLE_EQ(p.eject_temperature, 90.0 + 273.15);
  EXPECT_EQ(p.control_mode, kCoolingTimeControl);
  const std::string report = Report();
  for (const char* tail : {" (8.60e+01 oF)\n", " (7.70e+01 oF)\n", " (3.38e+00 Ounces/sec)\n", " (1.94e+02 oF)\n"})
    EXPECT_NE(report.find(tail), std::string::npos) << tail;
  // Melt, coolant and ambient each echo their Fahrenheit value.
  size_t count = 0;
  for (size_t at = report.find(" (7.70e+01 oF)\n"); at != std::string::npos; at = report.find(" (7.70e+01 oF)\n", at + 1))
    ++count;
  EXPECT_EQ(count, 2u);
}

TEST_F(CoolInput, EjectControlStartsFromOneSecond) {
  vReplace(files[".PRC"], "= 0 = 2\n", "= 0 = 1\n");
  vReplace(files[".PRC"], "= 5 = 30\n", "= 5 = 230\n");
  Run();
  EXPECT_DOUBLE_EQ(gCoolProcess.cooling_time, 1.0);
  EXPECT_EQ(gCoolCompute.solved_unknown_mode, 1);
}

TEST_F(CoolInput, ComputeValuesTruncateIntegers) {
  Run(false);
  const CoolCompute& c = gCoolCompute;
  EXPECT_EQ(c.outer_iterations, 3);
  EXPECT_EQ(c.thickness_points, 11);
  EXPECT_EQ(c.line_points, 6);
  EXPECT_EQ(c.triangle_points, 13);
  EXPECT_EQ(c.solver_choice, 1);
  EXPECT_DOUBLE_EQ(c.solver_tolerance, 1e-4);
}

TEST_F(CoolInput, MaterialValuesKeepTheLastOfALine) {
  vReplace(files[".MAL"], "Density (g/cm3)= 1  7.80", "Density (g/cm3)= 2  7.8  7.9");
  vReplace(files[".MAL"], "Elastic modulus (dyn/cm2)= 2  1.34e+10  1.34e+10", "Elastic modulus (dyn/cm2)= 2  1.0e10  2.0e10");
  vReplace(files[".MAL"], "Poisson ratio= 2  0.40  0.40", "Poisson ratio= 1  0.40");
  Run(false);
  const CoolMaterial& m = gCoolMaterial;
  EXPECT_DOUBLE_EQ(m.mould_density, 7.9);
  EXPECT_DOUBLE_EQ(m.mould_specific_heat, 4.6e6);
  EXPECT_DOUBLE_EQ(m.mould_conductivity, 2.9e6);
  EXPECT_DOUBLE_EQ(m.coolant_viscosity, 8.9e-3);
  EXPECT_DOUBLE_EQ(m.melt_specific_heat, 2.5e7);
  EXPECT_DOUBLE_EQ(m.melt_conductivity, 1.6e4);
  const std::string report = Report();
  EXPECT_NE(report.find("Density (g/cm3)=  2  7.90e+00  7.90e+00\n"), std::string::npos);
  // The polymer's lines 14 to 16 stand as the file gives them.
  EXPECT_NE(report.find("Elastic modulus (dyn/cm2)=  2  1.00e+10  2.00e+10\n"), std::string::npos);
  EXPECT_NE(report.find("Poisson ratio=  1  4.00e-01\n"), std::string::npos);
  // The file's first line stands in the report as it is.
  EXPECT_NE(report.find("PP homopolymer, unfilled injection grade: Cross-WLF viscosity"), std::string::npos);
}

TEST_F(CoolInput, MeltDensityOfThePvtLine) {
  // The sample's two-domain Tait line at 230 oC and 1 MPa; a constant line as it stands.
  vReplace(files[".PRC"], "= 5 = 30\n", "= 5 = 230\n");
  Run(false);
  EXPECT_NEAR(gCoolMaterial.melt_density, 0.732, 0.003);
  vReplace(files[".MAL"], "Specific volume, two-domain Tait= 13 ", "Density= 1  0.95 ;");
  Run(false);
  EXPECT_DOUBLE_EQ(gCoolMaterial.melt_density, 0.95);
}

TEST_F(CoolInput, CombinedModelOfPartChannelAndDefaultBox) {
  Run(false);
  const CoolModel& m = gCool;
  EXPECT_EQ(m.part_kept, 3);
  EXPECT_EQ(m.cooling_kept, 3);
  EXPECT_EQ(m.element_total, 3 + 3 + 12);
  EXPECT_EQ(m.node_total, 5 + 4 + 8);
  EXPECT_EQ(m.kind[1], kPartTriangle);
  EXPECT_EQ(m.kind[3], kRunner);
  EXPECT_FLOAT_EQ(m.thickness[3], 0.2f);   // runner radius
  EXPECT_EQ(m.kind[4], kCoolingElement);
  EXPECT_EQ(m.node1[4], 6);                 // channel nodes follow the part nodes
  EXPECT_EQ(m.file_number[4], 3 + 1);
  EXPECT_FLOAT_EQ(m.thickness[4], 0.4f);
  EXPECT_EQ(m.kind[7], kMouldTriangle);
  EXPECT_DOUBLE_EQ(m.part_extent, 2.0);
  // Box centred on the mean of the part and channel nodes, half-width 40 times the largest
  // distance from it.
  const double cx = (0 + 1 + 1 + 0 + 0 - 1 + 0 + 1 + 2) / 9.0;
  const double cy = (0 + 0 + 1 + 1 - 1 + 0.5 * 4) / 9.0;
  const double cz = -4.0 / 9.0;
  double largest = 0.0;
  for (int n = 1; n <= 9; ++n)
    largest = std::max(largest, std::hypot(m.x[n] - cx, m.y[n] - cy, m.z[n] - cz));
  EXPECT_NEAR(m.centre_x, cx, 1e-6);
  EXPECT_NEAR(m.centre_y, cy, 1e-6);
  EXPECT_NEAR(m.centre_z, cz, 1e-6);
  EXPECT_NEAR(m.x[10], cx - 40.0 * largest, 1e-4);
  EXPECT_NEAR(m.z[10], cz - 40.0 * largest, 1e-4);
  EXPECT_NEAR(m.y[16], cy + 40.0 * largest, 1e-4);
  const std::string report = Report();
  EXPECT_NE(report.find("   Part Max. Extent= 2.00  cm\n"), std::string::npos);
}

TEST_F(CoolInput, ConnectorsAreDroppedAndKeptAsPairs) {
  vReplace(files[".PG1"], "3 5 1.0 1.0\n", "5 5 1.0 1.0\n");
  vReplace(files[".PG1"], "2 1 3 4 0.2 1 0.0 0.0\n",
           "2 2 3 0 0.0 -1 0.0 0.0\n3 1 3 4 0.2 1 0.0 0.0\n4 4 1 0 0.0 -1 0.0 0.0\n");
  vReplace(files[".PG1"], "3 1 5 0 0.4 2", "5 1 5 0 0.4 2");
  Run(false);
  const CoolModel& m = gCool;
  EXPECT_EQ(m.connectors, 2);
  ASSERT_EQ(m.connector.size(), 2u);
  EXPECT_EQ(m.connector[0], std::make_pair(2, 3));
  EXPECT_EQ(m.connector[1], std::make_pair(4, 1));
  EXPECT_EQ(m.part_kept, 3);
  EXPECT_EQ(m.file_number[1], 1);
  EXPECT_EQ(m.file_number[2], 3);
  EXPECT_EQ(m.file_number[3], 5);
  EXPECT_EQ(m.file_number[4], 5 + 1);   // cooling elements count the connectors of the header
}

TEST_F(CoolInput, ChannelValuesGivenOnlyWithBothTemperatureAndFlow) {
  vReplace(files[".CG1"], "1 1 2 0 0.8 20 0.0 0.0", "1 1 2 0 0.8 20 30.0 50.0");
  vReplace(files[".CG1"], "2 2 3 0 0.8 20 0.0 0.0", "2 2 3 0 0.8 20 30.0 0.0");
  Run(false);
  const CoolModel& m = gCool;
  EXPECT_FLOAT_EQ(m.temperature[4], static_cast<float>(30.0 + 273.15));
  EXPECT_FLOAT_EQ(m.flow[1], 50.0f);
  EXPECT_FLOAT_EQ(m.temperature[5], 0.0f);
  EXPECT_FLOAT_EQ(m.flow[2], 0.0f);
}

TEST_F(CoolInput, TriangleChannelElementIsReportedByBothPasses) {
  // The first pass names the element by the number its line gives, the loading pass by its position.
  vReplace(files[".CG1"], "2 2 3 0 0.8 20", "9 2 3 1 0.8 20");
  Write();
  EXPECT_EXIT(vCheckWorkingFiles(), ::testing::ExitedWithCode(1), cooljob::NoSanitizerReport());
  const std::string report = Report();
  const size_t first = report.find("D5006 !!  The channel elm.     9 cannot be a triangle element\n");
  ASSERT_NE(first, std::string::npos) << report;
  EXPECT_NE(report.find("D5006 !!  The channel elm.     2 cannot be a triangle element\n", first), std::string::npos);
}

TEST_F(CoolInput, TooManyCoolingElements) {
  std::string channel = "/* 20000 channel elements */\n20000 20001 1.0 1.0\n";
  for (int k = 1; k <= 20000; ++k)
    channel += std::to_string(k) + " " + std::to_string(k) + " " + std::to_string(k + 1) + " 0 0.8 20 0 0\n";
  for (int q = 1; q <= 20001; ++q) channel += std::to_string(q) + " " + std::to_string(q) + ".0 0.5 -1.0 0\n";
  files[".CG1"] = channel;
  Write();
  EXPECT_EXIT(vCheckWorkingFiles(), ::testing::ExitedWithCode(1), cooljob::NoSanitizerReport());
  EXPECT_THAT(Report(), ::testing::HasSubstr("\n !! Error D5007 !!  Max. no. of cooling channel elements over 20000\n"));
}

TEST_F(CoolInput, WholeFieldsForLargeCounts) {
  // A six-digit count is one number: the header asks for more lines than the file holds.
  vReplace(files[".CG1"], "3 4 1.0 1.0\n", "100003 4 1.0 1.0\n");
  Write();
  EXPECT_EXIT(vCheckWorkingFiles(), ::testing::ExitedWithCode(1), cooljob::NoSanitizerReport());
  // The fourth element line is the first node line.
  EXPECT_THAT(Report(), ::testing::HasSubstr("job.CG1': element line 4 cannot be read.\n"));
}

// A case of bad input: the file changed, what is replaced, and the message expected.
struct BadInput {
  const char* name;
  const char* extension;
  const char* from;   // nullptr: the file is removed
  const char* to;
  const char* message;
};
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class CoolBadInput : public CoolJobTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(CoolBadInput, StopsWithAMessageAndExitCode1) {
  const BadInput& c = GetParam();
  if (std::string(c.extension) == ".MG1") files[".MG1"] = "12 8 1.0 1.0\n";   // a header without its title
  else if (c.from == nullptr) files.erase(c.extension);
  else vReplace(files[c.extension], c.from, c.to);
  Write();
  EXPECT_EXIT(
      {
        vCheckWorkingFiles();
        vCheckCoolDataStructure();
      },
      ::testing::ExitedWithCode(1), cooljob::NoSanitizerReport());
  if (c.message) {
    EXPECT_THAT(Report(), ::testing::HasSubstr(c.message));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CoolBadInput,
    ::testing::Values(
        BadInput{"D1004", ".PRC", nullptr, nullptr,
                 "\n !! Error D1004 !!  COOL process condition file 'filename.PRC' not found \n"},
        BadInput{"D1009", ".MAL", nullptr, nullptr,
                 "\n !! Error D1009 !!  Polymer properties file 'filename.MAL' not found \n"},
        BadInput{"D1020", ".PG1", nullptr, nullptr,
                 "\n !! Error D1020 !!  Part geometry file 'filename.PG1/PG2/PG3 not found \n"},
        BadInput{"D1021", ".CG1", nullptr, nullptr,
                 "\n !! Error D1021 !!  Channel geometry file 'filename.CG1/CG2/CG3 not found \n"},
        BadInput{"D4013", ".PG1", "3 1 5 0 0.4 2", "3 1 4 0 0.4 2",
                 "\n !! error D4013 !!  Node #     5 is an isolated node\n"},
        BadInput{"D4016", ".PG1", "2 1 3 4 0.2 1", "2 1 3 4 0.0 1",
                 "\n !! Error D4016 !!  Part element #     2 has irrational thickness(or diameter)\n"},
        BadInput{"D5000", ".CG1", "2 2 3 0 0.8 20", "2 2 3 0 0.0 20",
                 "\n !! Error D5000 !!  Channel element #     2 has an irrational diameter\n"},
        BadInput{"D4012PartNode", ".PG1", "2 1 3 4 0.2 1", "2 1 3 6 0.2 1",
                 "\n !! error D4012 !!  Elm. #     2 has error node(#     6), not in node coord.\n"},
        BadInput{"D4012ChannelNodeBeyondItsFile", ".CG1", "3 3 4 0 0.8", "3 3 5 0 0.8",
                 "\n !! error D4012 !!  Elm. #     3 has error node(#     5), not in node coord.\n"},
        BadInput{"ElementNumbersOutOfOrder", ".PG1", "2 1 3 4 0.2 1", "7 1 3 4 0.2 1",
                 "\n !! Error D4006 !!  Elm. #     7 of Part not continuous\n"},
        BadInput{"ZeroAreaTriangle", ".PG1", "3 1.0 1.0 0.0 0", "3 2.0 0.0 0.0 0",
                 "\n !! Error D5015 !!  The # 1 element data error.\n"},
        BadInput{"ZeroLengthChannel", ".CG1", "2 0.0 0.5 -1.0 0", "2 -1.0 0.5 -1.0 0",
                 "Channel element #     1 has no length"},
        BadInput{"TruncatedPart", ".PG1", "4 0.0 1.0 0.0 0\n5 0.0 -1.0 0.0 0\n", "4 0.0 1.0",
                 "The part geometry file"},
        BadInput{"TruncatedChannelNodes", ".CG1", "4 2.0 0.5 -1.0 0\n", "", "ends after 3 of 4 node lines"},
        BadInput{"NoTitleBlock", ".MG1", nullptr, nullptr, nullptr},
        BadInput{"GarbageHeader", ".PG1", "3 5 1.0 1.0", "3 five 1.0 1.0", "the header line"},
        BadInput{"NoProcessSection", ".PRC", "[Cool_ProcessData]", "[Cool_Process]",
                 "Section [Cool_ProcessData] not found"},
        BadInput{"NoComputeSection", ".CPU", "[Cool_ComputeData]", "[Cool_Compute]",
                 "Section [Cool_ComputeData] not found"},
        BadInput{"NoMouldSection", ".MAL", "[Mold_Material]", "[Mould]", "Section [Mold_Material] not found"},
        BadInput{"ModeThree", ".PRC", "= 0 = 2\n", "= 0 = 3\n", "cooling time control 3 is neither"},
        BadInput{"NoCoolingTime", ".PRC", "= 1 = 10\n", "= 1 = -5\n", "the cooling time 0.00 s must be above 0"},
        BadInput{"EjectAtMelt", ".PRC", "= 0 = 2\n", "= 0 = 1\n", "must be below the melt temperature"},
        BadInput{"TwoPointsAcross", ".CPU", "= 0 = 11\n", "= 0 = 2\n", "2 points across the part thickness (3 ~ 21)"},
        BadInput{"TwentyTwoPointsAcross", ".CPU", "= 0 = 11\n", "= 0 = 22\n", "22 points across the part thickness"},
        BadInput{"LineRuleFive", ".CPU", "= 0 = 6\n", "= 0 = 5\n", "5 quadrature points on line elements (4 or 6)"},
        BadInput{"TriangleRuleSix", ".CPU", "= 0 = 13\n", "= 0 = 6\n", "6 quadrature points on triangles (4 or 13)"},
        BadInput{"MouldConductivityZero", ".MAL", "(erg/s-cm-K)= 1  2.90e+06", "(erg/s-cm-K)= 1  0.0",
                 "the value must be above 0"},
        BadInput{"CoolantViscosityNegative", ".MAL", "Viscosity (poise)= 1  8.90e-03", "Viscosity (poise)= 1  -1.0",
                 "the value must be above 0"},
        BadInput{"MeltHeatZero", ".MAL", "Specific heat (erg/g-K)= 1  2.50e+07", "Specific heat (erg/g-K)= 1  0.0",
                 "its first coefficient must be above 0"},
        BadInput{"CountAboveCapacity", ".MAL", "Transition temperature (oC)= 1  135.0",
                 "Transition temperature (oC)= 3  135.0  1.0  2.0", "count 3 above the line's capacity of 2"},
        BadInput{"NoFlowAnywhere", ".PRC", "= 4 = 100\n", "= 4 = 0\n", "has no coolant flow rate or properties above 0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
