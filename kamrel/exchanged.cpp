// Stress and temperature inputs: the results of the earlier analyses brought into the warpage
// model. The part triangles are renumbered 1..T in the order of the part geometry file (runners
// after them); the residual stress file gives each triangle its stresses, material indicator,
// orientation value and frame; the post-filling part temperature file or, failing it, the part
// temperature profile gives its face temperatures. Record layouts: model/exchange.h.
//
// Every record of an exchanged file counts, runner records included; a record is matched to its
// element by its number (a runner record is skipped), and the j-th triangle record belongs to the
// j-th triangle. A file whose record count is not the one expected, or which holds a record number
// outside 1..E, a triangle record beyond the T-th or (temperatures) a value that is no finite
// number, is mismatching.
//
// The part temperature profile holds, per triangle, the mean temperatures of the two halves of the
// thickness (face 1 half, face 2 half). For a temperature linear across the thickness the face
// values are top = (3 T1 - T2) / 2 and bottom = (3 T2 - T1) / 2: the difference between the faces
// is twice the difference between the half means, the mean is the same. The post-filling file
// holds one temperature, both faces get it. The profile has no lines for connectors.
#include "kamrel/exchanged.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kamrel/geometry.h"
#include "kamrel/records.h"
#include "kamrel/wedge.h"
#include "model/exchange.h"
#include "model/units.h"
#include "runtime/inputfile.h"
#include "runtime/labelled.h"
#include "runtime/message.h"
#include "runtime/platform.h"

