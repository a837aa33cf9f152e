#include "tests/e2e/fenvaro_results.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "model/partgeometry.h"
#include "runtime/items.h"

namespace fenvaroresults {

double NodeItems::dValue(int item, int node) const {
  for (size_t k = 0; k < block.items.size(); ++k) {
    if (block.items[k].iStrIndx != item) continue;
    for (const ResultsRow& row : block.rows)
      if (row.iLabel == node && k < row.values.size()) return row.values[k];
  }
  ADD_FAILURE() << "no item " << item << " at node " << node;
  return std::numeric_limits<double>::quiet_NaN();
}

NodeItems FillingResults(const std::string& path) {
  NodeItems n;
  ResultsContent content;
  std::string error;
  EXPECT_TRUE(bReadResultsFile(path, content, error)) << error;
  if (const ResultsBlock* b = pFindBlock(content, kBlockFlow)) n.block = *b;
  else ADD_FAILURE() << path << ": no " << kBlockFlow;
  return n;
}

std::vector<ResidualStressRecord> ResidualStresses(const std::string& path) {
  std::vector<ResidualStressRecord> records;
  FILE* f = std::fopen(path.c_str(), "r");
  EXPECT_NE(f, nullptr) << path;
  if (!f) return records;
  char title[256];
  EXPECT_NE(std::fgets(title, sizeof title, f), nullptr);
  ResidualStressRecord r;
  for (RecordRead got; (got = eReadResidualStressRecord(f, r)) != RecordRead::End;) {
    EXPECT_EQ(got, RecordRead::Record) << "after record " << records.size();
    if (got != RecordRead::Record) break;
    records.push_back(r);
  }
  std::fclose(f);
  return records;
}

FlowAlignment AlignmentWithPressureDescent(const std::string& pg1, const NodeItems& fr1,
                                           const std::vector<ResidualStressRecord>& records, double cosine) {
  PartModel part;
  vReadPartGeometry(part, pg1, PartGeometryOptions{false, false, false});
  FlowAlignment a;
  for (const ResidualStressRecord& rec : records) {
    const int e = static_cast<int>(rec.element);
    if (e < 1 || e >= static_cast<int>(part.node3.size()) || part.node3[e] == 0) continue;
    ++a.triangles;
    const int n[3] = {part.node1[e], part.node2[e], part.node3[e]};
    double p[3], P[3][3];
    for (int k = 0; k < 3; ++k) {
      p[k] = fr1.dValue(kItemPressure, n[k]);
      P[k][0] = part.x[n[k]];
      P[k][1] = part.y[n[k]];
      P[k][2] = part.z[n[k]];
    }
    // grad p = a s + b t over the edges s = P2 - P1, t = P3 - P1, from grad p . s = p2 - p1 and
    // grad p . t = p3 - p1.
    double s[3], t[3];
    for (int i = 0; i < 3; ++i) {
      s[i] = P[1][i] - P[0][i];
      t[i] = P[2][i] - P[0][i];
    }
    const double ss = s[0] * s[0] + s[1] * s[1] + s[2] * s[2], tt = t[0] * t[0] + t[1] * t[1] + t[2] * t[2],
                 st = s[0] * t[0] + s[1] * t[1] + s[2] * t[2];
    const double det = ss * tt - st * st, ds = p[1] - p[0], dt = p[2] - p[0];
    if (!(det > 0.0)) continue;
    const double cs = (tt * ds - st * dt) / det, ct = (ss * dt - st * ds) / det;
    double g[3], length = 0.0;
    for (int i = 0; i < 3; ++i) {
      g[i] = cs * s[i] + ct * t[i];
      length += g[i] * g[i];
    }
    length = std::sqrt(length);
    if (!(length > 0.0)) continue;
    const double along = -(rec.e1[0] * g[0] + rec.e1[1] * g[1] + rec.e1[2] * g[2]) / length;
    if (along > cosine) ++a.along;
  }
  return a;
}

}  // namespace fenvaroresults
