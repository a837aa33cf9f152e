// The filling program's run frame, the stages its entry routine (main.cpp) calls in order: the
// file-name table, the report head, the pre-processing driver, the time loop, the clean-up and
// closing lines. Built on the program frame of runtime/programframe.h.
#pragma once

#include "runtime/cmdline.h"

void vBuildFileNameTable(const CommandLine& cl);
// Holds the run's results and exchange files under their work names (runtime/jobfiles.h) until the
// run ends: a complete run publishes them all in vCleanUpAndClose; a run that stops with the
// results reached so far publishes the display files only (vPublishResultsReachedSoFar).
void vHoldFillingOutputs();
void vPublishResultsReachedSoFar();
// The report head, with the banner and the processor lines; settles the thread count.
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
