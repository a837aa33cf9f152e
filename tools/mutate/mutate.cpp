// Damaged copies of input files (see mutate.h).
#include "tools/mutate/mutate.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "model/units.h"

extern char** environ;

namespace mutate {

namespace {

const char* const kNumbers[] = {
    "2147483647", "-2147483648", "99999999999999999999", "-1",    "0",       "-5",    "1e308", "-1e308",
    "nan",        "inf",         "-inf",                 "1e-320", "x",      "100000", "101",  "3.5",
    "-0",         "0x7fffffff",  "0x1p3",                "1e160", "1e-30",   "1e20",  "-1e20", "53687092",
    "1e4",        "0.0",         "1e-300"};

bool bDigit(char c) { return c >= '0' && c <= '9'; }

// Where the numbers of a text stand (start, length).
std::vector<std::pair<size_t, size_t>> vNumbers(const std::string& s) {
  std::vector<std::pair<size_t, size_t>> numbers;
  for (size_t i = 0; i < s.size();) {
    if (bDigit(s[i]) || (s[i] == '-' && i + 1 < s.size() && bDigit(s[i + 1]))) {
      size_t j = i + 1;
      while (j < s.size() && (bDigit(s[j]) || s[j] == '.' || s[j] == 'e' || s[j] == '-' || s[j] == '+')) ++j;
      numbers.emplace_back(i, j - i);
      i = j;
    } else {
      ++i;
    }
  }
  return numbers;
}

}  // namespace

std::string sDamage(const std::string& text, std::mt19937& rng, std::string* what) {
  auto pick = [&rng](size_t n) { return n == 0 ? size_t{0} : std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  std::string s = text;
  switch (pick(9)) {
    case 0:
      s.resize(pick(s.size()));
      *what = "truncated at " + std::to_string(s.size());
      break;
    case 1: {
      const size_t n = 1 + pick(8);
      for (size_t i = 0; i < n && !s.empty(); ++i) s[pick(s.size())] = static_cast<char>(pick(256));
      *what = std::to_string(n) + " bytes overwritten";
      break;
    }
    case 2:
    case 3: {
      // Replace the k-th number of the file.
      const auto numbers = vNumbers(s);
      if (numbers.empty()) break;
      const auto [at, length] = numbers[pick(numbers.size())];
      const std::string replacement = kNumbers[pick(std::size(kNumbers))];
      *what = "number '" + s.substr(at, length) + "' at " + std::to_string(at) + " -> " + replacement;
      s.replace(at, length, replacement);
      break;
    }
    case 4: {
      // Inflate an integer (a count, an index) by a power of ten.
      std::vector<std::pair<size_t, size_t>> integers;
      for (const auto& [at, length] : vNumbers(s)) {
        bool integer = true;
        for (size_t k = at; k < at + length; ++k) integer = integer && (bDigit(s[k]) || (k == at && s[k] == '-'));
        if (integer) integers.emplace_back(at, length);
      }
      if (integers.empty()) break;
      const auto [at, length] = integers[pick(integers.size())];
      const std::string zeros(1 + pick(6), '0');
      *what = "integer '" + s.substr(at, length) + "' at " + std::to_string(at) + " inflated by 1" + zeros;
      s.insert(at + length, zeros);
      break;
    }
    case 5:
    case 6: {
      std::vector<size_t> starts{0};
      for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == '\n') starts.push_back(i + 1);
      const size_t k = pick(starts.size());
      const size_t end = k + 1 < starts.size() ? starts[k + 1] : s.size();
      const std::string line = s.substr(starts[k], end - starts[k]);
      if (pick(2) == 0) {
        s.erase(starts[k], end - starts[k]);
        *what = "line " + std::to_string(k + 1) + " dropped";
      } else {
        s.insert(starts[k], line);
        *what = "line " + std::to_string(k + 1) + " doubled";
      }
      break;
    }
    case 7: {
      std::string r(pick(2000), '\0');
      for (auto& c : r) c = static_cast<char>(pick(256));
      s = r;
      *what = "random contents of " + std::to_string(s.size()) + " bytes";
      break;
    }
    default:
      s.clear();
      *what = "empty";
      break;
  }
  return s;
}

bool bHoldsNonFiniteText(const std::string& text) {
  auto edge = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == ','; };
  for (const char* word : {"nan", "inf", "NAN", "INF", "NaN", "Inf"}) {
    for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) {
      const char before = p == 0 ? ' ' : text[p - 1];
      const char after = p + 3 < text.size() ? text[p + 3] : ' ';
      if ((edge(before) || before == '-' || before == '+') && edge(after)) return true;
    }
  }
  return false;
}

