#include "tests/support/harness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace harness {

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path p = fs::temp_directory_path() / ("suite-test-" + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

namespace {
constexpr char kChildThreads[] = "2";
}  // namespace

pid_t start(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
            const std::vector<std::string>& env, const std::string& out_path, const std::string& stdin_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  std::vector<std::string> words{exe};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // The inherited environment, without the names the caller sets; a test program's children run
  // with two OpenMP threads unless told otherwise (the tests run side by side).
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env_strings = env;
  bool threads_set = false;
  for (const std::string& e : env) threads_set = threads_set || name_of(e) == "OMP_NUM_THREADS";
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = name_of(entry);
    if (std::any_of(env.begin(), env.end(), [&](const std::string& x) { return name_of(x) == name; })) continue;
    threads_set = threads_set || name == "OMP_NUM_THREADS";
    env_strings.push_back(entry);
  }
  if (!threads_set) env_strings.push_back("OMP_NUM_THREADS=" + std::string(kChildThreads));
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + exe);
  return pid;
}

RunResult run(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
              const std::vector<std::string>& env, double time_limit_s, const std::string& stdin_path) {
  RunResult result;
  TempDir capture;
  const std::string out_path = (capture.path() / "out.txt").string();
  const pid_t pid = start(exe, args, cwd, env, out_path, stdin_path);
  int status = 0;
  if (time_limit_s > 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(time_limit_s);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        result.timed_out = true;
        while (waitpid(pid, &status, 0) < 0) {
        }
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  } else {
    while (waitpid(pid, &status, 0) < 0) {
    }
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
  result.out = readFile(out_path);
  return result;
}

void copyJob(const fs::path& job_folder, const fs::path& dest) {
  fs::create_directories(dest);
  for (const auto& entry : fs::directory_iterator(job_folder)) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), dest / entry.path().filename(),
                                               fs::copy_options::overwrite_existing);
  }
}

void copyJobAs(const fs::path& job_folder, const std::string& dest_stem) {
  fs::create_directories(fs::path(dest_stem).parent_path());
  for (const auto& entry : fs::directory_iterator(job_folder)) {
    if (!entry.is_regular_file() || !entry.path().has_extension()) continue;
    fs::copy_file(entry.path(), dest_stem + entry.path().extension().string(), fs::copy_options::overwrite_existing);
  }
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      result.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) result.push_back(line);
  return result;
}

std::vector<std::string> errorLines(const std::string& text) {
  std::vector<std::string> found;
  for (const std::string& line : lines(text)) {
    std::string lower = line;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* mark : {"!! error", "!!error", "fatal error", "error code"})
      if (lower.find(mark) != std::string::npos) {
        found.push_back(line);
        break;
      }
  }
  return found;
}

std::string utf16(const std::string& ascii) {
  std::string out = "\xff\xfe";
  for (char c : ascii) {
    if (c == '\n') {
      out += '\r';
      out += '\0';
    }
    out += c;
    out += '\0';
  }
  return out;
}

std::string mask(const std::string& text) {
  // Each pattern keeps its first group and puts "<masked>" (and the second group) in place of the
  // varying part; padding blanks of the counts are part of what is masked.
  static const std::regex patterns[] = {
      std::regex(R"((Software Released Time: [^ ]+  ).*( @@))"),
      std::regex(R"(( Date/time : )().*)"),
      std::regex(R"((Number of [Pp]rocessor= )() *[0-9]+)"),
      std::regex(R"((Maximum number of treads of the run-time system= )() *[0-9]+)"),
      std::regex(R"((Number of processor available of running process= )() *[0-9]+)"),
      std::regex(R"((\*\* +CPU Time +\*\*  : ).*( sec))"),
  };
  std::string out;
  for (const auto& line : lines(text)) {
    std::string l = line;
    for (const auto& re : patterns) l = std::regex_replace(l, re, "$1<masked>$2");
    out += l;
    out += '\n';
  }
  return out;
}

std::string installDir() { return SUITE_INSTALL_DIR; }

}  // namespace harness
