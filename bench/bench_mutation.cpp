// Long mutation run: thousands of whole runs of the filling program and pipe on damaged copies of
// the sample jobs (the same damage and the same soundness rules as the robustness test, more
// cases), several at a time. Prints one line per unsound case and a summary per program:
// cases, exit codes, unsound cases, wall time. Figures, never pass/fail (exit code 0 always).
//
//   bench_mutation [cases per program = 2000] [parallel runs = processors] [first seed = 1]
//
// Run it on the sanitizer build (build/asan/bench/bench_mutation) to catch memory faults too.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/mutate/mutate.h"

namespace {

struct Program {
  const char* name;
  const char* exe;
  const char* job;
  std::vector<const char*> files;
  std::vector<std::string> trailing;
};

}  // namespace

int main(int argc, char** argv) {
  const int cases = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  const int parallel = argc > 2 ? std::max(1, std::atoi(argv[2])) : static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  const unsigned first_seed = argc > 3 ? static_cast<unsigned>(std::atoll(argv[3])) : 1u;
  const std::string install = std::string(SUITE_SOURCE_DIR) + "/standard/";
  const std::vector<Program> programs{
      {"Fenvaro", FENVARO_EXE, "plate", {".CPU", ".PRC", ".MAL", ".PG1", ".BC1"}, {"1@", install, "2@"}},
      {"pipe", PIPE_EXE, "cooling", {".CG3", ".PRC"}, {"1@"}},
  };
  const std::filesystem::path work = std::filesystem::temp_directory_path() /
                                     ("bench-mutation-" + std::to_string(getpid()));
  std::printf("mutation run: %d cases per program, %d at a time, seeds from %u\n", cases, parallel, first_seed);
  for (const Program& p : programs) {
    std::atomic<int> next{0}, exit0{0}, exit1{0}, unsound{0};
    std::mutex print;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int w = 0; w < parallel; ++w) {
      workers.emplace_back([&, w] {
        for (int k = next++; k < cases; k = next++) {
          mutate::Case c;
          c.program = p.exe;
          c.job_folder = std::string(SUITE_SOURCE_DIR) + "/samples/" + p.job;
          c.stem = p.job;
          c.extension = p.files[static_cast<size_t>(k) % p.files.size()];
          c.trailing_args = p.trailing;
          c.seed = first_seed + static_cast<unsigned>(k);
          const mutate::Outcome o = mutate::runCase(c, (work / std::to_string(w)).string());
          std::string why;
          if (!mutate::bSound(o, &why)) {
            ++unsound;
            std::lock_guard<std::mutex> lock(print);
            std::printf("  UNSOUND %s seed %u (%s): %s: %s\n", p.name, c.seed, c.extension.c_str(), o.damage.c_str(),
                        why.c_str());
          } else {
            (o.exit_code == 0 ? exit0 : exit1)++;
          }
        }
      });
    }
    for (auto& t : workers) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-8s cases %6d  exit 0 %6d  exit 1 %6d  unsound %4d  wall %8.1f s\n", p.name, cases, exit0.load(),
                exit1.load(), unsound.load(), seconds);
    std::fflush(stdout);
  }
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  return 0;
}
