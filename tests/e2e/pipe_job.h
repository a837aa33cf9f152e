// Runs the channel network program on a copy of a job folder in a temporary folder.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace pipejob {

struct PipeRun {
  harness::TempDir dir;
  std::string stem;           // job path: <temporary folder>/<job name>
  harness::RunResult result;
  std::string report() const { return harness::readFile(stem + ".PID3"); }
  std::string results() const { return harness::readFile(stem + ".PI3"); }
  // The masked report with the temporary folder written as "<folder>".
  std::string maskedReport() const {
    std::string text = harness::mask(report());
    const std::string folder = dir.str();
    for (size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
      text.replace(at, folder.size(), "<folder>");
    return text;
  }
};

// One record of a pipe results file: element number, flow rate, pressure drop, coolant temperature.
struct Record {
  int element = 0;
  double flow = 0.0, drop = 0.0, temperature = 0.0;
};

// The records after the count line; a record that does not read leaves its fields at 0.
inline std::vector<Record> Records(const std::string& results) {
  std::vector<Record> records;
  const std::vector<std::string> rows = harness::lines(results);
  for (size_t k = 1; k < rows.size(); ++k) {
    Record r;
    std::sscanf(rows[k].c_str(), "%d %lf %lf %lf", &r.element, &r.flow, &r.drop, &r.temperature);
    records.push_back(r);
  }
  return records;
}

inline std::string JobFolder(const std::string& name) { return std::string(SUITE_JOBS_DIR) + "/" + name; }

// Copies `folder`, lets `edit` change the copy, then runs "pipe <stem> 1@ <extra words>".
template <typename Edit>
void vRun(PipeRun& run, const std::string& folder, const std::string& job, Edit edit,
          const std::vector<std::string>& extra = {}) {
  harness::copyJob(folder, run.dir.path());
  run.stem = (run.dir.path() / job).string();
  edit(run.stem);
  std::vector<std::string> args{run.stem, "1@"};
  args.insert(args.end(), extra.begin(), extra.end());
  run.result = harness::run(PIPE_EXE, args, run.dir.str());
}

inline void vRun(PipeRun& run, const std::string& folder, const std::string& job,
                 const std::vector<std::string>& extra = {}) {
  vRun(run, folder, job, [](const std::string&) {}, extra);
}

}  // namespace pipejob
