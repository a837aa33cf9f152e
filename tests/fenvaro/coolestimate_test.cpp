// The cooling-time estimate over the records: plates and runners of constant properties against
// the mean-temperature series of the slab and of the cylinder, the elements that need no cooling,
// the volume-percentile cap (independent of the node numbering), and elements whose properties
// give no time step.
#include "fenvaro/coolestimate.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <numbers>

#include "model/material.h"
#include "fenvaro/records.h"
#include "runtime/message.h"
#include "tests/fenvaro/results_support.h"
#include "tests/support/harness.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRho = 0.9;          // g/cm3
constexpr double kCp = 2.1e7;         // erg/(g K)
constexpr double kK = 1.8e4;          // erg/(s cm K)
constexpr double kA = kK / (kRho * kCp);
constexpr double kMelt = 503.15, kWall = 323.15;
constexpr double kTheta = 0.3;
constexpr double kEjection = kWall + kTheta * (kMelt - kWall);

// Roots of J0: the cylinder's series.
constexpr double kJ0Roots[] = {2.404825557695773, 5.520078110286311, 8.653727912911012,
                               11.79153443901428, 14.93091770848779, 18.07106396791092};

// Mean temperature ratio of a cylinder of radius R at Fourier number a t / R^2, and the Fourier
// number at which it reaches theta (bisection; the ratio falls with time).
double dCylinderMeanRatio(double fo) {
  double sum = 0.0;
  for (double b : kJ0Roots) sum += 4.0 / (b * b) * std::exp(-b * b * fo);
  return sum;
}
double dCylinderFourierAt(double theta) {
  double lo = 0.0, hi = 5.0;
  for (int k = 0; k < 100; ++k) {
    const double mid = 0.5 * (lo + hi);
    (dCylinderMeanRatio(mid) > theta ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

class CoolingEstimateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gMessageFiles = MessageFiles{};
    gMessageFiles.report = (dir.path() / "job.KD1").string();
    harness::writeFile(gMessageFiles.report, "");
  }
  void TearDown() override {
    gMessageFiles = MessageFiles{};
    gMaterial = MaterialData{};
  }

  // The model, every node at `bulk`, every wall at kWall, `layers` layers, constant properties.
  void Load(const std::vector<restest::Element>& elements, const std::vector<restest::Node>& nodes, int layers,
            double bulk = kMelt) {
    restest::vLoadModel(elements, nodes);
    gCounts.layer_count = layers;
    for (int e = 1; e <= gCounts.element_count; ++e) gMesh.wall_temperature1[e] = gMesh.wall_temperature2[e] = kWall;
    for (int n = 1; n <= gCounts.node_count; ++n) gResults.nodeBulkTemperature[n] = static_cast<float>(bulk);
    gMaterial = MaterialData{};
    gMaterial.ejection_temperature[1] = kEjection;
    gMaterial.pvt[1].code = gMaterial.specific_heat[1].code = gMaterial.conductivity[1].code = 1;
    gMaterial.pvt[1].c[1] = kRho;
    gMaterial.specific_heat[1].c[1] = kCp;
    gMaterial.conductivity[1].c[1] = kK;
  }

  // A straight runner of `segments` elements of diameter D along x.
  static std::vector<restest::Element> Runner(int segments, double D) {
    std::vector<restest::Element> elements;
    for (int k = 1; k <= segments; ++k) elements.push_back({k, k + 1, 0, 2, D});
    return elements;
  }
  static std::vector<restest::Node> Line(int segments) {
    std::vector<restest::Node> nodes;
    for (int k = 0; k <= segments; ++k) nodes.push_back({0.5 * k, 0.0});
    return nodes;
  }

  harness::TempDir dir;
};

// The march stops on the column mean: a plate of thickness h cools to theta in
// h^2 / (pi^2 a) ln(8 / (pi^2 theta)) (the later terms of the series are below 1e-4 here), a runner
// of radius R as the cylinder's mean-temperature series says. Every element of a uniform model
// takes the same time, so every node shows it, plus the end-of-filling time; the cap changes
// nothing. The cooling-end temperature is the column mean one step past the mean node time.
TEST_F(CoolingEstimateTest, UniformPlatesAndRunnersFollowTheMeanTemperatureSeries) {
  struct Case {
    const char* name;
    bool runner;
    double size;   // thickness or diameter (cm)
    int layers;
    double tolerance;
  };
  const Case cases[] = {
      {"plate 2 mm, 11 layers", false, 0.2, 11, 0.01},
      {"plate 3 mm, 16 layers", false, 0.3, 16, 0.01},
      {"runner 6 mm, 11 layers", true, 0.6, 11, 0.015},
      {"runner 8 mm, 16 layers", true, 0.8, 16, 0.015},
  };
  const double fill_end = 1.25;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.runner) {
      Load(Runner(6, c.size), Line(6), c.layers);
    } else {
      auto elements = restest::StripTriangles(3);
      for (auto& e : elements) e.thickness = c.size;
      Load(elements, restest::StripNodes(3), c.layers);
    }
    gStep.time = fill_end;
    const double closed =
        c.runner ? dCylinderFourierAt(kTheta) * (c.size / 2) * (c.size / 2) / kA
                 : c.size * c.size / (kPi * kPi * kA) * std::log(8.0 / (kPi * kPi * kTheta));
    const ColumnCooling column = CoolElementColumn(1, kEjection, -1.0);
    EXPECT_TRUE(column.finite);
    EXPECT_LT(column.steps, kCoolingMaxSteps);
    EXPECT_NEAR(column.time, closed, c.tolerance * closed);

    vEstimateCoolingTimes();
    for (int n = 1; n <= gCounts.node_count; ++n) {
      EXPECT_FLOAT_EQ(gResults.nodeCoolingTime[n], static_cast<float>(column.time + fill_end)) << "node " << n;
      // One step of the march past the mean time (which holds the end of filling).
      EXPECT_LT(gResults.nodeCoolingEndTemperature[n], kEjection);
      EXPECT_GT(gResults.nodeCoolingEndTemperature[n], kWall);
    }
    const ColumnCooling end = CoolElementColumn(1, 0.0, column.time + fill_end);
    EXPECT_FLOAT_EQ(gResults.nodeCoolingEndTemperature[1], static_cast<float>(end.mean));
  }
}

