// Readers of the channel geometry file and of [Pipes_ProcessData] (channelgeometry.h).
#include "model/channelgeometry.h"

#include "runtime/inputfile.h"
#include "runtime/labelled.h"

LineRead nOpenChannelGeometry(const std::string& file_name, FILE** in, ChannelHeader& header) {
  *in = std::fopen(file_name.c_str(), "rb");
  if (!*in) return LineRead::kEnd;
  vCheckTitleBlock(*in, nullptr, 0);
  InputLine line;
  if (!bReadNonBlankLine(*in, line) || !bNextInt(line, header.elements) || !bNextInt(line, header.nodes) ||
      !bNextReal(line, header.diameter_scale) || !bNextReal(line, header.coordinate_scale)) {
    std::fclose(*in);
    *in = nullptr;
    return LineRead::kUnreadable;
  }
  return LineRead::kRead;
}

LineRead nReadChannelElementLine(FILE* in, ChannelElementLine& e) {
  InputLine line;
  if (!bReadNonBlankLine(in, line)) return LineRead::kEnd;
  e = ChannelElementLine{};
  const bool ok = bNextInt(line, e.number) && bNextInt(line, e.n1) && bNextInt(line, e.n2) &&
                  bNextInt(line, e.n3) && bNextReal(line, e.diameter) && bNextInt(line, e.code) &&
                  bNextReal(line, e.value1) && bNextReal(line, e.value2);
  return ok ? LineRead::kRead : LineRead::kUnreadable;
}

LineRead nReadChannelNodeLine(FILE* in, ChannelNodeLine& n) {
  InputLine line;
  if (!bReadNonBlankLine(in, line)) return LineRead::kEnd;
  n = ChannelNodeLine{};
  const bool ok = bNextInt(line, n.number) && bNextReal(line, n.x) && bNextReal(line, n.y) &&
                  bNextReal(line, n.z) && bLineHasMore(line);   // the code must stand there
  return ok ? LineRead::kRead : LineRead::kUnreadable;
}

PipesSectionOpen nOpenPipesSection(const std::string& file_name, FILE** in, int& circuits) {
  *in = std::fopen(file_name.c_str(), "rb");
  if (!*in) return PipesSectionOpen::kMissingFile;
  auto fail = [in](PipesSectionOpen why) {
    std::fclose(*in);
    *in = nullptr;
    return why;
  };
  if (!bFindSectionLine(*in, kPipesSection)) return fail(PipesSectionOpen::kMissingSection);
  InputLine line;
  if (!bReadInputLine(*in, line) || !bReadNonBlankLine(*in, line) || !bNextInt(line, circuits))
    return fail(PipesSectionOpen::kBadCount);
  return PipesSectionOpen::kOpened;
}

LineRead nReadCircuitLine(FILE* in, CircuitLine& c) {
  InputLine line;
  if (!bReadNonBlankLine(in, line)) return LineRead::kEnd;
  c = CircuitLine{};
  const bool ok = bNextInt(line, c.number) && bNextInt(line, c.inlet) && bNextInt(line, c.outlet) &&
                  bNextInt(line, c.kind) && bNextReal(line, c.value) && bNextReal(line, c.temperature) &&
                  bNextReal(line, c.heat_capacity) && bNextReal(line, c.conductivity) &&
                  bNextReal(line, c.density) && bNextReal(line, c.viscosity);
  return ok ? LineRead::kRead : LineRead::kUnreadable;
}
