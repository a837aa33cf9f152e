// A small cooling job written into a temporary folder and run through the cooling program's
// input and check stages in this process: a square part of two triangles and a runner, a straight
// channel of three elements below it, and the sample's material. Tests change single lines of the
// files before the run.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/harness.h"

namespace cooljob {

// What a death test's standard error must not hold: a sanitizer report (which also ends the
// process with exit code 1).
inline auto NoSanitizerReport() { return ::testing::Not(::testing::ContainsRegex("Sanitizer|runtime error")); }

// The job's files by extension (".PRC", ".MAL", ".CPU", ".PG1", ".CG1"; ".MG1" and ".PI1" when
// a test adds them).
std::map<std::string, std::string> DefaultFiles();

// Replaces the first occurrence of `from` in `text` (the test fails when it is not there).
void vReplace(std::string& text, const std::string& from, const std::string& to);

// Builds the cooling program's file-name table for the job `stem` with the shipped installation
// and truncates its report.
void vUseJob(const std::string& stem);

class CoolJobTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes the files and builds the file-name table; the report is truncated.
  void Write();
  // Write(), then the input stage, then (when `check`) the check stage.
  void Run(bool check = true);
  std::string Report() const;

  harness::TempDir dir;
  std::string stem;
  std::map<std::string, std::string> files = DefaultFiles();
};

}  // namespace cooljob