// With co-injection a layer is of the second material where the plain mean of the element's nodes'
// second-material fractions in it is 0.5 or more: a plate all of the second material (twice the
// conductivity) cools in half the time; a mean just below 0.5 keeps the first.
TEST_F(CoolingEstimateTest, CoinjectionLayersOfTheSecondMaterial) {
  const struct {
    const char* name;
    std::array<float, 3> fractions;   // of the three nodes of the element
    double conductivity;              // of the material the layers take
  } cases[] = {{"mean 0.6", {0.3f, 0.6f, 0.9f}, 2.0 * kK}, {"mean 0.5", {0.0f, 0.5f, 1.0f}, 2.0 * kK},
               {"mean below 0.5", {0.2f, 0.5f, 0.7f}, kK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto elements = restest::StripTriangles(1);
    Load(elements, restest::StripNodes(1), 11);
    gSwitches.coinjection_switch = 1;
    gMaterial.pvt[2] = gMaterial.pvt[1];
    gMaterial.specific_heat[2] = gMaterial.specific_heat[1];
    gMaterial.conductivity[2] = gMaterial.conductivity[1];
    gMaterial.conductivity[2].c[1] = 2.0 * kK;
    gLayers.layerSecondFraction.assign(12, std::vector<float>(static_cast<size_t>(gCounts.node_count) + 1, 0.0f));
    const int nodes[3] = {gMesh.node1[1], gMesh.node2[1], gMesh.node3[1]};
    for (int k = 1; k <= 11; ++k)
      for (int i = 0; i < 3; ++i) gLayers.layerSecondFraction[k][nodes[i]] = c.fractions[i];
    const double a = c.conductivity / (kRho * kCp), h = elements[0].thickness;
    const double closed = h * h / (kPi * kPi * a) * std::log(8.0 / (kPi * kPi * kTheta));
    EXPECT_NEAR(CoolElementColumn(1, kEjection, -1.0).time, closed, 0.01 * closed);
  }
}

// An element at or below the ejection temperature, or at or below its wall temperature, needs no
// cooling: its nodes get 0, and no end-of-filling time.
TEST_F(CoolingEstimateTest, ElementsThatNeedNoCoolingGiveZero) {
  const struct {
    const char* name;
    double bulk;
    double wall;
  } cases[] = {
      {"at the ejection temperature", kEjection, kWall},
      {"below the ejection temperature", kEjection - 5.0, kWall},
      {"at its wall temperature", kMelt, kMelt},
      {"below its wall temperature", kEjection + 10.0, kEjection + 20.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Load(restest::StripTriangles(2), restest::StripNodes(2), 11, c.bulk);
    for (int e = 1; e <= gCounts.element_count; ++e) gMesh.wall_temperature1[e] = gMesh.wall_temperature2[e] = c.wall;
    gStep.time = 2.0;
    vEstimateCoolingTimes();
    for (int n = 1; n <= gCounts.node_count; ++n) {
      EXPECT_EQ(gResults.nodeCoolingTime[n], 0.0f) << "node " << n;
      EXPECT_TRUE(std::isfinite(gResults.nodeCoolingEndTemperature[n]));
    }
  }
}

// The cap is the 90 % volume percentile of the node times, whatever the numbering: a node's place
// in the node order never decides it.
TEST(CoolingTimeCap, IsTheVolumePercentileOfTheNodeTimes) {
  const struct {
    const char* name;
    std::vector<float> times;     // slot 0 unused
    std::vector<double> weights;
    double cap;
  } cases[] = {
      {"ten equal weights", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 9},
      {"thickest node first", {0, 50, 1, 2, 3}, {0, 1, 3, 3, 3}, 3},
      {"a heavy node holds the percentile", {0, 5, 1, 9}, {0, 8, 1, 1}, 5},
      {"ties count together", {0, 4, 4, 4, 8}, {0, 1, 1, 1, 1}, 8},
      {"no weight", {0, 1, 2}, {0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.times.size()) - 1;
    EXPECT_EQ(dCoolingTimeCap(c.times, c.weights, n, kCoolingCapShare), c.cap);
    // Reversed numbering.
    std::vector<float> times{0};
    std::vector<double> weights{0};
    for (int i = n; i >= 1; --i) {
      times.push_back(c.times[i]);
      weights.push_back(c.weights[i]);
    }
    EXPECT_EQ(dCoolingTimeCap(times, weights, n, kCoolingCapShare), c.cap);
  }
}

// A strip whose thickness grows toward one end (the thickest square far past the 90 % percentile),
// numbered forwards and backwards: the same value at every point, the thickest nodes capped.
TEST_F(CoolingEstimateTest, RenumberingTheNodesChangesNoValue) {
  const int squares = 24;
  std::vector<std::map<std::pair<double, double>, float>> by_point(2);
  for (int order = 0; order < 2; ++order) {
    std::vector<restest::Node> nodes = restest::StripNodes(squares);
    auto elements = restest::StripTriangles(squares);
    for (size_t k = 0; k < elements.size(); ++k) elements[k].thickness = k + 2 >= elements.size() ? 0.6 : 0.2 + 0.002 * k;
    if (order == 1) {
      const int nn = static_cast<int>(nodes.size());
      std::reverse(nodes.begin(), nodes.end());
      for (auto& e : elements) {
        e.n1 = nn + 1 - e.n1;
        e.n2 = nn + 1 - e.n2;
        e.n3 = nn + 1 - e.n3;
      }
    }
    Load(elements, nodes, 11);
    vEstimateCoolingTimes();
    for (int n = 1; n <= gCounts.node_count; ++n) by_point[order][{gMesh.x[n], gMesh.y[n]}] = gResults.nodeCoolingTime[n];
    // The nodes of the thickest square alone would take far longer than the thin part.
    const ColumnCooling thick = CoolElementColumn(static_cast<int>(elements.size()), kEjection, -1.0);
    for (int n = 1; n <= gCounts.node_count; ++n) EXPECT_LT(gResults.nodeCoolingTime[n], thick.time) << n;
  }
  ASSERT_EQ(by_point[0].size(), by_point[1].size());
  for (const auto& [point, t] : by_point[0]) EXPECT_FLOAT_EQ(by_point[1][point], t);
}

// A layer without a positive conductivity, density or specific heat has no finite time step: the
// element gives no time, one warning is reported, and nothing becomes inf or NaN.
TEST_F(CoolingEstimateTest, PropertiesWithoutAFiniteStepGiveNoTime) {
  const struct {
    const char* name;
    double conductivity, density, specific_heat;
  } cases[] = {
      {"conductivity 0", 0.0, kRho, kCp},
      {"density 0", kK, 0.0, kCp},
      {"negative specific heat", kK, kRho, -kCp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Load(restest::StripTriangles(2), restest::StripNodes(2), 11);
    gMaterial.conductivity[1].c[1] = c.conductivity;
    gMaterial.pvt[1].c[1] = c.density;
    gMaterial.specific_heat[1].c[1] = c.specific_heat;
    harness::writeFile(gMessageFiles.report, "");
    gStep.time = 1.0;
    vEstimateCoolingTimes();
    for (int n = 1; n <= gCounts.node_count; ++n) {
      EXPECT_EQ(gResults.nodeCoolingTime[n], 0.0f);
      EXPECT_FLOAT_EQ(gResults.nodeCoolingEndTemperature[n], static_cast<float>(kMelt));
    }
    const std::string report = harness::readFile(gMessageFiles.report);
    EXPECT_NE(report.find("** Warning **  Cooling time: 4 element(s)"), std::string::npos) << report;
    EXPECT_EQ(report.find("Warning", report.find("Warning") + 1), std::string::npos);
  }
}

// Walls a hundredth of a kelvin below the ejection temperature: the column mean gets there after
// about h^2/a, far beyond the 999 steps of h^2/(1600 a) each. The elements take the time of the
// steps, and one warning says how many are short.
TEST_F(CoolingEstimateTest, ColumnsThatDoNotCoolWithinTheStepsAreReported) {
  Load(restest::StripTriangles(2), restest::StripNodes(2), 11);
  vEstimateCoolingTimes();
  EXPECT_EQ(harness::readFile(gMessageFiles.report).find("Warning"), std::string::npos);
  for (int e = 1; e <= gCounts.element_count; ++e)
    gMesh.wall_temperature1[e] = gMesh.wall_temperature2[e] = kEjection - 0.01;
  const ColumnCooling column = CoolElementColumn(1, kEjection, -1.0);
  EXPECT_TRUE(column.finite);
  EXPECT_FALSE(column.cooled);
  EXPECT_EQ(column.steps, kCoolingMaxSteps);
  EXPECT_GT(column.mean, kEjection);
  vEstimateCoolingTimes();
  const std::string report = harness::readFile(gMessageFiles.report);
  EXPECT_NE(report.find("** Warning **  Cooling time: 4 element(s) did not cool to the ejection temperature within "
                        "999 time steps (the first: element # 1)"),
            std::string::npos)
      << report;
}

}  // namespace
