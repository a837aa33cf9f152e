// The filling program end to end over the time loop: the sample job from the first step through
// filling and packing (step table, stage messages in order, closing lines in console, log and
// report; the residual stresses it hands on), the same job without a packing stage (it stops after the cavity-full step), and the
// weld-line program (a recording stand-in) started once at the switch from filling.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "model/exchange.h"
#include "runtime/items.h"
#include "tests/e2e/fenvaro_results.h"
#include "tests/e2e/fenvaro_texts.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

struct StepLine {
  int number = 0;
  double time = 0.0;
  int unfilled = 0;
};

// The step lines of a console or log text, in order.
std::vector<StepLine> StepLines(const std::string& text) {
  static const std::regex line(R"(^ *([0-9]+) +([0-9.]+) +[0-9.]+\| +\S+ +\S+ +[0-9.]+ +([0-9]+) +\S+ +[A-Z] +[0-9]+$)");
  std::vector<StepLine> steps;
  for (const std::string& l : harness::lines(text)) {
    std::smatch m;
    if (std::regex_match(l, m, line)) steps.push_back({std::stoi(m[1]), std::stod(m[2]), std::stoi(m[3])});
  }
  return steps;
}

// Positions of `what` in `text`, in order, each searched after the previous one.
bool InOrder(const std::string& text, const std::vector<std::string>& what, std::string& missing) {
  size_t at = 0;
  for (const std::string& w : what) {
    const size_t found = text.find(w, at);
    if (found == std::string::npos) {
      missing = w;
      return false;
    }
    at = found + w.size();
  }
  return true;
}

// The sample job in a folder whose path holds blanks and shell characters, with an installation of
// its own that carries the weld-line stand-in.
class FenvaroRun : public ::testing::Test {
 protected:
  void SetUp() override {
    install = dir.path() / "inst dir";
    fs::copy(harness::installDir(), install, fs::copy_options::recursive);
    weld = install / "Software/R-Oridu/Weld";
    fs::create_directories(weld);
    fs::copy_file(WELDLINE_STANDIN_EXE, weld / "Vetrel.exe");
    const fs::path folder = dir.path() / "my job; $(x) 'q'";
    fs::create_directories(folder);
    job = (folder / "plate").string();
    harness::copyJobAs(fs::path(SUITE_SAMPLES_DIR) / "plate", job);
    // The sample ships residual stresses for the warpage program alone: the run must write its own.
    fs::remove(job + ".RS1");
  }

  void SetProcessValue(const std::string& label_and_id, const std::string& value) {
    std::string prc = harness::readFile(job + ".PRC");
    const std::regex line("(" + label_and_id + R"( *= *[0-9]+ *= *)[0-9.]+)");
    prc = std::regex_replace(prc, line, "$1" + value);
    harness::writeFile(job + ".PRC", prc);
  }

  harness::RunResult Run() {
    // One thread: the model is small, and the tests run side by side.
    return harness::run(FENVARO_EXE, {job, "1@", install.string() + "/", "2@", "-cpu", "1"}, "", {}, 600);
  }

  std::string WeldLineCalls() const { return harness::readFile(weld / "args.txt"); }

  harness::TempDir dir;
  fs::path install, weld;
  std::string job;
};

const std::vector<std::string> kSwitchMessages = {
    "     The cells have filled 100%\n",
    "     Welding line calculating ...\n",
    "\n# DEDI-DEDE/Surface Thermoplastic Filling process is end.\n",
    "\n# DEDI-DEDE/Surface Thermoplastic Packing process is beginning ......\n\n",
    "\n# PACK ANALYSIS #\n",
};

