// Test jobs of the warpage program: a small plate mesh with optional runner and connector lines,
// the process, compute data and polymer files in the layouts the input stage reads, and the
// exchanged files written through the shared record layout (model/exchange.h).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/exchange.h"
#include "tests/support/harness.h"

namespace warptest {

struct MeshElement {
  int n1 = 0, n2 = 0, n3 = 0;   // n3 = 0: a two-node element
  double thickness = 0.2;       // cm (diameter of a runner)
  int code = 1;                 // 1 triangle, 2 runner, -1 connector
  bool divisor = true;          // a ninth value on the line
};
struct MeshNode {
  double x = 0, y = 0, z = 0;
};

struct Mesh {
  std::vector<MeshElement> elements;   // in file order, numbered 1, 2, ...
  std::vector<MeshNode> nodes;
  double thickness_factor = 1.0;
  double coordinate_factor = 1.0;

  // A flat plate of nx x ny squares of side h (cm) in the x-y plane, two triangles each.
  static Mesh Plate(int nx, int ny, double h = 1.0, double thickness = 0.2);
  // Inserts a two-node element before position `at` (1-based; past the end appends).
  void InsertLine(int at, int n1, int n2, double diameter, int code);
  int TriangleCount() const;
  std::string Text() const;   // the part geometry file
};

// [Flpk_ProcessData] with its 15 value lines (defaults, values by position overridden), then
// [Warp_ProcessData] with the reference temperature (degC). `warp_first` puts the warpage section
// before the flow section; `warp_section` false leaves it out.
std::string ProcessFile(const std::map<int, double>& values = {}, double reference = 25.0,
                        bool warp_first = false, bool warp_section = true);
// [Warp_ComputeData] with its 10 items (defaults, values by item overridden); `item10_id` the
// string id of item 10 (an id the language file lacks gives the limit 3000).
std::string ComputeFile(const std::map<int, double>& values = {}, int item10_id = 36010);
// A polymer section: its 27 lines after the "=" (index 1..27 and the second row of line 13 at 28),
// defaults of an isotropic polymer overridden by line number.
std::vector<std::string> PolymerLines(const std::map<int, std::string>& lines = {});
std::string PolymerSection(const std::string& name, const std::vector<std::string>& lines);
std::string PolymerFile(const std::vector<std::string>& sections);

// Exchanged records for a mesh: one per element, in element order (connectors included in the
// residual stress and post-filling files, left out of the profile as its writer does).
std::vector<ResidualStressRecord> StressRecords(const Mesh& mesh);
void WriteStressFile(const std::string& path, const std::vector<ResidualStressRecord>& records);
void WritePartTemperatureFile(const std::string& path, const Mesh& mesh, double celsius);
void WritePartProfileFile(const std::string& path, const Mesh& mesh, double face1, double face2);

// A job folder: the file-name table points into it and at the shipped installation; stdin is
// closed and open retries do not pause.
class WarpJobTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:
  // Empty records and the file-name table of the job again (for one more case in the same test).
  void Restart();
  void Write(const std::string& extension, const std::string& text);
  std::string Path(const std::string& extension) const { return job + extension; }
  std::string Report() const;
  // Process, compute data and polymer files, the mesh as the part geometry file.
  void WriteInputs(const Mesh& mesh);

  harness::TempDir dir;
  std::string job;
};

}  // namespace warptest
