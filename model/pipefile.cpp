#include "model/pipefile.h"

#include <cstdio>

#include "runtime/inputfile.h"

bool bReadPipeRecords(const std::string& name, std::vector<PipeRecord>& records) {
  records.clear();
  FILE* in = std::fopen(name.c_str(), "r");
  if (!in) return false;
  InputLine line;
  bReadInputLine(in, line);   // the count line
  while (bReadNonBlankLine(in, line)) {
    PipeRecord r;
    if (!bNextInt(line, r.element) || !bNextReal(line, r.flow) || !bNextReal(line, r.pressure_drop) ||
        !bNextReal(line, r.temperature) || !bNextReal(line, r.specific_heat) || !bNextReal(line, r.conductivity) ||
        !bNextReal(line, r.density) || !bNextReal(line, r.viscosity))
      break;
    records.push_back(r);
  }
  std::fclose(in);
  return true;
}
