#include "runtime/platform.h"

#include <fcntl.h>
#include <iconv.h>
#include <omp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace {
int gRetryPauseMs = 1000;   // one second between tries, as the front end expects
bool gCp950 = false;        // set by the first labelled-value read
}  // namespace

void vWaitForKey() {
  std::fflush(stdout);
  char c = 0;
  while (::read(0, &c, 1) < 0 && errno == EINTR) {
  }
}

void vStopAfterKey() {
  vWaitForKey();
  std::exit(1);
}

int iRetryPauseMs() { return gRetryPauseMs; }

void vSetRetryPauseMs(int ms) { gRetryPauseMs = ms; }

OpenRetries InputOpenRetries() { return {kOpenTries, gRetryPauseMs}; }

FILE* pOpenWithRetries(const std::string& name, const char* mode, OpenRetries retries) {
  const int tries = std::max(retries.tries, 1);
  for (int attempt = 1; attempt <= tries; ++attempt) {
    if (FILE* f = std::fopen(name.c_str(), mode)) return f;
    if (attempt < tries && retries.pause_ms > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(retries.pause_ms));
  }
  return nullptr;
}

FILE* pOpenWithRetries(const std::string& name, const char* mode) {
  return pOpenWithRetries(name, mode, InputOpenRetries());
}

double dClockMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

std::string sProgramFileTime() {
  struct stat st {};
  if (::stat("/proc/self/exe", &st) != 0) return "";
  std::tm tm {};
  if (!localtime_r(&st.st_mtime, &tm)) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d/%d/%d  %d:%d:%d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

int iProcessorCount() {
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

int iMaxThreads() { return omp_get_max_threads(); }

void vRestartWithPassiveThreadWait(char** argv) {
  if (argv == nullptr || argv[0] == nullptr) return;
  if (std::getenv("OMP_WAIT_POLICY") != nullptr || std::getenv("GOMP_SPINCOUNT") != nullptr) return;
  if (setenv("OMP_WAIT_POLICY", "PASSIVE", 0) != 0) return;
  execv("/proc/self/exe", argv);
  // Not restarted: the run goes on with the run time's own policy.
}

// unlink, not std::remove: on Linux remove() also takes an empty directory away, and a bare job
// path (the summary file's name) may well name one.
void vDeleteFile(const std::string& name) { ::unlink(name.c_str()); }

int iHoldFile(const std::string& name) { return ::open(name.c_str(), O_RDONLY | O_CLOEXEC); }

void vReleaseHeldFilesInBackground(std::vector<int> holds) {
  std::erase(holds, -1);
  if (holds.empty()) return;
  // The closing thread touches nothing but the descriptors it owns, so it may outlive its caller.
  std::thread([held = std::move(holds)] {
    for (const int fd : held) ::close(fd);
  }).detach();
}

int iSpawnAndWait(const std::string& program, const std::vector<std::string>& args, bool* missing) {
  if (missing) *missing = false;
  if (::access(program.c_str(), F_OK) != 0) {
    if (missing) *missing = true;
    return -1;
  }
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void vSetReportLocaleCp950(bool on) { gCp950 = on; }
bool bReportLocaleCp950() { return gCp950; }

std::string sToReportEncoding(const std::string& utf8) {
  bool ascii = true;
  for (unsigned char c : utf8) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii || !gCp950) return utf8;
  iconv_t cd = iconv_open("CP950//TRANSLIT", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string out(utf8.size() * 2 + 8, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* op = out.data();
  size_t out_left = out.size();
  auto grow = [&]() {
    const size_t used = out.size() - out_left;
    out.resize(out.size() * 2);
    op = out.data() + used;
    out_left = out.size() - used;
  };
  while (in_left > 0) {
    if (iconv(cd, &in, &in_left, &op, &out_left) != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) {   // a transliteration longer than its source
      grow();
      continue;
    }
    // Not UTF-8: 8-bit text as an input file holds it (a name in code page 950, say). It is
    // written as it stands, byte by byte, so that it reaches the report unchanged. (Characters
    // that code page 950 lacks are replaced by the conversion itself.)
    if (out_left == 0) grow();
    *op++ = *in++;
    --out_left;
    --in_left;
  }
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

size_t nCharacters(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}
