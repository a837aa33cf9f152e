// Process condition reader of the filling program: [Flpk_ProcessData] by string id, then the
// ram-speed and pack/hold profile blocks, into gProcess (model/processdata reads the section); the
// switches it gives go into the run switches.
#include "fenvaro/input.h"
#include "fenvaro/records.h"
#include "model/echo.h"
#include "model/processdata.h"
#include "runtime/inputfile.h"
#include "runtime/message.h"
#include "runtime/platform.h"

void vReadProcessData() {
  gProcess = ProcessParameters{};
  gSwitches.post_filling_flag = 0;
  gSwitches.fibre_switch = 0;
  gSwitches.coinjection_switch = 0;
  vStageHeading(1, "\n # Process information ......       \n", 1);

  FILE* in = pOpenWithRetries(gFiles.prc, "r");
  if (!in) vStopOnInputError("\n !! Error D1003 !!  DEDI-DEDE process condition file 'filename.PRC' not found \n");
  vOpenAddedMessageFile();
  const double last =
      dReadProcessSection(in, gFiles.prc, gProcess, ProcessValueKey::kStringId, kProcessValueLinesMax);
  gSwitches.post_filling_flag = gProcess.post_filling_flag;
  gSwitches.fibre_switch = gProcess.fibre_switch;
  gSwitches.coinjection_switch = gProcess.coinjection_switch;
  vReadProcessProfiles(in, gFiles.prc, gProcess, last);
  vCloseMessageFile();
  std::fclose(in);
}
