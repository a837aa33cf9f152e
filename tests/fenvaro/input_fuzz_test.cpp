// Robustness of the input stage: the standard job with one input file damaged at a time
// (truncated, bytes overwritten, numbers replaced by huge, negative or non-numeric ones, lines
// dropped or doubled, random contents). Each case runs the input stage in a child process with a
// time limit: it must end with exit code 0, or with exit code 1 and an error message, never by a
// signal, a sanitizer report or a hang. The number of cases tried is printed.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>

#include "fenvaro/input.h"
#include "tests/fenvaro/input_support.h"

namespace {

constexpr int kCasesPerFile = 60;
constexpr double kTimeLimitSeconds = 20.0;
constexpr unsigned kSeed = 20170305;

struct Outcome {
  bool exited = false;
  int code = -1;
  int signal = 0;
  bool timed_out = false;
  std::string out;
};

// Runs `body` in a child process with stdin from /dev/null and stdout and stderr into a file.
Outcome RunInChild(const std::function<void()>& body, const std::string& out_path) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    dup2(out, 1);
    dup2(out, 2);
    dup2(in, 0);
    body();
    std::fflush(stdout);
    _exit(0);
  }
  Outcome o;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kTimeLimitSeconds);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      o.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  o.exited = WIFEXITED(status);
  o.code = o.exited ? WEXITSTATUS(status) : -1;
  o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  o.out = harness::readFile(out_path);
  return o;
}

const char* const kNumbers[] = {"2147483647", "-2147483648", "99999999999999999999", "-1", "0", "-5",
                                "1e308",      "-1e308",      "nan",                  "inf", "1e-320", "x",
                                "100000",     "101",         "3.5",                  "-0"};

// One damaged copy of `text`.
std::string Damage(const std::string& text, std::mt19937& rng, std::string* what) {
  auto pick = [&rng](size_t n) { return n == 0 ? size_t{0} : std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  std::string s = text;
  switch (pick(7)) {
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
    case 2: {
      // Replace the k-th number of the file.
      std::vector<std::pair<size_t, size_t>> numbers;
      for (size_t i = 0; i < s.size();) {
        if ((s[i] >= '0' && s[i] <= '9') || (s[i] == '-' && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9')) {
          size_t j = i + 1;
          while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.' || s[j] == 'e' || s[j] == '-' || s[j] == '+')) ++j;
          numbers.emplace_back(i, j - i);
          i = j;
        } else {
          ++i;
        }
      }
      if (numbers.empty()) break;
      const auto [at, length] = numbers[pick(numbers.size())];
      const std::string replacement = kNumbers[pick(std::size(kNumbers))];
      *what = "number '" + s.substr(at, length) + "' at " + std::to_string(at) + " -> " + replacement;
      s.replace(at, length, replacement);
      break;
    }
    case 3:
    case 4: {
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
    case 5: {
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

class InputFuzz : public inputtest::InputStageTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(InputFuzz, DamagedFileEndsCleanly) {
  const std::string extension = GetParam();
  WriteStandardJob();
  Write(".PG1", inputtest::PlateGeometry(4, 3));
  Write(".BC1", inputtest::BoundaryFile("1 2 0.0 0.0 100.0 0.0 0.0 0.0\n",
                                        "[Gate_Flow_Rate_Info]\n2\n3\n4\n[ClampForce_Info]\n1 0.0 0.0 1.0\n1\n3\n"));
  const std::string original = harness::readFile(JobFile(extension));
  std::mt19937 rng(kSeed + static_cast<unsigned>(extension[1]));
  int tried = 0, stopped = 0;
  for (int i = 0; i < kCasesPerFile; ++i) {
    std::string what;
    Write(extension, Damage(original, rng, &what));
    const Outcome o = RunInChild([] { vReadInputData(); }, (dir.path() / "out.txt").string());
    ++tried;
    const std::string where = extension + ", case " + std::to_string(i) + ": " + what + "\n" + o.out;
    ASSERT_FALSE(o.timed_out) << where;
    ASSERT_TRUE(o.exited) << "signal " << o.signal << ", " << where;
    ASSERT_TRUE(o.code == 0 || o.code == 1) << "exit code " << o.code << ", " << where;
    EXPECT_EQ(o.out.find("Sanitizer"), std::string::npos) << where;
    EXPECT_EQ(o.out.find("runtime error"), std::string::npos) << where;
    if (o.code == 1) {
      ++stopped;
      EXPECT_TRUE(o.out.find("Error") != std::string::npos || o.out.find("error") != std::string::npos) << where;
    }
  }
  std::printf("input fuzz %s: %d cases tried, %d stopped with an input error, %d read through\n", extension.c_str(),
              tried, stopped, tried - stopped);
}

INSTANTIATE_TEST_SUITE_P(Files, InputFuzz, ::testing::Values(".CPU", ".PRC", ".MAL", ".PG1", ".BC1"),
                         [](const auto& info) { return std::string(info.param + 1); });

}  // namespace
