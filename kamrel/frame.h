// The warpage program's file-name table and the pieces of its run frame that are its own (frame.cpp);
// the run sequence is wmain in main.cpp.
#pragma once

#include "runtime/cmdline.h"

void vBuildWarpFileNames(const CommandLine& cl);
void vDeleteStaleWarpFiles();   // job + ".WR12" to ".WR19"
void vWriteWarpReportHead();
void vWriteWarpClosingLines(double start_ms);
