// Support for the input-stage tests: a job folder with a small installation of its own (language
// string file and unit file with the ids the test files use), and builders of the input files.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace inputtest {

namespace fs = std::filesystem;

// The value lines of a compute data section: 22 values, defaults overridden by position.
std::string ComputeFile(const std::map<int, double>& values = {}, const std::string& section = "[Flpk_ComputeData]");

// A [Flpk_ProcessData] section: value lines by id (in the order given), the end line, the
// ram-speed block, the pack/hold line and block.
struct ProcessLine {
  int id;
  double value;
};
std::vector<ProcessLine> DefaultProcessLines();
std::string ProcessFile(const std::vector<ProcessLine>& lines = DefaultProcessLines(),
                        const std::string& ram_block = "1\n! 2\n! 0 100\n! 50 50\n",
                        const std::string& pack_block = "1 100.0\n! 2\n! 0 100\n! 80 80\n");

// A polymer property section: the 23 labelled lines (and the second row of line 13), each line
// given as its text after the "=" (lines 1 to 23; index 0 unused; line 24 the second row).
std::vector<std::string> ThermoplasticLines();   // Cross-WLF with two-domain Tait
std::string MaterialSection(const std::string& name, const std::vector<std::string>& lines);
std::string MaterialFile(const std::vector<std::string>& sections);

// A flat rectangular plate of nx x ny squares, each split into two triangles, thickness t (cm),
// optionally with a thickness divisor on every element line.
std::string PlateGeometry(int nx, int ny, double thickness = 0.2, bool divisor = false);
// Gate lines: node, flag, then the six reals.
std::string BoundaryFile(const std::string& gate_lines, const std::string& more = "");

// A job folder with an installation of its own; the file-name table and the message and label
// layers point into it; open retries do not pause.
class InputStageTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void Write(const std::string& extension, const std::string& text);   // job + extension
  std::string Report() const;                                        // the report so far
  std::string JobFile(const std::string& extension) const;
  // The standard job: compute data, process conditions, one thermoplastic, a 2 x 2 plate gated
  // at node 1.
  void WriteStandardJob();
  // A job of tests/jobs (or samples/ with `sample`) copied as the job, read with the shipped
  // installation folder.
  void UseJob(const std::string& name, bool sample = false);

  harness::TempDir dir;
  fs::path install;
  std::string job;
};

}  // namespace inputtest
