// Writer of the warpage results file and the summary figures (warpresults.h).
#include "kamrel/warpresults.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runtime/items.h"
#include "runtime/results.h"

namespace {

constexpr double kMmPerCm = 10.0;
constexpr double kInchPerMm = 0.03937;

struct Mid {
  double v[3] = {0, 0, 0};
  double length() const { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
};

// Mid-surface value of row r of (a - b) (b may be null), mm; zero for a row without node.
Mid mid(const WarpResultsInput& in, long r, const std::vector<double>& a,
        const std::vector<double>* b) {
  Mid m;
  const int p = in.nodeLayerMap[r];
  if (p <= 0) return m;
  const int q = in.partner[p];
  for (int c = 0; c < 3; ++c) {
    double v = a[3 * (p - 1) + 1 + c] + a[3 * (q - 1) + 1 + c];
    if (b != nullptr) v -= (*b)[3 * (p - 1) + 1 + c] + (*b)[3 * (q - 1) + 1 + c];
    m.v[c] = 0.5 * v * kMmPerCm;
  }
  return m;
}

std::vector<ResultsItem> items(std::initializer_list<int> numbers) {
  std::vector<ResultsItem> list;
  for (int n : numbers) list.push_back(ResultsItem{n, 1, kWarpNodeValues, 0, 0});
  return list;
}

void vPartBlock(ResultsFile& f, const char* name, std::initializer_list<int> numbers,
                const WarpResultsInput& in, const std::vector<double>& a,
                const std::vector<double>* b) {
  vWriteBlockStart(f, name, BlockHeadForm::WarpParts, in.nRows, ItemLineForm::Results,
                   items(numbers));
  for (long r = 1; r <= in.nRows; ++r) {
    const Mid m = mid(in, r, a, b);
    vResultsPrintf(f, "%8d  ", static_cast<int>(r));
    vResultsPrintf(f, "  %6.3le   %6.3le   %6.3le  %6.3le", m.v[0], m.v[1], m.v[2], m.length());
    vResultsPrintf(f, "\n");
  }
  vWriteBlockEnd(f);
}

}  // namespace

bool bWriteWarpResultsFile(const std::string& path, const std::string& jobPath,
                           const WarpResultsInput& in, WarpSummary& summary) {
  ResultsFile f;
  if (!bOpenResultsFile(f, path, "w")) return false;
  vWriteResultsHeader(f, ResultsLayout::Results, kTitleWarpageResults, jobPath);
  vWriteStyleBlock(f, in.bResidual ? "1" : "0");

  WarpSummary s;
  bool first = true;
  vWriteBlockStart(f, kBlockWarp, BlockHeadForm::Results, in.nRows, ItemLineForm::Results,
                   items({kItemWarpX, kItemWarpY, kItemWarpZ, kItemWarpLength,
                          kItemWarpSinkDepth}));
  for (long r = 1; r <= in.nRows; ++r) {
    const Mid m = mid(in, r, in.finalDisp, nullptr);
    const int p = in.nodeLayerMap[r];
    const double sink = p > 0 ? in.sinkDepth[p] * kMmPerCm : 0.0;
    vResultsPrintf(f, "%8d  ", static_cast<int>(r));
    vResultsPrintf(f, "  %-6.3le     %-6.3le     %-6.3le    %-6.3le    %-6.3le", m.v[0], m.v[1],
                   m.v[2], m.length(), sink);
    vResultsPrintf(f, "\n");
    if (first) {
      s = {m.v[0], m.v[0], m.v[1], m.v[1], m.v[2], m.v[2], m.length(), sink, sink};
      first = false;
    }
    s.dMaxX = std::max(s.dMaxX, m.v[0]);
    s.dMinX = std::min(s.dMinX, m.v[0]);
    s.dMaxY = std::max(s.dMaxY, m.v[1]);
    s.dMinY = std::min(s.dMinY, m.v[1]);
    s.dMaxZ = std::max(s.dMaxZ, m.v[2]);
    s.dMinZ = std::min(s.dMinZ, m.v[2]);
    s.dMaxLength = std::max(s.dMaxLength, m.length());
    s.dMaxSink = std::max(s.dMaxSink, sink);
    s.dMinSink = std::min(s.dMinSink, sink);
  }
  vWriteBlockEnd(f);
  if (in.bResidual)
    vPartBlock(f, kBlockWarpResidual,
               {kItemWarpResidualX, kItemWarpResidualY, kItemWarpResidualZ,
                kItemWarpResidualLength},
               in, in.inMouldDisp, nullptr);
  vPartBlock(f, kBlockWarpThermal,
             {kItemWarpThermalX, kItemWarpThermalY, kItemWarpThermalZ, kItemWarpThermalLength},
             in, in.finalDisp, &in.inMouldDisp);
  if (!bCloseResultsFile(f)) return false;
  summary = s;
  return true;
}

std::vector<std::pair<int, std::string>> vecWarpSummaryLines(const WarpSummary& s) {
  std::vector<std::pair<int, std::string>> lines;
  char text[256];
  const std::string rule = " " + std::string(96, '-') + "\n";
  lines.push_back({2, "<b>\n"});
  lines.push_back({1, "\n Warpage stage results summary : \n\n"});
  lines.push_back({1, rule});
  const double inch = kInchPerMm;
  std::snprintf(text, sizeof text, "   25201 : X direction displacement= %6.4lf mm (%6.4lf in)\n",
                s.dMaxX - s.dMinX, (s.dMaxX - s.dMinX) * inch);
  lines.push_back({1, text});
  std::snprintf(text, sizeof text, "   25202 : Y direction displacement= %6.4lf mm (%6.4lf in)\n",
                s.dMaxY - s.dMinY, (s.dMaxY - s.dMinY) * inch);
  lines.push_back({1, text});
  std::snprintf(text, sizeof text, "   25203 : Z direction displacement= %6.4lf mm (%6.4lf in)\n",
                s.dMaxZ - s.dMinZ, (s.dMaxZ - s.dMinZ) * inch);
  lines.push_back({1, text});
  std::snprintf(text, sizeof text, "   25204 : Max. total  displacement= %6.4lf mm (%6.4lf in)\n",
                s.dMaxLength, s.dMaxLength * inch);
  lines.push_back({1, text});
  std::snprintf(text, sizeof text,
                "   25205 : Sink mark range         = %6.4lf ~ %6.4lf mm (%6.4lf ~ %6.4lf in)\n",
                s.dMinSink, s.dMaxSink, s.dMinSink * inch, s.dMaxSink * inch);
  lines.push_back({1, text});
  lines.push_back({1, rule});
  lines.push_back({2, "</b>\n"});
  return lines;
}
