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

// The same text with every line end a CR LF (a line end that is one already stays as it is).
std::string sWithCrLf(const std::string& text);

// An exchange file that a complete run writes with one record per element of the part geometry
// file after its one-line title (the part temperature profile without the connectors).
struct RecordFile {
  std::string extension;        // ".CT1"
  bool without_connectors = false;
  bool always = true;           // every complete run writes it (else: only where the job asks for it)
  bool titled = true;           // a title line before the records
};

// A report or results file that a complete run closes with its last line ("</HTML>", "[EOF]").
struct ClosedFile {
  std::string extension;
  std::string ending;           // the text the file ends with, line end included
  bool always = true;           // every complete run writes it
};

// Element count and connector count (two-node elements of code -1) of a part geometry text;
// false when its header or element lines cannot be read.
bool bCountPartElements(const std::string& text, int* elements, int* connectors);

// One run of a program on a damaged copy of a job: the job folder's files are copied into `work`
// (emptied first), file `stem + extension` is damaged with the generator seeded by `seed`, and the
// program runs there with stdin from /dev/null, one OpenMP thread, the environment as it is,
// and a limit on the processor time it may use. With `crlf_twin` the program runs a second time
// on the same damaged copy with CR LF line ends in the damaged file, which must give the same
// exit code and the same outputs (CRs, time stamps and CPU times left out of the comparison).
struct Case {
  std::string program;        // executable
  std::string job_folder;     // folder holding the job's files (all named <stem>.<ext>)
  std::string stem;           // job name inside the folder
  std::string extension;      // ".PG1": the file to damage
  std::vector<std::string> trailing_args;   // after the job path: "1@", install folder, "2@"
  unsigned seed = 0;
  double time_limit_s = 30.0;  // processor time; wall time at most ten times this
  // What a run that ends with exit code 0 must show besides finite numbers: these files complete
  // (one record per element of the job's part geometry file; closed by their last line), these
  // texts on the console (the
  // program's own word that its iteration converged), and none of the texts of an unconverged end.
  std::vector<RecordFile> records;
  std::vector<ClosedFile> closed;
  std::vector<std::string> required_texts;
  std::vector<std::string> unconverged_texts;
  bool crlf_twin = false;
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
  std::string incomplete;       // exit code 0: the first output found incomplete or unconverged, and why
  std::string crlf_difference;  // the twin run on CR LF line ends: what differed (empty when alike)
};

Outcome runCase(const Case& c, const std::string& work);

// Whether an outcome is sound: ended by itself within the limit, exit code 0 or 1, no sanitizer
// report, a message when it failed, and only finite numbers, complete outputs and a converged end
// in a run that ended with exit code 0; the CR LF twin (when run) alike. `why` receives the reason
// when not.
bool bSound(const Outcome& o, std::string* why);

// ---- The sample chain as the base of the mutation runs ----------------------------------------

struct ChainPrograms {
  std::string pipe, cool, fenvaro, kamrel, meshgen;   // executables
  std::string install;                                // installation folder, ending in '/'
  std::string samples;                                // the samples folder (plate, cooling)
};

// Runs the sample chain on the plate (pipe, its results as cool's .PI1, cool on the sample's mould
// block in 2 cm squares from meshgen, Fenvaro on cool's wall temperatures) in `root`/chain and lays
// out the folders the cases start from, each with only the files its program reads:
//   cool        .PG1 .CG1 .PRC .MAL .CPU .PI1 (no mould file: the default box)
//   cool-mould  the same and the .MG1
//   fenvaro     .PG1 .BC1 .PRC .MAL .CPU .WL1
//   kamrel      .PG1 .BC1 .PRC .MAL .CPU .RS1 .PT1
//   kamrel-ct   .PG1 .BC1 .PRC .MAL .CPU .RS1 .CT1 (no .PT1, so that the profile is read)
// False, with the consoles of what failed in `log`, when a step does not end with exit code 0.
bool bBuildChainBase(const ChainPrograms& p, const std::string& root, std::string* log);

// What the cases of one program share: the files damaged in turn (each in its own base folder),
// the arguments, and what its complete run shows.
struct ProgramCases {
  struct File {
    std::string extension;
    std::string folder;
    std::string stem = "plate";
  };
  std::string name;
  std::string exe;
  std::vector<std::string> trailing_args;
  std::vector<RecordFile> records;
  std::vector<ClosedFile> closed;
  std::vector<std::string> required_texts;
  std::vector<std::string> unconverged_texts;
  std::vector<File> files;
};

// The four programs over the bases of bBuildChainBase in `root` (pipe on samples/cooling).
std::vector<ProgramCases> vChainPrograms(const ChainPrograms& p, const std::string& root);

// One case in this many runs again on CR LF line ends.
constexpr int kCrLfEvery = 4;

// Case `index` of a program: its file (the files in turn), its folder, its checks; every
// kCrLfEvery-th case, from case 0 on, with its CR LF twin.
Case MakeCase(const ProgramCases& p, int index, unsigned seed);

}  // namespace mutate
