// The warpage program's set-up, computation and results stages on the records, from job files
// written in the fixture (stdin closed): the numbering of the solid model, the model and solver
// faults that stop the run, and the closed forms of generated plates (free contraction, released
// residual stresses, a rotated fibre material), with both solver layers.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "kamrel/compute.h"
#include "kamrel/input.h"
#include "kamrel/records.h"
#include "kamrel/resultsstage.h"
#include "kamrel/setup.h"
#include "kamrel/wedge.h"
#include "tests/kamrel/fixture.h"

namespace warptest {
namespace {

namespace fs = std::filesystem;

constexpr double kE = 1.34e10, kNu = 0.40, kAlpha = 9e-5;   // the fixture's polymer
constexpr double kReference = 25.0;                         // degC, the fixture's process file

ResidualStressRecord Uniform(long element, double s1, double s2) {
  ResidualStressRecord r;
  r.element = element;
  r.stress1 = s1;
  r.stress2 = s2;
  return r;
}

class WarpModelTest : public WarpJobTest {
 protected:
  // Inputs of the mesh with the compute data items and polymer lines given.
  void WriteJob(const Mesh& mesh, const std::map<int, double>& compute = {},
                const std::map<int, std::string>& polymer = {}) {
    WriteInputs(mesh);
    Write(".CPU", ComputeFile(compute));
    Write(".MAL", PolymerFile({PolymerSection("[First_Kind]", PolymerLines(polymer))}));
  }
  void WriteStresses(const Mesh& mesh, double s1, double s2) {
    std::vector<ResidualStressRecord> records;
    for (size_t k = 0; k < mesh.elements.size(); ++k) records.push_back(Uniform(static_cast<long>(k + 1), s1, s2));
    WriteStressFile(Path(".RS1"), records);
  }
  // The death tests fork (the child writes into this test's folder): the child's element loop
  // runs on its one thread.
  static void RunStages(bool child = false) {
    if (child) omp_set_num_threads(1);
    vReadWarpInputData();
    vSetupWarpModel();
    vWarpCompute();
    vWriteWarpResults();
  }

