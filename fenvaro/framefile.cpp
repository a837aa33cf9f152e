#include "fenvaro/framefile.h"

#include <bit>
#include <cstdio>

#include "fenvaro/outputfile.h"
#include "fenvaro/records.h"
#include "runtime/items.h"

namespace {

constexpr std::int32_t kHeaderFields[3] = {3, 3, 1};   // the three int32 after the frame count
constexpr int kFrameItemNumbers[kFrameItems] = {kItemFillTime, kItemPressure, kItemBulkTemperature};
constexpr double kFrameMpaPerDyn = 1e-7;

// Little-endian byte writers, independent of the machine's byte order.
void vPutInt32(std::string& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((u >> shift) & 0xFF));
}
void vPutUint16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void vPutFloat(std::string& out, float v) { vPutInt32(out, std::bit_cast<std::int32_t>(v)); }

std::uint32_t uGet32(const std::string& in, size_t at) {
  std::uint32_t u = 0;
  for (int k = 3; k >= 0; --k) u = (u << 8) | static_cast<unsigned char>(in[at + k]);
  return u;
}
std::int32_t iGetInt32(const std::string& in, size_t at) {
  return static_cast<std::int32_t>(uGet32(in, at));
}
std::uint16_t uGetUint16(const std::string& in, size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(in[at]) |
                                    (static_cast<unsigned char>(in[at + 1]) << 8));
}
float fGetFloat(const std::string& in, size_t at) { return std::bit_cast<float>(uGet32(in, at)); }

bool bWriteBytes(ResultsFile& f, const std::string& bytes) {
  if (!f.stream || std::fwrite(bytes.data(), 1, bytes.size(), f.stream) != bytes.size()) {
    f.bWriteFailed = true;
    return false;
  }
  return true;
}

}  // namespace

long long nFrameFileBytes(int nodes, int frames) {
  return kFrameHeaderBytes + static_cast<long long>(frames) * (4 + 12LL * nodes);
}

std::string sFrameHeaderBytes(int nodes) {
  std::string out;
  vPutInt32(out, kFrameFileKind);
  vPutInt32(out, 0);
  for (std::int32_t v : kHeaderFields) vPutInt32(out, v);
  for (int item : kFrameItemNumbers) {
    vPutInt32(out, item);
    vPutInt32(out, 1);       // Wide
    vPutInt32(out, nodes);   // Long
    vPutUint16(out, kFrameNodeScalar);
    vPutInt32(out, 0);       // Color
  }
  return out;
}

std::string sFrameBytes(const FrameValues& frame) {
  std::string out;
  out.reserve(4 + 4 * (frame.fill_time.size() + frame.pressure.size() + frame.temperature.size()));
  vPutFloat(out, frame.label);
  for (float v : frame.fill_time) vPutFloat(out, v);
  for (float v : frame.pressure) vPutFloat(out, v);
  for (float v : frame.temperature) vPutFloat(out, v);
  return out;
}

bool bWriteFrameHeader(ResultsFile& f, int nodes) { return bWriteBytes(f, sFrameHeaderBytes(nodes)); }

bool bAppendFrame(ResultsFile& f, std::int32_t frame_count, const FrameValues& frame) {
  if (frame.pressure.size() != frame.fill_time.size() ||
      frame.temperature.size() != frame.fill_time.size()) {
    f.bWriteFailed = true;
    return false;
  }
  std::string count;
  vPutInt32(count, frame_count);
  if (!f.stream || std::fseek(f.stream, kFrameCountOffset, SEEK_SET) != 0 || !bWriteBytes(f, count) ||
      std::fseek(f.stream, 0, SEEK_END) != 0) {
    f.bWriteFailed = true;
    return false;
  }
  return bWriteBytes(f, sFrameBytes(frame));
}