TEST_F(FenvaroRun, SampleJobRunsThroughFillingAndPacking) {
  const harness::RunResult r = Run();
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string console = harness::mask(r.out);
  const std::string log = harness::readFile(job + ".KLG1");
  const std::string report = harness::mask(harness::readFile(job + ".KD1"));

  // Console and log carry the same step table, numbered from 1 without a gap, with its head
  // before the steps 1, 16, 31, ...
  const std::vector<StepLine> steps = StepLines(log);
  ASSERT_GT(steps.size(), 20u);
  for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i].number, static_cast<int>(i) + 1);
  const std::string head = "\n  I  Time(s) Pres(Mpa)|(psi)  Mrate(g/s)  Fvol(%)  UF     ErP     FR  IR \n" +
                           std::string(72, '-') + "\n";
  size_t heads = 0;
  for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) ++heads;
  EXPECT_EQ(heads, (steps.size() + 14) / 15);
  EXPECT_EQ(StepLines(console).size(), steps.size());

  // Filling shows its tenths, then the switch messages in order, then packing steps to the end.
  std::vector<std::string> order;
  for (int share = 10; share <= 90; share += 10) order.push_back("The cells have filled " + std::to_string(share) + " %\n");
  order.insert(order.end(), kSwitchMessages.begin(), kSwitchMessages.end());
  std::string missing;
  EXPECT_TRUE(InOrder(log, order, missing)) << missing << "\n" << log;
  EXPECT_TRUE(InOrder(console, order, missing)) << missing;
  const size_t pack = log.find("\n# PACK ANALYSIS #\n");
  const std::vector<StepLine> packing = StepLines(log.substr(pack));
  ASSERT_GT(packing.size(), 5u);
  for (const StepLine& s : packing) EXPECT_EQ(s.unfilled, 0);
  // The last filling step is the one in which every node was reached (fronts may remain): the
  // switch messages follow it directly.
  const size_t switch_at = log.find(kSwitchMessages[0]);
  const std::vector<StepLine> filling = StepLines(log.substr(0, pack));
  EXPECT_EQ(StepLines(log.substr(0, switch_at)).size(), filling.size());
  EXPECT_GT(filling.back().unfilled, 0);

  // The run ends in the step in which the packing time reaches the 10 s of packing: about 10 s
  // after the cavity was full, and not one step later.
  const double full = filling.back().time;
  const double last = packing.back().time, before = packing[packing.size() - 2].time;
  EXPECT_GE(last - full, 10.0 - 0.05);
  EXPECT_LT(before - full, 10.0);

  // The model statistics and volumes of the filling stage are in the report; the closing lines in
  // console and report; the log ends with the last step.
  for (const char* line : {"<br>   No. of Nodes...................= 235\n", "<br>   Input Gate No. ................= 235\n",
                           "<br>   Total Volume..........=   10.80 cm3 (  0.37 Ounces)\n"})
    EXPECT_NE(report.find(line), std::string::npos) << line;
  const std::string closing = fenvarotext::ForJob(fenvarotext::kReportClosing, job);
  ASSERT_GE(report.size(), closing.size());
  EXPECT_EQ(report.substr(report.size() - closing.size()), closing);
  const std::string console_closing = fenvarotext::ForJob(fenvarotext::kConsoleClosing, job);
  ASSERT_GE(console.size(), console_closing.size());
  EXPECT_EQ(console.substr(console.size() - console_closing.size()), console_closing);
  EXPECT_EQ(report.find("Welding line calculating"), std::string::npos);   // step output: console and log
  const std::vector<std::string> log_lines = harness::lines(log);
  EXPECT_EQ(StepLines(log_lines.back() + "\n").size(), 1u) << log_lines.back();

  // The weld-line program got its two words once, at the switch.
  EXPECT_EQ(WeldLineCalls(), "[ ]\n[" + job + ".PG1]\n--\n");

  // The residual stresses for the warpage program: one record per element of the part geometry
  // file, each passing its record test. The plate, cooled in the mould from the melt, is in tension
  // in both directions, below the stress of a layer held in all three directions over the whole
  // drop, E alpha (T_melt - T_mould) / (1 - 2 nu) (the sample's polymer: 1.34e10 dyn/cm2, 9e-5 1/K,
  // 0.40; 230 and 50 degC).
  const double bound = 1.34e10 * 9.0e-5 * (230.0 - 50.0) / (1.0 - 2.0 * 0.40);
  FILE* rs1 = std::fopen((job + ".RS1").c_str(), "r");
  ASSERT_NE(rs1, nullptr);
  char title[256];
  ASSERT_NE(std::fgets(title, sizeof title, rs1), nullptr);
  EXPECT_STREQ(title, kResidualStressTitle);
  ResidualStressRecord rec;
  std::vector<ResidualStressRecord> stresses;   // every record, for the flow-direction check below
  int records = 0, triangles = 0;
  for (RecordRead got; (got = eReadResidualStressRecord(rs1, rec)) != RecordRead::End;) {
    ASSERT_EQ(got, RecordRead::Record) << "after record " << records;
    EXPECT_EQ(rec.element, ++records);
    stresses.push_back(rec);
    if (rec.n == Vector3{0.0, 0.0, 0.0}) continue;   // a sprue element
    ++triangles;
    EXPECT_TRUE(bResidualStressRecordSound(rec)) << rec.element;
    EXPECT_GT(rec.stress1, 0.0) << rec.element;
    EXPECT_GT(rec.stress2, 0.0) << rec.element;
    EXPECT_LT(rec.stress1, bound) << rec.element;
    EXPECT_LT(rec.stress2, bound) << rec.element;
  }
  std::fclose(rs1);
  EXPECT_EQ(records, 404);   // 400 triangles and 4 sprue elements
  EXPECT_EQ(triangles, 400);
  // The records' first axis runs down the end-of-filling pressures of the filling results (the
  // flow direction, without fibres), and the gate's melt-front temperature is the melt's.
  const fenvaroresults::NodeItems fr1 = fenvaroresults::FillingResults(job + ".FR1");
  const fenvaroresults::FlowAlignment along = fenvaroresults::AlignmentWithPressureDescent(
      job + ".PG1", fr1, stresses, 0.95);
  EXPECT_EQ(along.triangles, 400);
  EXPECT_GE(along.along, 0.95 * along.triangles) << along.along;
  EXPECT_NEAR(fr1.dValue(kItemFrontTemperature, 235), 230.0, 1.0);
  EXPECT_EQ(harness::lines(harness::readFile(job + ".PT1")).size(), 405u);
}

TEST_F(FenvaroRun, WithoutPackingTheRunStopsAfterTheCavityFullStep) {
  SetProcessValue("Post-filling stage", "0");
  const harness::RunResult r = Run();
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string log = harness::readFile(job + ".KLG1");
  const std::vector<StepLine> steps = StepLines(log);
  ASSERT_FALSE(steps.empty());
  for (size_t i = 1; i < steps.size(); ++i) EXPECT_LE(steps[i].unfilled, steps[i - 1].unfilled) << steps[i].number;
  std::string missing;
  EXPECT_TRUE(InOrder(log, {kSwitchMessages[0], kSwitchMessages[1]}, missing)) << missing;
  EXPECT_EQ(log.find("Packing process is beginning"), std::string::npos);
  EXPECT_EQ(log.find("PACK ANALYSIS"), std::string::npos);
  // The cavity-full step is the last one: nothing follows the switch in the log.
  EXPECT_EQ(log.substr(log.size() - std::string(kSwitchMessages[1]).size()), kSwitchMessages[1]);
  EXPECT_NE(harness::mask(r.out).find(fenvarotext::ForJob(fenvarotext::kConsoleClosing, job)), std::string::npos);
  EXPECT_EQ(WeldLineCalls(), "[ ]\n[" + job + ".PG1]\n--\n");
}

}  // namespace
