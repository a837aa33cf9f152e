// The warpage program end to end on copies of the sample plate with the fixture's residual
// stresses and part temperatures (tests/e2e/warp_fixture.h, written through the shared record
// layout of model/exchange.h): both passes, the report and the results file against their expected texts, closed forms read
// from the results file (in-plane strain of the released stresses and the cooling, the curl of
// the hotter face, residual + thermal = total), the processor lines, the stale files it deletes,
// and the stop without exchanged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "model/exchange.h"
#include "tests/e2e/warp_fixture.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using warpfixture::ElementLine;
using warpfixture::PartFile;
using warpfixture::ReadPart;

const fs::path kSample = fs::path(SUITE_SAMPLES_DIR) / "plate";

// The blocks of a warpage results file: block name -> row number -> values (mm).
using Blocks = std::map<std::string, std::map<int, std::vector<double>>>;

Blocks ReadResults(const std::string& text) {
  Blocks blocks;
  std::string block;
  for (const std::string& line : harness::lines(text)) {
    if (line.size() > 2 && line[0] == '[' && line != "[EOF]") {
      block = line.substr(1, line.size() - 2);
      continue;
    }
    std::istringstream f(line);
    int row = 0;
    if (block.find("Results") == std::string::npos || !(f >> row)) continue;
    std::vector<double> values;
    for (double v; f >> v;) values.push_back(v);
    blocks[block][row] = values;
  }
  return blocks;
}

// Same text, numbers equal to the printed precision (their last digits may differ between
// builds where a value is rounding noise around zero).
void ExpectSameResultsText(const std::string& actual, const std::string& expected) {
  const auto a = harness::lines(actual), e = harness::lines(expected);
  ASSERT_EQ(a.size(), e.size());
  for (size_t k = 0; k < a.size(); ++k) {
    if (a[k] == e[k]) continue;
    std::istringstream fa(a[k]), fe(e[k]);
    std::string ta, te;
    bool same = true;
    while (same && (fe >> te)) {
      if (!(fa >> ta)) {
        same = false;
        break;
      }
      if (ta == te) continue;
      char* end_a = nullptr;
      char* end_e = nullptr;
      const double va = std::strtod(ta.c_str(), &end_a), ve = std::strtod(te.c_str(), &end_e);
      same = *end_a == '\0' && *end_e == '\0' && ta.find('e') != std::string::npos &&
             std::fabs(va - ve) <= 2e-3 * std::max(std::fabs(va), std::fabs(ve)) + 1e-9;
    }
    same = same && !(fa >> ta);
    EXPECT_TRUE(same) << "line " << k + 1 << "\n  got:      " << a[k] << "\n  expected: " << e[k];
  }
}

class KamrelRun : public ::testing::Test {
 protected:
  void SetUp() override {
    job = (dir.path() / "plate").string();
    harness::copyJobAs(kSample, job);
    warpfixture::WriteResidualStresses(job);
    warpfixture::WritePartProfile(job);
  }

  // A profile line for every element of the part geometry file but the connectors.
  void WriteProfile(double face1, double face2) {
    FILE* out = std::fopen((job + ".CT1").c_str(), "w");
    ASSERT_NE(out, nullptr);
    vWritePartProfileTitle(out);
    for (const ElementLine& e : ReadPart(job + ".PG1").elements)
      if (e.code != -1) vWritePartProfileRecord(out, {e.number, face1, face2});
    ASSERT_EQ(std::fclose(out), 0);
  }

  harness::RunResult Run(const std::vector<std::string>& more = {}, const std::vector<std::string>& env = {}) {
    std::vector<std::string> args = {job, "1@", harness::installDir(), "2@"};
    args.insert(args.end(), more.begin(), more.end());
    return harness::run(KAMREL_EXE, args, dir.str(), env, 120.0);
  }

