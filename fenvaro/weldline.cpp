#include "fenvaro/weldline.h"

#include "fenvaro/records.h"
#include "runtime/message.h"
#include "runtime/platform.h"

std::string sWeldLineProgram() { return gFiles.weld_folder + "/Weld/Vetrel.exe"; }

void vStartWeldLineProgram() {
  const std::string program = sWeldLineProgram();
  bool missing = false;
  // An argument vector, never a shell: the part geometry path arrives as one word, whatever it holds.
  const int status = iSpawnAndWait(program, {" ", gFiles.pg1}, &missing);
  if (status < 0 && !missing) vMessage(kConsoleLog, "     The weld-line program %s could not be started.\n", program.c_str());
}
