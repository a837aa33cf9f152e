// The frame file (job + ".FFB1"): the nodal fill time, pressure and bulk temperature at the start of
// filling and at successive fill stages, for the front end's filling animation. Binary,
// little-endian, no padding:
//
//   header (74 bytes)   int32 2009, int32 frame count, int32 3, int32 3, int32 1, then three item
//                       descriptors (fill time 21001, pressure 21002, bulk temperature 21005)
//   descriptor (18)     int32 StrIndx, int32 Wide 1, int32 Long N, uint16 NodElm 0x0101, int32 Color 0
//   frame (4 + 12 N)    float label (percent of fill), N fill times (s), N pressures (MPa),
//                       N bulk temperatures (degC), appended at the end of the file
//
// The entry routine writes the header after the input stage, the pre-processing appends the first
// frame (label 0), and every writing of the filling results appends one more while the frame
// counter of the step output is at most 9. Every open is checked: a file that still cannot be
// opened after a few seconds of retries is reported and the run stops with exit code 1.
//
// The byte layer (writing a header, appending a frame, reading a file back) works on plain arrays;
// the record-based routines at the end gather the nodal values from the model records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/results.h"

constexpr std::int32_t kFrameFileKind = 2009;
constexpr int kFrameHeaderBytes = 74;       // 20 bytes of counts and three 18-byte descriptors
constexpr int kFrameDescriptorBytes = 18;
constexpr int kFrameCountOffset = 4;        // int32 frame count
constexpr int kFrameItems = 3;              // fill time, pressure, bulk temperature
constexpr std::uint16_t kFrameNodeScalar = 0x0101;   // NodElm "0101" read as hexadecimal
constexpr int kFurtherFramesMax = 10;       // frames after the first: frame counter 0..9
constexpr float kFrameUnreachedFillTime = -0.001f;   // fill time written for a node never reached
constexpr double kFrameFillTimeFloor = 1e-20;        // below it a fill time counts as never reached

// Bytes of a file of `frames` frames for `nodes` nodes: 74 + frames·(4 + 12·nodes).
long long nFrameFileBytes(int nodes, int frames);

// The nodal values of one frame, slots 0..N-1 (node i at slot i-1), as written.
struct FrameValues {
  float label = 0.0f;                  // fill stage in percent
  std::vector<float> fill_time;        // s (-0.001 for a node never reached)
  std::vector<float> pressure;         // MPa
  std::vector<float> temperature;      // degC
};

// A frame file read back.
struct FrameFileContent {
  std::int32_t kind = 0;
  std::int32_t frame_count = 0;        // the count at offset 4
  std::int32_t fields[3] = {};         // the three int32 after the count (3, 3, 1)
  struct Descriptor {
    std::int32_t str_indx = 0, wide = 0, long_count = 0;
    std::uint16_t nod_elm = 0;
    std::int32_t color = 0;
  } items[kFrameItems];
  std::vector<FrameValues> frames;     // every frame present in the file
};

// The header of a file for `nodes` nodes with frame count 0, and one frame, as bytes.
std::string sFrameHeaderBytes(int nodes);
std::string sFrameBytes(const FrameValues& frame);

// Writes the header into `f` (opened with "wb"). False when a write failed (also marked in `f`).
bool bWriteFrameHeader(ResultsFile& f, int nodes);

// Sets the frame count at offset 4 of `f` (opened with "r+b") to `frame_count` and appends one
// frame at the end. False when a write failed (also marked in `f`) or when the three arrays do not
// have the same length.
bool bAppendFrame(ResultsFile& f, std::int32_t frame_count, const FrameValues& frame);

// Reads a frame file: false with a reason when it is missing, shorter than its header, not of
// kind 2009, its descriptors disagree on the node count, or its length is not header + whole
// frames. The frames read are all those the length holds (a count that disagrees with the length is
// reported through `error` but still returns the frames, so that tests can see both).
bool bReadFrameFile(const std::string& name, FrameFileContent& content, std::string& error);

// ---- Record-based routines ----------------------------------------------------------------------

// The opens go through the bounded retries of outputfile.h; a file that cannot be written stops the
// run with exit code 1.

// Header for the model's node count (entry routine, after the input stage).
void vWriteFrameFileHeader();

// First frame: count 1, label 0, zero fill times and pressures, the melt temperature (31002) in
// degC (minus 273.15) at every node (end of the pre-processing).
void vWriteFirstFrame();

// Further frame number `frame_counter` + 1 (the step output's frame counter, 0 after the first
// frame): count frame_counter + 2, label (frame_counter + 1)·10, the fill times, the pressures
// through the node->unknown map in MPa, and the bulk temperatures, a value of 273 K or less being
// first replaced by the mould temperature in the field itself, minus 273.0. Nothing is written
// once the counter is above 9. Called by the filling results writer.
void vAppendFillingFrame(int frame_counter);
