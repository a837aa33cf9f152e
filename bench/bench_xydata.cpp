// Nodal XY data figures: the writings of a run on models of about 10k and 40k nodes (the node
// counts of the 20k and 80k triangle disks), without the filling around them: each writing reads
// the history back from the working copy and rewrites the nodal file, so a writing costs O(N r).
// One summary line per size: writings, threads, total time, time of the last writing, file size.
// Figures only.
// Usage: bench_xydata [WRITINGS [THREADS]]   (default 120 writings on 8 threads)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fenvaro/arrays.h"
#include "fenvaro/records.h"
#include "fenvaro/xydata.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const int writings = argc > 1 ? std::atoi(argv[1]) : 120;
  const int threads = argc > 2 ? std::max(std::atoi(argv[2]), 1) : 8;
  const fs::path folder = fs::temp_directory_path() / ("bench_xydata_" + std::to_string(getpid()));
  fs::create_directories(folder);
  for (int nodes : {10369, 41473}) {
    vResetRecords();
    gCounts.node_count = nodes;
    gCounts.element_count = 2 * nodes;
    gCounts.layer_count = 3;
    vAllocateModelArrays();
    gSwitches.thread_count = threads;
    const std::string stem = (folder / "disk").string();
    gFiles.job_path = stem;
    gFiles.px1 = stem + ".PX1";
    gFiles.dp1 = stem + ".DP1";
    gProcess.mould_temperature = 323.15;
    double last = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 1; k <= writings; ++k) {
      gStep.time = 0.01 * k;
      for (int i = 1; i <= nodes; ++i) {
        gFlow.unknown_number[i] = i;
        gFlow.pressure[i] = 1e5 * (k + i % 97);
        gResults.nodeBulkTemperature[i] = static_cast<float>(500.0 - 0.1 * k - i % 13);
      }
      const auto t0 = std::chrono::steady_clock::now();
      vWriteNodalXYData();
      last = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("nodal XY  nodes %6d  writings %4d  threads %d  total %8.2f s  last writing %7.3f s  file %7.1f MB\n",
                nodes, writings, threads, total, last, fs::file_size(gFiles.px1) / 1e6);
    std::fflush(stdout);
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  return 0;
}
