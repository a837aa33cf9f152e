// The XY data files over the records: the global XY data file from the step series, the nodal XY
// data file growing by one column per writing (read back from its working copy, which is checked),
// and the flow-rate history of a straight runner against the flow rate it is filled with.
#include "fenvaro/xydata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fenvaro/arrays.h"
#include "fenvaro/fill.h"
#include "fenvaro/records.h"
#include "runtime/message.h"
#include "runtime/results.h"
#include "tests/fenvaro/fillsolve_support.h"
#include "tests/fenvaro/results_support.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

// Three decimals, as the XY files print their values.
double dRounded(double v) { return std::round(v * 1000.0) / 1000.0; }

class XYDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    restest::vLoadModel(restest::StripTriangles(4), restest::StripNodes(4));
    const std::string stem = (dir.path() / "job").string();
    gFiles.job_path = stem;
    gFiles.gx1 = stem + ".GX1";
    gFiles.px1 = stem + ".PX1";
    gFiles.dp1 = stem + ".DP1";
    gMessageFiles = MessageFiles{};
    gMessageFiles.report = stem + ".KD1";
    harness::writeFile(gMessageFiles.report, "");
  }
  void TearDown() override { gMessageFiles = MessageFiles{}; }

  ResultsContent Read(const std::string& name) {
    ResultsContent c;
    std::string error;
    EXPECT_TRUE(bReadResultsFile(name, c, error)) << error;
    EXPECT_EQ(sCheckResults(c), "");
    return c;
  }

  harness::TempDir dir;
};

// ---- Global XY data ------------------------------------------------------------------------------

// The step output records entry s before it raises the counter to s + 1: the file holds the
// recorded entries, never the entry of the raised counter (a row of zeros or a read past the
// series); the machine-direction column is there only with a machine direction.
TEST_F(XYDataTest, GlobalSeriesHoldsTheRecordedEntries) {
  StepSeries& s = gResults.series;
  for (auto* v : {&s.time, &s.max_pressure, &s.flow_rate, &s.force_x, &s.force_y, &s.force_z, &s.force_machine})
    v->assign(4, 0.0f);   // room for three entries
  for (int k = 1; k <= 3; ++k) {
    s.time[k] = 0.125f * k;
    s.max_pressure[k] = 1.5f * k;
    s.flow_rate[k] = 10.0f + k;
    s.force_x[k] = 0.25f * k;
    s.force_y[k] = 0.5f * k;
    s.force_z[k] = 0.001234f * k;
    s.force_machine[k] = 2.0f * k;
  }
  s.recorded = 3;
  gStep.step = 4;

  struct Case {
    std::array<double, 4> direction;
    std::vector<int> items, colors;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {11000, 11001, 11002, 11003, 11004, 11005}, {0, -1, -2, -3, -4, -5}},
      {{0, 0, 0, 1}, {11000, 11001, 11002, 11007, 11003, 11004, 11005}, {0, -1, -2, -3, -3, -4, -5}},
  };
  for (const Case& c : cases) {
    gCounts.clamp_direction = c.direction;
    SCOPED_TRACE(c.items.size());
    vWriteGlobalXYData();
    const std::string text = harness::readFile(gFiles.gx1);
    EXPECT_EQ(text.find(" " + std::string(94, '-') + "\n"), 0u);
    EXPECT_NE(text.find("   Glength= 3  |   Npen= 3   |   Item=  " + std::to_string(c.items.size()) + "\n"),
              std::string::npos);
    EXPECT_NE(text.find("   StrIndx= 11000  |  Long= 3  |  Wide= 1  |  NodElm=  0  |  Color= 0\n"), std::string::npos);
    const ResultsContent content = Read(gFiles.gx1);
    const ResultsBlock* b = pFindBlock(content, kBlockGlobalXY);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->items.size(), c.items.size());
    for (size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_EQ(b->items[i].iStrIndx, c.items[i]);
      EXPECT_EQ(b->items[i].iColor, c.colors[i]);
    }
    ASSERT_EQ(b->rows.size(), 3u);
    const bool machine = c.items.size() == 7;
    for (int k = 1; k <= 3; ++k) {
      const std::vector<double>& v = b->rows[k - 1].values;
      EXPECT_EQ(b->rows[k - 1].iLabel, k);
      std::vector<double> expected{s.time[k], s.max_pressure[k], s.flow_rate[k]};
      if (machine) expected.push_back(s.force_machine[k]);
      for (float f : {s.force_x[k], s.force_y[k], s.force_z[k]}) expected.push_back(f);
      ASSERT_EQ(v.size(), expected.size());
      for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], expected[i], 5e-4 * std::max(1.0, expected[i])) << i;
    }
  }
}

