// The boundary-element rows: a closed box, the pivots and lagging, thread independence and the
// C2009 stop.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "tests/cool/bem_fixture.h"

namespace {

using namespace bemtest;

BemModel sBoxModel(int n, int threads) {
  BemModel m;
  m.element.resize(1);
  vAddBox(m.element, {0, 0, 0}, {4, 3, 2}, n);
  m.mould_conductivity = 1e5;
  m.ambient = 300.0;
  m.coolant = 290.0;
  m.threads = threads;
  vNumberBemUnknowns(m);
  return m;
}

TEST(CoolIntegration, ClosedBoxMouldRowDiagonal) {
  vSetQuadratureRules(4, 13);
  const BemModel m = sBoxModel(6, 4);
  const std::vector<float> tw(static_cast<size_t>(m.unknowns) + 1, 300.0F);
  MouldSystem sys;
  int lines = 0;
  ASSERT_EQ(sGeometricIntegration(m, tw, sys, [&](int) { ++lines; }).status, BemStatus::kDone);
  const double g = -kExteriorHeatTransfer / m.mould_conductivity;
  for (const int i : {1, 17, 100, 200}) {
    const BemElement& e = m.element[static_cast<size_t>(i)];
    const Vector3 x{(e.p1[0] + e.p2[0] + e.p3[0]) / 3, (e.p1[1] + e.p2[1] + e.p3[1]) / 3,
                    (e.p1[2] + e.p2[2] + e.p3[2]) / 3};
    double others = 0.0, self_g = 0.0;
    for (size_t j = 1; j < m.element.size(); ++j) {
      const BemElement& s = m.element[j];
      KernelValues v;
      vTriangleKernelMouldRow(x, TriangleSource{s.p1, s.p2, s.p3, s.dir, s.size}, j == static_cast<size_t>(i), v);
      if (j == static_cast<size_t>(i)) self_g = v.G;
      else others += v.H;
    }
    EXPECT_NEAR(others, -0.5, 0.02) << i;
    bool found = false;
    const double diagonal = sys.rows.fCoefficient(e.u1, e.u1, found) * sys.S[static_cast<size_t>(e.u1)];
    ASSERT_TRUE(found);
    EXPECT_NEAR(diagonal, g * self_g + others, 1e-5 * std::fabs(diagonal)) << i;
    EXPECT_EQ(sys.piv[static_cast<size_t>(e.u1)], e.u1);
    EXPECT_EQ(sys.par[static_cast<size_t>(e.u1)], e.u1);
  }
  EXPECT_EQ(lines, 10);
}

// The parts of a system that the thread count must not touch, to the bit.
void vExpectSameSystem(const MouldSystem& a, const MouldSystem& b, int threads) {
  EXPECT_EQ(a.rows.first, b.rows.first) << threads;
  EXPECT_EQ(a.rows.run_first, b.rows.run_first) << threads;
  EXPECT_EQ(a.rows.run_column, b.rows.run_column) << threads;
  EXPECT_EQ(a.rows.run_slot, b.rows.run_slot) << threads;
  EXPECT_EQ(a.rows.value, b.rows.value) << threads;
  EXPECT_EQ(a.b, b.b) << threads;
  EXPECT_EQ(a.D, b.D) << threads;
  EXPECT_EQ(a.S, b.S) << threads;
  EXPECT_EQ(a.piv, b.piv) << threads;
  EXPECT_EQ(a.par, b.par) << threads;
  EXPECT_EQ(a.lagged.near.first, b.lagged.near.first) << threads;
  EXPECT_EQ(a.lagged.near.column, b.lagged.near.column) << threads;
  EXPECT_EQ(a.lagged.near.value, b.lagged.near.value) << threads;
  EXPECT_EQ(a.lagged.far.first, b.lagged.far.first) << threads;
  EXPECT_EQ(a.lagged.far.column, b.lagged.far.column) << threads;
  EXPECT_EQ(a.lagged.far.value, b.lagged.far.value) << threads;
  EXPECT_EQ(a.lagged.far_slope, b.lagged.far_slope) << threads;
}

TEST(CoolIntegration, ResultsDoNotDependOnTheThreadCount) {
  vSetQuadratureRules(4, 4);
  // A closed box, and a plate in a block: part rows with their pivots, lagged couplings near and
  // far, rows in several blocks of row elements.
  const std::vector<BemModel> models{sBoxModel(5, 1), sPlateInBlock(5, 3, 2.0, 2.0, 2000.0, 245.0, 503.15, 298.15)};
  std::vector<MouldSystem> systems;   // each model's system on 1 thread, kept for the solves below
  for (const BemModel& model : models) {
    MouldSystem one;
    const std::vector<float> tw(static_cast<size_t>(model.unknowns) + 1, 310.0F);
    ASSERT_EQ(sGeometricIntegration(model, tw, one, [](int) {}).status, BemStatus::kDone);
    for (const int threads : {3, 8}) {
      BemModel m = model;
      m.threads = threads;
      MouldSystem sys;
      ASSERT_EQ(sGeometricIntegration(m, tw, sys, [](int) {}).status, BemStatus::kDone);
      vExpectSameSystem(one, sys, threads);
    }
    systems.push_back(std::move(one));
  }
  // The plate's refresh at other wall temperatures on 1 and 8 threads.
  const MouldSystem& plate = systems.back();
  ASSERT_GT(plate.lagged.near.value.size() + plate.lagged.far.value.size(), 0U);
  std::vector<float> tw(static_cast<size_t>(models.back().unknowns) + 1);
  for (size_t u = 1; u < tw.size(); ++u) tw[u] = 305.0F + static_cast<float>(u % 13);
  MouldSystem refreshed1 = plate, refreshed8 = plate;
  BemModel m8 = models.back();
  m8.threads = 8;
  ASSERT_EQ(sUpdateRightHandSide(models.back(), tw, refreshed1).status, BemStatus::kDone);
  ASSERT_EQ(sUpdateRightHandSide(m8, tw, refreshed8).status, BemStatus::kDone);
  EXPECT_EQ(refreshed1.b, refreshed8.b);
  EXPECT_EQ(refreshed1.D, refreshed8.D);
  // The iterative solver's matrix products on 1 and 8 threads, with the lagged couplings taken
  // at the iterates and without: the same values to the bit.
  for (const MouldSystem& one : systems) {
    for (const bool lagged : {false, true}) {
      std::vector<float> x1(one.b.size(), 310.0F), x8 = x1;
      MouldSolveSettings s;
      s.t_lo = 200.0;
      s.t_hi = 600.0;
      s.columns = &one.columns;
      if (lagged) s.lagged = {&one.lagged, &one.D};
      const MouldSolveResult r1 = sSolveIterative(one.rows, one.b, s, x1, [](const std::string&) {});
      s.threads = 8;
      const MouldSolveResult r8 = sSolveIterative(one.rows, one.b, s, x8, [](const std::string&) {});
      EXPECT_EQ(r1.iterations, r8.iterations) << lagged;
      EXPECT_GT(r1.iterations, 1) << lagged;
      EXPECT_EQ(x1, x8) << lagged;
    }
  }
}

TEST(CoolIntegration, RightHandSideHoldsTheLaggedCouplingsFromTheStart) {
  // The integration's lagged share D is the lagged rows' sum at the wall temperatures of the
  // integration, the very value a refresh at the same temperatures finds, and b holds it.
  vSetQuadratureRules(4, 4);
  const BemModel m = sPlateInBlock(4, 6, 2.0, 2.0, 4e6, 245.0, 503.15, 298.15);
  std::vector<float> tw(static_cast<size_t>(m.unknowns) + 1);
  for (size_t u = 1; u < tw.size(); ++u) tw[u] = 300.0F + static_cast<float>(u % 17);
  MouldSystem sys;
  ASSERT_EQ(sGeometricIntegration(m, tw, sys, [](int) {}).status, BemStatus::kDone);
  ASSERT_GT(sys.lagged.near.value.size() + sys.lagged.far.value.size(), 0U);
  const std::vector<float> integrated_D = sys.D, integrated_b = sys.b;
  int lagged_rows = 0;
  for (size_t u = 1; u < integrated_D.size(); ++u) lagged_rows += integrated_D[u] != 0.0F;
  EXPECT_GT(lagged_rows, m.unknowns / 2);
  ASSERT_EQ(sUpdateRightHandSide(m, tw, sys).status, BemStatus::kDone);
  EXPECT_EQ(integrated_D, sys.D);
  // b less D is the right-hand side of the kept rows alone: the same from both passes.
  for (size_t u = 1; u < sys.b.size(); ++u) {
    const double kept = integrated_b[u] - integrated_D[u], refreshed = sys.b[u] - sys.D[u];
    EXPECT_NEAR(kept, refreshed, 1e-5 * (std::fabs(refreshed) + std::fabs(sys.D[u]) + 1.0)) << u;
  }
}

TEST(CoolIntegration, ColdPolymerStops) {
  vSetQuadratureRules(4, 4);
  BemModel m = sBoxModel(1, 1);
  BemElement part = sTriangleElement(1, {1, 1, 1}, {2, 1, 1}, {1, 2, 1}, {0, 0, 1});
  part.temperature = 280.0;   // below the coolant's 290 K
  part.h1 = part.h2 = 1000.0;
  m.element.insert(m.element.begin() + 1, part);
  vNumberBemUnknowns(m);
  MouldSystem sys;
  const std::vector<float> tw(static_cast<size_t>(m.unknowns) + 1, 300.0F);
  const BemResult r = sGeometricIntegration(m, tw, sys, [](int) {});
  EXPECT_EQ(r.status, BemStatus::kColdPolymer);
  EXPECT_EQ(r.element, 1);
  EXPECT_DOUBLE_EQ(r.temperature, 280.0);
}

TEST(CoolIntegration, ProgressLinesRunPastOneHundredPercent) {
  // 25 elements: the step is 2, so the lines come at elements 2, 4, ... 24: 10 % to 120 %.
  vSetQuadratureRules(4, 4);
  BemModel m = sBoxModel(1, 2);
  for (int k = 0; k < 13; ++k) {
    m.element.push_back(sLineElement({1, 1.5, 0.2 + 0.1 * k}, {1, 1.5, 0.3 + 0.1 * k}, 0.02, 290.0, 1e5));
  }
  vNumberBemUnknowns(m);
  ASSERT_EQ(m.element.size(), 26U);
  std::vector<int> lines;
  MouldSystem sys;
  const std::vector<float> tw(static_cast<size_t>(m.unknowns) + 1, 300.0F);
  ASSERT_EQ(sGeometricIntegration(m, tw, sys, [&](int percent) { lines.push_back(percent); }).status, BemStatus::kDone);
  std::vector<int> want;
  for (int p = 10; p <= 120; p += 10) want.push_back(p);
  EXPECT_EQ(lines, want);
}

}  // namespace
