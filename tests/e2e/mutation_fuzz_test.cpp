// Whole runs of the programs on damaged copies of the sample jobs (one input file damaged per
// case; deterministic seeds), in the sanitizer build. Every case must end by itself within 30 s
// of processor time with exit code 0 or 1,
// without a signal or a sanitizer report, with a message when it fails, and a run that ends with
// exit code 0 must leave only finite numbers in its output files. The cases are split into shards
// that run side by side; each shard prints its counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>

#include "tests/support/harness.h"
#include "tools/mutate/mutate.h"

namespace {

constexpr unsigned kSeed = 20261227;

struct Program {
  const char* name;
  const char* exe;
  const char* job;      // sample folder
  const char* stem;
  std::vector<const char*> files;
  bool install_args;    // "1@ <install> 2@" (filling program) or "1@" alone (pipe)
  int shards;
  int cases_per_shard;
};

const Program& FillingProgram() {
  static const Program p{"Fenvaro", FENVARO_EXE, "plate", "plate", {".CPU", ".PRC", ".MAL", ".PG1", ".BC1"}, true, 30, 10};
  return p;
}
const Program& PipeProgram() {
  static const Program p{"pipe", PIPE_EXE, "cooling", "cooling", {".CG3", ".PRC"}, false, 8, 25};
  return p;
}

// The runs cost some fifteen processor-minutes: CI runs them (CI set), and so does anyone who sets
// SUITE_MUTATION_RUNS=1; a developer's ordinary test run leaves them out.
bool bMutationRunsWanted() {
  for (const char* name : {"CI", "SUITE_MUTATION_RUNS"}) {
    const char* v = std::getenv(name);
    if (v && *v && std::string(v) != "0" && std::string(v) != "false") return true;
  }
  return false;
}

void vRunShard(const Program& p, int shard) {
#ifndef SUITE_SANITIZED_BUILD
  GTEST_SKIP() << "the mutation runs belong to the sanitizer build";
#endif
  if (!bMutationRunsWanted()) GTEST_SKIP() << "set SUITE_MUTATION_RUNS=1 (CI does) to run the mutation runs";
  harness::TempDir dir;
  int exits0 = 0, exits1 = 0;
  for (int k = 0; k < p.cases_per_shard; ++k) {
    const int index = shard * p.cases_per_shard + k;
    mutate::Case c;
    c.program = p.exe;
    c.job_folder = std::string(SUITE_SAMPLES_DIR) + "/" + p.job;
    c.stem = p.stem;
    c.extension = p.files[static_cast<size_t>(index) % p.files.size()];
    if (p.install_args) c.trailing_args = {"1@", harness::installDir(), "2@"};
    else c.trailing_args = {"1@"};
    c.seed = kSeed + static_cast<unsigned>(index) * 7919u + static_cast<unsigned>(p.name[0]);
    const mutate::Outcome o = mutate::runCase(c, (dir.path() / "case").string());
    std::string why;
    EXPECT_TRUE(mutate::bSound(o, &why))
        << p.name << " case " << index << " (" << c.extension << ", seed " << c.seed << "): " << o.damage << ": "
        << why << "\n" << o.output.substr(o.output.size() > 4000 ? o.output.size() - 4000 : 0);
    (o.exit_code == 0 ? exits0 : exits1)++;
  }
  std::printf("%s mutation shard %d: %d cases, %d ended with exit code 0, %d with an error\n", p.name, shard,
              p.cases_per_shard, exits0, exits1);
}

class FillingMutations : public ::testing::TestWithParam<int> {};
TEST_P(FillingMutations, DamagedSampleEndsSoundly) { vRunShard(FillingProgram(), GetParam()); }
INSTANTIATE_TEST_SUITE_P(Shards, FillingMutations, ::testing::Range(0, FillingProgram().shards));

class PipeMutations : public ::testing::TestWithParam<int> {};
TEST_P(PipeMutations, DamagedSampleEndsSoundly) { vRunShard(PipeProgram(), GetParam()); }
INSTANTIATE_TEST_SUITE_P(Shards, PipeMutations, ::testing::Range(0, PipeProgram().shards));

}  // namespace
