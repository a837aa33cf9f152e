// The solver processes' private OpenMPI session folders: removed after an interrupt and, when a
// process was killed outright, by the next process that starts.
#include "linsolve/session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

// A folder tree like the one OpenMPI leaves (a few levels, files at each).
void vFillTree(const fs::path& root) {
  fs::create_directories(root / "ompi.host.0" / "jf.0" / "0");
  std::ofstream(root / "ompi.host.0" / "contact.txt") << "x";
  std::ofstream(root / "ompi.host.0" / "jf.0" / "0" / "shared_mem") << "y";
}

pid_t iFinishedPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

int nSessionFolders(const fs::path& temp) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(temp))
    if (e.path().filename().string().rfind("suite-mpi-", 0) == 0) ++n;
  return n;
}

TEST(SessionFolder, StaleFoldersOfEndedProcessesAreRemoved) {
  harness::TempDir temp;
  const fs::path dead = temp.path() / ("suite-mpi-" + std::to_string(iFinishedPid()) + "-abc123");
  const fs::path alive = temp.path() / ("suite-mpi-" + std::to_string(getppid()) + "-def456");
  const fs::path other = temp.path() / "suite-mpi-notapid";
  const fs::path mine = temp.path() / ("suite-mpi-" + std::to_string(getpid()) + "-ghi789");
  for (const auto& p : {dead, alive, other, mine}) vFillTree(p);
  EXPECT_EQ(nRemoveStaleSessionFolders(temp.str()), 1);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(alive));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(mine));
}

TEST(SessionFolder, MadeWithThePidAndRemovedAtTheEnd) {
  harness::TempDir temp;
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", temp.str().c_str(), 1);
  const std::string folder = sMakePrivateSessionFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(fs::path(folder).filename().string().rfind("suite-mpi-" + std::to_string(getpid()) + "-", 0), 0u);
  vFillTree(folder);
  vRemoveSessionFolder();
  EXPECT_EQ(nSessionFolders(temp.path()), 0);
  if (old) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
}

TEST(SessionFolder, InterruptRemovesTheFolder) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    harness::TempDir temp;
    const pid_t child = fork();
    if (child == 0) {
      setenv("TMPDIR", temp.str().c_str(), 1);
      signal(SIGTERM, SIG_DFL);
      signal(SIGINT, SIG_DFL);
      const std::string folder = sMakePrivateSessionFolder();
      if (folder.empty()) _exit(3);
      vFillTree(folder);
      raise(sig);
      _exit(4);   // not reached: the handler ends the process by the signal
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(nSessionFolders(temp.path()), 0);
  }
}

}  // namespace