  // A text with the clock and machine lines masked and the job path replaced.
  std::string Masked(const std::string& raw) const {
    std::string text = harness::mask(raw);
    for (size_t at; (at = text.find(job)) != std::string::npos;) text.replace(at, job.size(), "<job>");
    return text;
  }
  std::string Report() const { return Masked(harness::readFile(job + ".WD1")); }
  std::string Expected(const char* name) const {
    return harness::readFile(fs::path(SUITE_SOURCE_DIR) / "tests/e2e/expected" / name);
  }

  harness::TempDir dir;
  std::string job;
};

TEST_F(KamrelRun, SamplePlateTwoPasses) {
  const harness::RunResult r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(Report(), Expected("kamrel_plate_report.txt"));
  const std::string wr1 = harness::readFile(job + ".WR1");
  ExpectSameResultsText(Masked(wr1), Expected("kamrel_plate_wr1.txt"));
  // The banner is on the console only; both passes ran.
  EXPECT_NE(r.out.find("  Quorvant Injection Molding Simulation     \n"), std::string::npos) << r.out;
  EXPECT_EQ(Report().find("Quorvant"), std::string::npos);
  EXPECT_NE(r.out.find("\n # Surface WARP V2017 analysis is beginning ......\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Solving In-mold Residual Stress effect"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Solving Demolding Residual Stress effect"), std::string::npos) << r.out;

  const PartFile part = ReadPart(job + ".PG1");
  Blocks blocks = ReadResults(wr1);
  auto& total = blocks["Warp_ResultsStr"];
  auto& residual = blocks["Warp_Residual_ResultsStr"];
  auto& thermal = blocks["Warp_Thermal_ResultsStr"];
  ASSERT_EQ(total.size(), part.nodes.size());
  ASSERT_EQ(residual.size(), part.nodes.size());
  ASSERT_EQ(thermal.size(), part.nodes.size());

  // Residual + thermal = total per row, to the printed precision; nodes of the sprue alone have
  // rows of zeros.
  std::vector<char> on_plate(part.nodes.size() + 1, 0);
  for (const ElementLine& e : part.elements)
    if (e.n3 != 0) on_plate[e.n1] = on_plate[e.n2] = on_plate[e.n3] = 1;
  int sprue_only = 0;
  for (const auto& [row, values] : total) {
    for (int c = 0; c < 3; ++c) {
      const double sum = residual[row][c] + thermal[row][c];
      EXPECT_NEAR(sum, values[c], 1e-3 * (std::fabs(residual[row][c]) + std::fabs(thermal[row][c])) + 1e-12)
          << "row " << row << " component " << c;
    }
    if (!on_plate[row]) {
      ++sprue_only;
      for (const auto* b : {&total, &residual, &thermal})
        for (double v : b->at(row)) EXPECT_EQ(v, 0.0) << "row " << row;
    }
  }
  EXPECT_EQ(sprue_only, 4);

  // In-plane strain between far nodes of the mid-surface, (X_P - X_Q).(u_P - u_Q) / |X_P - X_Q|^2,
  // against its closed form: the released stresses (-C S of the isotropic law) and the free
  // contraction from the mean temperature (faces 100 and 80 oC from the half means) to 25 oC.
  // The sample's polymer: E 1.34e10 dyn/cm2, nu 0.40, alpha 9e-5 1/K.
  const double e = 1.34e10, nu = 0.40, alpha = 9e-5, s1 = 2e7, s2 = 1e7, cooling = 25.0 - 90.0;
  auto node_at = [&](double x, double y) {
    for (const auto& [number, p] : part.nodes)
      if (std::fabs(p[0] - x) < 1e-9 && std::fabs(p[1] - y) < 1e-9 && p[2] == 0.0) return number;
    ADD_FAILURE() << "no node at " << x << " " << y;
    return 1;
  };
  auto strain = [&](int p, int q) {
    double dot = 0.0, length2 = 0.0;
    for (int c = 0; c < 3; ++c) {
      const double dx = part.nodes.at(p)[c] - part.nodes.at(q)[c];
      dot += dx * (total[p][c] - total[q][c]) / 10.0;   // mm -> cm
      length2 += dx * dx;
    }
    return dot / length2;
  };
  const int corner = node_at(0.0, 0.0), far_x = node_at(10.0, 0.0), far_y = node_at(0.0, 5.0);
  const double eps_x = -(s1 - nu * s2) / e + alpha * cooling;
  const double eps_y = -(s2 - nu * s1) / e + alpha * cooling;
  EXPECT_NEAR(strain(far_x, corner), eps_x, 2e-3 * std::fabs(eps_x));
  EXPECT_NEAR(strain(far_y, corner), eps_y, 2e-3 * std::fabs(eps_y));

  // The curl: the hotter face (face 1, on the side of the triangles' normal +z) is concave. The
  // second difference of w along a line, free of rigid motion, against the free plate's
  // curvature alpha dT / t (faces 20 K apart, t = 0.2 cm), to the printed precision.
  const double kappa = alpha * 20.0 / 0.2;
  auto bow = [&](int p, int m, int q) { return (total[p][2] + total[q][2] - 2.0 * total[m][2]) / 10.0; };
  const double along_x = bow(node_at(0.0, 2.5), node_at(5.0, 2.5), node_at(10.0, 2.5));
  const double along_y = bow(node_at(5.0, 0.0), node_at(5.0, 2.5), node_at(5.0, 5.0));
  EXPECT_GT(along_x, 0.0);
  EXPECT_GT(along_y, 0.0);
  EXPECT_NEAR(along_x, kappa * 10.0 * 10.0 / 4.0, 2e-3 * kappa * 25.0);
  EXPECT_NEAR(along_y, kappa * 5.0 * 5.0 / 4.0, 2e-3 * kappa * 6.25);

  // The summary holds the extremes of the total block's rows (to the rows' printed precision).
  double lo[5], hi[5];
  for (int c = 0; c < 5; ++c) {
    lo[c] = 1e300;
    hi[c] = -1e300;
  }
  for (const auto& [row, values] : total)
    for (int c = 0; c < 5; ++c) {
      lo[c] = std::min(lo[c], values[c]);
      hi[c] = std::max(hi[c], values[c]);
    }
  const std::string report = harness::readFile(job + ".WD1");
  auto summary = [&](const char* label, int values) {
    const size_t at = report.find(label);
    std::vector<double> v(values, 0.0);
    EXPECT_NE(at, std::string::npos) << label;
    if (at == std::string::npos) return v;
    std::string tail = report.substr(at + std::string(label).size());
    std::replace(tail.begin(), tail.end(), '~', ' ');
    std::istringstream f(tail);
    for (double& x : v) f >> x;
    return v;
  };
  const double printed = 2e-3;
  const char* axes[] = {"25201 : X direction displacement=", "25202 : Y direction displacement=",
                        "25203 : Z direction displacement="};
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(summary(axes[c], 1)[0], hi[c] - lo[c], printed * (hi[c] - lo[c])) << axes[c];
  EXPECT_NEAR(summary("25204 : Max. total  displacement=", 1)[0], hi[3], printed * hi[3]);
  const std::vector<double> sink = summary("25205 : Sink mark range         =", 3);
  EXPECT_NEAR(sink[0], lo[4], 1e-4);
  EXPECT_NEAR(sink[1], hi[4], 1e-4);
}

// The results file does not depend on the thread count, to the byte: the element loop adds in
// element order and the direct factor runs its BLAS on one thread.
TEST_F(KamrelRun, ResultsDoNotDependOnTheThreadCount) {
  std::string files[2];
  const char* threads[2] = {"OMP_NUM_THREADS=1", "OMP_NUM_THREADS=3"};
  for (int k = 0; k < 2; ++k) {
    const harness::RunResult r = Run({}, {threads[k]});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    files[k] = Masked(harness::readFile(job + ".WR1"));
  }
  EXPECT_EQ(files[0], files[1]);
}

TEST_F(KamrelRun, PartTemperatureProfileAloneGivesOnePass) {
  fs::remove(job + ".RS1");
  WriteProfile(45.0, 55.0);
  const harness::RunResult r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("Solving In-mold"), std::string::npos) << r.out;
  const std::string wr1 = harness::readFile(job + ".WR1");
  EXPECT_NE(wr1.find("[Type_ofStyleStr]\n00002\n0\n[EOF]\n"), std::string::npos);
  Blocks blocks = ReadResults(wr1);
  EXPECT_EQ(blocks.count("Warp_Residual_ResultsStr"), 0u);
  ASSERT_EQ(blocks["Warp_Thermal_ResultsStr"].size(), blocks["Warp_ResultsStr"].size());
  for (const auto& [row, values] : blocks["Warp_ResultsStr"])
    for (int c = 0; c < 4; ++c) EXPECT_EQ(blocks["Warp_Thermal_ResultsStr"][row][c], values[c]) << row;
}

TEST_F(KamrelRun, ProcessorLinesAndStaleResultsFiles) {
  for (int k = 12; k <= 19; ++k) harness::writeFile(job + ".WR" + std::to_string(k), "stale\n");
  harness::writeFile(job + ".TM1", "temporary\n");
  struct Case {
    std::vector<std::string> args;
    const char* threads;
  };
  const Case cases[] = {{{}, "  4"}, {{"-cpu", "0"}, "  4"}, {{"-cpu", "2"}, "  2"}, {{"-cpu", "9"}, "  4"}};
  for (const Case& c : cases) {
    const harness::RunResult r = Run(c.args, {"OMP_NUM_THREADS=4"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string report = harness::readFile(job + ".WD1");
    EXPECT_NE(report.find(" # Maximum number of treads of the run-time system=   4\n"), std::string::npos) << report;
    EXPECT_NE(report.find(std::string(" # Number of processor available of running process= ") + c.threads + "\n"),
              std::string::npos) << report;
    EXPECT_NE(report.find(" # System machine information - Number of processor= "), std::string::npos);
  }
  for (int k = 12; k <= 19; ++k) EXPECT_FALSE(fs::exists(job + ".WR" + std::to_string(k))) << k;
  EXPECT_FALSE(fs::exists(job + ".TM1"));
}

TEST_F(KamrelRun, ReadsTheResidualStressesAndPartTemperaturesTheFillingProgramWrote) {
  // The producer's files as they stand: the filling program runs the sample (post-filling flag
  // on) and leaves .RS1 and .PT1 in place of the fixture's; the warpage program reads both
  // without a mismatch warning and runs both passes.
  fs::remove(job + ".RS1");
  fs::remove(job + ".CT1");
  const harness::RunResult fill = harness::run(FENVARO_EXE, {job, "1@", harness::installDir(), "2@"}, dir.str(), {}, 300.0);
  ASSERT_EQ(fill.exit_code, 0) << fill.out;
  ASSERT_TRUE(fs::exists(job + ".RS1"));
  ASSERT_TRUE(fs::exists(job + ".PT1"));
  const harness::RunResult r = Run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string report = harness::readFile(job + ".WD1");
  EXPECT_EQ(report.find("Warring"), std::string::npos) << report;
  EXPECT_NE(report.find("Analysis has Completed"), std::string::npos) << report;
  EXPECT_NE(harness::readFile(job + ".WR1").find("[Warp_Residual_ResultsStr]"), std::string::npos);
}

TEST_F(KamrelRun, NoExchangedFileStopsWithD1025) {
  fs::remove(job + ".RS1");
  fs::remove(job + ".CT1");
  const harness::RunResult r = Run();
  EXPECT_EQ(r.exit_code, 1) << r.out;
  const std::string report = harness::readFile(job + ".WD1");
  EXPECT_NE(report.find("!! Error D1025 !!"), std::string::npos) << report;
  EXPECT_EQ(report.find("Process information"), std::string::npos) << report;
  EXPECT_EQ(report.rfind("<HTML>\n", 0), 0u) << report;
  EXPECT_FALSE(fs::exists(job + ".WR1"));
}

}  // namespace
