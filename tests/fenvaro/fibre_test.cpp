// Fibre orientation: the element update against the closed form of the relaxation at a fixed shear
// rate, the inlet and no-inlet cases, the march against the literal all-waves march on a model
// with a triangle no edge path reaches, and the centre-gated disk of a Newtonian melt.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "fenvaro/fibre.h"
#include "fenvaro/fill.h"
#include "fenvaro/temperature_columns.h"
#include "fenvaro/records.h"
#include "tests/fenvaro/fillsolve_support.h"

using namespace filltest;

namespace {

constexpr double kViscosity = 1000.0;   // poise: the constant viscosity of the test material
constexpr double kThird = 1.0 / 3.0;

float& Slot(int slot, int layer, int e) { return gLayers.fibre_orientation[slot][layer][e]; }

std::vector<int>& Marks(int slot) { return gResults.fibre_element_marks[slot]; }

bool bHasNode(int e, int node) {
  int nodes[3];
  const int count = nElementNodes(e, nodes);
  return std::find(nodes, nodes + count, node) != nodes + count;
}

// Every node filled, with its own pressure unknown holding p(x, y).
template <typename P>
void vSetFilledPressures(P p) {
  for (int n = 1; n <= gCounts.node_count; ++n) {
    gFlow.fill_state[n] = kNodeFilled;
    gFlow.unknown_number[n] = n;
    gFlow.pressure[n] = p(gMesh.x[n], gMesh.y[n]);
  }
}

// The state the fibre step reads and writes.
struct FibreState {
  std::array<std::vector<std::vector<float>>, 9> tensor;
  std::array<std::vector<int>, 4> marks;
  std::vector<int> node_mark;
  int inner_passes = 0;
  FibreMarchState march;
};

FibreState Save() { return {gLayers.fibre_orientation, gResults.fibre_element_marks, gResults.fibre_node_mark,
                            gStep.inner_passes, gFibreMarch}; }

void vRestore(const FibreState& s) {
  gLayers.fibre_orientation = s.tensor;
  gResults.fibre_element_marks = s.marks;
  gResults.fibre_node_mark = s.node_mark;
  gStep.inner_passes = s.inner_passes;
  gFibreMarch = s.march;
}

// The march as first written: an element that updated nothing is carried into the next wave for
// good, and the waves run on until every active element is processed or there have been as many
// waves as elements.
void vLiteralMarch() {
  FibreMarchState& s = gFibreMarch;
  const int ne = gCounts.element_count, L = gCounts.layer_count;
  while (s.waves < ne && s.processed != s.to_update) {
    s.wave_limit = s.processed;
    std::vector<int>& wave = Marks(kFibreWaveMarks);
    std::vector<int>& next = Marks(kFibreNextWaveMarks);
    next[0] = 0;
    for (int i = 1; i <= wave[0]; ++i) {
      const int E = wave[i];
      bool updated = false;
      const std::vector<int>& list = gMesh.element_neighbours[E];
      for (int k = 1; k <= list[0]; ++k) {
        const int N = list[k];
        if (Marks(kFibreFlagMarks)[N] <= 0 || Marks(kFibreOrderMarks)[N] != 0) continue;
        vFiberElementUpdate(N);
        for (int l = 1; l <= L; ++l) {
          Slot(kFibreAcceptedA11, l, N) = Slot(kFibreNewA11, l, N);
          Slot(kFibreAcceptedA22, l, N) = Slot(kFibreNewA22, l, N);
          Slot(kFibreAcceptedA12, l, N) = 0.0f;
        }
        gStep.inner_passes = 1;
        Marks(kFibreOrderMarks)[N] = ++s.processed;
        next[++next[0]] = N;
        updated = true;
      }
      if (!updated) next[++next[0]] = E;
    }
    std::swap(Marks(kFibreWaveMarks), Marks(kFibreNextWaveMarks));
    ++s.waves;
  }
}

class FibreTest : public FillSolveTest {
 protected:
  void Plate(int nx, int ny, double thickness = 0.2) {
    Prepare(inputtest::PlateGeometry(nx, ny, thickness), inputtest::BoundaryFile(kGateAtNode1), {{31011, 1}});
  }
};

}  // namespace