namespace {

namespace fs = std::filesystem;

std::string sReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool bBinary(const std::string& text) { return text.find('\0') != std::string::npos; }

// A console text that holds a report of the address or undefined-behaviour sanitizer.
bool bSanitizerText(const std::string& s) {
  return s.find("Sanitizer") != std::string::npos || s.find("runtime error") != std::string::npos;
}

// Processor time (user + system) a running child has used, from /proc; 0 when unknown.
double dProcessSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');   // the command name may hold blanks
  if (close == std::string::npos) return 0.0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long long ticks = 0;
  for (int k = 3; fields >> field; ++k) {
    if (k == 14 || k == 15) ticks += std::atoll(field.c_str());
    if (k == 15) break;
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// One run: the job folder copied into `work` with `damaged` as the file to damage, the program
// started there; the outcome without the checks of the outputs, which stay in `outputs`.
struct Run {
  bool timed_out = false;
  int exit_code = -1;
  int signal = 0;
  std::string console;
  std::vector<std::pair<std::string, std::string>> outputs;   // name, contents (sorted by name)
};

std::vector<std::string> vCopyJob(const Case& c, const std::string& work, const std::string& damaged) {
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(work);
  std::vector<std::string> inputs;
  for (const auto& e : fs::directory_iterator(c.job_folder)) {
    if (!e.is_regular_file()) continue;
    fs::copy_file(e.path(), fs::path(work) / e.path().filename(), fs::copy_options::overwrite_existing);
    inputs.push_back(e.path().filename().string());
  }
  std::ofstream(fs::path(work) / (c.stem + c.extension), std::ios::binary | std::ios::trunc) << damaged;
  return inputs;
}

// Starts `args` (the program first) in folder `cwd` with stdin from /dev/null, stdout and stderr
// into `console`, one OpenMP thread; 0 when it cannot start.
pid_t Spawn(std::vector<std::string> args, const std::string& cwd, const std::string& console) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text{"OMP_NUM_THREADS=1"};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("OMP_NUM_THREADS=", 0) != 0) env_text.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  const int started = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return started == 0 ? pid : 0;
}

Run StartAndWait(const Case& c, const std::string& work, const std::vector<std::string>& inputs) {
  Run run;
  // The program, its job path and arguments; console into a file.
  const std::string console = work + "/console.out";
  std::vector<std::string> args{c.program, work + "/" + c.stem};
  args.insert(args.end(), c.trailing_args.begin(), c.trailing_args.end());
  const pid_t pid = Spawn(args, work, console);
  if (pid == 0) {
    run.console = "cannot start " + c.program;
    return run;
  }
  // The limit is on the processor time the run has used: a run that loops without end uses it up,
  // while a sound run slowed by a loaded machine does not. A run that waits without using any
  // (for input, for a lock) is stopped after ten times the limit of wall time.
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(10.0 * c.time_limit_s);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (dProcessSeconds(pid) > c.time_limit_s || std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      run.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.console = sReadFile(console);
  for (const auto& e : fs::directory_iterator(work)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name == "console.out") continue;
    bool input = false;
    for (const auto& i : inputs) input = input || i == name;
    if (!input) run.outputs.emplace_back(name, sReadFile(e.path()));
  }
  std::sort(run.outputs.begin(), run.outputs.end());
  return run;
}

// Records after the title line (when the file has one): the non-blank lines.
int iRecordLines(const std::string& text, bool titled) {
  int records = 0;
  bool first = titled;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (first) {
      first = false;
      continue;
    }
    if (line.find_first_not_of(" \t\r") != std::string::npos) ++records;
  }
  return records;
}

