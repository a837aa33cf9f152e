// Polymer property reader of the warpage program: per material ([First_Kind]; [Second_Kind] with
// the second material) lines 1 to 27 of its section through the shared section reader
// (model/polymer.h: lines 5 to 7 skipped, the pair rule, the fibre set, the shear modulus line),
// echoed into the report. Kept: the density law, the expansion, modulus, Poisson ratio and shear
// modulus lines, the fibre line.
#include <algorithm>
#include <string>

#include "kamrel/input.h"
#include "kamrel/records.h"
#include "model/polymer.h"
#include "runtime/inputfile.h"
#include "runtime/message.h"
#include "runtime/platform.h"

namespace {

[[noreturn]] void vNoSection(const char* section) {
  vStopOnInputError("\n !! Error !!  Section %s not found in polymer properties file '%s'.\n", section,
                    gWarpFiles.mal.c_str());
}

// A kept line in the warpage record: its count and values (a count above the capacity was refused
// by the reader for the kept lines).
PolymerRow Row(const PolymerLine& line) {
  PolymerRow row;
  row.count = line.count;
  for (int i = 1; i < static_cast<int>(line.values.size()) && i <= kPolymerRowValues; ++i) row.v[i] = line.values[i];
  return row;
}

// Shear modulus of a material whose file gives none: E1 / (2 (1 + nu1)) of the ordered lines.
PolymerRow DerivedShear(int m) {
  PolymerRow row;
  row.count = 1;
  row.v[1] = dShearModulus(gWarpPolymer.modulus[m].v[1], gWarpPolymer.poisson[m].v[1]);
  return row;
}

void vStoreWarpMaterial(int m, const PolymerSectionLines& lines) {
  WarpPolymer& p = gWarpPolymer;
  p.pvt[m] = Row(lines.property[kPolymerPvtLine]);
  p.expansion[m] = Row(lines.property[kPolymerExpansionLine]);
  p.modulus[m] = Row(lines.property[kPolymerModulusLine]);
  p.poisson[m] = Row(lines.property[kPolymerPoissonLine]);
  p.shear[m] = Row(lines.property[kPolymerShearModulusLine]);
}

}  // namespace

void vReadWarpPolymerData() {
  FILE* in = pOpenWithRetries(gWarpFiles.mal, "r");
  if (!in) vStopOnInputError("\n !! Error D1009 !!  Polymer properties file 'filename.MAL' not found \n");
  vOpenAddedMessageFile();
  {
    InputLine first;
    bReadInputLine(in, first);
    if (!first.text.empty() && first.text.back() == '\r') first.text.pop_back();
    vMessage(kStream, "%s\n", first.text.c_str());
  }
  std::fclose(in);

  static const char* const kSections[kWarpMaterials + 1] = {"", "[First_Kind]", "[Second_Kind]"};
  const int materials = gWarpRun.second_material_switch == 1 ? 2 : 1;
  const PolymerReadOptions options{gWarpFiles.mal, kPolymerShearModulusLine, true};
  PolymerFibreSet fibre;   // one set for the run: a later section's fibre line replaces it
  int read = 0;
  for (int m = 1; m <= materials; ++m) {
    in = pOpenWithRetries(gWarpFiles.mal, "r");
    if (!in) vStopOnInputError("\n !! Error D1009 !!  Polymer properties file 'filename.MAL' not found \n");
    if (!bFindSectionLine(in, kSections[m])) {
      std::fclose(in);
      vNoSection(kSections[m]);
    }
    vMessage(kStream, "\n%s\n", kSections[m]);
    PolymerSectionLines lines;
    const bool go_on = bReadPolymerSection(in, kSections[m], options, lines, fibre);
    std::fclose(in);
    vStoreWarpMaterial(m, lines);
    read = m;
    if (!go_on) {
      // Reactive material: the reading ends at its cure line. The fibre values not given stay
      // unset (the defaults follow); the shear modulus is derived as for a line of count 0.
      gWarpPolymer.shear[m] = DerivedShear(m);
      break;
    }
  }
  FibreProperties& f = gWarpPolymer.fibre;
  f.aspect_ratio = fibre.values[kFibreAspectRatio];
  f.expansion = fibre.values[kFibreExpansion];
  f.modulus = fibre.values[kFibreModulus];
  f.poisson = fibre.values[kFibrePoisson];
  f.density = fibre.values[kFibreDensity];
  // One material, or a second one left unread after a reactive first: material 2 is material 1.
  WarpPolymer& p = gWarpPolymer;
  if (read == 1) {
    p.pvt[2] = p.pvt[1];
    p.expansion[2] = p.expansion[1];
    p.modulus[2] = p.modulus[1];
    p.poisson[2] = p.poisson[1];
    p.shear[2] = p.shear[1];
  }
  vCloseMessageFile();
}
