// Frame file: exact byte layout of the header and of a frame, reading a file back, the frame count
// and length rules, and the record-based header, first frame and filling frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "fenvaro/arrays.h"
#include "fenvaro/framefile.h"
#include "fenvaro/outputfile.h"
#include "fenvaro/records.h"
#include "tests/support/harness.h"
#include "runtime/message.h"

namespace {

std::string Hex(const std::string& bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

FrameValues Frame(float label, std::vector<float> t, std::vector<float> p, std::vector<float> T) {
  FrameValues v;
  v.label = label;
  v.fill_time = std::move(t);
  v.pressure = std::move(p);
  v.temperature = std::move(T);
  return v;
}

TEST(FrameBytes, HeaderIsTheDocumentedLittleEndianLayout) {
  const std::string h = sFrameHeaderBytes(5);
  ASSERT_EQ(h.size(), 74u);
  // kind 2009, count 0, 3, 3, 1, then per item: StrIndx, Wide 1, Long 5, NodElm 01 01, Color 0.
  EXPECT_EQ(Hex(h),
            "d9070000" "00000000" "03000000" "03000000" "01000000"
            "09520000" "01000000" "05000000" "0101" "00000000"
            "0a520000" "01000000" "05000000" "0101" "00000000"
            "0d520000" "01000000" "05000000" "0101" "00000000");
}

TEST(FrameBytes, FrameIsLabelThenThreeBlocksOfSingles) {
  const std::string f = sFrameBytes(Frame(10.0f, {1.0f, -0.001f}, {2.5f, 0.0f}, {200.0f, -1.0f}));
  ASSERT_EQ(f.size(), 4u + 12u * 2u);
  EXPECT_EQ(Hex(f),
            "00002041"                  // 10.0
            "0000803f" "6f1283ba"       // 1.0, -0.001
            "00002040" "00000000"       // 2.5, 0.0
            "00004843" "000080bf");     // 200.0, -1.0
}

TEST(FrameBytes, FileLengthFormula) {
  EXPECT_EQ(nFrameFileBytes(5, 0), 74);
  EXPECT_EQ(nFrameFileBytes(5, 2), 74 + 2 * (4 + 60));
  EXPECT_EQ(nFrameFileBytes(100000, 11), 74 + 11LL * (4 + 1200000));
}

class FrameFileTest : public ::testing::Test {
 protected:
  harness::TempDir dir;
  std::string name = (dir.path() / "job.FFB1").string();

  void WriteHeader(int nodes) {
    ResultsFile f;
    ASSERT_TRUE(bOpenResultsFile(f, name, "wb"));
    EXPECT_TRUE(bWriteFrameHeader(f, nodes));
    ASSERT_TRUE(bCloseResultsFile(f));
  }
  void Append(std::int32_t count, const FrameValues& v) {
    ResultsFile f;
    ASSERT_TRUE(bOpenResultsFile(f, name, "r+b"));
    EXPECT_TRUE(bAppendFrame(f, count, v));
    ASSERT_TRUE(bCloseResultsFile(f));
  }
};

TEST_F(FrameFileTest, AppendedFramesReadBackWithTheirCount) {
  WriteHeader(3);
  Append(1, Frame(0.0f, {0, 0, 0}, {0, 0, 0}, {230, 230, 230}));
  Append(2, Frame(10.0f, {0.5f, 1.5f, -0.001f}, {12.0f, 3.0f, 0.0f}, {229.5f, 228.0f, 40.0f}));
  EXPECT_EQ(std::filesystem::file_size(name), static_cast<uintmax_t>(nFrameFileBytes(3, 2)));

  FrameFileContent c;
  std::string error;
  ASSERT_TRUE(bReadFrameFile(name, c, error)) << error;
  EXPECT_EQ(c.kind, 2009);
  EXPECT_EQ(c.frame_count, 2);
  EXPECT_EQ(c.fields[0], 3);
  EXPECT_EQ(c.fields[1], 3);
  EXPECT_EQ(c.fields[2], 1);
  const int items[] = {21001, 21002, 21005};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(c.items[k].str_indx, items[k]);
    EXPECT_EQ(c.items[k].wide, 1);
    EXPECT_EQ(c.items[k].long_count, 3);
    EXPECT_EQ(c.items[k].nod_elm, 0x0101);
    EXPECT_EQ(c.items[k].color, 0);
  }
  ASSERT_EQ(c.frames.size(), 2u);
  EXPECT_EQ(c.frames[0].temperature, (std::vector<float>{230, 230, 230}));
  EXPECT_EQ(c.frames[1].label, 10.0f);
  EXPECT_EQ(c.frames[1].fill_time, (std::vector<float>{0.5f, 1.5f, -0.001f}));
  EXPECT_EQ(c.frames[1].pressure, (std::vector<float>{12.0f, 3.0f, 0.0f}));
  EXPECT_EQ(c.frames[1].temperature, (std::vector<float>{229.5f, 228.0f, 40.0f}));
}

TEST_F(FrameFileTest, MismatchedArraysAreRefusedAndNothingIsAppended) {
  WriteHeader(2);
  ResultsFile f;
  ASSERT_TRUE(bOpenResultsFile(f, name, "r+b"));
  EXPECT_FALSE(bAppendFrame(f, 1, Frame(0.0f, {0, 0}, {0}, {1, 1})));
  EXPECT_FALSE(bCloseResultsFile(f));   // the failure is not reported as success
  EXPECT_EQ(std::filesystem::file_size(name), 74u);
}

TEST_F(FrameFileTest, ReaderRejectsDamagedFiles) {
  std::string error;
  FrameFileContent c;
  EXPECT_FALSE(bReadFrameFile(name, c, error));   // missing
  EXPECT_NE(error.find("cannot open"), std::string::npos);

  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  std::string header = sFrameHeaderBytes(2);
  std::string wrong_kind = header;
  wrong_kind[0] = 0x01;
  std::string one_frame = header + sFrameBytes(Frame(0, {0, 0}, {0, 0}, {0, 0}));
  std::string miscounted = one_frame;   // count still 0
  const Case cases[] = {
      {"truncated header", header.substr(0, 40), "shorter"},
      {"wrong kind", wrong_kind, "file kind"},
      {"partial frame", one_frame.substr(0, one_frame.size() - 3), "whole frames"},
      {"count disagrees", miscounted, "frame count"},
  };
  for (const Case& k : cases) {
    harness::writeFile(name, k.bytes);
    EXPECT_FALSE(bReadFrameFile(name, c, error)) << k.what;
    EXPECT_NE(error.find(k.reason), std::string::npos) << k.what << ": " << error;
  }
}

// Record-based routines on a three-node model.
class FrameRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gCounts = ModelCounts{};
    gCounts.node_count = 3;
    gCounts.element_count = 1;
    gCounts.layer_count = 3;
    gProcess = ProcessParameters{};
    gProcess.melt_temperature = 503.15;   // 230 degC
    gProcess.mould_temperature = 323.0;   // 50 degC on the later frames' 273.0 scale
    vAllocateModelArrays();
    gFiles.ffb1 = (dir.path() / "job.FFB1").string();
  }
  harness::TempDir dir;
};