// Exit code 0: every text output ends with a line end, the record files hold their records, the
// console shows a converged end.
std::string sIncomplete(const Case& c, const std::string& work, const Run& run) {
  for (const auto& [name, text] : run.outputs)
    if (!bBinary(text) && !text.empty() && text.back() != '\n') return name + " does not end with a line end";
  int elements = 0, connectors = 0;
  const bool counted = bCountPartElements(sReadFile(fs::path(work) / (c.stem + ".PG1")), &elements, &connectors);
  for (const RecordFile& r : c.records) {
    const std::string name = c.stem + r.extension;
    auto found = std::find_if(run.outputs.begin(), run.outputs.end(), [&](const auto& o) { return o.first == name; });
    if (found == run.outputs.end()) {
      if (r.always) return name + " was not written";
      continue;
    }
    if (!counted) continue;
    const int expected = r.without_connectors ? elements - connectors : elements;
    const int records = iRecordLines(found->second, r.titled);
    if (records != expected)
      return name + " holds " + std::to_string(records) + " records for " + std::to_string(expected) + " elements";
  }
  for (const ClosedFile& f : c.closed) {
    const std::string name = c.stem + f.extension;
    auto found = std::find_if(run.outputs.begin(), run.outputs.end(), [&](const auto& o) { return o.first == name; });
    if (found == run.outputs.end()) {
      if (f.always) return name + " was not written";
      continue;
    }
    const std::string& text = found->second;
    if (text.size() < f.ending.size() || text.compare(text.size() - f.ending.size(), f.ending.size(), f.ending) != 0)
      return name + " does not end with its closing line";
  }
  for (const std::string& text : c.required_texts)
    if (run.console.find(text) == std::string::npos) return "no \"" + text + "\" on the console";
  for (const std::string& text : c.unconverged_texts)
    if (run.console.find(text) != std::string::npos) return "\"" + text + "\" on the console";
  return "";
}

// A text as it compares between the LF and the CR LF run: no CRs, no time stamps or CPU times.
std::string sComparable(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find("Date/time") != std::string::npos || line.find("CPU Time") != std::string::npos) continue;
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    out += line + '\n';
  }
  return out;
}

std::string sFirstDifference(const std::string& name, const std::string& a, const std::string& b) {
  std::istringstream ia(a), ib(b);
  std::string la, lb;
  for (int n = 1;; ++n) {
    const bool ga = static_cast<bool>(std::getline(ia, la)), gb = static_cast<bool>(std::getline(ib, lb));
    if (!ga && !gb) return "";
    if (!ga || !gb || la != lb)
      return name + " line " + std::to_string(n) + ": '" + (ga ? la.substr(0, 120) : "(end)") + "' / '" +
             (gb ? lb.substr(0, 120) : "(end)") + "'";
  }
}

std::string sCompareRuns(const Run& lf, const Run& crlf) {
  if (lf.exit_code != crlf.exit_code || lf.signal != crlf.signal || lf.timed_out != crlf.timed_out)
    return "exit code " + std::to_string(lf.exit_code) + " with LF, " + std::to_string(crlf.exit_code) + " with CR LF";
  // A run that failed has no results to compare; its message may name where the reading stopped.
  if (lf.exit_code != 0) return "";
  std::string names_lf, names_crlf;
  for (const auto& o : lf.outputs) names_lf += o.first + " ";
  for (const auto& o : crlf.outputs) names_crlf += o.first + " ";
  if (names_lf != names_crlf) return "outputs " + names_lf + "with LF, " + names_crlf + "with CR LF";
  for (size_t k = 0; k < lf.outputs.size(); ++k) {
    const auto& [name, a] = lf.outputs[k];
    const std::string& b = crlf.outputs[k].second;
    if (bBinary(a) || bBinary(b)) continue;
    const std::string d = sFirstDifference(name, sComparable(a), sComparable(b));
    if (!d.empty()) return d;
  }
  return sFirstDifference("console", sComparable(lf.console), sComparable(crlf.console));
}

}  // namespace

bool bCountPartElements(const std::string& text, int* elements, int* connectors) {
  const size_t open = text.find("/*");
  if (open == std::string::npos) return false;
  const size_t close = text.find("*/", open);
  if (close == std::string::npos) return false;
  const size_t data = text.find('\n', close);
  if (data == std::string::npos) return false;
  std::istringstream in(text.substr(data + 1));
  std::string line;
  auto next = [&]() {
    while (std::getline(in, line))
      if (line.find_first_not_of(" \t\r") != std::string::npos) return true;
    return false;
  };
  int e = 0;
  if (!next() || !(std::istringstream(line) >> e) || e < 0) return false;
  int joins = 0;
  for (int k = 1; k <= e; ++k) {
    int number = 0, n1 = 0, n2 = 0, n3 = 0, code = 0;
    double thickness = 0.0;
    if (!next()) return false;
    std::istringstream fields(line);
    if (!(fields >> number >> n1 >> n2 >> n3 >> thickness >> code)) return false;
    if (n3 == 0 && code == kConnectorCode) ++joins;
  }
  *elements = e;
  *connectors = joins;
  return true;
}

std::string sWithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