// A triangle without processed upstream neighbours at a fixed pressure gradient G: layer l shears
// at g = z G / eta and relaxes as a22 = 1/3 + (a0 - 1/3) exp(-0.045 g t) (implicit steps follow it
// closely for g dt <= 0.1), never past 1/3 however long the step; the mid-plane layer (g = 0) keeps
// its value, and no layer shears faster than 50000 1/s.
TEST_F(FibreTest, ElementRelaxesTowardsAThirdAtItsShearRate) {
  struct Case {
    const char* name;
    double gradient;   // dyn/cm3
    double dt;         // s
    int steps;
    double a0;
    bool closed_form;  // else: bounded by a0 and 1/3, monotone
  };
  // H = 0.2 cm: the wall shear rate is 0.1 G / 1000 1/s.
  const Case cases[] = {
      {"g dt 0.1 at the wall, from aligned across", 1e5, 0.01, 200, 1.0, true},
      {"g dt 0.1 at the wall, from aligned along", 1e5, 0.01, 200, 0.0, true},
      {"g dt 100 at the wall, from 1", 1e5, 10.0, 5, 1.0, false},
      {"g dt 100 at the wall, from 0", 1e5, 10.0, 5, 0.0, false},
      {"wall above the cap", 1e9, 2e-6, 250, 1.0, true},
  };
  Plate(4, 2);
  const int L = gCounts.layer_count, e = 5;
  const double H = gMesh.thickness[e], dz = H / (2.0 * (L - 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vSetFilledPressures([&](double x, double) { return c.gradient * (10.0 - x); });
    std::fill(Marks(kFibreOrderMarks).begin(), Marks(kFibreOrderMarks).end(), 0);
    gFibreMarch.wave_limit = 0;
    gStep.dt = c.dt;
    for (int l = 1; l <= L; ++l) {
      for (int slot : {kFibreOldA22, kFibreAcceptedA22}) Slot(slot, l, e) = static_cast<float>(c.a0);
      for (int slot : {kFibreOldA12, kFibreAcceptedA12}) Slot(slot, l, e) = 0.0f;
    }
    std::vector<double> previous(L + 1, c.a0);
    for (int step = 1; step <= c.steps; ++step) {
      vFiberElementUpdate(e);
      for (int l = 1; l <= L; ++l) {
        const double a22 = Slot(kFibreNewA22, l, e);
        EXPECT_NEAR(Slot(kFibreNewA11, l, e) + a22, 1.0, 1e-6);
        EXPECT_EQ(Slot(kFibreNewA12, l, e), 0.0f);
        if (!c.closed_form) {
          // Between the last value and 1/3: monotone, no overshoot.
          EXPECT_LE(std::min(previous[l], kThird) - 1e-6, a22) << "layer " << l << " step " << step;
          EXPECT_GE(std::max(previous[l], kThird) + 1e-6, a22) << "layer " << l << " step " << step;
        }
        previous[l] = a22;
        for (int k = 0; k < 3; ++k) Slot(kFibreOldA11 + k, l, e) = Slot(kFibreAcceptedA11 + k, l, e) = Slot(kFibreNewA11 + k, l, e);
      }
    }
    EXPECT_EQ(previous[1], c.a0);   // the mid-plane does not shear
    if (!c.closed_form) {
      EXPECT_NEAR(previous[L], kThird, 1e-3);   // long steps reach the fixed point
      continue;
    }
    const double t = c.steps * c.dt;
    for (int l = 2; l <= L; ++l) {
      const double g = std::min((l - 1) * dz * c.gradient / kViscosity, kFibreMaxShearRate);
      const double expected = kThird + (c.a0 - kThird) * std::exp(-kFibreRelaxation * g * t);
      EXPECT_NEAR(previous[l], expected, 0.01 * std::fabs(c.a0 - kThird)) << "layer " << l;
    }
  }
}

// Triangles at a gate hold the inlet orientation; without any inlet element nothing is marched and
// every tensor keeps its values (there is nothing processed to take a mean of).
TEST_F(FibreTest, InletTrianglesHoldTheirOrientationAndWithoutInletsNothingMarches) {
  Plate(4, 2);
  const int ne = gCounts.element_count, L = gCounts.layer_count;
  vSetFilledPressures([](double x, double y) { return 1e6 * (20.0 - x - y); });
  gStep.dt = 0.01;
  for (int step = 0; step < 3; ++step) vComputeFiberOrientation();
  int inlets = 0;
  for (int e = 1; e <= ne; ++e) {
    if (!bHasNode(e, 1)) continue;
    ++inlets;
    EXPECT_EQ(Marks(kFibreFlagMarks)[e], kFibreInlet);
    for (int l = 1; l <= L; ++l) {
      EXPECT_EQ(Slot(kFibreAcceptedA11, l, e), 0.0f);
      EXPECT_EQ(Slot(kFibreAcceptedA22, l, e), 1.0f);
      EXPECT_EQ(Slot(kFibreAcceptedA12, l, e), 0.0f);
    }
  }
  EXPECT_GE(inlets, 1);
  EXPECT_EQ(gFibreMarch.to_update, ne);   // an inlet triangle with filled nodes counts once
  EXPECT_EQ(gFibreMarch.processed, ne);   // every triangle updated
  EXPECT_EQ(gStep.inner_passes, 1);

  // No gate above the plain kind, no junction: no inlet.
  Plate(4, 2);
  vSetFilledPressures([](double x, double y) { return 1e6 * (20.0 - x - y); });
  for (int n = 1; n <= gCounts.working_node_count; ++n) {
    gMesh.gate_flag[n] = std::min(gMesh.gate_flag[n], 1);
    gMesh.junction_mark[n] = 0;
  }
  for (int e = 1; e <= ne; ++e)
    for (int l = 1; l <= L; ++l)
      for (int slot = 0; slot < 9; ++slot) Slot(slot, l, e) = 0.25f + 0.01f * static_cast<float>(e % 7);
  const FibreState before = Save();
  gStep.inner_passes = 7;
  vComputeFiberOrientation();
  EXPECT_EQ(gFibreMarch.processed, 0);
  EXPECT_EQ(gFibreMarch.waves, 0);
  EXPECT_EQ(gStep.inner_passes, 7);
  for (int e = 1; e <= ne; ++e) {
    EXPECT_EQ(Marks(kFibreOrderMarks)[e], 0);
    EXPECT_EQ(Marks(kFibreFlagMarks)[e], kFibreToUpdate);
  }
  EXPECT_EQ(gLayers.fibre_orientation, before.tensor);
}

// A triangle that shares only a corner with the rest of the part is active but no wave reaches it.
// The march stops when a wave updates nothing; the literal march runs as many waves as there are
// elements. Both give the same tables, step after step.
TEST_F(FibreTest, MarchStopsAtTheFirstIdleWaveWithTheTablesOfTheFullMarch) {
  std::vector<pretest::ElementLine> elements;
  std::vector<pretest::NodeLine> nodes;
  const int nx = 4, ny = 2;
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) nodes.push_back({double(i), double(j), 0.0});
  auto node = [&](int i, int j) { return j * (nx + 1) + i + 1; };
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      elements.push_back({node(i, j), node(i + 1, j), node(i + 1, j + 1), 0.2, 1});
      elements.push_back({node(i, j), node(i + 1, j + 1), node(i, j + 1), 0.2, 1});
    }
  const int corner = node(nx, ny);
  nodes.push_back({nx + 1.0, ny + 0.0, 0.0});
  nodes.push_back({nx + 1.0, ny + 1.0, 0.0});
  const int far = static_cast<int>(nodes.size());
  elements.push_back({corner, far - 1, far, 0.2, 1});
  Prepare(pretest::Geometry(elements, nodes), inputtest::BoundaryFile(kGateAtNode1), {{31011, 1}});
  const int ne = gCounts.element_count, L = gCounts.layer_count;
  ASSERT_EQ(ne, 2 * nx * ny + 1);
  vSetFilledPressures([](double x, double y) { return 1e6 * (20.0 - x * x - y); });
  gStep.dt = 0.05;

  const FibreState start = Save();
  std::vector<FibreState> marched;
  for (int step = 0; step < 3; ++step) {
    vComputeFiberOrientation();
    EXPECT_LT(gFibreMarch.waves, ne - 4) << "step " << step;
    marched.push_back(Save());
  }
  EXPECT_EQ(Marks(kFibreFlagMarks)[ne], kFibreToUpdate);
  EXPECT_EQ(Marks(kFibreOrderMarks)[ne], 0);
  EXPECT_EQ(gFibreMarch.processed, ne - 1);

  vRestore(start);
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    vPrepareFiberStep();
    int inlets = 0;
    for (int e = 1; e <= ne; ++e) inlets += Marks(kFibreFlagMarks)[e] == kFibreInlet;
    if (inlets < gFibreMarch.to_update) vLiteralMarch();
    EXPECT_EQ(gFibreMarch.waves, ne);
    EXPECT_EQ(gLayers.fibre_orientation, marched[step].tensor);
    for (int slot : {kFibreFlagMarks, kFibreOrderMarks})
      for (int e = 1; e <= ne; ++e) EXPECT_EQ(Marks(slot)[e], marched[step].marks[slot][e]) << "element " << e;
    EXPECT_EQ(gFibreMarch.processed, marched[step].march.processed);
  }
  // The corner triangle took the mean of the processed triangles at its corner.
  for (int l = 1; l <= L; ++l) EXPECT_GT(Slot(kFibreAcceptedA22, l, ne), 0.0f);
}

