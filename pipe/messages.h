// Message helpers of the channel network program on top of the runtime's vMessage.
#pragma once

// The same text to the console and, as plain text without "<br>", to the report (or into the
// report stream when a caller holds it open).
void vConsoleAndReport(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ends the run after an input error: closes a held report stream and exits with code 1. This
// program waits for a key only after a title-block error (the runtime's title check does that).
[[noreturn]] void vStopPipeRun();
