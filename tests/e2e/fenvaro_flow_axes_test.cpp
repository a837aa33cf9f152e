// The filling program end to end on a centre-gated disk whose node and element numbers are
// shuffled (the numbering a mesher leaves is in no order of the flow): the residual-stress records
// that the warpage program takes its stress axes from carry e1 along the radial flow, the gate's
// melt-front temperature is the melt temperature, and a mould close to the melt temperature raises
// no front-temperature advice.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <regex>

#include "model/exchange.h"
#include "runtime/items.h"
#include "tests/e2e/fenvaro_results.h"
#include "tests/support/harness.h"
#include "tools/meshgen/meshfiles.h"
#include "tools/meshgen/partmesh.h"

namespace {

namespace fs = std::filesystem;

// The disk with its nodes and elements numbered in a random order (a fixed seed).
meshgen::PartMesh ShuffledDisk(double radius, int rings, int sectors, double thickness, unsigned seed) {
  meshgen::PartMesh d;
  meshgen::vBuildDisk(d, {radius, rings, sectors, thickness});
  std::mt19937 random(seed);
  auto permutation = [&random](int n) {
    std::vector<int> p(static_cast<size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) p[k] = k;
    for (int k = n; k > 1; --k) std::swap(p[k], p[1 + static_cast<int>(random() % static_cast<unsigned>(k))]);
    return p;
  };
  const std::vector<int> node = permutation(d.iNodes()), element = permutation(d.iElements());
  meshgen::PartMesh s = d;
  for (int k = 1; k <= d.iNodes(); ++k) {
    s.x[node[k]] = d.x[k];
    s.y[node[k]] = d.y[k];
    s.z[node[k]] = d.z[k];
  }
  for (int e = 1; e <= d.iElements(); ++e) {
    const int to = element[e];
    s.n1[to] = node[d.n1[e]];
    s.n2[to] = node[d.n2[e]];
    s.n3[to] = d.n3[e] == 0 ? 0 : node[d.n3[e]];
    s.code[to] = d.code[e];
    s.size[to] = d.size[e];
  }
  s.gate_node = node[d.gate_node];
  s.injection_node = node[d.injection_node];
  return s;
}

void vSetProcessValue(const std::string& prc_path, const std::string& id, const std::string& value) {
  std::string prc = harness::readFile(prc_path);
  const std::regex line("(= *" + id + R"( *= *[0-9]+ *= *)[0-9.]+)");
  prc = std::regex_replace(prc, line, "$01" + value);
  harness::writeFile(prc_path, prc);
}

}  // namespace

// 20 rings of 48 sectors (1872 triangles), gate at the centre, the sample's process (flow-rate
// filling, 10 s of packing, post-filling output on) and melt at 230 oC in a 215 oC mould.
TEST(FenvaroFlowAxes, ShuffledDiskCarriesItsStressAxesAlongTheRadialFlow) {
  harness::TempDir dir;
  const std::string job = (dir.path() / "disk").string();
  harness::copyJobAs(fs::path(SUITE_SAMPLES_DIR) / "plate", job);
  for (const char* ext : {".PG1", ".BC1", ".RS1", ".CT1", ".CG1", ".CG3", ".MG1"}) fs::remove(job + ext);
  const meshgen::PartMesh disk = ShuffledDisk(5.0, 20, 48, 0.2, 26u);
  ASSERT_NE(disk.gate_node, 1);
  ASSERT_EQ(meshgen::sWritePartGeometry(job + ".PG1", disk, {"centre-gated disk, numbering shuffled"}, {}), "");
  ASSERT_EQ(meshgen::sWriteBoundaryConditions(job + ".BC1", disk), "");
  vSetProcessValue(job + ".PRC", "31003", "215.0");
  vSetProcessValue(job + ".PRC", "31002", "230.0");

  const harness::RunResult r =
      harness::run(FENVARO_EXE, {job, "1@", harness::installDir(), "2@", "-cpu", "1"}, "", {}, 600);
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.exit_code, 0) << r.out;

  // Every triangle's first axis along the radius through its centroid (the flow of a centre gate).
  const std::vector<ResidualStressRecord> records = fenvaroresults::ResidualStresses(job + ".RS1");
  ASSERT_EQ(static_cast<int>(records.size()), disk.iElements());
  int along = 0;
  for (const ResidualStressRecord& rec : records) {
    const int e = static_cast<int>(rec.element);
    const double cx = (disk.x[disk.n1[e]] + disk.x[disk.n2[e]] + disk.x[disk.n3[e]]) / 3.0;
    const double cy = (disk.y[disk.n1[e]] + disk.y[disk.n2[e]] + disk.y[disk.n3[e]]) / 3.0;
    const double r_hat = std::hypot(cx, cy);
    if (std::fabs(rec.e1[0] * cx + rec.e1[1] * cy) / r_hat > 0.95) ++along;
  }
  EXPECT_GE(along, 0.95 * disk.iElements()) << along << " of " << disk.iElements();
  // ... and down the end-of-filling pressures of the filling results.
  const fenvaroresults::NodeItems fr1 = fenvaroresults::FillingResults(job + ".FR1");
  const fenvaroresults::FlowAlignment descent =
      fenvaroresults::AlignmentWithPressureDescent(job + ".PG1", fr1, records, 0.95);
  EXPECT_EQ(descent.triangles, disk.iElements());
  EXPECT_GE(descent.along, 0.95 * descent.triangles) << descent.along;

  // The gate's front temperature is the melt's; the fronts stay within 10 K of it, so neither the
  // cold-front nor the front-range advice is given.
  EXPECT_NEAR(fr1.dValue(kItemFrontTemperature, disk.injection_node), 230.0, 1.0);
  const std::vector<std::string> summary = harness::lines(harness::readFile(job));
  ASSERT_FALSE(summary.empty());
  for (const std::string& line : summary) {
    EXPECT_NE(line, " 72004");
    EXPECT_NE(line, " 72005");
  }
}
