// Texts of the filling program's report and console that several end-to-end tests compare, with
// the machine- and clock-dependent parts masked (harness::mask) and the job stem written as "JOB".
#pragma once

#include <string>

namespace fenvarotext {

// The closing lines at the end of the report.
inline const char* const kReportClosing =
    "<BR>&nbsp;\n"
    "<br>\n"
    " ** CPU Time     **  : <masked> sec\n"
    "<br> Report File - JOB.KD1\n"
    "<br>_______________________________________________________________________________\n"
    "\n"
    "<br>###  Surface DEDI-DEDE V2017 Analysis has Completed   ###\n"
    "</font> \n"
    "</HTML>\n";

// The same lines as the console shows them, with the blank line that ends the run.
inline const char* const kConsoleClosing =
    "\n ** CPU Time     **  : <masked> sec\n"
    " Report File - JOB.KD1\n"
    "_______________________________________________________________________________\n"
    "\n"
    "###  Surface DEDI-DEDE V2017 Analysis has Completed   ###\n"
    "                             \n";

// `text` with every "JOB" replaced by the job stem.
inline std::string ForJob(std::string text, const std::string& job) {
  const std::string from = "JOB";
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += job.size())
    text.replace(pos, from.size(), job);
  return text;
}

}  // namespace fenvarotext
