// Report echoes of the input readers (echo.h).
#include "model/echo.h"

#include "model/units.h"
#include "runtime/message.h"

void vStageHeading(int breaks_before, const char* title, int breaks_after) {
  for (int i = 0; i < breaks_before; ++i) vMessage(kReport, "<br>\n");
  vMessage(kReport, "<b>\n");
  vMessage(kConsoleReport, "%s", title);
  vMessage(kReport, "</b>\n");
  for (int i = 0; i < breaks_after; ++i) vMessage(kReport, "<br>\n");
}

void vValueTail(ValueTail tail, double value) {
  switch (tail) {
    case ValueTail::kNone: return;
    case ValueTail::kLineEnd: vMessage(kStream, "\n"); return;
    case ValueTail::kFahrenheit: vMessage(kStream, " (%6.2le oF)\n", dFahrenheit(value)); return;
    case ValueTail::kPsi: vMessage(kStream, " (%6.2le psi)\n", value * kPsiPerMpa); return;
    case ValueTail::kOunces: vMessage(kStream, " (%6.2le Ounces/sec)\n", value * kCubicCmToOunces); return;
  }
}
