// Long mutation run: thousands of whole runs of the four programs on damaged copies of the sample
// chain's files (the same damage, the same starting folders and the same soundness rules as the
// robustness test, more cases), several at a time. It first runs the sample chain (pipe, cool,
// Fenvaro) to lay out the folders the cases start from. Prints one line per unsound case and a
// summary per program: cases, exit codes, CR LF twins, unsound cases, wall time. Figures, never
// pass/fail (exit code 0 always, but when the chain itself does not run).
//
//   bench_mutation [cases per program = 2000] [parallel runs = processors] [first seed = 1]
//                  [programs, comma-separated = Fenvaro,pipe,cool,Kamrel]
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

int main(int argc, char** argv) {
  const int cases = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  const int parallel = argc > 2 ? std::max(1, std::atoi(argv[2])) : static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  const unsigned first_seed = argc > 3 ? static_cast<unsigned>(std::atoll(argv[3])) : 1u;
  const std::string wanted = argc > 4 ? std::string(",") + argv[4] + "," : ",Fenvaro,pipe,cool,Kamrel,";
  const std::filesystem::path work = std::filesystem::temp_directory_path() /
                                     ("bench-mutation-" + std::to_string(getpid()));
  const mutate::ChainPrograms chain{PIPE_EXE, COOL_EXE, FENVARO_EXE, KAMREL_EXE, MESHGEN_EXE,
                                    std::string(SUITE_SOURCE_DIR) + "/standard/", std::string(SUITE_SOURCE_DIR) + "/samples"};
  const std::string base = (work / "base").string();
  std::string log;
  if (!mutate::bBuildChainBase(chain, base, &log)) {
    std::printf("mutation run: the sample chain did not run through\n%s", log.c_str());
    return 1;
  }
  std::printf("mutation run: %d cases per program, %d at a time, seeds from %u\n", cases, parallel, first_seed);
  for (const mutate::ProgramCases& p : mutate::vChainPrograms(chain, base)) {
    if (wanted.find("," + p.name + ",") == std::string::npos) continue;
    std::atomic<int> next{0}, exit0{0}, exit1{0}, unsound{0}, twins{0};
    std::mutex print;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int w = 0; w < parallel; ++w) {
      workers.emplace_back([&, w] {
        for (int k = next++; k < cases; k = next++) {
          mutate::Case c = mutate::MakeCase(p, k, first_seed + static_cast<unsigned>(k));
          if (c.crlf_twin) ++twins;
          const mutate::Outcome o = mutate::runCase(c, (work / std::to_string(w)).string());
          std::string why;
          if (!mutate::bSound(o, &why)) {
            ++unsound;
            std::lock_guard<std::mutex> lock(print);
            std::printf("  UNSOUND %s seed %u (%s): %s: %s\n", p.name.c_str(), c.seed, c.extension.c_str(),
                        o.damage.c_str(), why.c_str());
            std::fflush(stdout);
          } else {
            (o.exit_code == 0 ? exit0 : exit1)++;
          }
        }
      });
    }
    for (auto& t : workers) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-8s cases %6d  exit 0 %6d  exit 1 %6d  CR LF twins %5d  unsound %4d  wall %8.1f s\n",
                p.name.c_str(), cases, exit0.load(), exit1.load(), twins.load(), unsound.load(), seconds);
    std::fflush(stdout);
  }
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  return 0;
}
