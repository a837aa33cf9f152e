// The cooling program's run frame: file-name table, report head, the input and check stages and
// the closing lines.
#pragma once

#include "runtime/cmdline.h"

void vBuildCoolFileNames(const CommandLine& cl);
void vWriteCoolReportHead(const CommandLine& cl);
void vCheckErrorFlag();
void vCheckWorkingFiles();
void vCheckCoolDataStructure();
void vPrintElementStatistics();
void vCloseCoolRun(double start_ms);
int wmain(int argc, char** argv);   // main.cpp
