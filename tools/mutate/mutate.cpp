// Damaged copies of input files (see mutate.h).
#include "tools/mutate/mutate.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace

Outcome runCase(const Case& c, const std::string& work) {
  Outcome o;
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(work);
  std::vector<std::string> inputs;
  for (const auto& e : fs::directory_iterator(c.job_folder)) {
    if (!e.is_regular_file()) continue;
    fs::copy_file(e.path(), fs::path(work) / e.path().filename(), fs::copy_options::overwrite_existing);
    inputs.push_back(e.path().filename().string());
  }
  const fs::path target = fs::path(work) / (c.stem + c.extension);
  std::mt19937 rng(c.seed);
  const std::string damaged = sDamage(sReadFile(target), rng, &o.damage);
  std::ofstream(target, std::ios::binary | std::ios::trunc) << damaged;

  // The program, its job path and arguments; one thread, stdin closed, console into a file.
  const std::string console = work + "/console.out";
  std::vector<std::string> args{c.program, work + "/" + c.stem};
  args.insert(args.end(), c.trailing_args.begin(), c.trailing_args.end());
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
  posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
  pid_t pid = 0;
  const int started = posix_spawn(&pid, c.program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    o.output = "cannot start " + c.program;
    return o;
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
      o.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) o.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
  o.output = sReadFile(console);
  o.sanitizer_report = o.output.find("Sanitizer") != std::string::npos || o.output.find("runtime error") != std::string::npos;
  o.error_message = o.output.find("rror") != std::string::npos || o.output.find("Warring") != std::string::npos ||
                    o.output.find("arning") != std::string::npos || o.output.find("sage") != std::string::npos;
  for (const auto& e : fs::directory_iterator(work)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name == "console.out") continue;
    bool input = false;
    for (const auto& i : inputs) input = input || i == name;
    if (input) continue;
    const std::string text = sReadFile(e.path());
    if (!bBinary(text) && bHoldsNonFiniteText(text)) o.non_finite_files.push_back(name);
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
  else return true;
  return false;
}

}  // namespace mutate

