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
#include "tools/mutate/mutate.h"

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
    Write(extension, mutate::sDamage(original, rng, &what));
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
