// Private OpenMPI session folders (see session.h).
#include "linsolve/session.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kPrefix = "suite-mpi-";
constexpr size_t kPathMax = 4096;

// The folder as the signal handler sees it: a fixed buffer, written before the handler is set.
char gFolder[kPathMax] = {0};

// Removes everything below the open folder `dir` and closes it, with calls that are safe in a
// signal handler (openat, getdents64, unlinkat, close). The folder tree OpenMPI makes is shallow;
// deeper levels than `depth` are left.
void vRemoveTreeSafely(int dir, int depth) {
  alignas(8) char buf[4096];
  for (;;) {
    const long n = syscall(SYS_getdents64, dir, buf, sizeof buf);
    if (n <= 0) break;
    bool removed_any = false;
    for (long off = 0; off < n;) {
      struct Entry {
        unsigned long long ino;
        long long off;
        unsigned short reclen;
        unsigned char type;
        char name[1];
      };
      const Entry* e = reinterpret_cast<const Entry*>(buf + off);
      off += e->reclen;
      if (e->name[0] == '.' && (e->name[1] == '\0' || (e->name[1] == '.' && e->name[2] == '\0'))) continue;
      if (unlinkat(dir, e->name, 0) == 0) {
        removed_any = true;
        continue;
      }
      if (depth > 0) {
        const int sub = openat(dir, e->name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) vRemoveTreeSafely(sub, depth - 1);
      }
      if (unlinkat(dir, e->name, AT_REMOVEDIR) == 0) removed_any = true;
    }
    // Entries were removed while the listing was read: start it again from the beginning.
    if (removed_any) lseek(dir, 0, SEEK_SET);
    else break;
  }
  close(dir);
}

void vRemoveFolderSafely(const char* path) {
  if (!path[0]) return;
  const int dir = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir >= 0) vRemoveTreeSafely(dir, 16);
  rmdir(path);
}

void vOnTerminate(int sig) {
  const int saved = errno;
  vRemoveFolderSafely(gFolder);
  gFolder[0] = '\0';
  errno = saved;
  signal(sig, SIG_DFL);
  raise(sig);
}

void vInstallHandler(int sig) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0) return;
  if (old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) return;   // someone else's
  struct sigaction sa {};
  sa.sa_handler = vOnTerminate;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

// The pid of a folder name suite-mpi-<pid>-XXXXXX; 0 when the name is not of that form.
pid_t iFolderPid(const std::string& name) {
  const size_t len = std::strlen(kPrefix);
  if (name.compare(0, len, kPrefix) != 0) return 0;
  size_t i = len;
  long pid = 0;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 100000000) pid = pid * 10 + (name[i++] - '0');
  if (i == len || i >= name.size() || name[i] != '-') return 0;
  return static_cast<pid_t>(pid);
}

std::string sTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace

int nRemoveStaleSessionFolders(const std::string& temp) {
  int removed = 0;
  std::error_code ec;
  std::vector<std::filesystem::path> stale;
  for (std::filesystem::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
    const pid_t pid = iFolderPid(it->path().filename().string());
    if (pid <= 0 || pid == getpid()) continue;
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;   // running (or not ours to judge)
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    stale.push_back(it->path());
  }
  for (const auto& p : stale) {
    std::error_code rec;
    if (std::filesystem::remove_all(p, rec) > 0 && !rec) ++removed;
  }
  return removed;
}

std::string sMakePrivateSessionFolder() {
  const std::string temp = sTempFolder();
  nRemoveStaleSessionFolders(temp);
  std::string pattern = temp + "/" + kPrefix + std::to_string(getpid()) + "-XXXXXX";
  if (pattern.size() >= kPathMax) return {};
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) return {};
  std::memcpy(gFolder, name.data(), name.size());
  vInstallHandler(SIGTERM);
  vInstallHandler(SIGINT);
  return name.data();
}

void vRemoveSessionFolder() {
  if (!gFolder[0]) return;
  std::error_code ec;
  std::filesystem::remove_all(gFolder, ec);
  gFolder[0] = '\0';
}
