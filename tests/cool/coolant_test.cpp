// Coolant input and heat transfer: the pipe results file written by the channel network program
// and read here, the Dittus-Boelter coefficient on the sample, the warnings, the close-channel
// radius, the matching of records and circuits, and the coolant temperature along a circuit
// against its closed form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "cool/run.h"
#include "cool/input.h"
#include "cool/records.h"
#include "model/pipefile.h"
#include "runtime/message.h"
#include "tests/cool/cool_job.h"

namespace {

namespace fs = std::filesystem;
using cooljob::CoolJobTest;
using cooljob::vReplace;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr double kPi = 3.141592653589793;

// Records of a pipe results file: `count` elements, element k in circuit (k <= split ? 1 : 2) at
// the given temperatures; elements listed in `zero` carry no data.
std::string PipeResults(int count, int split, double t1, double t2, const std::vector<int>& zero = {}) {
  std::string text;
  char line[256];
  std::snprintf(line, sizeof line, kPipeCountFormat, count);
  text += line;
  for (int k = 1; k <= count; ++k) {
    const bool none = std::find(zero.begin(), zero.end(), k) != zero.end();
    std::snprintf(line, sizeof line, kPipeRecordFormat, k, none ? 0.0 : 50.0, none ? 0.0 : 1.0e3,
                  none ? 0.0 : (k <= split ? t1 : t2), none ? 0.0 : 4.0e7, none ? 0.0 : 6.0e4, none ? 0.0 : 1.0,
                  none ? 0.0 : 0.01);
    text += line;
  }
  return text;
}

// A straight channel file: `elements` elements of equal length from x = x0 to x = x1 at y, z.
std::string StraightChannel(int elements, double x0, double x1, double y, double z, double diameter) {
  std::string text = "/* straight channel */\n" + std::to_string(elements) + " " + std::to_string(elements + 1) +
                     " 1.0 1.0\n";
  char line[160];
  for (int k = 1; k <= elements; ++k) {
    std::snprintf(line, sizeof line, "%d %d %d 0 %.6f 20 0.0 0.0\n", k, k, k + 1, diameter);
    text += line;
  }
  for (int q = 1; q <= elements + 1; ++q) {
    std::snprintf(line, sizeof line, "%d %.9f %.6f %.6f 0\n", q, x0 + (x1 - x0) * (q - 1) / elements, y, z);
    text += line;
  }
  return text;
}

class CoolCoolant : public CoolJobTest {
 protected:
  // The sample job, with the channel network program's results as the pipe results file.
  void UseSampleWithPipeResults() {
    files.clear();
    for (const auto& f : fs::directory_iterator(fs::path(SUITE_SAMPLES_DIR) / "plate"))
      if (f.path().extension() != ".md") files[f.path().extension().string()] = harness::readFile(f.path());
    for (const auto& [extension, text] : files) harness::writeFile(stem + extension, text);
    const harness::RunResult pipe = harness::run(PIPE_EXE, {stem, "1@"}, dir.str());
    ASSERT_EQ(pipe.exit_code, 0) << pipe.out;
    files[".PI1"] = harness::readFile(stem + ".PI3");
  }
};

TEST_F(CoolCoolant, SampleCoefficientFromThePipeResults) {
  UseSampleWithPipeResults();
  Run(false);
  vSetPartMeltTemperature();
  vReadPipeResults();
  vElementSizes();
  vChannelHeatTransfer();
  const CoolModel& m = gCool;
  ASSERT_EQ(m.cooling_kept, 14);
  EXPECT_EQ(m.circuits, 2);
  const double re = 4.0 * 0.997 * 80.0 / (kPi * 0.8 * 8.9e-3);
  const double pr = 4.18e7 * 8.9e-3 / 6.1e4;
  EXPECT_NEAR(re, 14263.0, 1.0);
  EXPECT_NEAR(pr, 6.099, 0.001);
  const double h = 0.023 * std::pow(re, 0.8) * std::pow(pr, 0.4) * 6.1e4 / 0.8;
  EXPECT_NEAR(h, 7.611e6, 0.001 * 7.611e6);
  for (int c = 1; c <= 14; ++c) {
    EXPECT_NEAR(m.flow[c], 80.0, 1e-3) << c;
    EXPECT_NEAR(m.temperature[iCoolingElement(c)], 298.15, 1e-3) << c;
    EXPECT_NEAR(m.h1[iCoolingElement(c)], h, 0.001 * h) << c;
  }
  EXPECT_NEAR(gCoolProcess.coolant_temperature, 298.15, 1e-3);
  const std::string report = Report();
  EXPECT_THAT(report, HasSubstr("   ** PIPE results file 'filename.PI1/PI2/PI3' existed *\n"));
  EXPECT_THAT(report, HasSubstr("   Number of pipe= 2\n"));
  EXPECT_THAT(report, Not(HasSubstr("D3001")));
  // Close to the part the radius shrinks and the coefficient grows in proportion.
  std::vector<double> hr;
  for (int c = 1; c <= 14; ++c) hr.push_back(m.h1[iCoolingElement(c)] * m.thickness[iCoolingElement(c)]);
  vAdjustCloseChannels();
  int reduced = 0;
  for (int c = 1; c <= 14; ++c) {
    const int e = iCoolingElement(c);
    if (m.thickness[e] < 0.399f) ++reduced;
    EXPECT_NEAR(m.h1[e] * m.thickness[e], hr[c - 1], 1e-5 * hr[c - 1]) << c;
    EXPECT_FLOAT_EQ(m.bore_radius[c], 0.4f);
  }
  EXPECT_EQ(reduced, 12);
}

TEST_F(CoolCoolant, LowFlowAndPrandtlWarnings) {
  // 10 cm^3/s through 0.8 cm of a fluid of density 1 and viscosity 0.01 poise: Re about 1592.
  // A connector in the part file: the element is named by its channel file position.
  vReplace(files[".PRC"], "= 4 = 100\n", "= 4 = 10\n");
  vReplace(files[".MAL"], "Density (g/cm3)= 1  0.997", "Density (g/cm3)= 1  1.0");
  vReplace(files[".MAL"], "Viscosity (poise)= 1  8.90e-03", "Viscosity (poise)= 1  0.01");
  vReplace(files[".PG1"], "3 5 1.0 1.0\n", "4 5 1.0 1.0\n");
  vReplace(files[".PG1"], "3 1 5 0 0.4 2 0.0 0.0\n", "3 1 5 0 0.4 2 0.0 0.0\n4 2 3 0 0.0 -1 0.0 0.0\n");
  Run();
  EXPECT_NEAR(4.0 * 10.0 / (kPi * 0.8 * 0.01), 1592.0, 1.0);
  const std::string report = Report();
  EXPECT_THAT(report, HasSubstr(" ** Warning D3001 **  Channel elm. #    1  Flow rate too low for turbulent conditions"
                                "(Renolds Number=1.6e+03 is less than 4000.) \n"));
  EXPECT_THAT(report, HasSubstr(" ** Warning D3001 **  Channel elm. #    3  Flow rate"));
  EXPECT_THAT(report, Not(HasSubstr("D3002")));
  vReplace(files[".MAL"], "Viscosity (poise)= 1  0.01", "Viscosity (poise)= 1  1.0e-4");
  Run();
  EXPECT_THAT(Report(), HasSubstr(" ** Warning D3002 **  Cooling channel Pr= 6.85e-02 out of range: Pr=0.7 ~ 120\n"));
}

TEST_F(CoolCoolant, CloseChannelRadiusAndCoefficient) {
  // Centroid 0.09 cm below the first triangle's centroid, length 1 cm, radius 0.5 cm: ratio 50.
  files[".CG1"] = StraightChannel(1, 2.0 / 3.0 - 0.5, 2.0 / 3.0 + 0.5, 1.0 / 3.0, -0.09, 1.0);
  vReplace(files[".PRC"], "1   1    4   0", "1   1    2   0");
  Run(false);
  vSetPartMeltTemperature();
  vReadPipeResults();
  vElementSizes();
  vChannelHeatTransfer();
  const float before = gCool.h1[4];
  vAdjustCloseChannels();
  EXPECT_NEAR(gCool.thickness[4], 0.004, 1e-6);
  EXPECT_NEAR(gCool.h1[4] / before, 125.0, 125.0 * 1e-4);
}

class CoolPipeRecords : public CoolCoolant {
 protected:
  // 40 channel elements in two circuits of 20 (inlets at nodes 1 and 22).
  void FortyElements() {
    std::string channel = StraightChannel(20, -1.0, 2.0, 0.5, -1.0, 0.8);
    std::string second = StraightChannel(20, -1.0, 2.0, 0.5, -3.0, 0.8);
    files[".CG1"] = "/* two straight channels */\n40 42 1.0 1.0\n";
    char line[160];
    for (int k = 1; k <= 40; ++k) {
      const int a = k <= 20 ? k : k + 1;
      std::snprintf(line, sizeof line, "%d %d %d 0 0.8 20 0.0 0.0\n", k, a, a + 1);
      files[".CG1"] += line;
    }
    for (int q = 1; q <= 42; ++q) {
      const int i = (q - 1) % 21;
      std::snprintf(line, sizeof line, "%d %.6f 0.5 %.1f 0\n", q, -1.0 + 3.0 * i / 20.0, q <= 21 ? -1.0 : -3.0);
      files[".CG1"] += line;
    }
    vReplace(files[".PRC"], "1\n1   1    4   0   100.0   20.0",
             "2\n1   1   21   0   100.0   20.0   4.18e+07   6.10e+04   0.997   8.90e-03\n"
             "2  22   42   0   100.0   25.0");
  }
};

TEST_F(CoolPipeRecords, EveryElementTakesItsRecord) {
  FortyElements();
  files[".PI1"] = PipeResults(40, 20, 20.0, 25.0);
  Run();
  const CoolModel& m = gCool;
  for (int c = 1; c <= 40; ++c) {
    EXPECT_NEAR(m.temperature[iCoolingElement(c)], c <= 20 ? 293.15 : 298.15, 1e-3) << c;
    EXPECT_FLOAT_EQ(m.flow[c], 50.0f);
    EXPECT_FLOAT_EQ(m.specific_heat[c], 4.0e7f);
    EXPECT_FLOAT_EQ(m.viscosity[c], 0.01f);
  }
  EXPECT_NEAR(gCoolProcess.coolant_temperature, 293.15, 1e-3);
  EXPECT_EQ(m.circuits, 2);
  EXPECT_EQ(m.inlet_node[2], 5 + 22);
  EXPECT_NEAR(m.inlet_temperature[2], 298.15, 1e-3);
}

TEST_F(CoolPipeRecords, OneRecordShortGivesTheProcessValues) {
  FortyElements();
  files[".PI1"] = PipeResults(39, 20, 20.0, 25.0);
  Run();
  EXPECT_THAT(Report(), HasSubstr("\n !! Warning D6002 !! Inconsistent part-melt temp. element number is detected."
                                  " Check element number in 'filename.FT1/FT2/FT3' \n"));
  const CoolModel& m = gCool;
  for (int c = 1; c <= 40; ++c) {
    EXPECT_NEAR(m.temperature[iCoolingElement(c)], 298.15, 1e-3) << c;
    EXPECT_FLOAT_EQ(m.flow[c], 100.0f);
    EXPECT_FLOAT_EQ(m.specific_heat[c], 4.18e7f);
  }
}

TEST_F(CoolPipeRecords, RecordsOfNoCircuitCarryNoData) {
  // Elements 2 and 40 in no circuit: zeros, which give neither 0 oC nor a coefficient of 0/0.
  FortyElements();
  files[".PI1"] = PipeResults(40, 20, 30.0, 35.0, {2, 40});
  Run();
  const CoolModel& m = gCool;
  EXPECT_NEAR(gCoolProcess.coolant_temperature, 303.15, 1e-3);
  for (int c : {2, 40}) {
    EXPECT_NEAR(m.temperature[iCoolingElement(c)], 298.15, 1e-3);   // the process coolant temperature
    EXPECT_FLOAT_EQ(m.flow[c], 100.0f);
    EXPECT_FLOAT_EQ(m.density[c], 0.997f);
  }
  for (int c = 1; c <= 40; ++c) EXPECT_TRUE(std::isfinite(m.h1[iCoolingElement(c)]) && m.h1[iCoolingElement(c)] > 0) << c;
}

TEST_F(CoolPipeRecords, NeutralElementsDoNotShiftTheRecords) {
  FortyElements();
  vReplace(files[".CG1"], "3 3 4 0 0.8 20 0.0 0.0", "3 3 4 0 0.8 -2 0.0 0.0");
  files[".PI1"] = PipeResults(40, 20, 20.0, 25.0, {3});
  vReplace(files[".PI1"], "4    5.0000e+01  1.0000e+03  20.00", "4    5.0000e+01  1.0000e+03  22.00");
  Run();
  const CoolModel& m = gCool;
  EXPECT_EQ(m.cooling_kept, 39);
  EXPECT_NEAR(m.temperature[iCoolingElement(3)], 295.15, 1e-3);   // channel file element 4
  EXPECT_NEAR(m.temperature[iCoolingElement(39)], 298.15, 1e-3);  // element 40
}

TEST_F(CoolPipeRecords, PipeProgramIsolatedElementThroughCool) {
  // The channel network program's results of a model with an element in no circuit.
  const fs::path job = fs::path(SUITE_JOBS_DIR) / "pipe-d5009";
  files[".CG3"] = harness::readFile(job / "isolated.CG3");
  files[".CG1"] = files[".CG3"];
  vReplace(files[".CG1"], "0.0 0.0 0.0 0\n", "0.0 0.0 -1.0 0\n");
  vReplace(files[".PRC"], "1   1    4   0   100.0   20.0", "1   1    3   0   100.0   20.0");
  for (const auto& [extension, text] : files) harness::writeFile(stem + extension, text);
  const harness::RunResult pipe = harness::run(PIPE_EXE, {stem, "1@"}, dir.str());
  ASSERT_THAT(pipe.out, HasSubstr("D5009"));
  files[".PI1"] = harness::readFile(stem + ".PI3");
  Run();
  const CoolModel& m = gCool;
  for (int c = 1; c <= 3; ++c) EXPECT_TRUE(std::isfinite(m.h1[iCoolingElement(c)]) && m.h1[iCoolingElement(c)] > 0) << c;
  EXPECT_NEAR(gCoolProcess.coolant_temperature, 293.15, 1e-3);
}

class CoolRise : public CoolCoolant {
 protected:
  // Runs the check stage with one circuit over a straight channel, every wall at `tw`, then the
  // rise; returns the outlet temperature recovered from the element means. With `from_far_end`
  // the coolant enters at the last node, so the elements are numbered against the flow.
  double Outlet(int elements, double tw, bool from_far_end = false) {
    files = cooljob::DefaultFiles();
    files[".CG1"] = StraightChannel(elements, -3.0, 4.0, 0.5, -0.3, 0.8);
    const std::string first = std::to_string(1), last = std::to_string(elements + 1);
    vReplace(files[".PRC"], "1   1    4   0",
             "1   " + (from_far_end ? last : first) + "   " + (from_far_end ? first : last) + "   0");
    files[".PI1"] = PipeResults(elements, elements, 20.0, 20.0);
    Run();
    CoolModel& m = gCool;
    for (int c = 1; c <= m.cooling_kept; ++c) m.solver_temperature[m.unknown1[iCoolingElement(c)]] = static_cast<float>(tw);
    vCoolantTemperatureRise();
    double t = m.inlet_temperature[1];
    for (int k = 1; k <= m.cooling_kept; ++k) {
      const int c = from_far_end ? m.cooling_kept + 1 - k : k;
      t = 2.0 * m.temperature[iCoolingElement(c)] - t;
    }
    return t;
  }
};

TEST_F(CoolRise, StraightCircuitAtAFixedWallTemperature) {
  // The channel lies close to the part, so its radius is reduced for the mould equations; the rise
  // keeps the bore of the channel file.
  const double tw = 360.0, tin = 293.15, d = 0.8, length = 7.0, q = 50.0, rho = 1.0, cp = 4.0e7, k = 6.0e4,
               mu = 0.01;
  const double re = 4.0 * rho * q / (kPi * d * mu), pr = mu * cp / k;
  const double h = 0.023 * std::pow(re, 0.8) * std::pow(pr, 0.333333) * k / d;
  const double expected = tw + (tin - tw) * std::exp(-kPi * d * length * h / (rho * cp * q));
  ASSERT_GT(expected - tin, 1.0);
  EXPECT_NEAR(Outlet(1, tw), expected, 2e-3);
  EXPECT_LT(gCool.thickness[iCoolingElement(1)], 0.39f);
  EXPECT_NEAR(Outlet(7, tw), expected, 2e-3);
  // Numbered against the flow, each sweep in element order reaches one element further; a long
  // channel still rises all the way (the traversal once gave up after 5000 sweeps).
  EXPECT_NEAR(Outlet(7, tw, true), expected, 2e-3);
  EXPECT_NEAR(Outlet(6000, tw, true), expected, 2e-3);
}

TEST_F(CoolRise, EachCircuitFromItsOwnInlet) {
  // Circuit lines out of order; with every wall at the inlet temperature nothing changes.
  files[".CG1"] =
      "/* two channels */\n4 6 1.0 1.0\n"
      "1 1 2 0 0.8 20 0.0 0.0\n2 2 3 0 0.8 20 0.0 0.0\n3 4 5 0 0.8 20 0.0 0.0\n4 5 6 0 0.8 20 0.0 0.0\n"
      "1 -1.0 0.5 -1.0 0\n2 0.5 0.5 -1.0 0\n3 2.0 0.5 -1.0 0\n4 -1.0 0.5 -3.0 0\n5 0.5 0.5 -3.0 0\n6 2.0 0.5 -3.0 0\n";
  vReplace(files[".PRC"], "1\n1   1    4   0   100.0   20.0",
           "2\n2   4    6   0   100.0   30.0   4.18e+07   6.10e+04   0.997   8.90e-03\n"
           "1   1    3   0   100.0   20.0");
  files[".PI1"] = PipeResults(4, 2, 20.0, 30.0);
  Run();
  CoolModel& m = gCool;
  for (int c = 1; c <= 4; ++c)
    m.solver_temperature[m.unknown1[iCoolingElement(c)]] = static_cast<float>(c <= 2 ? 293.15 : 303.15);
  vCoolantTemperatureRise();
  for (int c = 1; c <= 4; ++c) EXPECT_NEAR(m.temperature[iCoolingElement(c)], c <= 2 ? 293.15 : 303.15, 1e-3) << c;
}

TEST_F(CoolRise, InletOnNoCoolingElementChangesNothing) {
  // Node 5 lies on a neutral element only.
  files[".CG1"] =
      "/* a channel and a neutral element */\n4 5 1.0 1.0\n"
      "1 1 2 0 0.8 20 0.0 0.0\n2 2 3 0 0.8 20 0.0 0.0\n3 3 4 0 0.8 20 0.0 0.0\n4 4 5 0 0.8 -2 0.0 0.0\n"
      "1 -1.0 0.5 -1.0 0\n2 0.0 0.5 -1.0 0\n3 1.0 0.5 -1.0 0\n4 2.0 0.5 -1.0 0\n5 3.0 0.5 -1.0 0\n";
  vReplace(files[".PRC"], "1   1    4   0", "1   5    1   0");
  files[".PI1"] = PipeResults(4, 4, 20.0, 20.0);
  Run();
  CoolModel& m = gCool;
  for (int c = 1; c <= 3; ++c) m.solver_temperature[m.unknown1[iCoolingElement(c)]] = 400.0f;
  vCoolantTemperatureRise();
  for (int c = 1; c <= 3; ++c) EXPECT_NEAR(m.temperature[iCoolingElement(c)], 293.15, 1e-3) << c;
}

TEST_F(CoolRise, NoCircuitSectionNoCircuits) {
  vReplace(files[".PRC"], "[Pipes_ProcessData]", "[Other_Data]");
  files[".PI1"] = PipeResults(3, 3, 20.0, 20.0);
  Run();
  EXPECT_EQ(gCool.circuits, 0);
  const float before = gCool.temperature[iCoolingElement(1)];
  vCoolantTemperatureRise();
  EXPECT_EQ(gCool.temperature[iCoolingElement(1)], before);
  EXPECT_THAT(Report(), Not(HasSubstr("Number of pipe=")));
}

// Faulty circuit lines stop the run after the check stage.
struct BadCircuit {
  const char* name;
  const char* from;
  const char* to;
  const char* message;
};
void PrintTo(const BadCircuit& c, std::ostream* os) { *os << c.name; }

class CoolBadCircuit : public CoolJobTest, public ::testing::WithParamInterface<BadCircuit> {};

TEST_P(CoolBadCircuit, StopsAfterTheCheckStage) {
  const BadCircuit& c = GetParam();
  vReplace(files[".PRC"], c.from, c.to);
  files[".PI1"] = PipeResults(3, 3, 20.0, 20.0);
  Write();
  EXPECT_EXIT(
      {
        vCheckWorkingFiles();
        vCheckCoolDataStructure();
      },
      ::testing::ExitedWithCode(1), cooljob::NoSanitizerReport());
  EXPECT_THAT(Report(), HasSubstr(c.message));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CoolBadCircuit,
    ::testing::Values(BadCircuit{"NumberOutside", "1   1    4   0", "2   1    4   0", "circuit number 2 is out of 1..1"},
                      BadCircuit{"Repeated", "1\n1   1    4   0   100.0   20.0   4.18e+07   6.10e+04   0.997   8.90e-03",
                                 "2\n1   1    4   0   100.0   20.0   4.18e+07   6.10e+04   0.997   8.90e-03\n"
                                 "1   1    4   0   100.0   20.0   4.18e+07   6.10e+04   0.997   8.90e-03",
                                 "circuit number 1 is out of 1..2 or repeated"},
                      BadCircuit{"InletNotAChannelNode", "1   1    4   0", "1   5    4   0",
                                 "inlet node 5 is not a channel node (1..4)"},
                      BadCircuit{"Garbage", "1   1    4   0", "1   1    x   0", "Circuit line 1 of [Pipes_ProcessData]"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(CoolCloseChannels, SearchGivesTheAllTrianglesResult) {
  // Random part triangles and cooling elements, some close to the part: the radius and coefficient
  // of every element as the largest ratio over all triangles gives them.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.0, 6.0), small(-0.3, 0.3), radius(0.05, 0.6);
  constexpr int kTriangles = 300, kElements = 200;
  CoolModel& m = gCool;
  m = CoolModel{};
  m.element_bound = kTriangles + kElements;
  m.node_bound = 3 * kTriangles + 2 * kElements;
  m.unknown_bound = m.element_bound;
  m.cooling_elements = kElements;
  vAllocateCoolArrays();
  auto add_node = [&](double x, double y, double z) {
    const int n = ++m.node_total;
    m.x[n] = static_cast<float>(x);
    m.y[n] = static_cast<float>(y);
    m.z[n] = static_cast<float>(z);
    return n;
  };
  for (int t = 1; t <= kTriangles; ++t) {
    const double c[3] = {u(rng), u(rng), small(rng)};
    m.node1[t] = add_node(c[0] + small(rng), c[1] + small(rng), c[2]);
    m.node2[t] = add_node(c[0] + small(rng), c[1] + small(rng), c[2]);
    m.node3[t] = add_node(c[0] + small(rng), c[1] + small(rng), c[2]);
    m.kind[t] = kPartTriangle;
  }
  m.part_kept = m.element_total = kTriangles;
  for (int c = 1; c <= kElements; ++c) {
    const int e = ++m.element_total;
    const double p[3] = {u(rng), u(rng), 2.0 * small(rng) + (c % 2 ? 0.5 : 2.0)};
    m.node1[e] = add_node(p[0] - 0.4, p[1], p[2]);
    m.node2[e] = add_node(p[0] + 0.4, p[1], p[2]);
    m.kind[e] = kCoolingElement;
    m.thickness[e] = static_cast<float>(radius(rng));
    m.h1[e] = 1.0e6f;
  }
  m.cooling_kept = kElements;
  vElementSizes();
  // The all-triangles form.
  std::vector<float> radius_expected(kElements + 1), h_expected(kElements + 1);
  for (int c = 1; c <= kElements; ++c) {
    const int e = iCoolingElement(c);
    auto mean = [](const std::vector<float>& v, std::initializer_list<int> nodes) {
      double sum = 0.0;
      for (int n : nodes) sum += v[n];
      return sum / static_cast<double>(nodes.size());
    };
    const double cx = mean(m.x, {m.node1[e], m.node2[e]}), cy = mean(m.y, {m.node1[e], m.node2[e]}),
                 cz = mean(m.z, {m.node1[e], m.node2[e]});
    double largest = 0.0, gap = 0.01;
    for (int t = 1; t <= kTriangles; ++t) {
      const double gx = mean(m.x, {m.node1[t], m.node2[t], m.node3[t]});
      const double gy = mean(m.y, {m.node1[t], m.node2[t], m.node3[t]});
      const double gz = mean(m.z, {m.node1[t], m.node2[t], m.node3[t]});
      const double d = std::sqrt((cx - gx) * (cx - gx) + (cy - gy) * (cy - gy) + (cz - gz) * (cz - gz));
      const double ratio = m.size[e] * m.thickness[e] / ((d + 0.01) * (d + 0.01));
      if (ratio >= largest) {
        largest = ratio;
        gap = d + 0.01;
      }
    }
    radius_expected[c] = m.thickness[e];
    h_expected[c] = m.h1[e];
    if (largest >= 0.4) {
      const double reduced = 0.4 * gap * gap / m.size[e];
      h_expected[c] = static_cast<float>(static_cast<double>(m.h1[e]) * m.thickness[e] / reduced);
      radius_expected[c] = static_cast<float>(reduced);
    }
  }
  vAdjustCloseChannels();
  int reduced = 0;
  for (int c = 1; c <= kElements; ++c) {
    const int e = iCoolingElement(c);
    EXPECT_EQ(m.thickness[e], radius_expected[c]) << c;
    EXPECT_EQ(m.h1[e], h_expected[c]) << c;
    if (m.h1[e] != 1.0e6f) ++reduced;
  }
  EXPECT_GT(reduced, 20);
  EXPECT_LT(reduced, kElements - 20);
}

}  // namespace