// ---- Nodal XY data -------------------------------------------------------------------------------

// Each writing adds a time record and a column to both node blocks; the earlier columns come back
// from the working copy unchanged. The first writing's blocks end with their end line too.
TEST_F(XYDataTest, NodalFileGrowsByOneColumnPerWriting) {
  const int nn = gCounts.node_count;
  const double times[] = {0.5, 0.75, 1.25, 2.0};
  std::vector<std::vector<double>> pressure, temperature;   // [writing][node - 1], as written
  for (int k = 1; k <= 4; ++k) {
    gStep.time = times[k - 1];
    std::vector<double> p, t;
    for (int i = 1; i <= nn; ++i) {
      gFlow.pressure[i] = 1.0e6 * (k + 0.12345 * i);
      // Node 3 has no temperature yet in the first two writings: it shows the mould temperature.
      gResults.nodeBulkTemperature[i] = (i == 3 && k <= 2) ? 0.0f : static_cast<float>(480.0 + i - 5.0 * k);
      p.push_back(dRounded(gFlow.pressure[i] / 1e7));
      t.push_back(dRounded((i == 3 && k <= 2) ? 323.15 - 273.15 : gResults.nodeBulkTemperature[i] - 273.15));
    }
    pressure.push_back(p);
    temperature.push_back(t);
    vWriteNodalXYData();
    SCOPED_TRACE("writing " + std::to_string(k));
    EXPECT_EQ(gResults.nodal_xy_records, k);
    const std::string text = harness::readFile(gFiles.px1);
    EXPECT_EQ(text.substr(text.size() - 7), "[EOF]\n\n");
    const ResultsContent c = Read(gFiles.px1);
    ASSERT_EQ(c.blocks.size(), 3u);
    const ResultsBlock& time = c.blocks[0];
    EXPECT_EQ(time.name, kBlockTime);
    ASSERT_EQ(time.rows.size(), static_cast<size_t>(k));
    for (int j = 1; j <= k; ++j) {
      EXPECT_EQ(time.rows[j - 1].iLabel, j);
      EXPECT_DOUBLE_EQ(time.rows[j - 1].values[0], j == 1 ? 0.0 : times[j - 1]);
    }
    for (int b = 1; b <= 2; ++b) {
      const ResultsBlock& block = c.blocks[b];
      EXPECT_EQ(block.name, b == 1 ? kBlockNodalPressureXY : kBlockNodalTemperatureXY);
      ASSERT_EQ(block.items.size(), 1u);
      EXPECT_EQ(block.items[0].iStrIndx, b == 1 ? 12001 : 12002);
      EXPECT_EQ(block.items[0].nWide, k);
      ASSERT_EQ(block.rows.size(), static_cast<size_t>(nn));
      const auto& history = b == 1 ? pressure : temperature;
      for (int i = 1; i <= nn; ++i) {
        EXPECT_EQ(block.rows[i - 1].iLabel, i);
        for (int j = 0; j < k; ++j) EXPECT_NEAR(block.rows[i - 1].values[j], history[j][i - 1], 1e-9) << i << " " << j;
      }
    }
  }
  // The replacement of a missing temperature stays in the field.
  EXPECT_FLOAT_EQ(gResults.nodeBulkTemperature[3], 480.0f + 3 - 20.0f);
}

