#include "tests/fenvaro/input_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "fenvaro/run.h"
#include "model/material.h"
#include "fenvaro/records.h"
#include "runtime/labelled.h"
#include "runtime/message.h"
#include "runtime/platform.h"
#include "tools/meshgen/partmesh.h"

namespace inputtest {

namespace {


// Compute data values: defaults that pass every check.
const double kComputeDefaults[23] = {0,   0,   1,   0.001, 1.0, 1.2, 0.5, 200, 10, 0.1, 0, 0,
                                     0,   0,   0,   0,     0,   0,   0,   0,   0,  0,   1};

std::string Fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

}  // namespace

std::string ComputeFile(const std::map<int, double>& values, const std::string& section) {
  std::ostringstream s;
  s << "Compute data of the test job\n" << section << "\n  item = id = unit = value\n  ----\n";
  for (int i = 1; i <= 22; ++i) {
    auto it = values.find(i);
    const double v = it != values.end() ? it->second : kComputeDefaults[i];
    s << "  Setting " << i << " = " << 30000 + i << " = 1 = " << Fmt("%.10g", v) << "  / note\n";
  }
  return s.str();
}

std::vector<ProcessLine> DefaultProcessLines() {
  return {{31001, 1.5},  {31002, 230.0}, {31003, 40.0}, {31004, 150.0}, {31005, 50.0}, {31006, 99.0},
          {31007, 1},    {31008, 5.0},   {31009, 10.0}, {31010, 0},     {31011, 0},    {31012, 1},
          {31013, 30.0}, {31014, 0},     {31015, 240.0}, {31016, 1},    {31017, 90.0}, {31018, 0},
          {31019, 0}};
}

std::string ProcessFile(const std::vector<ProcessLine>& lines, const std::string& ram_block,
                        const std::string& pack_block) {
  std::ostringstream s;
  s << "[Warp_ProcessData] comes later\n[Flpk_ProcessData]\n";
  for (const auto& l : lines) s << "  value = " << l.id << " = 1 = " << Fmt("%.10g", l.value) << "\n";
  s << "  ram-speed profile = 50001 = 0 = 0\n" << ram_block;
  s << "  pack/hold profile = 50002 = 0 = 0\n" << pack_block;
  s << "[Warp_ProcessData]\n  reference = 31002 = 1 = 25\n";
  return s.str();
}

std::vector<std::string> ThermoplasticLines() {
  // One list (slot 0 unused, slot 24 the second row of line 13): g++ 12 at -O3 reports a false
  // overlap (-Wrestrict) for short texts assigned one by one.
  return {"",
          "1",
          "0",
          " Test polymer PP",
          " Grade 1",
          "1.0",
          "2.0",
          "90.0",
          "1  100.0",
          "1  2.2e7",
          "1  1.8e4",
          // Cross-WLF: D1 (poise), T_s (K), unused, A1, A2 (K), tau* (dyn/cm2), n.
          "7  1.0e13 263.15 0.0 28.0 51.6 3.0e5 0.25",
          // Two-domain Tait: b1m b2m b3m b4m b1s b2s b3s b4s b5 b6 b7 b8 b9.
          "13  1.25 9.0e-4 7.0e8 4.5e-3 1.20 5.0e-4 1.0e9 3.0e-3 440.0 1.8e-8 0.03 0.1 2.0e-9",
          "2  1.0 2.0",
          "1  5.0e-5",
          "2  1.0e4 2.0e4",
          "2  0.40 0.35",
          "0",
          "0",
          "1  2.5",
          "0",
          "0",
          "1  7.5",
          "2  1.0 2.0",
          "1  3.0"};
}

std::string MaterialSection(const std::string& name, const std::vector<std::string>& lines) {
  static const char* const kLabels[24] = {"",
                                          "Material data exist",
                                          "Data source",
                                          "Trade name",
                                          "Grade",
                                          "Melt flow index",
                                          "Recommended melt temperature",
                                          "Ejection temperature",
                                          "Transition temperature",
                                          "Specific heat",
                                          "Thermal conductivity",
                                          "Viscosity",
                                          "PVT",
                                          "Relaxation data",
                                          "Thermal expansion",
                                          "Elastic modulus",
                                          "Poisson ratio",
                                          "Cure kinetics",
                                          "Moisture",
                                          "Drying temperature",
                                          "Fibre data",
                                          "Residence time",
                                          "Pressure limit",
                                          "Shrinkage"};
  std::ostringstream s;
  s << name << "\n";
  for (int i = 1; i <= 23; ++i) {
    s << kLabels[i] << " = " << lines[i] << "\n";
    if (i == 13) s << "   " << lines[24] << "\n";
  }
  for (int i = 24; i <= 27; ++i) s << "Warpage line " << i << " = 1  1.0\n";
  return s.str();
}

std::string MaterialFile(const std::vector<std::string>& sections) {
  std::string s = "Polymer data base, test edition\n";
  for (const auto& sec : sections) s += sec;
  return s;
}

std::string PlateGeometry(int nx, int ny, double thickness, bool divisor) {
  meshgen::PartMesh m;
  meshgen::vBuildPlate(m, {1.0 * nx, 1.0 * ny, nx, ny, thickness, meshgen::CellCut::kUniform});
  std::ostringstream s;
  s << "/* test plate\n   generated */\n" << m.iElements() << " " << m.iNodes() << "  1.0  1.0\n";
  for (int e = 1; e <= m.iElements(); ++e)
    s << e << " " << m.n1[e] << " " << m.n2[e] << " " << m.n3[e] << " " << m.size[e] << " " << m.code[e]
      << " 0.0 0.0" << (divisor ? " 2.0" : "") << "\n";
  // Unit squares: whole-centimetre coordinates.
  for (int k = 1; k <= m.iNodes(); ++k) s << k << " " << Fmt("%.1f", m.x[k]) << " " << Fmt("%.1f", m.y[k]) << " 0.0 0\n";
  return s.str();
}

std::string BoundaryFile(const std::string& gate_lines, const std::string& more) {
  return "[Gate_Info]\n" + gate_lines + "[EOF]\n" + more;
}

void InputStageTest::SetUp() {
  // Key waits after an input error return at once.
  const int null = open("/dev/null", O_RDONLY);
  dup2(null, 0);
  close(null);
  vSetRetryPauseMs(0);
  install = dir.path() / "install";
  fs::create_directories(install / "Standard");
  std::ostringstream strings;
  strings << "String table of the tests\n[Language= ENGLISH]\n";
  for (int i = 1; i <= 22; ++i) strings << 30000 + i << "  1  Setting " << i << "\n";
  strings << "31001  2  Filling time\n31002  3  Melt temperature\n31003  3  Mould temperature\n"
             "31004  4  Max. injection pressure\n31005  5  Max. flow rate\n31006  6  Switch-over point\n"
             "31007  0  Post-filling stage\n31008  2  Pack holding time\n31009  2  Packing time\n"
             "31010  0  Post-filling flag\n31011  0  Fibre switch\n31012  0  Fibre content kind\n"
             "31013  6  Fibre content\n31014  0  Co-injection\n31015  3  Second melt temperature\n"
             "31016  0  Thermoset stop mode\n31017  6  Cure criterion\n31018  0  Spare 18\n"
             "31019  0  Common inlet\n"
             "50001  0  Ram-speed profile\n/* ram-speed profile */\n"
             "50002  0  Pack/hold profile\n/* pack/hold profile */\n";
  harness::writeFile(install / "Standard/String.STD", harness::utf16(strings.str()));
  harness::writeFile(install / "Standard/Unit.STD",
                     "Units\n[Unit= Metrics]\n1       -\n2       sec\n3       oC\n4       MPa\n5       cm3/sec\n"
                     "6       %\n");
  vResetRecords();
  job = (dir.path() / "job").string();
  CommandLine cl;
  cl.job_path = job;
  cl.install_folder = install.string() + "/";
  vBuildFileNameTable(cl);
  gCounts.layer_count = 6;
}

void InputStageTest::UseJob(const std::string& name, bool sample) {
  harness::copyJobAs(fs::path(sample ? SUITE_SAMPLES_DIR : SUITE_JOBS_DIR) / name, job);
  CommandLine cl;
  cl.job_path = job;
  cl.install_folder = harness::installDir();
  vBuildFileNameTable(cl);
}

void InputStageTest::TearDown() {
  vCloseMessageFile();
  vSetRetryPauseMs(1000);
}

void InputStageTest::Write(const std::string& extension, const std::string& text) {
  harness::writeFile(job + extension, text);
}

std::string InputStageTest::JobFile(const std::string& extension) const { return job + extension; }

std::string InputStageTest::Report() const { return harness::readFile(job + ".KD1"); }

void InputStageTest::WriteStandardJob() {
  Write(".CPU", ComputeFile());
  Write(".PRC", ProcessFile());
  Write(".MAL", MaterialFile({MaterialSection("[First_Kind]", ThermoplasticLines())}));
  Write(".PG1", PlateGeometry(2, 2));
  Write(".BC1", BoundaryFile("1 2 0.0 0.0 100.0 0.0 0.0 0.0\n"));
}

}  // namespace inputtest
