#include "runtime/jobfiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/message.h"
#include "runtime/platform.h"

namespace {

struct HeldOutput {
  std::string* entry;   // the program's file-name table entry (holds the work name while held)
  std::string name;     // the name the file is published under
};

struct JobFiles {
  int lock_fd = -1;            // open lock file, locked; -1 without a lock
  std::string lock_name;
  std::vector<HeldOutput> held;
  bool exit_hook = false;
  int renames = 0;             // work copies published so far (counted for vTestKillPoint)
};
JobFiles gJob;

void vDeleteWorkCopies() {
  for (const HeldOutput& h : gJob.held) vDeleteFile(sWorkName(h.name));
}

void vDropLock() {
  if (gJob.lock_fd < 0) return;
  // Removed while still locked: a run that opened the file meanwhile finds, once it has the lock,
  // that the name no longer leads to its file and takes a fresh one (vLockJob).
  vDeleteFile(gJob.lock_name);
  ::close(gJob.lock_fd);
  gJob.lock_fd = -1;
}

void vAtExit() {
  vDeleteWorkCopies();
  vDropLock();
}

void vHookExit() {
  if (gJob.exit_hook) return;
  std::atexit(vAtExit);
  gJob.exit_hook = true;
}

const char* sKillPoint() {
  static const char* const at = std::getenv("SUITE_TEST_KILL_AT");
  return at;
}

void vPublish(HeldOutput& h) {
  const std::string work = sWorkName(h.name);
  *h.entry = h.name;
  if (::access(work.c_str(), F_OK) != 0) return;   // not written by this run
  const char* at = sKillPoint();
  if (at && std::strncmp(at, "publish:", 8) == 0 && std::atoi(at + 8) == gJob.renames + 1) std::raise(SIGKILL);
  if (std::rename(work.c_str(), h.name.c_str()) != 0) {
    vMessage(kConsoleReport, "\n !! Error !!  The file '%s' cannot be written.\n", h.name.c_str());
    std::exit(1);
  }
  ++gJob.renames;
}

}  // namespace

std::string sWorkName(const std::string& name) { return name + kWorkCopySuffix; }

void vTestKillPoint(const std::string& message) {
  const char* at = sKillPoint();
  if (at && *at && std::strncmp(at, "publish:", 8) != 0 && message.find(at) != std::string::npos) std::raise(SIGKILL);
  static const char* const stop = std::getenv("SUITE_TEST_STOP_AT");
  if (stop && *stop && message.find(stop) != std::string::npos) std::raise(SIGSTOP);
}

void vLockJob(const std::string& job_path) {
  if (gJob.lock_fd >= 0 || job_path.empty()) return;
  const std::string name = job_path + kJobLockExtension;
  // A holder removes the file before it lets go; a lock won on a file no longer under the name is
  // worth nothing, so the name is opened again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      std::printf("\n !! Error !!  The job '%s' is being run by another program: this run stops.\n",
                  job_path.c_str());
      std::fflush(stdout);
      std::exit(1);
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(name.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      gJob.lock_fd = fd;
      gJob.lock_name = name;
      vHookExit();
      return;
    }
    ::close(fd);
  }
}

void vHoldOutputs(std::initializer_list<std::string*> names) {
  vHookExit();
  for (std::string* entry : names) {
    HeldOutput h{entry, *entry};
    // A name that cannot be cleared (a folder stands there) is left to the writer, which reports
    // it as the file it cannot write; so is a work name that is no plain file of an earlier run.
    if (::unlink(h.name.c_str()) != 0 && errno != ENOENT) continue;
    const std::string work = sWorkName(h.name);
    struct stat st {};
    if (::lstat(work.c_str(), &st) == 0 && S_ISREG(st.st_mode)) vDeleteFile(work);
    *entry = work;
    gJob.held.push_back(h);
  }
}

void vPublishOutputs() {
  for (HeldOutput& h : gJob.held) vPublish(h);
  gJob.held.clear();
}

void vPublishOutputs(std::initializer_list<std::string*> names) {
  for (std::string* entry : names) {
    for (size_t k = 0; k < gJob.held.size(); ++k) {
      if (gJob.held[k].entry != entry) continue;
      vPublish(gJob.held[k]);
      gJob.held.erase(gJob.held.begin() + static_cast<long>(k));
      break;
    }
  }
}

void vReleaseJobFiles() {
  vDeleteWorkCopies();
  for (HeldOutput& h : gJob.held) *h.entry = h.name;
  gJob.held.clear();
  gJob.renames = 0;
  vDropLock();
}