namespace {

// Opens an exchanged file once (no retries) and checks its title block; null when it does not open.
FILE* pOpenExchangedFile(const std::string& name) {
  FILE* in = std::fopen(name.c_str(), "r");
  if (!in) return nullptr;
  vOpenAddedMessageFile();
  vCheckTitleBlock(in);
  vCloseMessageFile();
  return in;
}

void vPrintLargestExtent() {
  WarpModel& w = gWarp;
  double lo[3] = {w.x[1], w.y[1], w.z[1]}, hi[3] = {w.x[1], w.y[1], w.z[1]};
  for (int n = 1; n <= w.node_count; ++n) {
    const double p[3] = {w.x[n], w.y[n], w.z[n]};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  w.largest_extent = std::max({std::fabs(hi[0] - lo[0]), std::fabs(hi[1] - lo[1]), std::fabs(hi[2] - lo[2])});
  vMessage(kConsoleReport, "\n");
  vMessage(kReport, "<br>\n");
  vMessage(kConsoleReport, "   Part Max. Extent= %.2lf  cm\n", w.largest_extent);
}

// Part triangles first, in line order, with their nodes and thickness; every element's three nodes
// at its own number.
void vRenumberTriangles() {
  WarpModel& w = gWarp;
  int j = 0;
  vReadWarpElementLines([&](const PartElementLine& e) {
    w.file_node[1][e.number] = e.n1;
    w.file_node[2][e.number] = e.n2;
    w.file_node[3][e.number] = e.n3;
    if (e.n3 <= 0) return;
    ++j;
    w.node[1][j] = e.n1;
    w.node[2][j] = e.n2;
    w.node[3][j] = e.n3;
    w.thickness[j] = e.thickness;
  });
  w.triangle_count = j;
  w.element_count = j;
}

// Runner elements after the triangles (numbers T + 1, ...), their third node 0.
void vAppendRunners() {
  WarpModel& w = gWarp;
  int j = w.triangle_count;
  vReadWarpElementLines([&](const PartElementLine& e) {
    if (e.n3 != 0) return;
    ++j;
    w.node[1][j] = e.n1;
    w.node[2][j] = e.n2;
    w.node[3][j] = 0;
    w.thickness[j] = e.thickness;
  });
}

void vSetFrame(int e, const Vector3& e1, const Vector3& e2, const Vector3& n) {
  WarpModel& w = gWarp;
  for (int k = 0; k < 3; ++k) {
    w.e1[k][e] = e1[k];
    w.e2[k][e] = e2[k];
    w.en[k][e] = n[k];
  }
}

// No residual stresses: zero stresses, material 1, aligned, the global axes as the frame.
void vDefaultStressInputs() {
  WarpModel& w = gWarp;
  const ResidualStressRecord none;
  for (int e = 1; e <= w.file_element_count; ++e) {
    w.stress1[e] = w.stress2[e] = 0.0;
    w.indicator[e] = none.skin;
    w.orientation[e] = none.orientation;
    vSetFrame(e, none.e1, none.e2, none.n);
  }
}

void vSetAllFaceTemperatures(double kelvin) {
  WarpModel& w = gWarp;
  for (int e = 1; e <= w.file_element_count; ++e) w.bottom_temperature[e] = w.top_temperature[e] = kelvin;
}

// Where a record goes: 0 for a runner record, -1 when the record makes its file mismatching, else
// the compact number of the triangle. `triangles` counts the triangle records so far.
int iRecordSlot(long element, int& triangles) {
  const WarpModel& w = gWarp;
  if (element < 1 || element > w.file_element_count) return -1;
  if (w.file_node[3][element] == 0) return 0;
  ++triangles;
  return triangles <= w.triangle_count ? triangles : -1;
}

enum class FileState { Missing, NotRead, Read, Mismatching };

FileState eReadResidualStresses() {
  WarpModel& w = gWarp;
  FILE* in = pOpenExchangedFile(gWarpFiles.rs1);
  if (!in) {
    gWarpRun.residual_stress_flag = 0;
    vDefaultStressInputs();
    return FileState::Missing;
  }
  long records = 0;
  int triangles = 0;
  bool mismatching = false, format_failed = false;
  ResidualStressRecord r;
  for (RecordRead got; (got = eReadResidualStressRecord(in, r)) != RecordRead::End;) {
    ++records;
    const int e = iRecordSlot(r.element, triangles);
    if (e < 0) mismatching = true;
    if (e <= 0) continue;
    if (!format_failed && (got == RecordRead::Broken || !bResidualStressRecordSound(r))) {
      vMessage(kConsoleReport, " ** Warning **  The Residual Stress file is not correct format. The computation "
               "process will neglect residual stress effect and use isotropic properties.\n\n");
      format_failed = true;
    }
    vNormaliseResidualStressFrame(r);
    w.stress1[e] = r.stress1;
    w.stress2[e] = r.stress2;
    w.indicator[e] = r.skin;
    w.orientation[e] = r.orientation;
    vSetFrame(e, r.e1, r.e2, r.n);
  }
  std::fclose(in);
  if (format_failed) {
    gWarpRun.residual_stress_flag = 0;
    vDefaultStressInputs();
  }
  if (mismatching || records != w.file_element_count) {
    gWarpRun.residual_stress_flag = 0;
    vDefaultStressInputs();
    return FileState::Mismatching;
  }
  return FileState::Read;
}

// Reads the records of a temperature file into the triangles (`store` puts one record's faces);
// `expected` records make a matching file. After a mismatch every element has the reference
// temperature on both faces. `absent` is the state of a file that does not open.
template <typename Record>
FileState eReadTemperatureFile(const std::string& name, FileState absent, long expected,
                               RecordRead (*read)(FILE*, Record&), void (*store)(int, const Record&),
                               long* count = nullptr) {
  FILE* in = pOpenExchangedFile(name);
  if (!in) return absent;
  long records = 0;
  int triangles = 0;
  bool mismatching = false;
  Record r;
  for (RecordRead got; (got = read(in, r)) != RecordRead::End;) {
    ++records;
    const int e = iRecordSlot(r.element, triangles);
    if (e < 0 || got == RecordRead::Broken) mismatching = true;
    if (e <= 0 || got == RecordRead::Broken) continue;
    store(e, r);
  }
  std::fclose(in);
  if (count) *count = records;
  if (mismatching || records != expected) {
    vSetAllFaceTemperatures(gWarpRun.reference_temperature);
    return FileState::Mismatching;
  }
  return FileState::Read;
}

// One temperature: both faces.
void vStorePostFilling(int e, const PartTemperatureRecord& r) {
  gWarp.bottom_temperature[e] = gWarp.top_temperature[e] = r.temperature + kCelsiusToKelvin;
}

// The two half-thickness means: the faces of a linear profile, first value on the top face.
void vStoreProfile(int e, const PartProfileRecord& r) {
  const double t1 = r.face1 + kCelsiusToKelvin, t2 = r.face2 + kCelsiusToKelvin;
  gWarp.top_temperature[e] = (3.0 * t1 - t2) / 2.0;
  gWarp.bottom_temperature[e] = (3.0 * t2 - t1) / 2.0;
}

FileState eReadPartTemperatures() {
  return eReadTemperatureFile<PartTemperatureRecord>(gWarpFiles.pt1, FileState::Missing, gWarp.file_element_count,
                                                     eReadPartTemperatureRecord, vStorePostFilling);
}

// The profile has no lines for connectors. One that does not match the part is named with its
// counts, so that the user learns why the part temperatures are missing.
FileState eReadPartProfile() {
  const long expected = gWarp.file_element_count - gWarp.connector_count;
  long records = 0;
  const FileState state = eReadTemperatureFile<PartProfileRecord>(gWarpFiles.ct1, FileState::NotRead, expected,
                                                                  eReadPartProfileRecord, vStoreProfile, &records);
  if (state == FileState::Mismatching) {
    char text[1400];
    std::snprintf(text, sizeof text,
                  "\n ** Warning **  The part temperature profile '%s' does not match the part: %ld records "
                  "for %ld elements (connectors have none). Its part temperatures are not applied.\n",
                  gWarpFiles.ct1.c_str(), records, expected);
    gWarpRun.profile_warning = text;
  }
  return state;
}

void vWarn(const char* text) {
  vMessage(kReport, "<br>\n");
  vMessage(kConsoleReport, "%s", text);
}

}  // namespace

void vReadStressAndTemperatures() {
  WarpModel& w = gWarp;
  vPrintLargestExtent();
  vTriangleAreas();
  vRenumberTriangles();
  for (int e = 1; e <= w.file_element_count; ++e)
    w.stress1[e] = w.stress2[e] = w.bottom_temperature[e] = w.top_temperature[e] = 0.0;

  const FileState stresses = eReadResidualStresses();
  const FileState post_filling = eReadPartTemperatures();
  FileState profile = FileState::NotRead;
  if (post_filling != FileState::Read) profile = eReadPartProfile();

  bool stresses_unusable = false, temperatures_unusable = false;
  if (stresses == FileState::Mismatching) {
    vWarn("\n !! Warring !!  Residual stress(.RS1/RS2) file element number inconsistent.\n");
    stresses_unusable = true;
  }
  if (stresses == FileState::Missing) {
    vWarn("\n !! Warring !! Residual stress(*.RS1/RS2) file doesn't exist.\n");
    stresses_unusable = true;
  }
  if (post_filling == FileState::Mismatching)
    vWarn("\n !! Warring !!  Inconsistent mold temp. element number is detected. Check element number in "
          "'filename.PT1/PT2'\n");
  if (post_filling == FileState::Missing)
    vWarn("\n !! Warring !!  Part temperature(*.PT1/PT2) file doesn't exist.\n");
  if (!gWarpRun.profile_warning.empty()) vWarn(gWarpRun.profile_warning.c_str());
  const bool no_profile = profile != FileState::Read;
  if (post_filling == FileState::Mismatching && no_profile) {
    vWarn("\n !! Warring !!  Inconsistent mold temp. element number is detected. Check element number in "
          "'filename.CT1/CT2'\n");
    temperatures_unusable = true;
  }
  if (post_filling == FileState::Missing && no_profile) {
    vWarn("\n !! Warring !!  Part temperature(*.CT1/CT2) file doesn't exist.\n");
    temperatures_unusable = true;
  }
  vMessage(kConsoleReport, "\n");
  if (stresses_unusable && temperatures_unusable) {
    vMessage(kReport, "<br>\n");
    vStopOnInputError("\n !! Error !!  The required files are not enough for executing WARP.\n");
  }
  vAppendRunners();
}