  // Position of a layered node: the mid-surface point moved half a thickness along the normal
  // (+z for the fixture's plates), down for the bottom layer, up for the top.
  static Vector3 Position(int k, double thickness) {
    const double side = k <= gWarp.bottom_node_count ? -0.5 : 0.5;
    return {gWarp.x[k], gWarp.y[k], gWarp.z[k] + side * thickness};
  }
  static Vector3 Displacement(int k) {
    return {gWarp.displacement[3 * k - 2], gWarp.displacement[3 * k - 1], gWarp.displacement[3 * k]};
  }
};

// A 3 x 2 plate with a runner from node 1 to a node of its own.
Mesh RunnerPlate() {
  Mesh m = Mesh::Plate(3, 2);
  m.nodes.push_back({-1.0, 0.0, 0.0});
  m.InsertLine(3, static_cast<int>(m.nodes.size()), 1, 0.3, 2);
  return m;
}

TEST_F(WarpModelTest, SolidModelNumbering) {
  const Mesh mesh = RunnerPlate();
  WriteJob(mesh);
  WritePartTemperatureFile(Path(".PT1"), mesh, 60.0);
  vReadWarpInputData();
  vSetupWarpModel();
  const WarpModel& w = gWarp;
  const int b = 12, runner_only = 13;
  EXPECT_EQ(w.bottom_node_count, b);
  EXPECT_EQ(w.layered_node_count, 2 * b);
  EXPECT_EQ(w.node_count, runner_only + b);
  EXPECT_EQ(w.input_node_count, runner_only);
  EXPECT_EQ(w.dof_count, 6 * b);
  EXPECT_EQ(w.equation_count, 6 * b - 6);
  // The runner-only node stands after both layers, negated in the map, without DOFs.
  EXPECT_EQ(w.layer_map[runner_only], -(2 * b + 1));
  EXPECT_EQ(w.x[2 * b + 1], -1.0);
  for (int k = 1; k <= b; ++k) {
    EXPECT_EQ(w.layer_partner[k], k + b);
    EXPECT_EQ(w.layer_partner[k + b], k);
    EXPECT_EQ(w.first_dof[k], 3 * k - 2);
    EXPECT_EQ(w.x[k], w.x[k + b]);
  }
  // Boundary nodes chosen (compute data items 0): 1 nearest the centroid (1.5, 1), 2 farthest
  // from it, 3 spanning the largest triangle; codes and fixed DOFs 3 + 2 + 1.
  const std::string report = Report();
  EXPECT_NE(report.find("   Boundary node 1=   6\n"), std::string::npos) << report;
  EXPECT_NE(report.find("   Degree of freedom = 75\n"), std::string::npos) << report;
  int fixed = 0;
  for (int d = 1; d <= w.dof_count; ++d) fixed += w.constraint[d];
  EXPECT_EQ(fixed, 6);
  EXPECT_EQ(w.node_code[gBoundary.node[1]], -1);
  EXPECT_EQ(w.node_code[gBoundary.node[2]], -2);
  EXPECT_EQ(w.node_code[gBoundary.node[3]], -3);
  // Volumes: a sixth of each wedge at each of its nodes; the nodal temperatures are the faces'.
  double volume = 0.0;
  for (int k = 1; k <= 2 * b; ++k) {
    volume += w.nodal_volume[k];
    EXPECT_NEAR(w.nodal_temperature[k], 60.0 + 273.15, 1e-9);
  }
  EXPECT_NEAR(volume, 3.0 * 2.0 * 0.2, 1e-12);
  EXPECT_GT(w.mean_determinant, 0.0);
}

struct StopCase {
  const char* what;
  std::function<Mesh()> mesh;
  std::map<int, double> compute;
  std::vector<std::string> messages;
};

// Model faults stop after the set-up's messages, before any solve, with exit code 1 and no
// results file; so does a results file that cannot be written.
TEST_F(WarpModelTest, ModelFaultsStopWithoutResults) {
  auto degenerate = [] {
    // A triangle on three nodes of one line, its edges run against its neighbours'.
    Mesh m = Mesh::Plate(2, 1);
    m.elements.push_back({2, 1, 3, 0.2, 1, true});
    return m;
  };
  auto flipped = [] {
    Mesh m = Mesh::Plate(2, 2);
    std::swap(m.elements[3].n2, m.elements[3].n3);
    return m;
  };
  auto disjoint = [] {
    Mesh m = Mesh::Plate(2, 1);
    const int n = static_cast<int>(m.nodes.size());
    const Mesh other = Mesh::Plate(2, 1);
    for (const MeshNode& p : other.nodes) m.nodes.push_back({p.x + 5.0, p.y, p.z});
    for (MeshElement e : other.elements) {
      e.n1 += n;
      e.n2 += n;
      e.n3 += n;
      m.elements.push_back(e);
    }
    return m;
  };
  auto thin = [] {
    Mesh m = Mesh::Plate(2, 1);
    m.elements[1].thickness = 0.0;
    return m;
  };
  auto runner = [] { return RunnerPlate(); };
  auto plate = [] { return Mesh::Plate(2, 2); };
  const StopCase cases[] = {
      {"boundary node beyond N", plate, {{5, 1}, {6, 3}, {7, 99}},
       {"Boundary node 3= 99 is not a node of the part model (1 to 9)."}},
      {"boundary node of a runner only", runner, {{5, 13}, {6, 4}, {7, 9}},
       {"Boundary node 1= 13 belongs to no part triangle."}},
      {"boundary nodes on a line", plate, {{5, 1}, {6, 2}, {7, 3}},
       {"!! Error D5014 !!  The triangular area of three boundary nodes= 0.000000e+00",
        "May be 3-BC nodes is repeated or located in a line direction"}},
      {"triangle without area", degenerate, {},
       {"!! Error D5015 !!  The # 5 element data error.", "1 triangle(s) without area"}},
      {"triangle without thickness", thin, {}, {"!! Error D5016 !!  Element 2 Determinant value is Negative"}},
      {"flipped triangle", flipped, {}, {"Elements # 1 and # 4 run their shared edge the same way"}},
      {"two plates, direct layer", disjoint, {{2, 2}}, {"falls into 2 pieces"}},
      {"two plates, multigrid", disjoint, {{2, 0}}, {"falls into 2 pieces"}},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    fs::remove(Path(".WR1"));
    const Mesh mesh = c.mesh();
    WriteJob(mesh, c.compute);
    WritePartTemperatureFile(Path(".PT1"), mesh, 60.0);
    EXPECT_EXIT(RunStages(true), ::testing::ExitedWithCode(1), "");
    const std::string report = Report();
    for (const std::string& m : c.messages) EXPECT_NE(report.find(m), std::string::npos) << m << "\n" << report;
    EXPECT_EQ(report.find("Searching processing"), std::string::npos);
    EXPECT_FALSE(fs::exists(Path(".WR1")));
  }

  // The results file cannot be created: a folder stands in its place.
  Restart();
  const Mesh mesh = Mesh::Plate(2, 2);
  WriteJob(mesh);
  WritePartTemperatureFile(Path(".PT1"), mesh, 60.0);
  fs::create_directory(Path(".WR1"));
  EXPECT_EXIT(RunStages(true), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(Report().find("The warpage results file '" + Path(".WR1") + "' cannot be written."), std::string::npos);
  EXPECT_EQ(Report().find("Warpage stage results summary"), std::string::npos);
}

// A solve that gives no displacement stops with the failed call and the layer's text: here a
// stiffness that is no number (the multigrid kit's ierr > 0, the direct layer's factor).
TEST_F(WarpModelTest, SolverFailuresStopWithTheirMessage) {
  struct Case {
    int solver;
    std::string message;
  };
  const Case cases[] = {{2, "Direct sparse solver: the factor call failed with status"},
                        {0, "AMG terminated with error code ****"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.solver);
    Restart();
    const Mesh mesh = Mesh::Plate(2, 2);
    WriteJob(mesh, {{2, c.solver}});
    WritePartTemperatureFile(Path(".PT1"), mesh, 60.0);
    auto run = [] {
      omp_set_num_threads(1);
      vReadWarpInputData();
      vSetupWarpModel();
      gWarpMaterial.stiffness[1][1][1] = std::numeric_limits<double>::quiet_NaN();
      vWarpCompute();
      vWriteWarpResults();
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
    EXPECT_NE(Report().find(c.message), std::string::npos) << Report();
    EXPECT_FALSE(fs::exists(Path(".WR1")));
  }
}

// A multigrid solve that ends at its iteration limit keeps its last iterate and says the
// displacements are not converged; with the default limit the same job converges without a word.
TEST_F(WarpModelTest, MultigridThatEndsAtItsLimitWarns) {
  for (const int limit : {3000, 1}) {   // the report runs on across the two
    SCOPED_TRACE(limit);
    Restart();
    Mesh mesh = Mesh::Plate(6, 3, 0.5, 0.2);
    for (MeshNode& p : mesh.nodes) p.z = 0.3 * p.x + 0.1 * p.y * p.y;
    WriteJob(mesh, {{2, 0}, {10, limit}});
    WritePartProfileFile(Path(".CT1"), mesh, 95.0, 80.0);
    RunStages();
    const std::string report = Report();
    if (limit == 1) {
      EXPECT_NE(report.find("AMG terminated with warning code **** -1\n"), std::string::npos) << report;
      EXPECT_NE(report.find(" ** Warning **  The multigrid solver stopped at its iteration limit after 1 iterations"),
                std::string::npos)
          << report;
    } else {
      EXPECT_EQ(report.find("AMG terminated"), std::string::npos) << report;
    }
  }
}

// Uniform temperature theta above the reference, isotropic, one pass: every displacement is
// -alpha theta (X - X1), X1 the bottom-face point of boundary node 1 (the 3-2-1 support adds no
// stress); the thermal block equals the total; the sink depth is the thinning alpha theta t.
TEST_F(WarpModelTest, UniformTemperatureFreeContraction) {
  const double theta = 40.0, t = 0.2;
  for (int solver : {2, 0}) {
    SCOPED_TRACE(solver);
    Restart();
    Mesh mesh = Mesh::Plate(4, 3, 0.7, t);
    mesh.nodes[6].x += 0.2;   // irregular
    mesh.nodes[7].y -= 0.15;
    WriteJob(mesh, {{2, solver}});
    WritePartTemperatureFile(Path(".PT1"), mesh, kReference + theta);
    RunStages();
    const WarpModel& w = gWarp;
    EXPECT_EQ(gWarpRun.residual_stress_flag, 0);
    const Vector3 x1 = Position(gBoundary.node[1], t);
    double largest = 0.0, error = 0.0;
    for (int k = 1; k <= w.layered_node_count; ++k) {
      const Vector3 x = Position(k, t), u = Displacement(k);
      for (int a = 0; a < 3; ++a) {
        const double expected = -kAlpha * theta * (x[a] - x1[a]);
        largest = std::max(largest, std::fabs(expected));
        error = std::max(error, std::fabs(u[a] - expected));
      }
    }
    EXPECT_LT(error, (solver == 2 ? 1e-9 : 1e-6) * largest);
    for (int d = 1; d <= w.dof_count; ++d) EXPECT_EQ(w.in_mould[d], 0.0);
    for (int k = 1; k <= w.bottom_node_count; ++k)
      EXPECT_NEAR(w.sink_depth[k], kAlpha * theta * t, (solver == 2 ? 1e-9 : 1e-6) * kAlpha * theta * t) << k;
    const std::string wr1 = harness::readFile(Path(".WR1"));
    EXPECT_EQ(wr1.find("[Warp_Residual_ResultsStr]"), std::string::npos);
    const size_t total = wr1.find("[Warp_ResultsStr]"), thermal = wr1.find("[Warp_Thermal_ResultsStr]");
    ASSERT_NE(thermal, std::string::npos);
    // Row by row the thermal block repeats the total block's first four columns.
    std::istringstream a(wr1.substr(total)), b(wr1.substr(thermal));
    std::string la, lb;
    for (int skip = 0; skip < 7; ++skip) std::getline(a, la);   // block line, head, 5 items
    for (int skip = 0; skip < 6; ++skip) std::getline(b, lb);   // block line, head, 4 items
    for (int r = 1; r <= static_cast<int>(mesh.nodes.size()); ++r) {
      std::getline(a, la);
      std::getline(b, lb);
      std::istringstream fa(la), fb(lb);
      int ra = 0, rb = 0;
      fa >> ra;
      fb >> rb;
      EXPECT_EQ(ra, r);
      EXPECT_EQ(rb, r);
      for (int c = 0; c < 4; ++c) {
        double va = 0.0, vb = 0.0;
        fa >> va;
        fb >> vb;
        EXPECT_EQ(va, vb) << "row " << r;
      }
    }
  }
}

// Release of a uniform residual stress sigma (two passes, temperatures at the reference): in-plane
// strain -sigma (1 - nu) / E, thickness strain 2 nu sigma / E, no thermal part; the sink depth is
// the thickness loss under compression and 0 under tension.
TEST_F(WarpModelTest, ReleasedResidualStress) {
  const double t = 0.25;
  for (double sigma : {-1e7, 1e7}) {
    SCOPED_TRACE(sigma);
    Restart();
    const Mesh mesh = Mesh::Plate(3, 3, 0.8, t);
    WriteJob(mesh);
    WriteStresses(mesh, sigma, sigma);
    WritePartTemperatureFile(Path(".PT1"), mesh, kReference);
    RunStages();
    const WarpModel& w = gWarp;
    EXPECT_EQ(gWarpRun.residual_stress_flag, 1);
    const double in_plane = -sigma * (1.0 - kNu) / kE, thickness = 2.0 * kNu * sigma / kE;
    const Vector3 x1 = Position(gBoundary.node[1], t);
    double largest = 0.0, error = 0.0;
    for (int k = 1; k <= w.layered_node_count; ++k) {
      const Vector3 x = Position(k, t), u = Displacement(k);
      const double strain[3] = {in_plane, in_plane, thickness};
      for (int a = 0; a < 3; ++a) {
        const double expected = strain[a] * (x[a] - x1[a]);
        largest = std::max(largest, std::fabs(expected));
        error = std::max(error, std::fabs(u[a] - expected));
        EXPECT_NEAR(w.displacement[3 * k - 2 + a], w.in_mould[3 * k - 2 + a], 1e-12 * std::fabs(sigma / kE));
      }
    }
    EXPECT_LT(error, 1e-9 * largest);
    const double loss = sigma < 0.0 ? -thickness * t : 0.0;
    for (int k = 1; k <= w.bottom_node_count; ++k) EXPECT_NEAR(w.sink_depth[k], loss, 1e-9 * std::fabs(thickness * t));
    EXPECT_NE(harness::readFile(Path(".WR1")).find("[Type_ofStyleStr]\n00002\n1\n"), std::string::npos);
  }
}

// A fibre material aligned (a = 1) with e1 at 30 degrees, uniform temperature: for every node
// pair (X_P - X_Q).(u_P - u_Q) = (X_P - X_Q)^T eps (X_P - X_Q), eps the rotated thermal strain.
TEST_F(WarpModelTest, RotatedFibreMaterialThermalStrain) {
  const double t = 0.2, theta = 30.0, a11 = 2e-5, a22 = 6e-5;
  const Mesh mesh = Mesh::Plate(3, 2, 0.6, t);
  WriteJob(mesh, {}, {{14, "2  2.0e-05  6.0e-05"}, {15, "2  5.0e+10  1.0e+10"}, {16, "2  0.35  0.45"}, {27, "1  2.0e+09"}});
  const double c = std::cos(M_PI / 6.0), s = std::sin(M_PI / 6.0);
  std::vector<ResidualStressRecord> records;
  for (size_t k = 0; k < mesh.elements.size(); ++k) {
    ResidualStressRecord r = Uniform(static_cast<long>(k + 1), 0.0, 0.0);
    r.e1 = {c, s, 0.0};
    r.e2 = {-s, c, 0.0};
    records.push_back(r);
  }
  WriteStressFile(Path(".RS1"), records);
  WritePartTemperatureFile(Path(".PT1"), mesh, kReference + theta);
  RunStages();
  const Vector3 e1 = {c, s, 0.0}, e2 = {-s, c, 0.0}, n = {0.0, 0.0, 1.0};
  double eps[3][3];
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q) eps[p][q] = -theta * (a11 * e1[p] * e1[q] + a22 * e2[p] * e2[q] + a22 * n[p] * n[q]);
  const int nodes = gWarp.layered_node_count;
  double largest = 0.0, error = 0.0;
  for (int p = 1; p <= nodes; ++p)
    for (int q = p + 1; q <= nodes; ++q) {
      const Vector3 xp = Position(p, t), xq = Position(q, t), up = Displacement(p), uq = Displacement(q);
      double lhs = 0.0, rhs = 0.0;
      for (int i = 0; i < 3; ++i) {
        lhs += (xp[i] - xq[i]) * (up[i] - uq[i]);
        for (int j = 0; j < 3; ++j) rhs += (xp[i] - xq[i]) * eps[i][j] * (xp[j] - xq[j]);
      }
      largest = std::max(largest, std::fabs(rhs));
      error = std::max(error, std::fabs(lhs - rhs));
    }
  EXPECT_GT(largest, 0.0);
  EXPECT_LT(error, 1e-8 * largest);   // an anisotropic stiffness: rounding grows with it
}

// The element loop runs in parallel and adds in element order: the assembled matrix and both
// loads are the same to the bit on one thread and on three.
TEST_F(WarpModelTest, AssembledSystemDoesNotDependOnTheThreadCount) {
  Mesh mesh = Mesh::Plate(8, 5, 0.5, 0.2);
  for (MeshNode& p : mesh.nodes) p.z = 0.2 * p.x * p.y;
  WriteJob(mesh);
  WriteStresses(mesh, 2e7, -5e6);
  WritePartProfileFile(Path(".CT1"), mesh, 95.0, 80.0);
  vReadWarpInputData();
  vSetupWarpModel();
  // The structure, the values and both loads: each entry's additions in element order whoever
  // adds them (several node blocks a thread at 3 threads, some threads without a node at 8).
  constexpr int kCounts = 3;
  const int counts[kCounts] = {1, 3, 8};
  std::vector<int> ia[kCounts], ja[kCounts];
  std::vector<double> values[kCounts], residual[kCounts], thermal[kCounts];
  const int max_threads = omp_get_max_threads();
  for (int k = 0; k < kCounts; ++k) {
    omp_set_num_threads(counts[k]);
    WarpEquations& q = gWarpEquations;
    q = WarpEquations{};
    std::vector<WedgeTriangle> wedges(gWarp.triangle_count);
    for (int e = 1; e <= gWarp.triangle_count; ++e)
      for (int n = 1; n <= 6; ++n) wedges[e - 1][n] = gWarp.node[n][e];
    vBuildWarpSystem(gWarp.layered_node_count, wedges, gWarp.node_code, q.sys);
    nAssembleWarpSystem(wedges, gWarp.node_code, [](int e, WedgeElement& out) { vElementStiffness(e + 1, 2, out); },
                        q.sys, q.rhsResidual, q.rhsThermal);
    ia[k] = q.sys.ia;
    ja[k] = q.sys.ja;
    values[k] = q.sys.a;
    residual[k] = q.rhsResidual;
    thermal[k] = q.rhsThermal;
  }
  omp_set_num_threads(max_threads);
  EXPECT_GT(values[0].size(), 1000u);
  for (int k = 1; k < kCounts; ++k) {
    EXPECT_TRUE(ia[0] == ia[k]) << counts[k];
    EXPECT_TRUE(ja[0] == ja[k]) << counts[k];
    EXPECT_TRUE(values[0] == values[k]) << counts[k];
    EXPECT_TRUE(residual[0] == residual[k]) << counts[k];
    EXPECT_TRUE(thermal[0] == thermal[k]) << counts[k];
  }
}

// Direct and multigrid layers give the same displacements (residual stresses, a temperature
// difference across the thickness and a tilted plate: both passes carry load).
TEST_F(WarpModelTest, DirectAndMultigridAgree) {
  Mesh mesh = Mesh::Plate(6, 3, 0.5, 0.2);
  for (MeshNode& p : mesh.nodes) p.z = 0.3 * p.x + 0.1 * p.y * p.y;
  std::vector<double> solutions[2];
  const int solvers[2] = {2, 0};
  for (int k = 0; k < 2; ++k) {
    Restart();
    WriteJob(mesh, {{2, solvers[k]}});
    WriteStresses(mesh, 2e7, -5e6);
    WritePartProfileFile(Path(".CT1"), mesh, 95.0, 80.0);
    RunStages();
    solutions[k] = gWarp.displacement;
    solutions[k].insert(solutions[k].end(), gWarp.in_mould.begin(), gWarp.in_mould.end());
  }
  double largest = 0.0, difference = 0.0;
  for (size_t d = 0; d < solutions[0].size(); ++d) {
    largest = std::max(largest, std::fabs(solutions[0][d]));
    difference = std::max(difference, std::fabs(solutions[0][d] - solutions[1][d]));
  }
  EXPECT_GT(largest, 0.0);
  EXPECT_LT(difference, 1e-6 * largest);
  std::printf("  direct vs multigrid: largest %.3e cm, difference %.3e of it\n", largest, difference / largest);
}

}  // namespace
}  // namespace warptest
