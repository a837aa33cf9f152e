// The [Flpk_ProcessData] reader shared by the programs (processdata.h).
#include "model/processdata.h"

#include <cmath>
#include <cstdio>

#include "model/echo.h"
#include "model/units.h"
#include "runtime/inputfile.h"
#include "runtime/labelled.h"
#include "runtime/message.h"
#include "runtime/numbers.h"

namespace {

constexpr double kPercent = 100.0;
constexpr double kDefaultProfileScale = 100.0;   // a block without a scale holds percent values
constexpr double kTitleValue = -1.0;             // what a title entry reads as

[[noreturn]] void vBadBlock(const std::string& file_name, const char* block, const char* what) {
  vStopOnInputError("\n !! Error !!  The %s profile block of '%s' %s.\n", block, file_name.c_str(), what);
}

// The first non-blank character of the input, or EOF.
int iMarker(FILE* in) {
  int c;
  while ((c = std::fgetc(in)) != EOF && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
  }
  return c;
}

// Reads one profile block (four lines) into `profile` and echoes it; `tail` ends the echo.
void vReadProfileBlock(FILE* in, const std::string& file_name, ProcessProfile& profile, const char* block,
                       const char* tail) {
  profile = ProcessProfile{};
  // Line 1: type, and a scale when the rest of the line holds one.
  InputLine line;
  if (!bReadNonBlankLine(in, line)) vBadBlock(file_name, block, "is missing");
  if (!bNextInt(line, profile.type)) vBadBlock(file_name, block, "has no profile type");
  profile.scale = kDefaultProfileScale;
  if (bLineHasMore(line) && !bNextReal(line, profile.scale)) vBadBlock(file_name, block, "has an unreadable scale");
  if (profile.scale == 0.0) vBadBlock(file_name, block, "has a scale of 0");
  // Line 2: marker and point count.
  int marker = iMarker(in);
  if (marker == EOF) vBadBlock(file_name, block, "ends before its point count");
  profile.markers[0] = static_cast<char>(marker);
  if (std::fscanf(in, "%d", &profile.count) != 1) vBadBlock(file_name, block, "has no point count");
  if (profile.count > kProfilePointsMax)
    vStopOnInputError("\n !! Error !!  The %s profile of '%s' has %d points (at most %d).\n", block,
                      file_name.c_str(), profile.count, kProfilePointsMax);
  // Lines 3 and 4: marker and the abscissae, marker and the values.
  for (int row = 0; row < 2; ++row) {
    marker = iMarker(in);
    if (marker == EOF) vBadBlock(file_name, block, "ends early");
    profile.markers[row + 1] = static_cast<char>(marker);
    auto& points = row == 0 ? profile.x : profile.y;
    for (int i = 1; i <= profile.count; ++i) {
      // One blank-separated field, a decimal number (fscanf's %lf would also take "0x1p3", "inf").
      char field[64] = {0};
      double v = 0.0;
      if (std::fscanf(in, "%63s", field) != 1 || !bParseDecimalReal(field, v))
        vBadBlock(file_name, block, "ends before its points");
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

bool bTakeProcessValue(ProcessParameters& p, int id, double v) {
  switch (id) {
    case 31001: p.filling_time = v; break;
    case 31002:
      p.melt_temperature = v + kCelsiusToKelvin;
      vValueTail(ValueTail::kFahrenheit, v);
      return true;
    case 31003:
      p.mould_temperature = v + kCelsiusToKelvin;
      vValueTail(ValueTail::kFahrenheit, v);
      return true;
    case 31004:
      p.max_injection_pressure = v * kMpaToDyn;
      if (!std::isfinite(p.max_injection_pressure))
        vStopOnInputError("\n !! Error !!  The maximum injection pressure %.2le MPa is out of range.\n", v);
      vValueTail(ValueTail::kPsi, v);
      return true;
    case 31005:
      p.max_flow_rate = v;
      vValueTail(ValueTail::kOunces, v);
      return true;
    case 31006: p.switch_over_fraction = v / kPercent; break;
    case 31007: p.post_fill_present = iTruncate(v); break;
    case 31008: p.pack_holding_time = v; break;
    case 31009: p.packing_duration = v; break;
    case 31010: p.post_filling_flag = iTruncate(v); break;
    case 31011: p.fibre_switch = iTruncate(v); break;
    case 31012: p.fibre_content_kind = iTruncate(v); break;
    case 31013:
      // Taken with the fibre switch and content kind read so far.
      p.fibre_weight_fraction = 0.0;
      p.fibre_volume_fraction = 0.0;
      if (p.fibre_switch == 1) {
        if (p.fibre_content_kind == 1) p.fibre_weight_fraction = v / kPercent;
        else p.fibre_volume_fraction = v / kPercent;
      }
      break;
    case 31014: p.coinjection_switch = iTruncate(v); break;
    case 31015:
      p.melt_temperature2 = v + kCelsiusToKelvin;
      vValueTail(ValueTail::kFahrenheit, v);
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
  vValueTail(ValueTail::kLineEnd, v);
  return true;
}

double dReadProcessSection(FILE* in, const std::string& file_name, ProcessParameters& p, ProcessValueKey key,
                           int max_lines) {
  double last = 0.0;
  const LabelledSection section{"process condition", file_name, "[Flpk_ProcessData]", 0, "\n", max_lines};
  nReadLabelledSection(in, section, [&](int position, double value, int) {
    last = value;
    const int id = key == ProcessValueKey::kPosition ? kProcessFirstId + position : gLabelled.string_id;
    return bTakeProcessValue(p, id, value);
  });
  return last;
}

void vReadProcessProfiles(FILE* in, const std::string& file_name, ProcessParameters& p, double last) {
  if (last == kTitleValue) vReadProfileBlock(in, file_name, p.ram_speed, "ram-speed", "\n\n");
  // One more value line: a title entry announces the pack/hold block.
  gLabelled.value = 0.0;
  if (vReadLabelledValue(in) < 0)
    vStopOnInputError("\n !! Error !!  The process condition file '%s' ends before the pack/hold profile.\n",
                      file_name.c_str());
  if (gLabelled.value == kTitleValue) vReadProfileBlock(in, file_name, p.pack_hold, "pack/hold", "\n");
}

std::string sImplausibleTemperature(const char* what, double kelvin) {
  const double celsius = kelvin - kCelsiusToKelvin;
  if (bPlausibleCelsius(celsius)) return "";
  char text[200];
  std::snprintf(text, sizeof text, "\n !! Error !!  The %s temperature of %g oC lies outside %.2f to %.0f oC.\n", what,
                celsius, kMinCelsius, kMaxProcessCelsius);
  return text;
}
