// Test support shared by every test program: temporary job folders, running one of the suite's
// programs the way the front end does (stdin closed), reading files back, masking the lines that
// depend on the machine or the clock.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace harness {

namespace fs = std::filesystem;

// A fresh folder under the system temp folder, removed again when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

struct RunResult {
  int exit_code = -1;      // exit status, or 128 + signal number when killed by a signal
  std::string out;         // everything written to stdout and stderr
  bool timed_out = false;  // killed after the time limit
};

// Starts `exe` with `args` in folder `cwd` (empty: the current one) in the background, stdout and
// stderr to the file `out_path`, stdin from `stdin_path`, with the environment `run` gives it; returns
// the child's process id for the caller to wait on, stop or kill.
pid_t start(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
            const std::vector<std::string>& env, const std::string& out_path,
            const std::string& stdin_path = "/dev/null");

// Runs `exe` with `args` in folder `cwd` (empty: the current one), stdin from /dev/null, with an
// optional extra environment ("NAME=value", replacing an inherited variable of the same name; the
// program gets OMP_NUM_THREADS=2 unless the caller or the environment sets it, since the tests run
// side by side). Never goes through a shell. With a time limit above 0 (seconds) a program still
// running after it is killed and `timed_out` is set. A program that asks a question on the console
// reads its answers from the file `stdin_path`.
RunResult run(const std::string& exe, const std::vector<std::string>& args,
              const std::string& cwd = "", const std::vector<std::string>& env = {},
              double time_limit_s = 0.0, const std::string& stdin_path = "/dev/null");

// Copies every file of a job folder (samples/<name> or tests/jobs/<name>) into `dest`.
void copyJob(const fs::path& job_folder, const fs::path& dest);
// The same with every file renamed to `dest_stem` + its extension ("plate.PG1" -> stem.PG1).
void copyJobAs(const fs::path& job_folder, const std::string& dest_stem);

std::string readFile(const fs::path& p);                   // whole file, bytes as they are
void writeFile(const fs::path& p, const std::string& text);
std::vector<std::string> lines(const std::string& text);   // split at '\n', '\r' dropped
// The error lines of a report, log or console text, in any letter case ("!! Error D5010 !!",
// "!! error D4011 !!", "Fatal error in", "error code"); labels that merely name an error, such as
// "Relative Error Tolerance", are not error lines.
std::vector<std::string> errorLines(const std::string& text);
// An ASCII text as UTF-16LE with a byte-order mark and CRLF line ends, as the installation's
// language string file is written.
std::string utf16(const std::string& ascii);

// Replaces the machine- and clock-dependent parts of report lines by "<masked>": release time,
// " Date/time : ", processor and thread counts, CPU time.
std::string mask(const std::string& text);

std::string installDir();   // the shipped installation folder, ends in '/'

}  // namespace harness
