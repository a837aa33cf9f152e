#include "tests/cool/cool_job.h"

#include <fcntl.h>
#include <unistd.h>

#include "cool/run.h"
#include "cool/input.h"
#include "cool/records.h"
#include "runtime/cmdline.h"
#include "runtime/message.h"
#include "runtime/platform.h"

namespace cooljob {

std::map<std::string, std::string> DefaultFiles() {
  std::map<std::string, std::string> f;
  f[".PRC"] =
      "Process conditions of the test job.\n"
      "[Cool_ProcessData]\n"
      "Melt temperature                        = 33001 = 5 = 30\n"
      "Coolant inlet temperature               = 33002 = 5 = 25\n"
      "Ambient temperature                     = 33003 = 5 = 25\n"
      "Filling and packing time                = 33004 = 1 = 10\n"
      "Coolant flow rate                       = 33005 = 4 = 100\n"
      "Cooling time control                    = 33006 = 0 = 2\n"
      "Eject temperature                       = 33007 = 5 = 90\n"
      "Cooling time after packing              = 33008 = 1 = 5\n"
      "\n"
      "[Pipes_ProcessData]\n"
      "circuit inlet outlet kind value coolant cp k density viscosity\n"
      "1\n"
      "1   1    4   0   100.0   20.0   4.18e+07   6.10e+04   0.997   8.90e-03\n";
  f[".MAL"] = harness::readFile(std::string(SUITE_SAMPLES_DIR) + "/plate/plate.MAL");
  f[".CPU"] =
      "[Cool_ComputeData]\n"
      "Cooling program settings\n"
      "Label = string id = unit id = value\n"
      "Points across part thickness                = 34001 = 0 = 11\n"
      "Mold/melt relaxation factor                 = 34002 = 0 = 0.7\n"
      "Maximum mold/melt iterations                = 34003 = 0 = 3.9\n"
      "Mold/melt convergence tolerance             = 34004 = 0 = 0.01\n"
      "Mold solver relaxation factor               = 34005 = 0 = 1.0\n"
      "Maximum mold solver iterations              = 34006 = 0 = 1000\n"
      "Mold solver tolerance                       = 34007 = 8 = 1.0e-4\n"
      "Quadrature points on line elements          = 34008 = 0 = 6\n"
      "Quadrature points on triangles              = 34009 = 0 = 13\n"
      "Mold solver                                 = 34010 = 0 = 1\n";
  f[".PG1"] =
      "/* test part: a 1 cm square of two triangles, 0.2 cm thick,\n"
      "   and a runner of 1 cm along -y, 0.4 cm across */\n"
      "3 5 1.0 1.0\n"
      "1 1 2 3 0.2 1 0.0 0.0\n"
      "2 1 3 4 0.2 1 0.0 0.0\n"
      "3 1 5 0 0.4 2 0.0 0.0\n"
      "1 0.0 0.0 0.0 0\n"
      "2 1.0 0.0 0.0 0\n"
      "3 1.0 1.0 0.0 0\n"
      "4 0.0 1.0 0.0 0\n"
      "5 0.0 -1.0 0.0 0\n";
  f[".CG1"] =
      "/* test channel: three elements along x, 1 cm below the part, 0.8 cm across */\n"
      "3 4 1.0 1.0\n"
      "1 1 2 0 0.8 20 0.0 0.0\n"
      "2 2 3 0 0.8 20 0.0 0.0\n"
      "3 3 4 0 0.8 20 0.0 0.0\n"
      "1 -1.0 0.5 -1.0 0\n"
      "2 0.0 0.5 -1.0 0\n"
      "3 1.0 0.5 -1.0 0\n"
      "4 2.0 0.5 -1.0 0\n";
  return f;
}

void vReplace(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

void vUseJob(const std::string& stem) {
  CommandLine cl;
  cl.job_path = stem;
  cl.install_folder = harness::installDir();
  vBuildCoolFileNames(cl);
  vOpenMessageFile();
  vCloseMessageFile();
}

void CoolJobTest::SetUp() {
  // Key waits after an input error return at once.
  const int null = open("/dev/null", O_RDONLY);
  dup2(null, 0);
  close(null);
  vSetRetryPauseMs(0);
  stem = (dir.path() / "job").string();
}

void CoolJobTest::TearDown() {
  vCloseMessageFile();
  vSetRetryPauseMs(1000);
}

void CoolJobTest::Write() {
  for (const auto& [extension, text] : files) harness::writeFile(stem + extension, text);
  vUseJob(stem);
}

void CoolJobTest::Run(bool check) {
  Write();
  vCheckWorkingFiles();
  if (check) vCheckCoolDataStructure();
}

std::string CoolJobTest::Report() const { return harness::readFile(stem + ".CD1"); }

}  // namespace cooljob
