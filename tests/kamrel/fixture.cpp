#include "tests/kamrel/fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "kamrel/frame.h"
#include "kamrel/records.h"
#include "runtime/cmdline.h"
#include "runtime/labelled.h"
#include "runtime/message.h"
#include "runtime/platform.h"

namespace warptest {

namespace {
std::string Fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}
}  // namespace

Mesh Mesh::Plate(int nx, int ny, double h, double thickness) {
  Mesh m;
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) m.nodes.push_back({i * h, j * h, 0.0});
  auto node = [&](int i, int j) { return j * (nx + 1) + i + 1; };
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      m.elements.push_back({node(i, j), node(i + 1, j), node(i + 1, j + 1), thickness, 1, true});
      m.elements.push_back({node(i, j), node(i + 1, j + 1), node(i, j + 1), thickness, 1, true});
    }
  return m;
}

void Mesh::InsertLine(int at, int n1, int n2, double diameter, int code) {
  const MeshElement e{n1, n2, 0, diameter, code, true};
  if (at < 1 || at > static_cast<int>(elements.size())) elements.push_back(e);
  else elements.insert(elements.begin() + (at - 1), e);
}

int Mesh::TriangleCount() const {
  int t = 0;
  for (const auto& e : elements) t += e.n3 != 0;
  return t;
}

std::string Mesh::Text() const {
  std::ostringstream s;
  s.precision(17);
  s << "/* test plate\n   written by the warpage tests */\n";
  s << elements.size() << " " << nodes.size() << " " << thickness_factor << " " << coordinate_factor << "\n";
  for (size_t k = 0; k < elements.size(); ++k) {
    const MeshElement& e = elements[k];
    s << k + 1 << " " << e.n1 << " " << e.n2 << " " << e.n3 << " " << e.thickness << " " << e.code
      << " 0.0 0.0";
    if (e.divisor) s << " 1.0";
    s << "\n";
  }
  for (size_t k = 0; k < nodes.size(); ++k)
    s << k + 1 << " " << nodes[k].x << " " << nodes[k].y << " " << nodes[k].z << " 0\n";
  return s.str();
}

std::string ProcessFile(const std::map<int, double>& values, double reference, bool warp_first,
                        bool warp_section) {
  static const double kDefaults[16] = {0, 1.0, 230.0, 50.0, 150.0, 50.0, 98.0, 1, 5.0,
                                       10.0, 1, 0, 1, 0.0, 0, 230.0};
  std::ostringstream warp;
  warp << "[Warp_ProcessData]\nWarpage reference temperature = 35001 = 5 = " << Fmt("%.10g", reference) << "\n";
  std::ostringstream s;
  s << "Process conditions of the test job\n";
  if (warp_first && warp_section) s << warp.str();
  s << "[Flpk_ProcessData]\n";
  for (int i = 1; i <= 15; ++i) {
    auto it = values.find(i);
    s << "Value " << i << " = " << 31000 + i << " = 0 = " << Fmt("%.10g", it != values.end() ? it->second : kDefaults[i])
      << "\n";
  }
  s << "Common inlet = 31019 = 0 = 0\nRam-speed profile = 50001\n2 100.0\nn 2\nx 0 100\ny 50 50\n\n";
  if (!warp_first && warp_section) s << warp.str();
  return s.str();
}

std::string ComputeFile(const std::map<int, double>& values, int item10_id) {
  static const double kDefaults[11] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3000};
  std::ostringstream s;
  s << "Compute data of the test job\n[Warp_ComputeData]\nWarpage program settings\nLabel = id = unit = value\n";
  for (int i = 1; i <= 10; ++i) {
    auto it = values.find(i);
    const int id = i == 10 ? item10_id : 36000 + i;
    s << "Item " << i << " = " << id << " = 0 = " << Fmt("%.10g", it != values.end() ? it->second : kDefaults[i]) << "\n";
  }
  return s.str();
}

