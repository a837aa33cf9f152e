// The filling program's run frame: file-name table, report head, pre-processing driver, time loop,
// clean-up and closing lines.
#pragma once

#include "runtime/cmdline.h"

void vBuildFileNameTable(const CommandLine& cl);
void vWriteReportHead(const CommandLine& cl);
void vPreprocess();
void vPrintModelStatistics();
void vNumberGates();
void vRunTimeLoop();
void vCleanUpAndClose(double start_ms);
int wmain(int argc, char** argv);
