// Whole runs of the four programs on damaged copies of the sample chain's files (one file damaged
// per case; deterministic seeds), in the sanitizer build: the filling program on the plate with the
// wall temperatures cool wrote, pipe on the cooling sample, cool on the plate with the pipe results
// (and on a mould block), Kamrel on the residual stresses and part temperatures of the earlier
// runs. The starting folders come from the sample chain run once before the shards (the
// mutation_chain_base fixture, tools/mutate/mutation_base). Every case must end by itself within
// 30 s of processor time with exit code 0 or 1, without a signal or a sanitizer report, with a
// message when it fails; a run that ends with exit code 0 must leave only finite numbers, complete
// outputs (one record per element in the exchange files, every text ending with a line end) and a
// converged end. One case in four runs again with CR LF line ends in the damaged file and must give
// the same exit code and the same outputs. The cases are split into shards that run side by side;
// each shard prints its counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/harness.h"
#include "tools/mutate/mutate.h"

namespace {

constexpr unsigned kSeed = 20261227;

struct Sharding {
  const char* name;
  int shards;
  int cases_per_shard;
};

const mutate::ProgramCases& Program(const char* name) {
  static const std::vector<mutate::ProgramCases> programs = mutate::vChainPrograms(
      mutate::ChainPrograms{PIPE_EXE, COOL_EXE, FENVARO_EXE, KAMREL_EXE, "", harness::installDir(), SUITE_SAMPLES_DIR},
      SUITE_MUTATION_BASE);
  for (const auto& p : programs)
    if (p.name == name) return p;
  static const mutate::ProgramCases none;
  return none;
}

void vRunShard(const Sharding& s, int shard) {
  const mutate::ProgramCases& p = Program(s.name);
  ASSERT_FALSE(p.files.empty()) << s.name;
  harness::TempDir dir;
  int exits0 = 0, exits1 = 0;
  for (int k = 0; k < s.cases_per_shard; ++k) {
    const int index = shard * s.cases_per_shard + k;
    mutate::Case c = mutate::MakeCase(p, index, kSeed + static_cast<unsigned>(index) * 7919u + static_cast<unsigned>(s.name[0]));
    const mutate::Outcome o = mutate::runCase(c, (dir.path() / "case").string());
    std::string why;
    EXPECT_TRUE(mutate::bSound(o, &why))
        << p.name << " case " << index << " (" << c.extension << ", seed " << c.seed << "): " << o.damage << ": "
        << why << "\n" << o.output.substr(o.output.size() > 4000 ? o.output.size() - 4000 : 0);
    (o.exit_code == 0 ? exits0 : exits1)++;
  }
  std::printf("%s mutation shard %d: %d cases, %d ended with exit code 0, %d with an error\n", p.name.c_str(), shard,
              s.cases_per_shard, exits0, exits1);
}

constexpr Sharding kFilling{"Fenvaro", 30, 10};
constexpr Sharding kPipe{"pipe", 8, 25};
constexpr Sharding kCool{"cool", 16, 10};
constexpr Sharding kWarpage{"Kamrel", 10, 20};

class FillingMutations : public ::testing::TestWithParam<int> {};
TEST_P(FillingMutations, DamagedSampleEndsSoundly) { vRunShard(kFilling, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Shards, FillingMutations, ::testing::Range(0, kFilling.shards));

class PipeMutations : public ::testing::TestWithParam<int> {};
TEST_P(PipeMutations, DamagedSampleEndsSoundly) { vRunShard(kPipe, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Shards, PipeMutations, ::testing::Range(0, kPipe.shards));

class CoolMutations : public ::testing::TestWithParam<int> {};
TEST_P(CoolMutations, DamagedSampleEndsSoundly) { vRunShard(kCool, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Shards, CoolMutations, ::testing::Range(0, kCool.shards));

class WarpageMutations : public ::testing::TestWithParam<int> {};
TEST_P(WarpageMutations, DamagedSampleEndsSoundly) { vRunShard(kWarpage, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Shards, WarpageMutations, ::testing::Range(0, kWarpage.shards));

}  // namespace
