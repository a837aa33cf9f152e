// The input stage on small files: what it stores (scales, equivalent diameters, converted
// pressures, recoded channels, lengths) and what it echoes.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/harness.h"
#include "pipe/input.h"
#include "pipe/records.h"
#include "runtime/message.h"

namespace {

// Channel geometry in mm (both scales 0.1): a channel (old code 2), a baffle, two bubblers (tube
// ratio not given, and 0.6), a neutral element; CRLF line ends as a Windows front end writes them.
const char* const kGeometry =
    "/* input test\r\n"
    "   two title lines */\r\n"
    "5 6 0.1 0.1\r\n"
    "1 1 2 0 10.0 2 25.0 100.0\r\n"
    "2 2 3 0 12.0 21 25.0 0.0\r\n"
    "3 2 4 0 10.0 22 0.0 0.0\r\n"
    "\r\n"
    "4 2 5 0 10.0 22 0.6 0.0\r\n"
    "5 5 6 0 10.0 -2 0.0 0.0\r\n"
    "1 0.0 0.0 0.0 0\r\n"
    "2 100.0 0.0 0.0 0\r\n"
    "3 100.0 0.0 60.0 0\r\n"
    "4 100.0 60.0 0.0 0\r\n"
    "5 200.0 0.0 0.0 0\r\n"
    "6 200.0 30.0 40.0 0\r\n";

const char* const kProcess =
    "[Cool_ProcessData]\n"
    "Coolant temperature = 31001 = 5 = 25.0\n"
    "[Pipes_ProcessData] circuits\n"
    "No. Inlet Outlet Kind Value Temp Cp K Density Viscosity\n"
    "2\n"
    "2 6 1 0 150.0 30.0 4.18e7 6.0e4 0.997 0.0089 rest of the line\n"
    "1 1 6 1 0.3 25.0 4.18e7 6.0e4 1.0 0.0089\n";

class PipeInput : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string job = (dir.path() / "job").string();
    harness::writeFile(job + ".CG3", kGeometry);
    harness::writeFile(job + ".PRC", kProcess);
    gPipeFiles = PipeFiles{};
    gPipeFiles.geometry = job + ".CG3";
    gPipeFiles.process = job + ".PRC";
    gPipeFiles.report = job + ".PID3";
    gMessageFiles.variant = MessageVariant::Pipe;
    gMessageFiles.report = gPipeFiles.report;
    vReadPipeInput();
  }
  harness::TempDir dir;
};

TEST_F(PipeInput, StoresCountsScaledGeometryAndEquivalentDiameters) {
  const PipeNetwork& n = gPipe;
  ASSERT_EQ(n.elements, 5);
  ASSERT_EQ(n.nodes, 6);
  ASSERT_EQ(n.circuits, 2);
  EXPECT_FALSE(n.input_error);
  EXPECT_FLOAT_EQ(n.diameter[1], 1.0f);
  EXPECT_FLOAT_EQ(n.diameter[2], 1.2f * 0.70710678f);
  EXPECT_FLOAT_EQ(n.diameter[3], 1.0f * 0.8660254f);
  EXPECT_FLOAT_EQ(n.diameter[4], 0.8f);
  EXPECT_FLOAT_EQ(n.diameter[5], 1.0f);
  const int codes[] = {0, 20, 21, 22, 22, -2};
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(n.code[k], codes[k]) << "element " << k;
  EXPECT_FLOAT_EQ(n.x[5], 20.0f);
  EXPECT_FLOAT_EQ(n.z[3], 6.0f);
  EXPECT_FLOAT_EQ(n.length[1], 10.0f);
  EXPECT_FLOAT_EQ(n.length[5], 5.0f);
  EXPECT_EQ(n.node1[4], 2);
  EXPECT_EQ(n.node2[4], 5);
}

TEST_F(PipeInput, StoresCircuitsAtTheirNumbersWithPressuresInDynPerSquareCentimetre) {
  const PipeNetwork& n = gPipe;
  EXPECT_EQ(n.inlet[1], 1);
  EXPECT_EQ(n.outlet[1], 6);
  EXPECT_EQ(n.boundary_kind[1], kPressureBoundary);
  EXPECT_FLOAT_EQ(n.boundary_value[1], 3e6f);
  EXPECT_EQ(n.inlet[2], 6);
  EXPECT_EQ(n.boundary_kind[2], kFlowRateBoundary);
  EXPECT_FLOAT_EQ(n.boundary_value[2], 150.0f);
  EXPECT_FLOAT_EQ(n.circuit_coolant[2].temperature, 30.0f);
  EXPECT_FLOAT_EQ(n.circuit_coolant[2].density, 0.997f);
  EXPECT_FLOAT_EQ(n.circuit_coolant[1].viscosity, 0.0089f);
  EXPECT_FLOAT_EQ(n.circuit_coolant[1].heat_capacity, 4.18e7f);
  // The results start from zero.
  for (int k = 0; k <= 5; ++k) {
    EXPECT_EQ(n.flow[k], 0.0f);
    EXPECT_EQ(n.circuit[k], 0);
  }
}

TEST_F(PipeInput, EchoesCircuitLinesAsReadAndCountsAsPlainText) {
  const std::string report = harness::readFile(gPipeFiles.report);
  EXPECT_NE(report.find("<br> Number of pipe= 2\n"), std::string::npos);
  EXPECT_NE(report.find("<br> 1 1 6 1 3.000000e-01 2.500000e+01 4.180000e+07 6.000000e+04 1.000000e+00 "
                        "8.900000e-03\n"),
            std::string::npos);
  EXPECT_NE(report.find("\n Total Elements.................... =   5 \n"
                        "   * Channel  Elements............. =   1 \n"
                        "   * No. of baffle................. =   1 \n"
                        "   * No. of bubbler................ =   2 \n"),
            std::string::npos);
  EXPECT_EQ(report.find("D5011"), std::string::npos);
}

TEST_F(PipeInput, AspectRatioOfFiveIsReportedWithoutBreak) {
  // Element 5 is 5 cm long at 1 cm: the ratio 5 itself counts as too short; the others are longer.
  const std::string report = harness::readFile(gPipeFiles.report);
  const std::string warning = " ** Warning D4003 **  Channel elm. #    5 has aspect ratio less than  5.00 \n";
  const size_t at = report.find(warning);
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(report.substr(at - 4, 4), "<br>");
  EXPECT_EQ(report.find("D4003", at + warning.size()), std::string::npos);
}

}  // namespace
