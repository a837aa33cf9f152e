// Platform layer: the few operating-system services the solvers need (key wait, retry pauses,
// clocks, the program file's time, processor and thread counts, deleting files, starting an outside
// program), and the 8-bit conversion the report and log use once the program locale is switched.
#pragma once

#include <ctime>
#include <string>
#include <vector>

// A function built for the wider vector units too (AVX-512, AVX2), the build the processor can run
// chosen when the program is loaded; elsewhere the plain build alone. Its file is compiled
// without contraction to fused multiply-adds, so that every build gives the same bits.
#if defined(__x86_64__) && defined(__GNUC__)
#define SUITE_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define SUITE_VECTOR_CLONES
#endif

// Waits for one key press: reads one byte from standard input, returns at end of file.
void vWaitForKey();

// Ends the run after an input error: waits for a key press, then exits with code 1.
[[noreturn]] void vStopAfterKey();

// Retried opens: a file that another program holds (the front end reading a results file, a
// second writer) gets free again. Every retried open of the programs goes through
// pOpenWithRetries; each caller keeps its own number of tries and pause.
struct OpenRetries {
  int tries = 1;      // opens at most (fewer than 1 count as 1)
  int pause_ms = 0;   // between two tries; none after the last
};

// The input files' retries: kOpenTries tries, the retry pause apart (one second; tests shorten it
// with vSetRetryPauseMs).
constexpr int kOpenTries = 10;
int iRetryPauseMs();
void vSetRetryPauseMs(int ms);
OpenRetries InputOpenRetries();

// Opens `name` with fopen `mode` through the given retries (the input files' without them).
// Null when every try failed.
FILE* pOpenWithRetries(const std::string& name, const char* mode, OpenRetries retries);
FILE* pOpenWithRetries(const std::string& name, const char* mode);

// Milliseconds on a steady clock (for the CPU-time line).
double dClockMs();

// Modification time of the running program file as "%d/%d/%d  %d:%d:%d" (local time, no leading
// zeros); empty when it cannot be read.
std::string sProgramFileTime();

int iProcessorCount();
int iMaxThreads();   // the OpenMP run time's maximum thread count

// Idle worker threads sleep instead of spinning. Between the parallel loops of a step the
// program runs long stretches on one thread (the linear solve, the writers), through which the
// OpenMP run time's idle workers would otherwise spin on their processors, about doubling the
// processor time of a run on a machine that others share, for no gain in time. The run time reads
// its wait policy once, when it is loaded, so the policy cannot be set from inside a running
// program: unless the environment already chooses one (OMP_WAIT_POLICY or GOMP_SPINCOUNT, which
// then stands), this sets OMP_WAIT_POLICY=PASSIVE and starts the program file anew with the same
// arguments (same process). Call first thing in main, never in-process from tests; returns when
// nothing needs doing or the restart fails.
void vRestartWithPassiveThreadWait(char** argv);

// Removes a file; a missing file is no error. A directory of that name is left as it is.
void vDeleteFile(const std::string& name);

// Replacing a large file by renaming a new one over it makes the rename (or the last close of the
// old file) free all of the old file's cached pages, which for files of tens of megabytes takes
// milliseconds. Holding the file open across the rename keeps its contents alive until the hold
// is released; releasing on a thread of its own lets the caller go on meanwhile. A hold of a file
// that cannot be opened is -1 and releases nothing.
int iHoldFile(const std::string& name);
void vReleaseHeldFilesInBackground(std::vector<int> holds);

// Starts `program` with the argument words `args` (argv[1..]) and waits for it. Never through a
// shell, no PATH search. Returns the exit status, or -1 when the program could not be started
// (`missing` is set when it does not exist).
int iSpawnAndWait(const std::string& program, const std::vector<std::string>& args, bool* missing);

// The program locale of the report and log. Until a labelled value is read texts are written as
// they are (UTF-8); afterwards non-ASCII text is converted to code page 950.
void vSetReportLocaleCp950(bool on = true);   // false: back to the state of a fresh process
bool bReportLocaleCp950();
std::string sToReportEncoding(const std::string& utf8);

// Number of characters (code points) of a UTF-8 text.
size_t nCharacters(const std::string& utf8);
