// The warpage program's run frame: file-name table, report head, the stages in their order,
// processor lines, CPU time and closing lines.
#pragma once

#include "runtime/cmdline.h"

void vBuildWarpFileNames(const CommandLine& cl);
void vDeleteStaleWarpFiles();   // job + ".WR12" to ".WR19"
void vWriteWarpReportHead();
void vPrintProcessorLines(int cpu_request);
void vWriteWarpClosingLines(double start_ms);
int wmain(int argc, char** argv);
