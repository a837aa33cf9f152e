// The job command line every program shares: job path words, "1@", install folder words, "2@",
// then optionally "-p" (filling program) and "-cpu" with a thread count.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
  std::string job_path;        // stem of every job file: the words before the last "1@"
  std::string install_folder;  // words between the last "1@" and the last "2@" (a bare prefix)
  bool pack_only = false;      // "-p" right after the last "2@"
  int cpu_request = 0;         // "-cpu N": 0 (or no option) asks for the maximum
};

// Scans the words after the program name (argv[1..]).
CommandLine ScanCommandLine(const std::vector<std::string>& words);
CommandLine ScanCommandLine(int argc, char** argv);

// The thread count of a request: 0 or less gives the maximum, otherwise the smaller of the two.
int iSettleThreadCount(int request, int maximum);
