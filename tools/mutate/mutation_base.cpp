// Lays out the folders the mutation runs start from: the sample chain (pipe, cool, Fenvaro) run on
// the plate, each program's input files in a folder of its own (see bBuildChainBase).
//
//   mutation_base <root> <pipe> <cool> <Fenvaro> <Kamrel> <meshgen> <install folder/> <samples folder>
//
// Exit code 0 when the chain ran through, 1 (with the consoles of what failed) when not.
#include <cstdio>
#include <string>

#include "tools/mutate/mutate.h"

int main(int argc, char** argv) {
  if (argc != 9) {
    std::fprintf(stderr, "usage: mutation_base <root> <pipe> <cool> <Fenvaro> <Kamrel> <meshgen> <install/> <samples>\n");
    return 1;
  }
  const mutate::ChainPrograms p{argv[2], argv[3], argv[4], argv[5], argv[6], argv[7], argv[8]};
  std::string log;
  if (!mutate::bBuildChainBase(p, argv[1], &log)) {
    std::fprintf(stderr, "mutation_base: the sample chain did not run through\n%s", log.c_str());
    return 1;
  }
  std::printf("mutation_base: the bases stand in %s\n", argv[1]);
  return 0;
}
