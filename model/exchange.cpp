// Writers and readers of the residual stress, post-filling part temperature and part temperature
// profile records (layout in exchange.h).
#include "model/exchange.h"

#include <cmath>

#include "model/elementshape.h"
#include "model/units.h"
#include "runtime/inputfile.h"

bool bHasPartProfileRecord(int node3, int code) { return node3 != 0 || code != kConnectorCode; }

void vWriteResidualStressTitle(FILE* out) { std::fputs(kResidualStressTitle, out); }

void vWriteResidualStressRecord(FILE* out, const ResidualStressRecord& r) {
  std::fprintf(out, RESIDUAL_STRESS_RECORD_FORMAT, r.element, r.stress1, r.stress2, r.fibre_switch,
               r.skin, r.orientation, r.e1[0], r.e1[1], r.e1[2], r.e2[0], r.e2[1], r.e2[2], r.n[0],
               r.n[1], r.n[2]);
}

void vWritePartTemperatureTitle(FILE* out) { std::fputs(kPartTemperatureTitle, out); }

void vWritePartTemperatureRecord(FILE* out, const PartTemperatureRecord& r) {
  std::fprintf(out, PART_TEMPERATURE_RECORD_FORMAT, r.element, r.temperature);
}

void vWritePartProfileTitle(FILE* out) { std::fputs(kPartProfileTitle, out); }

void vWritePartProfileRecord(FILE* out, const PartProfileRecord& r) {
  std::fprintf(out, PART_PROFILE_RECORD_FORMAT, static_cast<int>(r.element), r.face1, r.face2);
}

namespace {

// The next non-blank line and its element number; false when there is none or the line does not
// start with an integer.
bool bReadRecordNumber(FILE* in, InputLine& line, long& element) {
  if (!bReadNonBlankLine(in, line)) return false;
  int number = 0;
  if (!bNextInt(line, number)) return false;
  element = number;
  return true;
}

bool bNextReals(InputLine& line, double* values, int count) {
  for (int i = 0; i < count; ++i)
    if (!bNextReal(line, values[i])) return false;
  return true;
}

bool bNextVector(InputLine& line, Vector3& v) { return bNextReals(line, v.data(), 3); }

}  // namespace

RecordRead eReadResidualStressRecord(FILE* in, ResidualStressRecord& r) {
  InputLine line;
  r = ResidualStressRecord{};
  if (!bReadRecordNumber(in, line, r.element)) return RecordRead::End;
  const bool complete = bNextReal(line, r.stress1) && bNextReal(line, r.stress2) &&
                        bNextInt(line, r.fibre_switch) && bNextReal(line, r.skin) &&
                        bNextReal(line, r.orientation) && bNextVector(line, r.e1) &&
                        bNextVector(line, r.e2) && bNextVector(line, r.n);
  return complete ? RecordRead::Record : RecordRead::Broken;
}

RecordRead eReadPartTemperatureRecord(FILE* in, PartTemperatureRecord& r) {
  InputLine line;
  r = PartTemperatureRecord{};
  if (!bReadRecordNumber(in, line, r.element)) return RecordRead::End;
  return bNextReal(line, r.temperature) ? RecordRead::Record : RecordRead::Broken;
}

RecordRead eReadPartProfileRecord(FILE* in, PartProfileRecord& r) {
  InputLine line;
  r = PartProfileRecord{};
  if (!bReadRecordNumber(in, line, r.element)) return RecordRead::End;
  return bNextReal(line, r.face1) && bNextReal(line, r.face2) ? RecordRead::Record
                                                              : RecordRead::Broken;
}

namespace {

bool bFinite(const Vector3& v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

}  // namespace

bool bResidualStressRecordSound(const ResidualStressRecord& r) {
  if (!std::isfinite(r.stress1) || !std::isfinite(r.stress2) || !std::isfinite(r.skin)) return false;
  if (!(r.orientation >= 0.0 && r.orientation <= 1.0)) return false;
  if (!bFinite(r.e1) || !bFinite(r.e2) || !bFinite(r.n)) return false;
  const double l1 = dLength(r.e1), l2 = dLength(r.e2), ln = dLength(r.n);
  for (double l : {l1, l2, ln})
    if (!(l >= kFrameLengthLow && l <= kFrameLengthHigh)) return false;
  ResidualStressRecord unit = r;
  vNormaliseResidualStressFrame(unit);
  const double d12 = std::fabs(dDot(unit.e1, unit.e2));
  const double d2n = std::fabs(dDot(unit.e2, unit.n));
  const double d1n = std::fabs(dDot(unit.e1, unit.n));
  return d12 <= kFrameDotLimit && d2n <= kFrameDotLimit && d1n <= kFrameDotLimit;
}

void vNormaliseResidualStressFrame(ResidualStressRecord& r) {
  for (Vector3* v : {&r.e1, &r.e2, &r.n}) {
    const double l = dLength(*v);
    if (l > 0.0 && std::isfinite(l))
      for (double& c : *v) c /= l;
  }
}