// A history larger than the reader's buffer (values cut at every buffer boundary) comes back
// unchanged, in every column.
TEST_F(XYDataTest, LargeHistoryComesBackUnchanged) {
  const int nn = 30011, writings = 6;
  gCounts.node_count = nn;
  gCounts.element_count = 2 * nn;
  vAllocateModelArrays();
  for (int k = 1; k <= writings; ++k) {
    for (int i = 1; i <= nn; ++i) {
      gFlow.unknown_number[i] = i;
      gFlow.pressure[i] = 1e4 * ((i * 7919 + k * 104729) % 100003) - 3e8;   // some negative, wide spread
      gResults.nodeBulkTemperature[i] = static_cast<float>(400.0 + (i * k) % 211 + 0.001 * k);
    }
    gStep.time = 0.1 * k;
    vWriteNodalXYData();
  }
  ASSERT_GT(std::filesystem::file_size(gFiles.dp1), 2u << 20);
  const ResultsContent c = Read(gFiles.px1);
  const ResultsBlock* p = pFindBlock(c, kBlockNodalPressureXY);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->rows.size(), static_cast<size_t>(nn));
  for (int i = 1; i <= nn; i += 1) {
    const auto& v = p->rows[i - 1].values;
    ASSERT_EQ(v.size(), static_cast<size_t>(writings));
    for (int k = 1; k <= writings; ++k)
      ASSERT_NEAR(v[k - 1], dRounded((1e4 * ((i * 7919 + k * 104729) % 100003) - 3e8) / 1e7), 1e-9) << i << " " << k;
  }
}

// The value a writing adds is printed as "%7.3lf" prints it, whatever it is: exact ties of three
// decimals (to even), a negative zero and a small negative value, long values.
TEST_F(XYDataTest, NewValuesArePrintedAsPrintfPrintsThem) {
  const double mpa[] = {0.0625, 0.1875, -0.0625, 2.5005, -0.0, -0.0004, 999.9995, 1234567.891, -98765.4321, 1e-9, 12.3456};
  const int nn = gCounts.node_count;
  ASSERT_GE(nn, 1);
  for (const double value : mpa) {
    SCOPED_TRACE(value);
    gResults.nodal_xy_records = 0;
    for (int k = 1; k <= 2; ++k) {
      for (int i = 1; i <= nn; ++i) gFlow.pressure[gFlow.unknown_number[i]] = value * 1e7 * k;
      vWriteNodalXYData();
    }
    char expected[96];
    std::snprintf(expected, sizeof expected, "\n   1  %7.3lf  %7.3lf\n", value, 2 * value);
    EXPECT_NE(harness::readFile(gFiles.px1).find(expected), std::string::npos) << expected;
  }
}