// Centre-gated disk, Newtonian melt, constant flow rate: the velocity of layer z is
// u = G (h^2/4 - z^2) / (2 eta) and its shear rate g = G z / eta, so along the radius
//   a22 = 1/3 + 2/3 exp(-0.09 z (r - r_in) / (h^2/4 - z^2)),
// r_in the radius of the inlet triangles (which hold a22 = 1), independent of G and of the step.
// The upwind balance lags by a part of the ring spacing: 0.013 at most at 40 rings, 0.008 at 80.
TEST_F(FibreTest, CentreGatedDiskFollowsTheRadialRelaxation) {
  const int rings = 40, sectors = 24;
  const double R = 4.0, h = 0.2;
  Prepare(pretest::DiskGeometry(rings, sectors, R, h), inputtest::BoundaryFile(kGateAtNode1),
          {{31006, 100.0}, {31011, 1}}, {{8, 20}});
  gProcess.switch_over_fraction = 2.0;   // flow-rate control to the end
  const int ne = gCounts.element_count, L = gCounts.layer_count;
  ASSERT_EQ(L, 11);
  auto centroid_radius = [](int e) {
    int nodes[3];
    nElementNodes(e, nodes);
    double x = 0.0, y = 0.0;
    for (int n : nodes) {
      x += gMesh.x[n] / 3.0;
      y += gMesh.y[n] / 3.0;
    }
    return std::hypot(x, y);
  };
  int checked_steps = 0;
  Run({}, 100000, [&] {
    // Before the step output of each pass: the gate triangles hold the inlet orientation.
    for (int e = 1; e <= sectors; ++e)
      for (int l = 1; l <= L; ++l) ASSERT_EQ(Slot(kFibreAcceptedA22, l, e), 1.0f) << "element " << e;
    ++checked_steps;
  });
  EXPECT_GE(checked_steps, rings - 1);   // a ring fills per step
  // The inlet triangles (the gate's fan) hold a22 = 1 out to the first ring, where the melt leaves
  // them.
  const double r_in = R / rings;
  const double dz = h / (2.0 * (L - 1));
  double worst = 0.0;
  int compared = 0;
  for (int e = sectors + 1; e <= ne; ++e) {
    const double r = centroid_radius(e);
    if (r > 0.7 * R) continue;
    for (int l = 1; 2 * (l - 1) <= L - 1; ++l) {   // z <= h/4
      const double z = (l - 1) * dz;
      const double expected = kThird + 2.0 / 3.0 * std::exp(-0.09 * z * (r - r_in) / (h * h / 4.0 - z * z));
      const double a22 = Slot(kFibreAcceptedA22, l, e);
      worst = std::max(worst, std::fabs(a22 - expected));
      EXPECT_NEAR(a22, expected, 0.02) << "element " << e << " r " << r << " layer " << l;
      EXPECT_EQ(Slot(kFibreAcceptedA12, l, e), 0.0f);
      ++compared;
    }
  }
  EXPECT_GT(compared, 1000);
  RecordProperty("worst_a22_deviation", std::to_string(worst));
}

