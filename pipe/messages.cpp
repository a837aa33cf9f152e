#include "pipe/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/message.h"

void vConsoleAndReport(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = sFormat(format, args);
  va_end(args);
  vMessage(kConsole, "%s", text.c_str());
  vMessage(kReport, "%s", text.c_str());
}

void vStopPipeRun() {
  vCloseMessageFile();
  std::exit(1);
}