// The rows of the copy are formatted on the run's threads where they stand in their usual form and
// read field by field where they do not: a copy whose rows were written in other forms (values
// with more decimals or a sign, a row over two lines, a blank line, CRLF line ends), at the start,
// at the end and in the middle of the threaded runs, gives the same bytes as the usual copy, on one
// thread and on eight.
TEST_F(XYDataTest, NodalFileIsTheSameOnAnyThreadCountWhateverFormTheCopyHas) {
  const int nn = 5003;
  gCounts.node_count = nn;
  gCounts.element_count = 2 * nn;
  vAllocateModelArrays();
  auto vSetValues = [&](int k) {
    for (int i = 1; i <= nn; ++i) {
      gFlow.unknown_number[i] = i;
      gFlow.pressure[i] = 1e3 * ((i * 7919 + k * 104729) % 100003) - 3e7;
      gResults.nodeBulkTemperature[i] = static_cast<float>(400.0 + (i * k) % 211 + 0.001 * k);
    }
    gStep.time = 0.1 * k;
  };
  gSwitches.thread_count = 1;
  for (int k = 1; k <= 3; ++k) {
    vSetValues(k);
    vWriteNodalXYData();
  }
  const std::string copy = harness::readFile(gFiles.dp1);
  vSetValues(4);
  auto sNext = [&](const std::string& text, int threads) {
    harness::writeFile(gFiles.dp1, text);
    gResults.nodal_xy_records = 3;
    gSwitches.thread_count = threads;
    vWriteNodalXYData();
    std::string files = harness::readFile(gFiles.px1) + harness::readFile(gFiles.dp1);
    const size_t date = files.find(" Date/time : ");   // the clock's line of the head
    if (date != std::string::npos) files.erase(date, files.find('\n', date) - date);
    return files;
  };
  const std::string expected = sNext(copy, 1);

  // The row of a node in the pressure block (rows are "node  v  v  v").
  auto nRowStart = [&](const std::string& text, int node) {
    const size_t block = text.find("Glength= " + std::to_string(nn));
    std::string label(1, '\n');
    label.append(std::to_string(node)).append(2, ' ');
    const size_t at = text.find(label, block);
    EXPECT_NE(at, std::string::npos);
    return at + 1;
  };
  // `line` with `text` in place of its characters [from, to).
  auto sSpliced = [](const std::string& line, size_t from, size_t to, const char* text) {
    std::string out(line, 0, from);
    out.append(text).append(line, to, std::string::npos);
    return out;
  };
  std::string other = copy;
  for (int node : {4900, 2501, 1002, 304, 2}) {   // from the end, so that earlier positions stand
    const size_t row = nRowStart(other, node), end = other.find('\n', row);
    std::string line = other.substr(row, end - row);
    const size_t first = line.find('.') + 4;   // the end of the first value
    switch (node % 5) {
      case 0: line = sSpliced(line, first, first, "00"); break;   // more decimals
      case 1: {   // the first value in exponent form ("-1.234" as "-1234e-3")
        const size_t start = line.find_first_not_of(' ', line.find(' '));
        std::string value(line, start, first - start);
        value.erase(value.find('.'), 1);
        value.append("e-3");
        line = sSpliced(line, start, first, value.c_str());
        break;
      }
      case 2: line = sSpliced(line, first, first, "\n"); break;   // the row over two lines
      case 4: line = sSpliced(line, 0, 0, "\n"); break;           // a blank line before the row
      default: break;
    }
    other.replace(row, end - row, line);
  }
  std::string crlf;
  for (char c : copy) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  struct Case {
    const char* name;
    const std::string& text;
  };
  const Case cases[] = {{"usual", copy}, {"other forms", other}, {"CRLF", crlf}};
  for (const Case& c : cases) {
    for (int threads : {1, 8}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      EXPECT_TRUE(sNext(c.text, threads) == expected);
    }
  }
  gSwitches.thread_count = 1;
}

// A working copy that is missing, cut short or garbled stops the run with a message naming it
// (never an endless search, never garbage in the nodal file).
TEST_F(XYDataTest, DamagedWorkingCopyStopsTheRun) {
  for (int k = 1; k <= 2; ++k) {
    gStep.time = k;
    vWriteNodalXYData();
  }
  const std::string copy = harness::readFile(gFiles.dp1), nodal = harness::readFile(gFiles.px1);
  ASSERT_FALSE(copy.empty());
  struct Case {
    const char* name;
    std::string text;   // the copy's damaged content; empty: no copy at all
  };
  std::string garbled = copy;
  garbled[garbled.rfind('.') - 1] = 'x';
  std::string extra_record = copy;
  extra_record.replace(extra_record.find("Glength= 2"), 10, "Glength= 3");
  const Case cases[] = {
      {"missing", ""},
      {"cut short", copy.substr(0, copy.size() / 2)},
      {"ends after the time block", copy.substr(0, copy.find("Glength", copy.find("StrIndx")))},
      {"garbled value", garbled},
      {"record count", extra_record},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.text.empty()) fs::remove(gFiles.dp1);
    else harness::writeFile(gFiles.dp1, c.text);
    harness::writeFile(gMessageFiles.report, "");
    EXPECT_EXIT(vWriteNodalXYData(), ::testing::ExitedWithCode(1), "");
    EXPECT_NE(harness::readFile(gMessageFiles.report).find("The file " + gFiles.dp1 + " cannot be read back"),
              std::string::npos);
    // The nodal file of the last writing stands, and nothing half written is left beside it.
    EXPECT_EQ(harness::readFile(gFiles.px1), nodal);
    EXPECT_FALSE(fs::exists(gFiles.px1 + ".new"));
    EXPECT_FALSE(fs::exists(gFiles.dp1 + ".new"));
  }
}

