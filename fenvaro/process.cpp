// Process condition reader: the values of [Flpk_ProcessData], taken by string id, then the
// ram-speed profile block and the pack/hold profile block.
#include <cmath>

#include "fenvaro/input.h"
#include "fenvaro/records.h"
#include "runtime/inputfile.h"
#include "runtime/labelled.h"
#include "runtime/message.h"
#include "runtime/platform.h"
#include "model/units.h"

namespace {

constexpr double kPercent = 100.0;
constexpr double kDefaultProfileScale = 100.0;   // a block without a scale holds percent values
constexpr double kTitleValue = -1.0;             // what a title entry reads as

void vFahrenheitTail(double celsius) { vMessage(kStream, " (%6.2le oF)\n", dFahrenheit(celsius)); }

// Stores the value of one line by its string id and writes its echo tail.
bool bTakeProcessValue(int, double v, int) {
  ProcessParameters& p = gProcess;
  const int id = gLabelled.string_id;
  switch (id) {
    case 31001: p.filling_time = v; break;
    case 31002:
      p.melt_temperature = v + kCelsiusToKelvin;
      vFahrenheitTail(v);
      return true;
    case 31003:
      p.mould_temperature = v + kCelsiusToKelvin;
      vFahrenheitTail(v);
      return true;
    case 31004:
      p.max_injection_pressure = v * kMpaToDyn;
      if (!std::isfinite(p.max_injection_pressure))
        vStopOnInputError("\n !! Error !!  The maximum injection pressure %.2le MPa is out of range.\n", v);
      vMessage(kStream, " (%6.2le psi)\n", v * kPsiPerMpa);
      return true;
    case 31005:
      p.max_flow_rate = v;
      vMessage(kStream, " (%6.2le Ounces/sec)\n", v * kCubicCmToOunces);
      return true;
    case 31006: p.switch_over_fraction = v / kPercent; break;
    case 31007: p.post_fill_present = iTruncate(v); break;
    case 31008: p.pack_holding_time = v; break;
    case 31009: p.packing_duration = v; break;
    case 31010: gSwitches.post_filling_flag = iTruncate(v); break;
    case 31011: gSwitches.fibre_switch = iTruncate(v); break;
    case 31012: p.fibre_content_kind = iTruncate(v); break;
    case 31013:
      // Taken with the fibre switch and content kind read so far.
      p.fibre_weight_fraction = 0.0;
      p.fibre_volume_fraction = 0.0;
      if (gSwitches.fibre_switch == 1) {
        if (p.fibre_content_kind == 1) p.fibre_weight_fraction = v / kPercent;
        else p.fibre_volume_fraction = v / kPercent;
      }
      break;
    case 31014: gSwitches.coinjection_switch = iTruncate(v); break;
    case 31015:
      p.melt_temperature2 = v + kCelsiusToKelvin;
      vFahrenheitTail(v);
      return true;
    case 31016: p.thermoset_stop_mode = iTruncate(v); break;
    case 31017: p.cure_criterion = v / kPercent; break;
    case 31019: p.common_inlet_switch = iTruncate(v); break;
    case 31018:
    case 31023:
    case 31024:
    case 31045:
    case 31046:
      break;
    case kProcessEndId:
      return false;
    default:
      return true;   // echoed by the value reader, nothing else
  }
  vMessage(kStream, "\n");
  return true;
}

[[noreturn]] void vBadBlock(const char* block, const char* what) {
  vStopOnInputError("\n !! Error !!  The %s profile block of '%s' %s.\n", block, gFiles.prc.c_str(), what);
}

// The first non-blank character of the input, or EOF.
int iMarker(FILE* in) {
  int c;
  while ((c = std::fgetc(in)) != EOF && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
  }
  return c;
}

// Reads one profile block (four lines) into `profile` and echoes it; `tail` ends the echo.
void vReadProfileBlock(FILE* in, ProcessProfile& profile, const char* block, const char* tail) {
  profile = ProcessProfile{};
  // Line 1: type, and a scale when the rest of the line holds one.
  InputLine line;
  if (!bReadNonBlankLine(in, line)) vBadBlock(block, "is missing");
  if (!bNextInt(line, profile.type)) vBadBlock(block, "has no profile type");
  profile.scale = kDefaultProfileScale;
  if (bLineHasMore(line) && !bNextReal(line, profile.scale)) vBadBlock(block, "has an unreadable scale");
  if (profile.scale == 0.0) vBadBlock(block, "has a scale of 0");
  // Line 2: marker and point count.
  int marker = iMarker(in);
  if (marker == EOF) vBadBlock(block, "ends before its point count");
  profile.markers[0] = static_cast<char>(marker);
  if (std::fscanf(in, "%d", &profile.count) != 1) vBadBlock(block, "has no point count");
  if (profile.count > kProfilePointsMax)
    vStopOnInputError("\n !! Error !!  The %s profile of '%s' has %d points (at most %d).\n", block,
                      gFiles.prc.c_str(), profile.count, kProfilePointsMax);
  // Lines 3 and 4: marker and the abscissae, marker and the values.
  for (int row = 0; row < 2; ++row) {
    marker = iMarker(in);
    if (marker == EOF) vBadBlock(block, "ends early");
    profile.markers[row + 1] = static_cast<char>(marker);
    auto& points = row == 0 ? profile.x : profile.y;
    for (int i = 1; i <= profile.count; ++i) {
      double v = 0.0;
      if (std::fscanf(in, "%lf", &v) != 1 || !std::isfinite(v)) vBadBlock(block, "ends before its points");
      points[i] = v / profile.scale;
    }
  }
  vSkipLine(in);

  vMessage(kStreamBreak, "     %d  %5.2lf\n", profile.type, profile.scale);
  vMessage(kStreamBreak, "     %c", profile.markers[0]);
  vMessage(kStream, "    %d\n", profile.count);
  vMessage(kStreamBreak, "     %c", profile.markers[1]);
  for (int i = 1; i <= profile.count; ++i) vMessage(kStream, "  %6.2lf", profile.scale * profile.x[i]);
  vMessage(kStream, "\n");
  vMessage(kStreamBreak, "     %c", profile.markers[2]);
  for (int i = 1; i <= profile.count; ++i) vMessage(kStream, "  %6.2lf", profile.scale * profile.y[i]);
  vMessage(kStream, "%s", tail);
}

}  // namespace