bool bReadFrameFile(const std::string& name, FrameFileContent& content, std::string& error) {
  content = FrameFileContent{};
  error.clear();
  FILE* in = std::fopen(name.c_str(), "rb");
  if (!in) {
    error = "cannot open " + name;
    return false;
  }
  std::string bytes;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, got);
  std::fclose(in);

  if (bytes.size() < static_cast<size_t>(kFrameHeaderBytes)) {
    error = "shorter than the frame header (" + std::to_string(bytes.size()) + " bytes)";
    return false;
  }
  content.kind = iGetInt32(bytes, 0);
  content.frame_count = iGetInt32(bytes, kFrameCountOffset);
  for (int k = 0; k < 3; ++k) content.fields[k] = iGetInt32(bytes, 8 + 4 * k);
  for (int k = 0; k < kFrameItems; ++k) {
    const size_t at = 20 + static_cast<size_t>(k) * kFrameDescriptorBytes;
    auto& d = content.items[k];
    d.str_indx = iGetInt32(bytes, at);
    d.wide = iGetInt32(bytes, at + 4);
    d.long_count = iGetInt32(bytes, at + 8);
    d.nod_elm = uGetUint16(bytes, at + 12);
    d.color = iGetInt32(bytes, at + 14);
  }
  if (content.kind != kFrameFileKind) {
    error = "file kind " + std::to_string(content.kind) + " is not " + std::to_string(kFrameFileKind);
    return false;
  }
  const int nodes = content.items[0].long_count;
  for (const auto& d : content.items) {
    if (d.long_count != nodes) {
      error = "the item descriptors disagree on the node count";
      return false;
    }
  }
  if (nodes < 0) {
    error = "negative node count";
    return false;
  }
  const size_t frame_bytes = 4 + 12 * static_cast<size_t>(nodes);
  const size_t body = bytes.size() - kFrameHeaderBytes;
  if (body % frame_bytes != 0) {
    error = "the length is not the header plus whole frames";
    return false;
  }
  const size_t frames = body / frame_bytes;
  for (size_t k = 0; k < frames; ++k) {
    size_t at = kFrameHeaderBytes + k * frame_bytes;
    FrameValues v;
    v.label = fGetFloat(bytes, at);
    at += 4;
    for (auto* block : {&v.fill_time, &v.pressure, &v.temperature}) {
      block->resize(nodes);
      for (int i = 0; i < nodes; ++i, at += 4) (*block)[i] = fGetFloat(bytes, at);
    }
    content.frames.push_back(std::move(v));
  }
  if (static_cast<size_t>(content.frame_count) != frames) {
    error = "frame count " + std::to_string(content.frame_count) + " but " +
            std::to_string(frames) + " frames in the file";
    return false;
  }
  return true;
}

// ---- Record-based routines ----------------------------------------------------------------------

void vWriteFrameFileHeader() {
  ResultsFile f;
  vOpenOutputOrStop(f, gFiles.ffb1, "wb");
  bWriteFrameHeader(f, gCounts.node_count);
  vCloseOutputOrStop(f);
}

void vWriteFirstFrame() {
  const int n = gCounts.node_count;
  FrameValues frame;
  frame.label = 0.0f;
  frame.fill_time.assign(n, 0.0f);
  frame.pressure.assign(n, 0.0f);
  frame.temperature.assign(n, static_cast<float>(gProcess.melt_temperature - kCelsiusToKelvin));
  ResultsFile f;
  vOpenOutputOrStop(f, gFiles.ffb1, "r+b");
  bAppendFrame(f, 1, frame);
  vCloseOutputOrStop(f);
}

void vAppendFillingFrame(int frame_counter) {
  if (frame_counter > kFurtherFramesMax - 1) return;
  const int n = gCounts.node_count;
  FrameValues frame;
  frame.label = static_cast<float>((frame_counter + 1) * 10);
  frame.fill_time.resize(n);
  frame.pressure.resize(n);
  frame.temperature.resize(n);
  auto& bulk = gResults.nodeBulkTemperature;
  const float mould = static_cast<float>(gProcess.mould_temperature);
  for (int i = 1; i <= n; ++i) {
    const float t = gFlow.fill_time[i];
    frame.fill_time[i - 1] = t < kFrameFillTimeFloor ? kFrameUnreachedFillTime : t;
    frame.pressure[i - 1] =
        static_cast<float>(gFlow.pressure[gFlow.unknown_number[i]] * kFrameMpaPerDyn);
    if (bulk[i] <= kColdNodeTemperature) bulk[i] = mould;
    frame.temperature[i - 1] = static_cast<float>(bulk[i] - kResultsCelsiusOffset);
  }
  ResultsFile f;
  vOpenOutputOrStop(f, gFiles.ffb1, "r+b");
  bAppendFrame(f, frame_counter + 2, frame);
  vCloseOutputOrStop(f);
}
