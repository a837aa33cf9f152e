// The shared input readers on small files: a compute data section chosen by name (and the
// installation's default), [Flpk_ProcessData] by position with the next section on the same
// stream, polymer sections read as far as each program reads them, the part geometry into its
// plain record, and the channel geometry and circuit lines.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "model/channelgeometry.h"
#include "model/computedata.h"
#include "model/partgeometry.h"
#include "model/polymer.h"
#include "model/processdata.h"
#include "runtime/inputfile.h"
#include "runtime/labelled.h"
#include "runtime/message.h"
#include "runtime/platform.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

// A job folder with a small installation (language string file and unit file) and a report.
class ModelReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    const int null = open("/dev/null", O_RDONLY);   // key waits return at once
    dup2(null, 0);
    close(null);
    vSetRetryPauseMs(0);
    fs::create_directories(dir.path() / "Standard");
    std::ostringstream strings;
    strings << "String table of the tests\n[Language= ENGLISH]\n";
    for (int i = 1; i <= 10; ++i) strings << 30000 + i << "  1  Item " << i << "\n";
    for (int i = 1; i <= 15; ++i) strings << 31000 + i << "  3  Process " << i << "\n";
    harness::writeFile(dir.path() / "Standard/String.STD", harness::utf16(strings.str()));
    harness::writeFile(dir.path() / "Standard/Unit.STD", "Units\n[Unit= Metrics]\n1       -\n3       oC\n");
    gLabelled.string_file = Path("Standard/String.STD");
    gLabelled.unit_file = Path("Standard/Unit.STD");
    gMessageFiles = MessageFiles{};
    gMessageFiles.report = Path("job.KD1");
    gMessageFiles.log = Path("job.KLG1");
    harness::writeFile(gMessageFiles.report, "");
  }
  void TearDown() override {
    vCloseMessageFile();
    vSetRetryPauseMs(1000);
  }
  std::string Path(const std::string& name) const { return (dir.path() / name).string(); }
  std::string Write(const std::string& name, const std::string& text) const {
    harness::writeFile(dir.path() / name, text);
    return Path(name);
  }
  std::string Report() const { return harness::readFile(gMessageFiles.report); }

  harness::TempDir dir;
};

// A compute data section of `count` value lines, value i = base + i.
std::string ComputeSection(const char* name, int count, double base) {
  std::ostringstream s;
  s << name << "\n  item = id = unit = value\n  ----\n";
  for (int i = 1; i <= count; ++i) s << "  Item " << i << " = " << 30000 + i << " = 1 = " << base + i << "\n";
  return s.str();
}

