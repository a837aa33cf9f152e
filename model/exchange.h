// Layout of the files the programs hand on to the warpage program (and of the wall temperature
// profile the cooling program hands on to the filling program), one line per element of the
// part geometry file, each after a one-line title that counts as the file's title block:
//
//   residual stress file (".RS1", written by the filling-and-packing program at the end of packing)
//    /* DEDI-DEDE Residual Stress Result Profile */
//   1 -1.234560e+07 4.500000e+06  1 1.000000 0.500000 1.000000e+00 0.000000e+00 ... (15 fields)
//     element, stress 1, stress 2 (dyn/cm2), fibre switch (0/1), skin fraction (0..1),
//     orientation value (share of the orientation along e1, 0..1), e1, e2, n (x, y, z each)
//
//   post-filling part temperature file (".PT1", the same program, end of packing)
//    /* DEDI-DEDE Post-filling end part temperature */
//   1  2.315000e+02
//     element, element temperature (degC)
//
//   part temperature profile (".CT1", written by the cooling program)
//    /* COOL Part Temperature Profile for WARP*/
//           1   4.512345e+01   4.712345e+01
//     element, mean temperature of the half of the thickness next to face 1, next to face 2 (degC);
//     connectors have no line (bHasPartProfileRecord)
//
//   wall temperature profile (".WL1", written by the cooling program, read by the filling program)
//    /* COOL Mold Wall Temperature Profile for DEDI-DEDE */
//          1   5.012345e+01   5.112345e+01
//     element, mould wall temperature of face 1, of face 2 (degC; a runner its wall in both);
//     a connector has a line " %5d" with its position in the part geometry file and the mean wall
//     temperature of its two nodes in both columns
//
// The writers print the records with the formats below, character for character. The readers take
// one record per line (LF or CRLF), skip blank lines and stop at the first line that does not start
// with an element number; a line with its number but not all of its values (or a value that is not
// a finite number) is a broken record, which the reader counts and the caller judges.
#pragma once

#include <cstdio>

#include "model/vector3.h"

// ---- Titles --------------------------------------------------------------------------------------
constexpr char kResidualStressTitle[] = " /* DEDI-DEDE Residual Stress Result Profile */\n";
constexpr char kPartTemperatureTitle[] = " /* DEDI-DEDE Post-filling end part temperature */\n";
constexpr char kPartProfileTitle[] = " /* COOL Part Temperature Profile for WARP*/\n";
constexpr char kWallProfileTitle[] = " /* COOL Mold Wall Temperature Profile for DEDI-DEDE */\n";

// ---- Record formats (writers) --------------------------------------------------------------------
#define RESIDUAL_STRESS_RECORD_FORMAT \
  "%ld %le %le %2d %lf %lf %le %le %le %le %le %le %le %le %le\n"
#define PART_TEMPERATURE_RECORD_FORMAT "%ld  %le\n"
#define PART_PROFILE_RECORD_FORMAT " %8d   %le   %le\n"
#define WALL_PROFILE_RECORD_FORMAT " %8d   %le   %le\n"
#define WALL_PROFILE_CONNECTOR_FORMAT " %5d   %le   %le\n"

// One line of the residual stress file.
struct ResidualStressRecord {
  long element = 0;
  double stress1 = 0.0;       // dyn/cm2
  double stress2 = 0.0;       // dyn/cm2
  int fibre_switch = 0;       // 0 or 1 (read, not used by the warpage program)
  double skin = 1.0;          // material indicator: skin fraction, 0..1
  double orientation = 1.0;   // share of the orientation along e1, 0..1 (1 = aligned)
  Vector3 e1{1.0, 0.0, 0.0};  // first direction (unit vector)
  Vector3 e2{0.0, 1.0, 0.0};  // second direction, n x e1
  Vector3 n{0.0, 0.0, 1.0};   // element normal
};

// One line of the post-filling part temperature file.
struct PartTemperatureRecord {
  long element = 0;
  double temperature = 0.0;   // degC
};

// One line of the part temperature profile.
struct PartProfileRecord {
  long element = 0;
  double face1 = 0.0;         // degC, mean of the half of the thickness next to face 1
  double face2 = 0.0;         // degC, next to face 2
};

// ---- Which elements have a record ----------------------------------------------------------------
// The part temperature profile holds a line for every element of the part geometry file but the
// connectors: every triangle (a third node), whatever its element code, and every two-node element
// whose code is not the connector code. Its writer and its reader both count by this rule.
bool bHasPartProfileRecord(int node3, int code);

// ---- Writing -------------------------------------------------------------------------------------
// Each writes its title or one record; the caller opens and closes the file and checks for errors.
void vWriteResidualStressTitle(FILE* out);
void vWriteResidualStressRecord(FILE* out, const ResidualStressRecord& r);
void vWritePartTemperatureTitle(FILE* out);
void vWritePartTemperatureRecord(FILE* out, const PartTemperatureRecord& r);
void vWritePartProfileTitle(FILE* out);
void vWritePartProfileRecord(FILE* out, const PartProfileRecord& r);

// ---- Reading -------------------------------------------------------------------------------------
// The readers start after the title block (the caller checks it) and read one record each call.
enum class RecordRead {
  End,      // no further line starts with an element number: the records are over
  Record,   // a complete record with finite values
  Broken,   // the element number was read, the rest of the line is short or not finite numbers
};
RecordRead eReadResidualStressRecord(FILE* in, ResidualStressRecord& r);
RecordRead eReadPartTemperatureRecord(FILE* in, PartTemperatureRecord& r);
RecordRead eReadPartProfileRecord(FILE* in, PartProfileRecord& r);

// ---- Residual stress record test -----------------------------------------------------------------
// A record is sound when its values are finite, its orientation value lies in 0..1, each of the
// three vectors has a length in [0.98, 1.02] and the normalised vectors are orthogonal to within
// 0.02 (absolute dot products).
constexpr double kFrameLengthLow = 0.98;
constexpr double kFrameLengthHigh = 1.02;
constexpr double kFrameDotLimit = 0.02;
bool bResidualStressRecordSound(const ResidualStressRecord& r);

// Divides each of the record's three vectors by its length (a zero vector stays as it is).
void vNormaliseResidualStressFrame(ResidualStressRecord& r);