Outcome runCase(const Case& c, const std::string& work) {
  Outcome o;
  const std::string original = sReadFile(fs::path(c.job_folder) / (c.stem + c.extension));
  std::mt19937 rng(c.seed);
  const std::string damaged = sDamage(original, rng, &o.damage);
  const std::vector<std::string> inputs = vCopyJob(c, work, damaged);
  const Run run = StartAndWait(c, work, inputs);
  o.timed_out = run.timed_out;
  o.exit_code = run.exit_code;
  o.signal = run.signal;
  o.output = run.console;
  o.sanitizer_report = bSanitizerText(o.output);
  o.error_message = o.output.find("rror") != std::string::npos || o.output.find("Warring") != std::string::npos ||
                    o.output.find("arning") != std::string::npos || o.output.find("sage") != std::string::npos;
  for (const auto& [name, text] : run.outputs)
    if (!bBinary(text) && bHoldsNonFiniteText(text)) o.non_finite_files.push_back(name);
  if (o.exit_code == 0 && !o.timed_out) o.incomplete = sIncomplete(c, work, run);
  if (c.crlf_twin && !o.timed_out && o.signal == 0) {
    const Run twin = StartAndWait(c, work, vCopyJob(c, work, sWithCrLf(damaged)));
    o.crlf_difference = sCompareRuns(run, twin);
    o.sanitizer_report = o.sanitizer_report || bSanitizerText(twin.console);
  }
  return o;
}

bool bSound(const Outcome& o, std::string* why) {
  if (o.timed_out) *why = "no end within the time limit";
  else if (o.signal != 0) *why = "ended by signal " + std::to_string(o.signal);
  else if (o.exit_code != 0 && o.exit_code != 1) *why = "exit code " + std::to_string(o.exit_code);
  else if (o.sanitizer_report) *why = "sanitizer report";
  else if (o.exit_code == 1 && !o.error_message) *why = "exit code 1 without a message";
  else if (o.exit_code == 0 && !o.non_finite_files.empty()) *why = "nan or inf in " + o.non_finite_files.front();
  else if (o.exit_code == 0 && !o.incomplete.empty()) *why = "exit code 0, but " + o.incomplete;
  else if (!o.crlf_difference.empty()) *why = "CR LF line ends give other results: " + o.crlf_difference;
  else return true;
  return false;
}

namespace {

// Runs one program of the chain to its end; false (and its console in `log`) unless exit code 0.
bool bRunChainStep(const std::vector<std::string>& args, const fs::path& folder, std::string* log) {
  const std::string console = (folder / "console.out").string();
  const pid_t pid = Spawn(args, folder.string(), console);
  int status = 0;
  if (pid == 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *log += fs::path(args[0]).filename().string() + " failed:\n" + sReadFile(console);
    return false;
  }
  fs::remove(console);
  return true;
}

void vCopyFiles(const fs::path& from, const fs::path& to, const std::vector<std::string>& extensions) {
  fs::create_directories(to);
  for (const std::string& ext : extensions)
    fs::copy_file(from / ("plate" + ext), to / ("plate" + ext), fs::copy_options::overwrite_existing);
}

}  // namespace

bool bBuildChainBase(const ChainPrograms& p, const std::string& root, std::string* log) {
  const fs::path top(root);
  std::error_code ec;
  fs::remove_all(top, ec);
  const fs::path chain = top / "chain", mould = top / "mould";
  fs::create_directories(chain);
  fs::create_directories(mould);
  const fs::path sample = fs::path(p.samples) / "plate";
  vCopyFiles(sample, chain, {".PG1", ".BC1", ".PRC", ".MAL", ".CPU", ".CG1", ".CG3"});
  // The sample's mould block in 2 cm squares (the sample has 1 cm ones): the same block, a quarter
  // of the mould elements, so that a case costs seconds and not half a minute under the sanitizers.
  if (!bRunChainStep({p.meshgen, "plate", "--out", (mould / "plate").string(), "--length", "100", "--width", "50",
                      "--thickness", "2", "--nx", "20", "--ny", "10", "--sprue-length", "40", "--sprue-diameter",
                      "4,6", "--sprue-segments", "4", "--channel-depth", "10", "--channel-diameter", "8",
                      "--mould-square", "20", "--mould-box", "-30,130,-25,75,-40,40"},
                     mould, log))
    return false;
  fs::copy_file(mould / "plate.MG1", chain / "plate.MG1");
  const std::string job = (chain / "plate").string();
  const std::vector<std::string> install_args{"1@", p.install, "2@"};
  auto with = [&](const std::string& exe, const std::vector<std::string>& rest) {
    std::vector<std::string> args{exe, job};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
  };
  if (!bRunChainStep(with(p.pipe, {"1@"}), chain, log)) return false;
  fs::copy_file(chain / "plate.PI3", chain / "plate.PI1");
  if (!bRunChainStep(with(p.cool, install_args), chain, log)) return false;
  if (!bRunChainStep(with(p.fenvaro, install_args), chain, log)) return false;
  const std::vector<std::string> part{".PG1", ".PRC", ".MAL", ".CPU"};
  auto plus = [&part](std::vector<std::string> more) {
    more.insert(more.begin(), part.begin(), part.end());
    return more;
  };
  vCopyFiles(chain, top / "cool", plus({".CG1", ".PI1"}));
  vCopyFiles(chain, top / "cool-mould", plus({".CG1", ".PI1", ".MG1"}));
  vCopyFiles(chain, top / "fenvaro", plus({".BC1", ".WL1"}));
  vCopyFiles(chain, top / "kamrel", plus({".BC1", ".RS1", ".PT1"}));
  vCopyFiles(chain, top / "kamrel-ct", plus({".BC1", ".RS1", ".CT1"}));
  return true;
}

