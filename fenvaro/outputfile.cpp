#include "fenvaro/outputfile.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/message.h"

namespace {
int gTries = kOutputOpenTries;
int gPauseMs = kOutputOpenPauseMs;
}  // namespace

void vSetOutputOpenRetries(int tries, int pause_ms) {
  gTries = tries > 0 ? tries : kOutputOpenTries;
  gPauseMs = tries > 0 ? pause_ms : kOutputOpenPauseMs;
}

void vOpenOutputOrStop(ResultsFile& f, const std::string& name, const char* mode) {
  if (!bOpenResultsFile(f, name, mode, gTries, gPauseMs)) vStopUnwritableFile(name);
}

void vCloseOutputOrStop(ResultsFile& f) {
  const std::string name = f.name;
  if (bCloseResultsFile(f)) return;
  if (f.bNonFinite) vStopNonFiniteResults(name);
  vStopUnwritableFile(name);
}

void vStopNonFiniteResults(const std::string& name) {
  vMessage(kConsoleReport,
           "\n !! Error !!  The file %s holds values that are not finite numbers: the solution failed.\n",
           name.c_str());
  std::exit(1);
}

namespace {

[[noreturn]] void vStopWithFileError(const std::string& text) {
  vMessage(kConsole, "\n !! Error !!  %s\n", text.c_str());
  // The report may lie in the same unwritable folder: write there only when it opens, since a
  // failed report open would end the run by an abort instead of the error exit.
  if (!gMessageFiles.report.empty()) {
    if (FILE* report = std::fopen(gMessageFiles.report.c_str(), "a")) {
      std::fclose(report);
      vMessage(kReport, "<br>\n !! Error !!  %s\n", text.c_str());
    }
  }
  std::exit(1);
}

}  // namespace

void vStopUnwritableFile(const std::string& name) { vStopWithFileError("The file " + name + " cannot be written"); }

void vStopUnreadableFile(const std::string& name, const std::string& reason) {
  vStopWithFileError("The file " + name + " cannot be read back: " + reason);
}
