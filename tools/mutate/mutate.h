// Damaged copies of input files, as a careless edit, a truncated copy or a wrong tool would leave
// them: truncations, overwritten bytes, numbers replaced by huge, tiny, negative, zero, non-finite,
// hexadecimal or non-numeric ones, integers inflated, lines dropped or doubled, random contents.
// Deterministic for a given generator state, so that a failing case can be made again from its
// seed. Used by the robustness tests and by the long mutation run in bench/.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace mutate {

// One damaged copy of `text`; `what` receives a one-line description of the damage.
std::string sDamage(const std::string& text, std::mt19937& rng, std::string* what);

// Whether printed text holds a value printf writes for a NaN or an infinity ("nan", "-nan",
// "inf", "-INF", ...) standing alone between blanks, signs or line ends.
bool bHoldsNonFiniteText(const std::string& text);

// One run of a program on a damaged copy of a job: the job folder's files are copied into `work`
// (emptied first), file `stem + extension` is damaged with the generator seeded by `seed`, and the
// program runs there with stdin from /dev/null, one OpenMP thread, the environment as it is,
// and a limit on the processor time it may use.
struct Case {
  std::string program;        // executable
  std::string job_folder;     // folder holding the job's files (all named <stem>.<ext>)
  std::string stem;           // job name inside the folder
  std::string extension;      // ".PG1": the file to damage
  std::vector<std::string> trailing_args;   // after the job path: "1@", install folder, "2@"
  unsigned seed = 0;
  double time_limit_s = 30.0;  // processor time; wall time at most ten times this
};

struct Outcome {
  std::string damage;         // what was done to the file
  bool timed_out = false;
  int exit_code = -1;         // -1 when ended by a signal
  int signal = 0;
  std::string output;         // console (stdout and stderr)
  std::vector<std::string> non_finite_files;   // outputs holding nan or inf (binary files skipped)
  bool sanitizer_report = false;              // "Sanitizer" or "runtime error" in the output
  bool error_message = false;                 // an error or warning text in the output
};

Outcome runCase(const Case& c, const std::string& work);

// Whether an outcome is sound: ended by itself within the limit, exit code 0 or 1, no sanitizer
// report, a message when it failed, and only finite numbers in the outputs of a run that ended
// with exit code 0. `why` receives the reason when not.
bool bSound(const Outcome& o, std::string* why);

}  // namespace mutate