std::vector<ProgramCases> vChainPrograms(const ChainPrograms& p, const std::string& root) {
  const std::string top = root + "/";
  const std::vector<std::string> install{"1@", p.install, "2@"};
  const std::vector<RecordFile> cool_records{{".WL1", false}, {".CT1", true}};
  // The filling program writes these at the end of packing, when the job packs.
  const std::vector<RecordFile> filling_records{{".RS1", false, false}, {".PT1", false, false}, {".FS1", false, false, false}};
  // cool's word that its mould/melt iteration converged: the summary it writes only then.
  const std::vector<std::string> cool_converged{"Cooling stage results summary"};
  auto report = [](const char* ext) { return ClosedFile{ext, "</HTML>\n", true}; };
  auto results = [](const char* ext, bool always) { return ClosedFile{ext, "[EOF]\n", always}; };
  std::vector<ProgramCases> list;
  list.push_back({"Fenvaro", p.fenvaro, install, filling_records,
                  {report(".KD1"), results(".FR1", true), results(".PR1", false), results(".GX1", false)}, {}, {},
                  {{".CPU", top + "fenvaro"}, {".PRC", top + "fenvaro"}, {".MAL", top + "fenvaro"},
                   {".PG1", top + "fenvaro"}, {".BC1", top + "fenvaro"}, {".WL1", top + "fenvaro"}}});
  list.push_back({"pipe", p.pipe, {"1@"}, {}, {report(".PID3")}, {}, {"are not converged"},
                  {{".CG3", p.samples + "/cooling", "cooling"}, {".PRC", p.samples + "/cooling", "cooling"}}});
  list.push_back({"cool", p.cool, install, cool_records, {report(".CD1"), results(".CR1", true), results(".CX1", true)},
                  cool_converged, {},
                  {{".PG1", top + "cool"}, {".CG1", top + "cool"}, {".PRC", top + "cool"}, {".MAL", top + "cool"},
                   {".CPU", top + "cool"}, {".PI1", top + "cool"}, {".MG1", top + "cool-mould"}}});
  list.push_back({"Kamrel", p.kamrel, install, {}, {report(".WD1"), results(".WR1", true)}, {}, {},
                  {{".PG1", top + "kamrel"}, {".BC1", top + "kamrel"}, {".PRC", top + "kamrel"},
                   {".MAL", top + "kamrel"}, {".CPU", top + "kamrel"}, {".RS1", top + "kamrel"},
                   {".PT1", top + "kamrel"}, {".CT1", top + "kamrel-ct"}}});
  return list;
}

Case MakeCase(const ProgramCases& p, int index, unsigned seed) {
  const ProgramCases::File& f = p.files[static_cast<size_t>(index) % p.files.size()];
  Case c;
  c.program = p.exe;
  c.job_folder = f.folder;
  c.stem = f.stem;
  c.extension = f.extension;
  c.trailing_args = p.trailing_args;
  c.seed = seed;
  c.records = p.records;
  c.closed = p.closed;
  c.required_texts = p.required_texts;
  c.unconverged_texts = p.unconverged_texts;
  c.crlf_twin = index % kCrLfEvery == 0;
  return c;
}

}  // namespace mutate

