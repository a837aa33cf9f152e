// The mould solve against closed forms of steady conduction: a channel in a tubular block, on and
// off its axis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <numbers>

#include "tests/cool/bem_fixture.h"

namespace {

using namespace bemtest;

constexpr double kPi = std::numbers::pi;

// A channel of diameter d along the axis of a tubular block of diameter d_outer and length
// `length`, its offset `e` from the block's axis along x; the block's ends closed by flat rings
// from the channel out.
BemModel sTubeModel(double d, double d_outer, double e, double length, double k_m, double h, double coolant,
                    double ambient) {
  BemModel m;
  m.element.resize(1);
  const int channel_pieces = static_cast<int>(length / 1.0);
  for (int k = 0; k < channel_pieces; ++k) {
    const double z0 = length * k / channel_pieces, z1 = length * (k + 1) / channel_pieces;
    m.element.push_back(sLineElement({e, 0, z0}, {e, 0, z1}, 0.5 * d, coolant, h));
  }
  const int around = 20, along = static_cast<int>(length / 2.5), rings = 4;
  const double ro = 0.5 * d_outer;
  for (int j = 0; j < along; ++j) {
    const double z0 = length * j / along, z1 = length * (j + 1) / along;
    for (int i = 0; i < around; ++i) {
      const double f0 = 2 * kPi * i / around, f1 = 2 * kPi * (i + 1) / around, fm = 0.5 * (f0 + f1);
      const Vector3 a0{ro * std::cos(f0), ro * std::sin(f0), z0}, a1{ro * std::cos(f1), ro * std::sin(f1), z0};
      const Vector3 b0{ro * std::cos(f0), ro * std::sin(f0), z1}, b1{ro * std::cos(f1), ro * std::sin(f1), z1};
      const Vector3 out{std::cos(fm), std::sin(fm), 0};
      m.element.push_back(sTriangleElement(0, a0, a1, b1, out));
      m.element.push_back(sTriangleElement(0, a0, b1, b0, out));
    }
  }
  // The end rings: radii spaced geometrically from the channel wall to the block's wall, about the
  // channel's axis where it lies inside, the outer edge on the block's circle.
  for (const double z : {0.0, length}) {
    const Vector3 out{0, 0, z > 0 ? 1.0 : -1.0};
    for (int r = 0; r < rings; ++r) {
      const double s0 = static_cast<double>(r) / rings, s1 = static_cast<double>(r + 1) / rings;
      auto point = [&](double s, double f) {
        // From the channel wall (s = 0) to the block's circle (s = 1).
        const double inner_x = e + 0.5 * d * std::cos(f), inner_y = 0.5 * d * std::sin(f);
        const double w = (std::pow(ro / (0.5 * d), s) - 1.0) / (ro / (0.5 * d) - 1.0);
        return Vector3{inner_x + w * (ro * std::cos(f) - inner_x), inner_y + w * (ro * std::sin(f) - inner_y), z};
      };
      for (int i = 0; i < around; ++i) {
        const double f0 = 2 * kPi * i / around, f1 = 2 * kPi * (i + 1) / around;
        m.element.push_back(sTriangleElement(0, point(s0, f0), point(s0, f1), point(s1, f1), out));
        m.element.push_back(sTriangleElement(0, point(s0, f0), point(s1, f1), point(s1, f0), out));
      }
    }
  }
  vFinishModel(m, k_m, ambient, coolant);
  return m;
}

// Heat per length from the coolant into the mould, over the channel elements in the middle third.
double dMiddleHeatPerLength(const BemModel& m, const std::vector<float>& x, double length) {
  double sum = 0.0;
  int count = 0;
  for (size_t i = 1; i < m.element.size(); ++i) {
    const BemElement& e = m.element[i];
    const double z = 0.5 * (e.p1[2] + e.p2[2]);
    if (e.kind != 20 || z < length / 3 || z > 2 * length / 3) continue;
    sum += e.h1 * 2 * kPi * e.radius * (e.temperature - x[static_cast<size_t>(e.u1)]);
    ++count;
  }
  return sum / count;
}

// Heat per length from the block into the air, over the outer wall triangles in the middle third.
double dMiddleExteriorHeatPerLength(const BemModel& m, const std::vector<float>& x, double length, double radius) {
  double sum = 0.0;
  for (size_t i = 1; i < m.element.size(); ++i) {
    const BemElement& e = m.element[i];
    const double z = (e.p1[2] + e.p2[2] + e.p3[2]) / 3;
    const double r = std::hypot((e.p1[0] + e.p2[0] + e.p3[0]) / 3, (e.p1[1] + e.p2[1] + e.p3[1]) / 3);
    if (e.kind != 0 || z < length / 3 || z > 2 * length / 3 || r < 0.9 * radius) continue;
    sum += kExteriorHeatTransfer * e.size * (x[static_cast<size_t>(e.u1)] - m.ambient);
  }
  return sum / (length / 3);
}

// `relaxation`: the share of the new solution taken into the wall temperatures per refresh; the
// first wall temperatures: the coolant on channel walls, elsewhere the ambient plus `start`.
std::vector<float> sSolve(const BemModel& m, float relaxation, double start = 0.0) {
  std::vector<float> tw(static_cast<size_t>(m.unknowns) + 1);
  for (size_t i = 1; i < m.element.size(); ++i) {
    const BemElement& e = m.element[i];
    tw[static_cast<size_t>(e.u1)] = static_cast<float>(e.kind == 20 ? e.temperature : m.ambient + start);
    if (e.u2 != 0) tw[static_cast<size_t>(e.u2)] = static_cast<float>(m.ambient + start);
  }
  MouldSystem sys;
  EXPECT_EQ(sGeometricIntegration(m, tw, sys, [](int) {}).status, BemStatus::kDone);
  MouldSolveSettings s;
  s.max_iterations = 300;
  s.tolerance = 1e-9;
  s.t_lo = std::min(m.ambient, m.coolant);
  s.t_hi = 2000.0;
  s.columns = &sys.columns;
  s.lagged = {&sys.lagged, &sys.D};
  // Solve, take the solution as the wall temperatures, refresh, until they stay.
  int outer = 1;
  for (; outer <= 200; ++outer) {
    std::vector<float> x = tw;
    const MouldSolveResult r = sSolveIterative(sys.rows, sys.b, s, x, [](const std::string&) {});
    EXPECT_NE(r.status, MouldSolveStatus::kBreakdown);
    double change = 0.0;
    for (size_t u = 1; u < x.size(); ++u) change = std::max(change, static_cast<double>(std::fabs(x[u] - tw[u])));
    for (size_t u = 1; u < x.size(); ++u) tw[u] += relaxation * (x[u] - tw[u]);
    if (change < 1e-3) break;
    EXPECT_EQ(sUpdateRightHandSide(m, tw, sys).status, BemStatus::kDone);
  }
  EXPECT_LE(outer, 200);
  return tw;
}

TEST(CoolPhysics, ConcentricChannelInATubularBlock) {
  vSetQuadratureRules(4, 4);
  const double d = 1.0, d_outer = 10.0, k_m = 1e5, h = 1e6, length = 30.0;
  const double coolant = 353.15, ambient = 298.15;
  const BemModel m = sTubeModel(d, d_outer, 0.0, length, k_m, h, coolant, ambient);
  // The lagged couplings are met inside the solve, so the full new solution can be taken.
  const std::vector<float> x = sSolve(m, 1.0F);
  const double resistance =
      std::log(d_outer / d) / (2 * kPi * k_m) + 1 / (kPi * d * h) + 1 / (kPi * d_outer * kExteriorHeatTransfer);
  EXPECT_NEAR(1 / resistance, 2.165e5, 1e2);
  const double want = (coolant - ambient) / resistance;
  EXPECT_NEAR(dMiddleHeatPerLength(m, x, length), want, 0.02 * want);
}

TEST(CoolPhysics, EccentricChannelInATubularBlock) {
  vSetQuadratureRules(4, 4);
  const double d = 1.0, d_outer = 10.0, e = 3.5, k_m = 1000.0, h = 1e10, length = 30.0;
  const double coolant = 353.15, ambient = 298.15;
  const BemModel m = sTubeModel(d, d_outer, e, length, k_m, h, coolant, ambient);
  const std::vector<float> x = sSolve(m, 1.0F);
  const double shape = 2 * kPi / std::acosh((d_outer * d_outer + d * d - 4 * e * e) / (2 * d * d_outer));
  EXPECT_NEAR(shape, 3.904, 1e-3);
  // The heat is taken where it leaves: under h = 1e10 the channel wall stands a few millionths of a
  // kelvin off the coolant, below what its single-precision temperature resolves.
  const double q = dMiddleExteriorHeatPerLength(m, x, length, 0.5 * d_outer);
  // The air side takes a small share of the drop (the outer wall about 0.1 K above the ambient).
  const double resistance = 1 / (shape * k_m) + 1 / (kPi * d_outer * kExteriorHeatTransfer);
  EXPECT_NEAR(q * resistance / (coolant - ambient), 1.0, 0.03);
}

// The faces of the part element nearest the plate's centre.
std::pair<double, double> sCentreFaces(const BemModel& m, const std::vector<float>& tw) {
  size_t best = 1;
  double nearest = 1e30;
  for (size_t i = 1; i < m.element.size(); ++i) {
    const BemElement& e = m.element[i];
    const double r = std::hypot(e.p1[0] + e.p2[0] + e.p3[0], e.p1[1] + e.p2[1] + e.p3[1]) / 3;
    if (e.kind == 1 && r < nearest) nearest = r, best = i;
  }
  const BemElement& e = m.element[best];
  return {tw[static_cast<size_t>(e.u1)], tw[static_cast<size_t>(e.u2)]};
}

TEST(CoolPhysics, PlateInABlockAtItsCentreAsAcrossTheMould) {
  // 2 cm of mould over each face: at the centre each face loses its heat straight across, through
  // the mould and into the air: Tw = (h T_e + T_amb / R) / (h + 1 / R), R = delta / k_m + 1 / h_ext.
  vSetQuadratureRules(4, 4);
  const double delta = 2.0, k_m = 2000.0, h = 245.0, melt = 503.15, ambient = 298.15;
  const BemModel m = sPlateInBlock(8, 6, delta, delta, k_m, h, melt, ambient);
  const auto [face1, face2] = sCentreFaces(m, sSolve(m, 1.0F));
  const double R = delta / k_m + 1 / kExteriorHeatTransfer;
  const double want = (h * melt + ambient / R) / (h + 1 / R) - 273.15;
  EXPECT_NEAR(want, 66.0, 0.05);
  EXPECT_NEAR(face1 - 273.15, want, 0.03 * want);
  EXPECT_NEAR(face2 - 273.15, want, 0.03 * want);
}

// Unequal moulds: each face's heat goes its own way, so the faces stand apart and only the rows
// of face 2 (the normal derivative) tell them apart. Their exterior and channel conductances
// once entered with the wrong sign: the hotter face came out on the thin side (99.8 / 13.4 degC).
TEST(CoolPhysics, PlateBetweenUnequalMouldsEachFaceAsAcrossItsOwn) {
  vSetQuadratureRules(4, 13);
  const double k_m = 2000.0, h = 245.0, melt = 503.15, ambient = 298.15;
  const BemModel m = sPlateInBlock(8, 8, 1.5, 3.0, k_m, h, melt, ambient);
  const auto [face1, face2] = sCentreFaces(m, sSolve(m, 0.5F));
  auto across = [&](double delta) {
    const double R = delta / k_m + 1 / kExteriorHeatTransfer;
    return (h * melt + ambient / R) / (h + 1 / R) - 273.15;
  };
  // Face 1 lies on the side the part's normal points away from: the 3 cm side.
  EXPECT_NEAR(face1 - 273.15, across(3.0), 0.03 * across(3.0));
  EXPECT_NEAR(face2 - 273.15, across(1.5), 0.03 * across(1.5));
}

TEST(CoolPhysics, TwoFirstGuessesSettleOnTheSameWallTemperatures) {
  // A steel mould: nearly every exterior coupling of a row is small enough to be lagged, and
  // together they weigh as the whole exterior; they must follow the wall temperatures. (The
  // 4-point rule, with its negative weight, puts the thin part's faces below the ambient here.)
  vSetQuadratureRules(4, 13);
  const BemModel m = sPlateInBlock(4, 8, 2.0, 2.0, 4e6, 245.0, 503.15, 298.15);
  const std::vector<float> a = sSolve(m, 1.0F, 0.0), b = sSolve(m, 1.0F, 20.0);
  double largest = 0.0;
  for (size_t u = 1; u < a.size(); ++u) largest = std::max(largest, static_cast<double>(std::fabs(a[u] - b[u])));
  EXPECT_LT(largest, 0.1);
  // Above the ambient (not held at the lower bound), below what the part alone would give.
  const auto [face1, face2] = sCentreFaces(m, a);
  EXPECT_GT(face1, 298.15 + 0.1);
  EXPECT_LT(face1, 298.15 + 5.0);
  EXPECT_NEAR(face1, face2, 0.01);
}

}  // namespace

