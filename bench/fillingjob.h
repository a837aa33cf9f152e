// Starting a filling job inside a benchmark process: the file-name table, the report and log files
// opened and closed as the program's head does, the thread count and start clock, then the input
// stage. The caller goes on with the stages it times (the frame file head, preprocessing, steps).
#pragma once

#include <string>

#include "fenvaro/input.h"
#include "fenvaro/records.h"
#include "fenvaro/run.h"
#include "runtime/cmdline.h"
#include "runtime/message.h"
#include "runtime/platform.h"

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