// A value beyond the range of the files (a flow rate past the float range of the series, a NaN
// pressure) stops the run before the file is touched: the last writing's file stays as it was.
TEST_F(XYDataTest, ValuesThatAreNotFiniteStopBeforeTheFileIsTouched) {
  StepSeries& s = gResults.series;
  for (auto* v : {&s.time, &s.max_pressure, &s.flow_rate, &s.force_x, &s.force_y, &s.force_z, &s.force_machine})
    v->assign(3, 1.0f);
  s.recorded = 2;
  vWriteGlobalXYData();
  vWriteNodalXYData();
  const std::string gx1 = harness::readFile(gFiles.gx1), px1 = harness::readFile(gFiles.px1);
  s.flow_rate[2] = static_cast<float>(1e158);
  EXPECT_EXIT(vWriteGlobalXYData(), ::testing::ExitedWithCode(1), "");
  gFlow.pressure[3] = std::nan("");
  EXPECT_EXIT(vWriteNodalXYData(), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(harness::readFile(gFiles.gx1), gx1);
  EXPECT_EQ(harness::readFile(gFiles.px1), px1);
  EXPECT_NE(harness::readFile(gMessageFiles.report).find("not finite"), std::string::npos);
}

}  // namespace

// ---- Flow-rate history ---------------------------------------------------------------------------

namespace {

using filltest::FillSolveTest;

constexpr double kFlowRate = 25.0;   // cm3/s: 50 % of the 50 cm3/s maximum of the process lines

// A straight runner of 20 two-node elements along x, gated at node 1, a constant-property melt
// under constant Q. What flows through a filled node is Q: at the gate, inside the runner; a node
// the melt has not filled shows 0.
TEST_F(FillSolveTest, FlowRateHistoryOfAStraightRunnerShowsTheFlowRate) {
  const int segments = 20;
  std::vector<pretest::ElementLine> elements;
  std::vector<pretest::NodeLine> nodes;
  for (int k = 0; k <= segments; ++k) nodes.push_back({10.0 * k / segments, 0.0, 0.0});
  for (int k = 1; k <= segments; ++k) elements.push_back({k, k + 1, 0, 0.4, 2});
  const std::string listed = "[Gate_Flow_Rate_Info]\n      3\n      1\n      8\n     21\n";
  Prepare(pretest::Geometry(elements, nodes), inputtest::BoundaryFile(filltest::kGateAtNode1, listed), {{31006, 100.0}});
  gProcess.switch_over_fraction = 2.0;   // flow-rate control to the end
  Run();
  const float filled_at = gFlow.fill_time[8];

  std::istringstream in(harness::readFile(gFiles.qx1));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "3");
  std::getline(in, line);
  EXPECT_EQ(line, "1   8   21   ");
  int before = 0, after = 0;
  while (std::getline(in, line)) {
    double t, gate, inner, last;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf %lf", &t, &gate, &inner, &last), 4) << line;
    EXPECT_NEAR(gate, kFlowRate, 0.01 * kFlowRate) << line;
    EXPECT_EQ(last, 0.0) << line;
    if (t < filled_at - 1e-6) {
      EXPECT_EQ(inner, 0.0) << line;
      ++before;
    } else if (t > filled_at + 1e-6) {
      EXPECT_NEAR(inner, kFlowRate, 0.01 * kFlowRate) << line;
      ++after;
    }
  }
  EXPECT_GT(before, 3);
  EXPECT_GT(after, 3);
}

}  // namespace
