// The compute data file, shared by the three programs that read one: its file-level rules and the
// reading of one program's section. The filling program reads [Flpk_ComputeData] (22 values,
// fenvaro/compute.cpp), the cooling program [Cool_ComputeData] (10 values) and the warpage
// program [Warp_ComputeData] (10 values); each maps the values onto its own record and makes its
// own checks through the hook.
//
// File: the job's compute data file (job + ".CPU"), or, when it stays missing after its tries,
// the installation's default (install + "Standard/File.CPU"); neither: an input error. A section
// begins at the first line that starts with its name; the two lines after it are ignored; labelled
// value lines follow, one value each, in a fixed order (runtime/labelled.h reads and echoes them).
#pragma once

#include <string>
#include <vector>

#include "runtime/inputfile.h"

constexpr int kComputeSkippedLines = 2;   // lines ignored after the section line

// What a section held, by position (slots 1..count; slot 0 unused).
struct ComputeDataValues {
  std::string file_name;        // the file that opened (the job's or the default)
  std::vector<double> value;    // as read; 0 for a line whose string id has no entry
  std::vector<int> result;      // the value reader's result: 1, or 0 for an inconsistent string id
};

// Opens the compute data file, holds the report open, finds `section`, writes "\n\n" and reads
// `count` value lines into `values`, calling `hook` after each (it writes the echo tail and makes
// the program's checks; the default writes a line end); closes both. A missing file, a missing
// section and a section that ends early stop the run as input errors.
void vReadComputeSection(const std::string& job_file, const std::string& default_file, const char* section,
                         int count, ComputeDataValues& values, const LabelledValueHook& hook = bPlainTail);
