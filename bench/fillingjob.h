// Starting a filling job inside a benchmark process: the file-name table, the report and log files
// opened and closed as the program's head does, the thread count and start clock, then the input
// stage. The caller goes on with the stages it times (the frame file head, preprocessing, steps).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "fenvaro/input.h"
#include "fenvaro/records.h"
#include "fenvaro/run.h"
#include "runtime/cmdline.h"
#include "runtime/message.h"
#include "runtime/platform.h"

// The source tree (samples, test jobs, the installation folder) and this benchmark's own program.
inline std::filesystem::path Sources() { return std::filesystem::path(__FILE__).parent_path().parent_path(); }
inline std::filesystem::path Self() { return std::filesystem::read_symlink("/proc/self/exe"); }

using Clock = std::chrono::steady_clock;
inline double dSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

inline void vStartFillingJobInProcess(const std::string& job, const std::string& install_folder, int threads) {
  CommandLine cl;
  cl.job_path = job;
  cl.install_folder = install_folder;
  vBuildFileNameTable(cl);
  vOpenMessageFile();
  vCloseMessageFile();
  vOpenLogMessageFile();
  vCloseLogMessageFile();
  gSwitches.thread_count = threads;
  gSwitches.start_clock_ms = dClockMs();
  vReadInputData();
}
