// cool: the cycle-averaged mould temperature of a job from its part, cooling system and mould.
// Started as
//   cool <job path> 1@ <install folder> 2@ [-cpu N]
// it reads <job>.PRC, .MAL, .CPU, .PG1, .CG1, .MG1 (or a box around the model) and .PI1 (the
// channel network program's results); its report is <job>.CD1, its log <job>.CLG1.
#include "cool/frame.h"

int main(int argc, char** argv) { return wmain(argc, argv); }
