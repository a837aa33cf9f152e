// A job's files between runs: one run of a job at a time, and an output file that appears under its
// name only complete.
//
// The job lock. A run takes an advisory lock (flock) on the lock file <job path>.LCK before it
// writes or deletes any file of the job. A second run of the same job, by any of the programs, finds
// the lock held and stops at once (console line, exit code 1) without touching a file. The system
// drops the lock when its holder ends, however it ends: a killed run never blocks the next one. The
// lock file is removed at the end of the run that holds it; a killed run leaves it behind, unlocked.
//
// Held outputs. The results and exchange files a run writes are held: at the start of the run the
// file of each name is deleted (so that no file of an earlier run can pair with one of this run)
// and the program's file-name table entry is pointed at a work name beside it,
//
//     <name>.part          e.g.  plate.WL1  ->  plate.WL1.part
//
// so every writer, however often it rewrites or appends during the run, writes the work copy.
// vPublishOutputs renames the work copies to their names once the run has produced them in full;
// until then a reader of another program finds no file. A run that ends in any other way (an
// error stop through exit, a return with code 1) deletes its work copies at exit; a killed run
// leaves work copies, which no reader looks for and the next run of the job deletes.
// The report and the log are never held: they show the run's progress as it goes.
//
// Main thread only; one job per process.
#pragma once

#include <initializer_list>
#include <string>

// The lock file's extension and the work copies' suffix.
constexpr char kJobLockExtension[] = ".LCK";
constexpr char kWorkCopySuffix[] = ".part";

// Takes the job lock of the job whose stem is `job_path`. When another run holds it: console line
// "\n !! Error !!  The job '%s' is being run by another program: this run stops.\n" and exit code 1.
// A lock file that cannot be created (a folder without write access) gives no lock; the run goes
// on and meets the folder's problem where it writes its report.
void vLockJob(const std::string& job_path);

// Holds the outputs whose names stand in the given table entries (see above). Each entry keeps its
// work name until published; call once per run, after the file names are filled and the job lock
// is taken.
void vHoldOutputs(std::initializer_list<std::string*> names);

// Publishes held outputs: each work copy that exists is renamed to its name, and its table entry
// gets the name back (an output the run did not write stays absent). Without arguments every held
// output; otherwise the given entries, the rest stays held (and is deleted at exit). A rename that
// fails ends the run with "\n !! Error !!  The file '%s' cannot be written.\n" and exit code 1.
void vPublishOutputs();
void vPublishOutputs(std::initializer_list<std::string*> names);

// The work name of a file name (the name followed by kWorkCopySuffix).
std::string sWorkName(const std::string& name);

// Test hook: a run stops dead (SIGKILL) at a point a test chooses by the environment variable
// SUITE_TEST_KILL_AT, which a user's run never sets: "publish:k" just before the k-th rename of
// vPublishOutputs, any other text just before each message (runtime/message.h) containing it.
// SUITE_TEST_STOP_AT=text stops the run (SIGSTOP) there instead, for the test to continue it.
void vTestKillPoint(const std::string& message);

// For tests that run several jobs in one process: publishes nothing, deletes the work copies, gives
// every held table entry its name back and drops the job lock (its file removed).
void vReleaseJobFiles();
