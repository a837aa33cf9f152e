// The parts of the thermoplastic step output that need no records: clamping force sums, series
// storage, the step line and its letter, progress tenths and sampling steps.
#include "fenvaro/output.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tools/meshgen/partmesh.h"

namespace {

// A flat rectangular plate of nx x ny squares of side h, each split into two triangles, lying in
// the plane through the origin spanned by the unit vectors e1 and e2; every node filled, every
// unknown number the node number, uniform pressure p.
struct Plate {
  std::vector<int> node1{0}, node2{0}, node3{0};
  std::vector<double> x{0}, y{0}, z{0}, pressure{0};
  std::vector<int> fill_state{0}, unknown{0};
  std::vector<int> excluded{0};
  double area = 0.0;

  Plate() = default;
  Plate(int nx, int ny, double h, std::array<double, 3> e1, std::array<double, 3> e2, double p) {
    meshgen::PartMesh flat;
    meshgen::vBuildPlate(flat, {nx * h, ny * h, nx, ny, 0.2, meshgen::CellCut::kUniform});
    for (int k = 1; k <= flat.iNodes(); ++k) {
      for (int c = 0; c < 3; ++c) {
        const double v = flat.x[k] * e1[c] + flat.y[k] * e2[c];
        (c == 0 ? x : c == 1 ? y : z).push_back(v);
      }
      pressure.push_back(p);
      fill_state.push_back(2);
      unknown.push_back(k);
    }
    for (int e = 1; e <= flat.iElements(); ++e) Add(flat.n1[e], flat.n2[e], flat.n3[e]);
    area = nx * ny * h * h;
  }
  void Add(int a, int b, int c) {
    node1.push_back(a);
    node2.push_back(b);
    node3.push_back(c);
  }
  int Elements() const { return static_cast<int>(node1.size()) - 1; }
  ClampForceModel Model(std::array<double, 3> direction) const {
    ClampForceModel m;
    m.element_count = Elements();
    m.node1 = node1;
    m.node2 = node2;
    m.node3 = node3;
    m.x = x;
    m.y = y;
    m.z = z;
    m.fill_state = fill_state;
    m.unknown_number = unknown;
    m.pressure = pressure;
    m.excluded = excluded;
    m.direction = direction;
    return m;
  }
};

TEST(ClampForce, FlatPlateUnderUniformPressureIsPressureTimesArea) {
  const double p = 3.5e7;   // 35 MPa
  Plate plate(4, 3, 0.5, {1, 0, 0}, {0, 1, 0}, p);
  ClampForces f;
  vSumClampForces(plate.Model({0, 0, 1}), f);
  EXPECT_NEAR(f.machine, p * plate.area, 1e-9 * p * plate.area);
  EXPECT_NEAR(f.z, p * plate.area, 1e-9 * p * plate.area);
  EXPECT_NEAR(f.x, 0.0, 1e-6);
  EXPECT_NEAR(f.y, 0.0, 1e-6);
}

TEST(ClampForce, TiltedPlateWithTheMachineDirectionAlongItsNormal) {
  // Plate spanned by e1 = (1, -1, 0)/√2 and e2 = (1, 1, -2)/√6: normal (1, 1, 1)/√3, each
  // projected area A/√3; along the normal the force is p·A, along X, Y and Z p·A/√3.
  const double p = 2e7, r2 = std::sqrt(2.0), r6 = std::sqrt(6.0), r3 = std::sqrt(3.0);
  Plate plate(3, 5, 0.2, {1 / r2, -1 / r2, 0}, {1 / r6, 1 / r6, -2 / r6}, p);
  ClampForces f;
  vSumClampForces(plate.Model({1 / r3, 1 / r3, 1 / r3}), f);
  const double pa = p * plate.area;
  EXPECT_NEAR(f.machine, pa, 1e-9 * pa);
  EXPECT_NEAR(f.x, pa / r3, 1e-9 * pa);
  EXPECT_NEAR(f.y, pa / r3, 1e-9 * pa);
  EXPECT_NEAR(f.z, pa / r3, 1e-9 * pa);
  // No machine direction: the machine-direction force is 0, the others stay.
  vSumClampForces(plate.Model({0, 0, 0}), f);
  EXPECT_EQ(f.machine, 0.0);
  EXPECT_NEAR(f.x, pa / r3, 1e-9 * pa);
}

TEST(ClampForce, ExcludedUnfilledAndTwoNodeElementsContributeNothing) {
  const double p = 1e7, h = 1.0;
  Plate plate(2, 1, h, {1, 0, 0}, {0, 1, 0}, p);   // four triangles of area 1/2
  const double half = 0.5 * h * h;
  ClampForces f;

  plate.excluded = {0, 2, 3};   // two of the four left out
  vSumClampForces(plate.Model({0, 0, 1}), f);
  EXPECT_NEAR(f.machine, 2 * p * half, 1e-6);

  // Elements whose three nodes are not filled (fronts or unreached) contribute nothing, even with
  // a pressure; one filled node is enough for the whole element.
  plate.excluded = {0};
  for (int& s : plate.fill_state) s = 1;
  vSumClampForces(plate.Model({0, 0, 1}), f);
  EXPECT_EQ(f.machine, 0.0);
  plate.fill_state[1] = 2;   // node 1 belongs to elements 1 and 2 only
  vSumClampForces(plate.Model({0, 0, 1}), f);
  EXPECT_NEAR(f.machine, 2 * p * half, 1e-6);

  // A two-node element (runner or connector) is skipped; an element beyond the count is not seen.
  for (int& s : plate.fill_state) s = 2;
  plate.node3[4] = 0;
  vSumClampForces(plate.Model({0, 0, 1}), f);
  EXPECT_NEAR(f.machine, 3 * p * half, 1e-6);
  ClampForceModel m = plate.Model({0, 0, 1});
  m.element_count = 2;
  vSumClampForces(m, f);
  EXPECT_NEAR(f.machine, 2 * p * half, 1e-6);
  // Node numbers and unknown numbers outside the arrays do no harm.
  plate.node1[1] = 999;
  plate.unknown[2] = 999;
  vSumClampForces(plate.Model({0, 0, 1}), f);
  EXPECT_TRUE(std::isfinite(f.machine));
}

TEST(ClampForce, MeanPressureOfTheThreeNodes) {
  // One triangle of area 1/2 in the xy plane with node pressures 1, 2, 6 (mean 3), reached
  // through the node -> unknown map: node 1 -> unknown 3, node 2 -> 1, node 3 -> 2.
  Plate t;
  t.Add(1, 2, 3);
  t.x = {0, 0, 1, 0};
  t.y = {0, 0, 0, 1};
  t.z = {0, 0, 0, 0};
  t.fill_state = {0, 2, 2, 2};
  t.unknown = {0, 3, 1, 2};
  t.pressure = {0, 2, 6, 1};
  ClampForces f;
  vSumClampForces(t.Model({0, 0, -1}), f);   // pointing the other way: the force counts negative
  EXPECT_DOUBLE_EQ(f.z, 3.0 * 0.5);
  EXPECT_DOUBLE_EQ(f.machine, -3.0 * 0.5);
}

TEST(StepSeries, GrowsBeyondAnyInitialSizeAndKeepsEveryEntry) {
  StepSeries s;
  const int steps = 5000;   // far more steps than a small model has nodes
  for (int k = 1; k <= steps; ++k)
    vRecordSeriesEntry(s, k, 0.01 * k, k, 2.0 * k, ClampForces{1.0 * k, 2.0 * k, 3.0 * k, 4.0 * k});
  EXPECT_EQ(s.recorded, steps);
  for (int k : {1, 2, 77, 4999, 5000}) {
    EXPECT_FLOAT_EQ(s.time[k], 0.01f * k);
    EXPECT_FLOAT_EQ(s.max_pressure[k], k);
    EXPECT_FLOAT_EQ(s.flow_rate[k], 2.0f * k);
    EXPECT_FLOAT_EQ(s.force_machine[k], 4.0f * k);
  }
  // Step 0 and negative steps are not entries.
  StepSeries t;
  vRecordSeriesEntry(t, 0, 1, 1, 1, {});
  vRecordSeriesEntry(t, -3, 1, 1, 1, {});
  EXPECT_EQ(t.recorded, 0);
  EXPECT_TRUE(t.time.empty());
}

TEST(StepTable, InnerPassLetters) {
  struct Case {
    int passes, limit;
    char letter;
  };
  for (const Case& c : {Case{0, 50, 'Z'}, {5, 50, 'Z'}, {6, 50, 'E'}, {10, 50, 'E'}, {11, 50, 'L'},
                        {15, 50, 'L'}, {16, 50, 'K'}, {20, 50, 'K'}, {21, 50, 'O'}, {25, 50, 'O'},
                        {26, 50, 'N'}, {30, 50, 'N'}, {31, 50, 'T'}, {35, 50, 'T'}, {36, 50, 'G'},
                        {49, 50, 'G'}, {50, 50, 'K'}, {80, 50, 'K'}, {36, 36, 'K'}, {3, 1, 'Z'}})
    EXPECT_EQ(cInnerPassLetter(c.passes, c.limit), c.letter) << c.passes << " of " << c.limit;
}

TEST(StepTable, LineAndHeadAsPrinted) {
  StepLineValues v;
  v.line = 7;
  v.time = 0.123456;
  v.max_pressure = 2.5e8;   // 25 MPa
  v.mass_flow_rate = 12.5;
  v.fill_fraction = 0.4567 + 1e-10;
  v.unfilled = 321;
  v.pressure_error = 3.2e-4;
  v.letter = 'E';
  v.iterations = 4;
  EXPECT_EQ(sStepLine(v), "  7  0.123  25.000| 3.63e+03  1.25e+01   45.67   321  3.20e-04  E   4\n");
  EXPECT_EQ(std::string(kStepTableHead),
            "  I  Time(s) Pres(Mpa)|(psi)  Mrate(g/s)  Fvol(%)  UF     ErP     FR  IR \n");
  EXPECT_EQ(sStepTableRule(), std::string(72, '-'));
}

TEST(StepTable, ProgressTenthsAndSamplingSteps) {
  EXPECT_EQ(iProgressTenths(100, 1000), 1);
  EXPECT_EQ(iProgressTenths(500, 1000), 5);
  EXPECT_EQ(iProgressTenths(1000, 1000), 10);
  EXPECT_EQ(iProgressTenths(1100, 1000), 10);   // capped
  EXPECT_EQ(iProgressTenths(104, 1043), 1);     // 0.997 rounds to 1
  EXPECT_EQ(iProgressTenths(1, 7), 1);
  EXPECT_EQ(iProgressTenths(4, 7), 6);
  EXPECT_EQ(iProgressTenths(5, 0), 0);          // no nodes: no division
  // Steps between samples: nodes/10 and nodes/(40·factor), never 0 (a model of fewer than 10
  // or 40·factor nodes would otherwise write at every step).
  EXPECT_EQ(nTenthStep(1000), 100);
  EXPECT_EQ(nTenthStep(19), 1);
  EXPECT_EQ(nTenthStep(9), 1);
  EXPECT_EQ(nTenthStep(1), 1);
  EXPECT_EQ(nTenthStep(0), 1);
  EXPECT_EQ(nNodalXYStep(4000, 2), 50);
  EXPECT_EQ(nNodalXYStep(4000, 0), 100);        // factor taken as at least 1
  EXPECT_EQ(nNodalXYStep(4000, -5), 100);
  EXPECT_EQ(nNodalXYStep(4000, 53687092), 1);   // 40 times the factor overflows an int
  EXPECT_EQ(nNodalXYStep(2147483647, 2147483647), 1);
  EXPECT_EQ(nNodalXYStep(30, 1), 1);
}

}  // namespace