namespace {

using namespace bemtest;

// Largest change of the wall temperatures between a solve and a second one after a refresh at
// its result, from the wall temperatures `tw` of the integration.
double dSecondSolveChange(const BemModel& m, bool iterative, bool lagged_in_solve) {
  std::vector<float> tw(static_cast<size_t>(m.unknowns) + 1, static_cast<float>(m.ambient));
  MouldSystem sys;
  EXPECT_EQ(sGeometricIntegration(m, tw, sys, [](int) {}).status, BemStatus::kDone);
  MouldSolveSettings s;
  s.max_iterations = 2000;
  s.tolerance = 1e-12;
  s.relaxation = 1.0;
  s.t_lo = 200.0;
  s.t_hi = 2000.0;
  s.columns = &sys.columns;
  if (lagged_in_solve) s.lagged = {&sys.lagged, &sys.D};
  auto solve = [&](std::vector<float>& x) {
    int mode = 1;
    const MouldSolveResult r = iterative ? sSolveIterative(sys.rows, sys.b, s, x, [](const std::string&) {})
                                         : sSolveGaussSeidel(sys.rows, sys.b, sys.piv, sys.par, s, mode, x,
                                                             [](const std::string&) {});
    EXPECT_EQ(r.status, MouldSolveStatus::kConverged);
  };
  std::vector<float> first = tw;
  solve(first);
  EXPECT_EQ(sUpdateRightHandSide(m, first, sys).status, BemStatus::kDone);
  std::vector<float> second = first;
  solve(second);
  double change = 0.0;
  for (size_t u = 1; u < first.size(); ++u) change = std::max(change, static_cast<double>(std::fabs(second[u] - first[u])));
  return change;
}

TEST(CoolPhysics, OneSolveMeetsTheLaggedCouplings) {
  // A steel block, where nearly every exterior coupling is lagged: the solvers take the lagged
  // couplings at their own iterates, so that a refresh at their result leaves it standing (the
  // faces' fluxes, still lagged, change by a few thousandths of a kelvin here). Gauss-Seidel at
  // relaxation 1 converges: it solves the two faces of a part element together.
  vSetQuadratureRules(4, 13);
  const BemModel m = sPlateInBlock(4, 8, 2.0, 2.0, 4e6, 245.0, 503.15, 298.15);
  for (const bool iterative : {true, false}) {
    EXPECT_LT(dSecondSolveChange(m, iterative, true), 0.01) << iterative;
    EXPECT_GT(dSecondSolveChange(m, iterative, false), 0.1) << iterative;
  }
}

}  // namespace
