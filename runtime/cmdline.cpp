#include "runtime/cmdline.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

std::string sJoin(const std::vector<std::string>& words, size_t from, size_t to) {
  std::string s;
  for (size_t i = from; i < to; ++i) {
    if (i > from) s += ' ';
    s += words[i];
  }
  return s;
}

// Reads a decimal integer the way the run-time library's wide-to-integer conversion does:
// leading blanks, optional sign, digits; 0 when there are none.
int iToInt(const std::string& s) {
  errno = 0;
  long v = std::strtol(s.c_str(), nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace

CommandLine ScanCommandLine(const std::vector<std::string>& words) {
  CommandLine cl;
  const size_t n = words.size();
  size_t job_end = n, install_end = n;   // n: marker not seen
  for (size_t i = 0; i < n; ++i) {
    if (words[i] == "1@") job_end = i;
    if (words[i] == "2@") install_end = i;
    if (words[i] == "-cpu") cl.cpu_request = i + 1 < n ? iToInt(words[i + 1]) : 0;
  }
  const size_t after_install = install_end == n ? 0 : install_end + 1;
  cl.pack_only = after_install < n && words[after_install] == "-p";
  if (job_end != n) {
    cl.job_path = sJoin(words, 0, job_end);
    const size_t to = install_end != n && install_end > job_end ? install_end : n;
    if (install_end != n && install_end > job_end) cl.install_folder = sJoin(words, job_end + 1, to);
  }
  if (cl.cpu_request < 0) cl.cpu_request = 0;
  return cl;
}

CommandLine ScanCommandLine(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  return ScanCommandLine(words);
}

int iSettleThreadCount(int request, int maximum) {
  if (request <= 0 || request > maximum) return maximum;
  return request;
}