TEST_F(FrameRecordsTest, HeaderFirstFrameAndFillingFrames) {
  vWriteFrameFileHeader();
  vWriteFirstFrame();
  // Node 1 filled at 0.25 s with 5 MPa through unknown 2; node 2 reached later; node 3 never.
  gFlow.fill_time[1] = 0.25f;
  gFlow.fill_time[2] = 0.75f;
  gFlow.fill_time[3] = 0.0f;
  gFlow.unknown_number[1] = 2;
  gFlow.unknown_number[2] = 1;
  gFlow.unknown_number[3] = 0;
  gFlow.pressure[1] = 1e7;
  gFlow.pressure[2] = 5e7;
  gResults.nodeBulkTemperature[1] = 500.0f;
  gResults.nodeBulkTemperature[2] = 273.0f;   // cold: shown as the mould temperature
  gResults.nodeBulkTemperature[3] = 0.0f;
  for (int c = 0; c <= 10; ++c) vAppendFillingFrame(c);   // the eleventh is not written

  FrameFileContent content;
  std::string error;
  ASSERT_TRUE(bReadFrameFile(gFiles.ffb1, content, error)) << error;
  EXPECT_EQ(content.frame_count, 11);
  EXPECT_EQ(std::filesystem::file_size(gFiles.ffb1),
            static_cast<uintmax_t>(nFrameFileBytes(3, 11)));
  ASSERT_EQ(content.frames.size(), 11u);

  const FrameValues& first = content.frames[0];
  EXPECT_EQ(first.label, 0.0f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(first.fill_time[i], 0.0f);
    EXPECT_EQ(first.pressure[i], 0.0f);
    EXPECT_FLOAT_EQ(first.temperature[i], 230.0f);   // melt temperature - 273.15
  }
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(content.frames[k].label, 10.0f * k);
  const FrameValues& last = content.frames[10];
  EXPECT_EQ(last.fill_time, (std::vector<float>{0.25f, 0.75f, -0.001f}));
  EXPECT_FLOAT_EQ(last.pressure[0], 5.0f);
  EXPECT_FLOAT_EQ(last.pressure[1], 1.0f);
  EXPECT_FLOAT_EQ(last.pressure[2], 0.0f);
  EXPECT_FLOAT_EQ(last.temperature[0], 227.0f);   // 500 - 273.0
  EXPECT_FLOAT_EQ(last.temperature[1], 50.0f);    // mould temperature 323 - 273.0
  EXPECT_FLOAT_EQ(last.temperature[2], 50.0f);
  EXPECT_EQ(gResults.nodeBulkTemperature[3], 323.0f);   // replaced in the field itself
}

TEST_F(FrameRecordsTest, UnwritableFrameFileStopsWithExitCodeOne) {
  std::filesystem::create_directory(gFiles.ffb1);   // a folder in the file's place: never opens
  const std::string report = (dir.path() / "job.KD1").string();
  harness::writeFile(report, "");
  gMessageFiles.report = report;
  vSetOutputOpenRetries(3, 1);
  EXPECT_EXIT(vWriteFrameFileHeader(), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(vAppendFillingFrame(0), ::testing::ExitedWithCode(1), "");
  vSetOutputOpenRetries(0, 0);
  gMessageFiles.report.clear();
  // Both stops named the file in the report.
  const std::string text = harness::readFile(report);
  const std::string line = "!! Error !!  The file " + gFiles.ffb1 + " cannot be written";
  const size_t first = text.find(line);
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find(line, first + 1), std::string::npos) << text;
}

}  // namespace