TEST_F(ModelReaders, ComputeSectionByNameAndTheDefaultFile) {
  // The warpage section stands after the filling program's; with the job's file missing the
  // default one is read.
  const std::string file = ComputeSection("[Flpk_ComputeData]", 10, 100.0) + ComputeSection("[Warp_ComputeData]", 10, 0.5);
  const std::string fallback = Write("File.CPU", file);
  ComputeDataValues values;
  int hooked = 0;
  vReadComputeSection(Path("job.CPU"), fallback, "[Warp_ComputeData]", 10, values, [&](int position, double, int) {
    ++hooked;
    vMessage(kStream, "|%d\n", position);
    return true;
  });
  EXPECT_EQ(values.file_name, fallback);
  ASSERT_EQ(values.value.size(), 11u);
  for (int i = 1; i <= 10; ++i) {
    EXPECT_DOUBLE_EQ(values.value[i], 0.5 + i) << i;
    EXPECT_EQ(values.result[i], 1) << i;
  }
  EXPECT_EQ(hooked, 10);
  const std::string report = Report();
  EXPECT_NE(report.find("\n\n<br>\n   Item 1\n"), std::string::npos) << report;
  EXPECT_NE(report.find("|10\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("1.01e+02"), std::string::npos) << "the filling program's section was read";
}

TEST_F(ModelReaders, ComputeSectionMissingStops) {
  const std::string job = Write("job.CPU", ComputeSection("[Flpk_ComputeData]", 10, 0.0));
  ComputeDataValues values;
  EXPECT_EXIT(vReadComputeSection(job, Path("none.CPU"), "[Cool_ComputeData]", 10, values),
              ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(vReadComputeSection(Path("none.CPU"), Path("none2.CPU"), "[Cool_ComputeData]", 10, values),
              ::testing::ExitedWithCode(1), "");
}

TEST_F(ModelReaders, ProcessValuesByPositionThenTheNextSection) {
  // By position: line k stands for id 31000 + k whatever id the line gives (here every line
  // gives 31002's), so line 2 is the melt temperature and line 15 the second material's.
  std::ostringstream s;
  s << "[Flpk_ProcessData]\n";
  const double values[16] = {0, 1.5, 230, 40, 150, 50, 99, 1, 5, 10, 1, 1, 2, 30, 1, 240};
  for (int i = 1; i <= 15; ++i) s << "  value = " << 31000 + i << " = 3 = " << values[i] << "\n";
  s << "  more = 31002 = 3 = 999\n[Warp_ProcessData]\n  reference = 31002 = 3 = 25\n";
  FILE* in = std::fopen(Write("job.PRC", s.str()).c_str(), "r");
  ASSERT_NE(in, nullptr);
  vOpenAddedMessageFile();
  ProcessParameters p;
  dReadProcessSection(in, Path("job.PRC"), p, ProcessValueKey::kPosition, 15);
  EXPECT_DOUBLE_EQ(p.melt_temperature, 230 + 273.15);
  EXPECT_DOUBLE_EQ(p.mould_temperature, 40 + 273.15);
  EXPECT_DOUBLE_EQ(p.max_injection_pressure, 150e7);
  EXPECT_EQ(p.post_filling_flag, 1);
  EXPECT_EQ(p.fibre_switch, 1);
  EXPECT_EQ(p.fibre_content_kind, 2);
  EXPECT_DOUBLE_EQ(p.fibre_volume_fraction, 0.3);   // kind 2: by volume
  EXPECT_EQ(p.fibre_weight_fraction, 0.0);
  EXPECT_EQ(p.coinjection_switch, 1);
  EXPECT_DOUBLE_EQ(p.melt_temperature2, 240 + 273.15);
  // The same stream goes on to the warpage program's section.
  EXPECT_TRUE(bFindSectionLine(in, "[Warp_ProcessData]"));
  std::fclose(in);
  vCloseMessageFile();
  const std::string report = Report();
  EXPECT_NE(report.find(" (4.46e+02 oF)\n"), std::string::npos) << report;         // 230 degC
  EXPECT_NE(report.find(" (2.18e+04 psi)\n"), std::string::npos) << report;        // 150 MPa
  EXPECT_NE(report.find(" (1.69e+00 Ounces/sec)\n"), std::string::npos) << report;  // 50 cm3/s
  EXPECT_EQ(report.find("9.99e+02"), std::string::npos) << "read past 15 lines";
}

// A polymer section of lines 1 to 27 (line 13 with its second row), each given after its "=".
std::string PolymerSection(const std::string& name, const std::string& fibre, const std::string& shear) {
  const char* const lines[28] = {"",          "1",          "0",       " Resin A",  " Grade 1",
                                 "1.0",       "2.0",        "90.0",    "2  100 120", "1  2.2e7",
                                 "1  1.8e4",  "1  1.0e4",   "1  0.95", "1  1.0",     "1  5.0e-5",
                                 "2  1.0e10 3.0e10",         "2  0.40 0.35",         "0",
                                 "0",         "1  2.5",     "",        "0",          "0",
                                 "2  1.0 2.0", "1  1.0",    "1  2.0",  "1  3.0",     ""};
  std::ostringstream s;
  s << name << "\n";
  for (int i = 1; i <= 27; ++i) {
    const std::string text = i == 20 ? fibre : i == 27 ? shear : lines[i];
    s << "Line " << i << " = " << text << "\n";
    if (i == 13) s << "   1  3.0\n";
  }
  return s.str();
}

TEST_F(ModelReaders, PolymerSectionAsFarAsEachProgramReads) {
  const std::string file = Write("job.MAL", "Polymer data\n" + PolymerSection("[First_Kind]", "3  1 25 3e-6", "0") +
                                                "After the section\n");
  struct Case {
    int last_line;
    bool skip_5_to_7;
  };
  for (const Case c : {Case{kPolymerCureLine, false}, Case{kPolymerShrinkageLine, false},
                       Case{kPolymerShearModulusLine, true}}) {
    SCOPED_TRACE(c.last_line);
    harness::writeFile(gMessageFiles.report, "");
    FILE* in = std::fopen(file.c_str(), "r");
    ASSERT_TRUE(bFindSectionLine(in, "[First_Kind]"));
    vOpenAddedMessageFile();
    PolymerSectionLines lines;
    PolymerFibreSet fibre;
    EXPECT_TRUE(bReadPolymerSection(in, "[First_Kind]", PolymerReadOptions{file, c.last_line, c.skip_5_to_7}, lines,
                                    fibre));
    vCloseMessageFile();
    // The stream stands after the last line read.
    InputLine next;
    ASSERT_TRUE(bReadInputLine(in, next));
    std::fclose(in);
    const std::string report = Report();
    EXPECT_EQ(next.text, c.last_line == kPolymerCureLine      ? "Line 18 = 0"
                         : c.last_line == kPolymerShrinkageLine ? "Line 24 = 1  1.0"
                                                                : "After the section");
    // Line 8 in kelvin, the modulus descending, the expansion doubled.
    EXPECT_DOUBLE_EQ(lines.property[kPolymerTransitionLine].values[2], 393.15);
    EXPECT_DOUBLE_EQ(lines.property[kPolymerModulusLine].values[1], 3.0e10);
    EXPECT_EQ(lines.property[kPolymerExpansionLine].count, 2);
    EXPECT_EQ(report.find("Line 5 =") == std::string::npos, c.skip_5_to_7) << report;
    EXPECT_DOUBLE_EQ(lines.ejection_temperature, c.skip_5_to_7 ? 0.0 : 90.0 + 273.15);
    if (c.last_line >= kPolymerShrinkageLine) {
      EXPECT_EQ(fibre.count, 3);
      EXPECT_DOUBLE_EQ(fibre.values[kFibreAspectRatio], 25.0);
      EXPECT_DOUBLE_EQ(fibre.values[kFibreExpansion], 3e-6);
      EXPECT_EQ(fibre.values[kFibreModulus], kFibreValueUnset);
    } else {
      EXPECT_EQ(fibre.count, 0);
    }
    const PolymerLine& shear = lines.property[kPolymerShearModulusLine];
    if (c.last_line == kPolymerShearModulusLine) {
      // Count 0: E1 / (2 (1 + nu1)) of the ordered lines 15 and 16.
      ASSERT_EQ(shear.count, 1);
      EXPECT_DOUBLE_EQ(shear.values[1], 3.0e10 / 2.7);
    } else {
      EXPECT_EQ(shear.count, 0);
    }
  }
}

TEST_F(ModelReaders, PolymerCureLineEndsTheReading) {
  std::string section = PolymerSection("[First_Kind]", "0", "0");
  section.replace(section.find("Line 17 = 0"), 11, "Line 17 = 3  1 2 3");
  const std::string file = Write("job.MAL", "Polymer data\n" + section);
  FILE* in = std::fopen(file.c_str(), "r");
  ASSERT_TRUE(bFindSectionLine(in, "[First_Kind]"));
  vOpenAddedMessageFile();
  PolymerSectionLines lines;
  PolymerFibreSet fibre;
  EXPECT_FALSE(bReadPolymerSection(in, "[First_Kind]", PolymerReadOptions{file, kPolymerShearModulusLine, true},
                                   lines, fibre));
  vCloseMessageFile();
  InputLine next;
  ASSERT_TRUE(bReadInputLine(in, next));
  std::fclose(in);
  EXPECT_EQ(next.text, "Line 18 = 0");
  EXPECT_EQ(lines.property[kPolymerCureLine].count, 3);
}

TEST_F(ModelReaders, PartGeometryIntoItsRecord) {
  // Two triangles (one with a divisor), a runner, a connector of zero diameter and a triangle of
  // zero thickness (D4016); factors 2 and 10.
  const std::string file = Write("job.PG1",
                                 "/* part\n */\n5 5 2.0 10.0\n"
                                 "1 1 2 3 0.1 1 0.0 0.0 2.0\n"
                                 "2 2 3 4 0.1 1 0.0 0.0\n"
                                 "3 4 5 0 0.3 2 40.0 0.0\n"
                                 "4 1 5 0 0.0 -1 0.0 0.0\n"
                                 "5 1 3 5 0.0 1 0.0 0.0\n"
                                 "1 0 0 0 0\n2 1 0 0 0\n3 1 1 0 0\n4 0 1 0 2\n5 0.5 2 0 0\n");
  PartModel part;
  vReadPartGeometry(part, file);
  EXPECT_EQ(part.header.element_count, 5);
  EXPECT_EQ(part.header.node_count, 5);
  EXPECT_EQ(part.node3[3], 0);
  EXPECT_EQ(part.code[4], -1);
  EXPECT_DOUBLE_EQ(part.thickness[1], 0.2);
  EXPECT_DOUBLE_EQ(part.thickness[3], 0.6);
  EXPECT_DOUBLE_EQ(part.divisor[1], 2.0);
  EXPECT_EQ(part.divisor[2], 0.0);
  EXPECT_DOUBLE_EQ(part.wall_celsius[3], 40.0);
  EXPECT_DOUBLE_EQ(part.x[5], 5.0);
  EXPECT_DOUBLE_EQ(part.y[5], 20.0);
  EXPECT_EQ(part.node_code[4], 2);
  EXPECT_EQ(part.summary.runner_count, 2);
  EXPECT_EQ(part.summary.thickness_correction, 0);
  EXPECT_EQ(part.summary.errors, 1);   // D4016 for element 5 only
  EXPECT_EQ(part.summary.nodes_in_order, 5);
  EXPECT_DOUBLE_EQ(part.summary.coordinate_sum[1], 25.0);
  const std::string report = Report();
  EXPECT_NE(report.find("D4016 !!  Part element #     5 "), std::string::npos) << report;
  EXPECT_EQ(report.find("element #     4 "), std::string::npos) << report;
  EXPECT_NE(report.find(" # Thickness Correction=  0\n"), std::string::npos) << report;
}

TEST_F(ModelReaders, PartGeometryNumberingAndTruncation) {
  // Element numbers 1, 2, 4 of 3: D4006 for 4 and D4007; the line without a slot is not handed on.
  const std::string file = Write("job.PG1",
                                 "/* part\n */\n3 3 1.0 1.0\n1 1 2 3 0.1 1 0 0\n2 1 2 3 0.1 1 0 0\n4 1 2 3 0.1 1 0 0\n"
                                 "1 0 0 0 0\n2 1 0 0 0\n3 1 1 0 0\n");
  int handed = 0;
  PartGeometryHooks hooks;
  hooks.element = [&handed](const PartElementLine&) { ++handed; };
  PartGeometrySummary summary;
  vReadPartGeometryLines(file, PartGeometryOptions{false}, hooks, summary);
  EXPECT_EQ(handed, 2);
  EXPECT_EQ(summary.errors, 1);
  const std::string report = Report();
  EXPECT_NE(report.find("D4006 !!  Elm. #     4 of Part not continuous"), std::string::npos) << report;
  EXPECT_NE(report.find("D4007"), std::string::npos) << report;
  EXPECT_EQ(report.find("Thickness Correction"), std::string::npos) << report;
  // A file that ends before its node lines stops the run; so does a missing file (D1020).
  const std::string cut = Write("cut.PG1", "/* part\n */\n1 3 1.0 1.0\n1 1 2 3 0.1 1 0 0\n1 0 0 0 0\n2 1 0 0 0\n");
  PartModel part;
  EXPECT_EXIT(vReadPartGeometry(part, cut), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(vReadPartGeometry(part, Path("none.PG1")), ::testing::ExitedWithCode(1), "");
}

TEST_F(ModelReaders, ChannelGeometryAndCircuitLines) {
  const std::string file = Write("job.CG3",
                                 "/* channels\n */\n2 3 1.0 2.0\n"
                                 "1 1 2 0 0.8 20 25.0 100.0\n"
                                 "2 2 x 0 0.8 22 0.5 0.0\n"
                                 "1 0 0 0 0\n2 5 0 0 0\n3 5 5 0\n");
  FILE* in = nullptr;
  ChannelHeader header;
  ASSERT_EQ(nOpenChannelGeometry(file, &in, header), LineRead::kRead);
  EXPECT_EQ(header.elements, 2);
  EXPECT_EQ(header.nodes, 3);
  EXPECT_DOUBLE_EQ(header.coordinate_scale, 2.0);
  ChannelElementLine e;
  ASSERT_EQ(nReadChannelElementLine(in, e), LineRead::kRead);
  EXPECT_EQ(e.code, kChannelCode);
  EXPECT_DOUBLE_EQ(e.value1, 25.0);
  EXPECT_DOUBLE_EQ(e.value2, 100.0);
  EXPECT_EQ(nReadChannelElementLine(in, e), LineRead::kUnreadable);   // the next line is read all the same
  ChannelNodeLine n;
  ASSERT_EQ(nReadChannelNodeLine(in, n), LineRead::kRead);
  ASSERT_EQ(nReadChannelNodeLine(in, n), LineRead::kRead);
  EXPECT_DOUBLE_EQ(n.x, 5.0);   // as it stands: the scale is the reader's caller's
  EXPECT_EQ(nReadChannelNodeLine(in, n), LineRead::kUnreadable);       // no code
  EXPECT_EQ(nReadChannelNodeLine(in, n), LineRead::kEnd);
  std::fclose(in);
  EXPECT_EQ(nOpenChannelGeometry(Path("none.CG3"), &in, header), LineRead::kEnd);
  EXPECT_EQ(nOpenChannelGeometry(Write("bad.CG3", "/* c\n */\n2 three 1.0 1.0\n"), &in, header), LineRead::kUnreadable);

  const std::string prc = Write("job.PRC",
                                "[Flpk_ProcessData]\n[Pipes_ProcessData] circuits\nskipped\n\n 2\n"
                                "1 1 3 1 0.3 25 4.18e7 6e4 1.0 0.01 rest\n2 3 1 0 50 25 4.18e7 6e4 1.0\n");
  int circuits = 0;
  ASSERT_EQ(nOpenPipesSection(prc, &in, circuits), PipesSectionOpen::kOpened);
  EXPECT_EQ(circuits, 2);
  CircuitLine c;
  ASSERT_EQ(nReadCircuitLine(in, c), LineRead::kRead);
  EXPECT_EQ(c.kind, kPressureBoundary);
  EXPECT_DOUBLE_EQ(c.value, 0.3);
  EXPECT_DOUBLE_EQ(c.viscosity, 0.01);
  EXPECT_EQ(nReadCircuitLine(in, c), LineRead::kUnreadable);   // no viscosity
  EXPECT_EQ(nReadCircuitLine(in, c), LineRead::kEnd);
  std::fclose(in);
  EXPECT_EQ(nOpenPipesSection(Path("none.PRC"), &in, circuits), PipesSectionOpen::kMissingFile);
  EXPECT_EQ(nOpenPipesSection(Write("no.PRC", "[Flpk_ProcessData]\n"), &in, circuits),
            PipesSectionOpen::kMissingSection);
  EXPECT_EQ(nOpenPipesSection(Write("count.PRC", "[Pipes_ProcessData]\nskip\ntwo\n"), &in, circuits),
            PipesSectionOpen::kBadCount);
}

}  // namespace