std::vector<std::string> PolymerLines(const std::map<int, std::string>& lines) {
  // Lines 1 to 27 and the second row of line 13 (index 28).
  std::vector<std::string> l = {
      "", "1", "1", " Test PP", " generic", "230.0", "50.0", "100.0", "1  135.0", "1  2.50e+07", "1  1.60e+04",
      "7  1.70e+14  263.15  0.0  27.85  51.6  2.60e+05  0.285",
      "13  1.279  9.10e-04  7.60e+08  4.70e-03  1.1435  3.50e-04  2.00e+09  4.20e-03  408.15  2.20e-08  "
      "6.00e-02  0.100  1.00e-09",
      "0", "2  9.0e-05  9.0e-05", "2  1.34e+10  1.34e+10", "2  0.40  0.40",
      "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "1  4.79e+09", "0"};
  for (const auto& [k, v] : lines) l[k] = v;
  return l;
}

std::string PolymerSection(const std::string& name, const std::vector<std::string>& l) {
  std::ostringstream s;
  s << name << "\n";
  for (int k = 1; k <= 27; ++k) {
    s << "Line " << k << "= " << l[k] << "\n";
    if (k == 13) s << l[28] << "\n";
  }
  return s.str();
}

std::string PolymerFile(const std::vector<std::string>& sections) {
  std::string s = "Test polymer file\n// comment lines before the sections\n";
  for (const auto& section : sections) s += section;
  return s;
}

std::vector<ResidualStressRecord> StressRecords(const Mesh& mesh) {
  std::vector<ResidualStressRecord> records;
  for (size_t k = 0; k < mesh.elements.size(); ++k) {
    ResidualStressRecord r;
    r.element = static_cast<long>(k + 1);
    r.stress1 = -1.0e6 * static_cast<double>(k + 1);
    r.stress2 = 2.0e5 * static_cast<double>(k + 1);
    r.skin = 0.75;
    r.orientation = 0.6;
    if (mesh.elements[k].n3 == 0) r.n = {0.0, 0.0, 0.0};
    records.push_back(r);
  }
  return records;
}

void WriteStressFile(const std::string& path, const std::vector<ResidualStressRecord>& records) {
  FILE* out = std::fopen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  vWriteResidualStressTitle(out);
  for (const auto& r : records) vWriteResidualStressRecord(out, r);
  ASSERT_EQ(std::fclose(out), 0);
}

void WritePartTemperatureFile(const std::string& path, const Mesh& mesh, double celsius) {
  FILE* out = std::fopen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  vWritePartTemperatureTitle(out);
  for (size_t k = 0; k < mesh.elements.size(); ++k)
    vWritePartTemperatureRecord(out, {static_cast<long>(k + 1), celsius});
  ASSERT_EQ(std::fclose(out), 0);
}

void WritePartProfileFile(const std::string& path, const Mesh& mesh, double face1, double face2) {
  FILE* out = std::fopen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  vWritePartProfileTitle(out);
  for (size_t k = 0; k < mesh.elements.size(); ++k)
    if (mesh.elements[k].code != -1) vWritePartProfileRecord(out, {static_cast<long>(k + 1), face1, face2});
  ASSERT_EQ(std::fclose(out), 0);
}

void WarpJobTest::SetUp() {
  const int null = open("/dev/null", O_RDONLY);
  dup2(null, 0);
  close(null);
  vSetRetryPauseMs(0);
  job = (dir.path() / "job").string();
  Restart();
}

void WarpJobTest::Restart() {
  vResetWarpRecords();
  CommandLine cl;
  cl.job_path = job;
  cl.install_folder = harness::installDir();
  vBuildWarpFileNames(cl);
}

void WarpJobTest::TearDown() {
  vCloseMessageFile();
  vSetRetryPauseMs(1000);
}

void WarpJobTest::Write(const std::string& extension, const std::string& text) {
  harness::writeFile(job + extension, text);
}

std::string WarpJobTest::Report() const { return harness::readFile(job + ".WD1"); }

void WarpJobTest::WriteInputs(const Mesh& mesh) {
  Write(".PRC", ProcessFile());
  Write(".CPU", ComputeFile());
  Write(".MAL", PolymerFile({PolymerSection("[First_Kind]", PolymerLines())}));
  Write(".PG1", mesh.Text());
}

}  // namespace warptest