// The QuickFill layer viscosity of a power law tau = K g^n: the viscosity at tau is the one whose
// shear rate g = tau / eta satisfies the law (for n = 1 that is K itself); no stress gives K.
TEST(PowerLawViscosity, ShearRateOfTheViscositySatisfiesTheLaw) {
  struct Case {
    double K, n, tau;
  } cases[] = {{1000.0, 1.0, 5e4}, {2e4, 0.3, 1e5}, {2e4, 0.3, 10.0}, {5e3, 0.7, 3e6}};
  for (const Case& c : cases) {
    const double eta = dPowerLawViscosity(c.K, c.n, c.tau);
    const double g = c.tau / eta;
    EXPECT_NEAR(c.K * std::pow(g, c.n), c.tau, 1e-9 * c.tau) << c.K << " " << c.n << " " << c.tau;
  }
  EXPECT_EQ(dPowerLawViscosity(2e4, 0.3, 0.0), 2e4);
}

// Upstream neighbours without a pressure gradient carry nothing in: with the pressure uniform
// every layer keeps its value (no shear either), and nothing turns into NaN.
TEST_F(FibreTest, NeighboursWithoutAGradientCarryNothingIn) {
  Plate(4, 2);
  const int ne = gCounts.element_count, L = gCounts.layer_count;
  vSetFilledPressures([](double x, double y) { return 1e6 * (20.0 - x - y); });
  gStep.dt = 0.01;
  vComputeFiberOrientation();
  vSetFilledPressures([](double, double) { return 1e6; });
  const FibreState before = Save();
  vComputeFiberOrientation();
  EXPECT_EQ(gFibreMarch.processed, ne);
  for (int e = 1; e <= ne; ++e)
    for (int l = 1; l <= L; ++l) {
      EXPECT_EQ(Slot(kFibreNewA22, l, e), before.tensor[kFibreNewA22][l][e]) << "element " << e << " layer " << l;
      EXPECT_TRUE(std::isfinite(Slot(kFibreNewA12, l, e)));
    }
}

