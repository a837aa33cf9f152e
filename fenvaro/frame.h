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
// One pass of the time loop; false when the loop ends with it (or before it, by the stop flag).
// Its two halves: the step control and the solves (false when the stop flag ends the loop before
// them), then the step output and the loop condition (false when the loop ends with this pass).
bool bRunTimeStep();
bool bSolveTimeStep();
bool bFinishTimeStep();
void vCleanUpAndClose(double start_ms);
int wmain(int argc, char** argv);
