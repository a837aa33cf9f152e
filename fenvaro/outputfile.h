// Opening the filling program's output files. A results or frame file that cannot be opened is
// tried again every 50 ms for about two seconds (a file held by the front end for reading gets
// free again); when it still cannot be opened the run reports the file and stops with exit code 1,
// so that nothing is written through a failed open and no run that lost its results ends as a
// success.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/results.h"
#include "model/units.h"

// Temperatures of the filling and packing results and of the later frames are written as K - 273.0;
// a node temperature of 273 K or less (a node without a value) shows the mould temperature.
constexpr float kColdNodeTemperature = 273.0f;

constexpr int kOutputOpenTries = 40;     // tries of an output-file open (pOpenWithRetries) ...
constexpr int kOutputOpenPauseMs = 50;   // ... this far apart

// Opens `name` with fopen `mode` through the retries above; stops the run when it cannot.
void vOpenOutputOrStop(ResultsFile& f, const std::string& name, const char* mode);

// Closes a file opened by vOpenOutputOrStop; stops the run when a write or the close failed.
void vCloseOutputOrStop(ResultsFile& f);

// Reports that `name` received a value that is not a finite number (a solution that failed) and
// ends the run with exit code 1: such a file is never left as a result of a completed run.
[[noreturn]] void vStopNonFiniteResults(const std::string& name);

// Reports that `name` cannot be written (console, and the report when it can still be opened)
// and ends the run with exit code 1.
[[noreturn]] void vStopUnwritableFile(const std::string& name);

// Reports that `name` cannot be read back (why, in `reason`) the same way and ends the run with
// exit code 1.
[[noreturn]] void vStopUnreadableFile(const std::string& name, const std::string& reason);

// Shortens the retries (tests): tries and pause in place of the constants above; 0 restores them.
void vSetOutputOpenRetries(int tries, int pause_ms);

// Rows first..last of a results block printed on `threads` threads and written in row order, as one
// thread printing them one after another would write them: row(k, text) prints row k into `text`
// with vTextPrintf and only reads the records (each row by itself). The rows go in runs of
// kRowsPerRun, a batch of runs at a time, so the texts stay small.
template <typename Row>
void vWriteRowsOnThreads(ResultsFile& f, int first, int last, int threads, Row row) {
  constexpr int kRowsPerRun = 256;
  threads = std::max(threads, 1);
  const int runs_per_batch = threads > 1 ? 4 * threads : 1;
  static std::vector<ResultsText> texts;   // their room is kept from block to block (one writer at a time)
  if (texts.size() < static_cast<size_t>(runs_per_batch)) texts.resize(static_cast<size_t>(runs_per_batch));
  for (long start = first; start <= last; start += static_cast<long>(kRowsPerRun) * runs_per_batch) {
    const int runs = static_cast<int>(std::min<long>(runs_per_batch, (last - start) / kRowsPerRun + 1));
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1) if (threads > 1 && runs > 1)
    for (int k = 0; k < runs; ++k) {
      ResultsText& t = texts[static_cast<size_t>(k)];
      t.vClear();
      const long from = start + static_cast<long>(k) * kRowsPerRun;
      const long to = std::min<long>(last, from + kRowsPerRun - 1);
      for (long i = from; i <= to; ++i) row(static_cast<int>(i), t);
    }
    for (int k = 0; k < runs; ++k) vResultsWriteText(f, texts[static_cast<size_t>(k)]);
  }
}