// A QuickFill run takes its layer viscosities from the power-law form: the tensors stay finite and
// within their clamps through the whole fill, and the triangles away from the gate relax.
TEST_F(FibreTest, QuickFillRunKeepsTheTensorsInRange) {
  Prepare(inputtest::PlateGeometry(8, 4), inputtest::BoundaryFile(kGateAtNode1), {{31006, 100.0}, {31011, 1}},
          {{1, 1}});
  ASSERT_EQ(gSwitches.quick_fill_mode, 1);
  gProcess.switch_over_fraction = 2.0;
  const int ne = gCounts.element_count, L = gCounts.layer_count;
  Run([&] {
    for (int e = 1; e <= ne; ++e)
      for (int l = 1; l <= L; ++l) {
        const float a22 = Slot(kFibreAcceptedA22, l, e), a12 = Slot(kFibreAcceptedA12, l, e);
        ASSERT_TRUE(a22 >= 0.0f && a22 <= 1.0f) << "element " << e << " layer " << l;
        ASSERT_TRUE(a12 >= -0.5f && a12 <= 0.5f) << "element " << e << " layer " << l;
      }
  });
  int relaxed = 0;
  for (int e = 1; e <= ne; ++e) relaxed += Slot(kFibreAcceptedA22, L, e) < 0.99f && Slot(kFibreAcceptedA22, L, e) > 0.0f;
  EXPECT_GT(relaxed, ne / 2);
}

// A disk large enough for the threaded march (the step's terms on the threads, the waves shared
// out) under a radial pressure field: the tables come out the same bit for bit on one thread and on
// eight, and equal to those of the literal march of element updates.
TEST_F(FibreTest, ThreadedMarchGivesTheTablesOfOneThreadAndOfTheLiteralMarch) {
  const int rings = 30, sectors = 96;
  Prepare(pretest::DiskGeometry(rings, sectors, 4.0, 0.2), inputtest::BoundaryFile(kGateAtNode1), {{31011, 1}});
  const int ne = gCounts.element_count;
  ASSERT_GT(ne, 4000);
  vSetFilledPressures([](double x, double y) { return 1e6 * (20.0 - std::hypot(x, y)); });
  gStep.dt = 0.05;
  const FibreState start = Save();
  std::vector<FibreState> by_threads;
  for (int threads : {1, 8}) {
    vRestore(start);
    gSwitches.thread_count = threads;
    for (int step = 0; step < 2; ++step) vComputeFiberOrientation();
    by_threads.push_back(Save());
  }
  EXPECT_EQ(by_threads[0].tensor, by_threads[1].tensor);
  EXPECT_EQ(by_threads[0].marks[kFibreOrderMarks], by_threads[1].marks[kFibreOrderMarks]);
  EXPECT_EQ(by_threads[0].march.waves, by_threads[1].march.waves);
  EXPECT_GT(by_threads[0].march.waves, rings);

  vRestore(start);
  for (int step = 0; step < 2; ++step) {
    vPrepareFiberStep();
    vLiteralMarch();
  }
  EXPECT_EQ(gLayers.fibre_orientation, by_threads[0].tensor);
  // The march moved the tensors away from the inlet orientation somewhere.
  int relaxed = 0;
  for (int e = 1; e <= ne; ++e) relaxed += Slot(kFibreAcceptedA22, 2, e) < 0.99f;
  EXPECT_GT(relaxed, ne / 2);
}