void vReadProcessData() {
  gProcess = ProcessParameters{};
  gSwitches.post_filling_flag = 0;
  gSwitches.fibre_switch = 0;
  gSwitches.coinjection_switch = 0;
  vMessage(kReport, "<br>\n");
  vMessage(kReport, "<b>\n");
  vMessage(kConsoleReport, "\n # Process information ......       \n");
  vMessage(kReport, "</b>\n");
  vMessage(kReport, "<br>\n");

  FILE* in = pOpenWithRetries(gFiles.prc, "r");
  if (!in) vStopOnInputError("\n !! Error D1003 !!  DEDI-DEDE process condition file 'filename.PRC' not found \n");
  vOpenAddedMessageFile();
  double last = 0.0;
  LabelledSection section{"process condition", gFiles.prc, "[Flpk_ProcessData]", 0, "\n", kProcessValueLinesMax};
  nReadLabelledSection(in, section, [&last](int position, double value, int result) {
    last = value;
    return bTakeProcessValue(position, value, result);
  });

  if (last == kTitleValue) vReadProfileBlock(in, gProcess.ram_speed, "ram-speed", "\n\n");
  // One more value line: a title entry announces the pack/hold block.
  gLabelled.value = 0.0;
  if (vReadLabelledValue(in) < 0)
    vStopOnInputError("\n !! Error !!  The process condition file '%s' ends before the pack/hold profile.\n",
                      gFiles.prc.c_str());
  if (gLabelled.value == kTitleValue) vReadProfileBlock(in, gProcess.pack_hold, "pack/hold", "\n");
  vCloseMessageFile();
  std::fclose(in);
}
