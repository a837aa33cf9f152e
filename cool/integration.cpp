// The boundary-element rows (see integration.h). Rows are computed in parallel, a block of row
// elements at a time, each row by one thread in a fixed order of additions; the block is then
// finished in row order, since each part row takes the largest free polymer column as its pivot.
// The results do not depend on the thread count.
#include "cool/integration.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "runtime/message.h"

namespace {

constexpr int kRowBlock = 64;
constexpr int kPartTriangle = 1, kRunner = 2, kMouldTriangle = 0;

bool bTriangle(int kind) { return kind == kPartTriangle || kind == kMouldTriangle; }

using SparseRow = std::vector<std::pair<int, double>>;

// What each source brings, the same for every row.
struct SourceTerms {
  double q1 = 0.0, q2 = 0.0;   // part faces: (Tw - T_e) h / k_m
  double a = 0.0, f = 0.0;     // lines: a = -h/k_m (channels), f the flux term
};

struct Geometry {
  std::vector<TriangleSource> triangle;
  std::vector<LineSource> line;
  std::vector<LineRow> row;
  std::vector<Vector3> centroid;
};

Geometry sGeometry(const BemModel& model) {
  const size_t count = model.element.size();
  Geometry g;
  g.triangle.resize(count);
  g.line.resize(count);
  g.row.resize(count);
  g.centroid.resize(count);
  for (size_t j = 1; j < count; ++j) {
    const BemElement& e = model.element[j];
    if (bTriangle(e.kind)) {
      g.triangle[j] = TriangleSource{e.p1, e.p2, e.p3, e.dir, e.size};
      for (int c = 0; c < 3; ++c) g.centroid[j][c] = (e.p1[c] + e.p2[c] + e.p3[c]) / 3.0;
    } else {
      g.line[j] = LineSource{e.p1, e.p2, e.dir, e.size, e.radius};
      g.row[j] = LineRow{e.p1, e.p2, e.size};
      for (int c = 0; c < 3; ++c) g.centroid[j][c] = 0.5 * (e.p1[c] + e.p2[c]);
    }
  }
  return g;
}

// C2009 first: the element that the first row would meet first.
BemResult sCheckPolymerSources(const BemModel& model) {
  BemResult r;
  for (size_t j = 1; j < model.element.size(); ++j) {
    const BemElement& e = model.element[j];
    if ((e.kind == kPartTriangle || e.kind == kRunner) && model.coolant > e.temperature) {
      r.status = BemStatus::kColdPolymer;
      r.element = static_cast<int>(j);
      r.temperature = e.temperature;
      return r;
    }
  }
  return r;
}

std::vector<SourceTerms> sSourceTerms(const BemModel& model, const std::vector<float>& tw) {
  std::vector<SourceTerms> s(model.element.size());
  const double km = model.mould_conductivity;
  for (size_t j = 1; j < model.element.size(); ++j) {
    const BemElement& e = model.element[j];
    SourceTerms& t = s[j];
    if (e.kind == kPartTriangle) {
      t.q1 = (tw[static_cast<size_t>(e.u1)] - e.temperature) * e.h1 / km;
      t.q2 = (tw[static_cast<size_t>(e.u2)] - e.temperature) * e.h2 / km;
    } else if (e.kind == kRunner) {
      t.a = 0.0;
      t.f = (tw[static_cast<size_t>(e.u1)] - e.temperature) * e.h1 / km;
    } else if (e.kind != kMouldTriangle) {
      t.a = -e.h1 / km;
      t.f = t.a * e.temperature;
    }
  }
  return s;
}

// The right-hand side (and its constant part) of one row element's one or two rows.
struct RowSums {
  double b1 = 0.0, b2 = 0.0, c1 = 0.0, c2 = 0.0;
};

// Adds every source's contribution to the rows of element i. With `refresh`, only the part and
// runner sources' right-hand side terms are formed (R1, R2 untouched).
void vRowSources(const BemModel& model, const Geometry& geo, const std::vector<SourceTerms>& terms, size_t i,
                 bool refresh, std::vector<double>& R1, std::vector<double>& R2, RowSums& sums) {
  const BemElement& ei = model.element[i];
  const double g = -kExteriorHeatTransfer / model.mould_conductivity;
  const double gT = g * model.ambient;
  const size_t ui = static_cast<size_t>(ei.u1);
  for (size_t j = 1; j < model.element.size(); ++j) {
    const BemElement& ej = model.element[j];
    if (refresh && ej.kind != kPartTriangle && ej.kind != kRunner) continue;
    const bool self = i == j;
    const double delta = self ? 1.0 : 0.0;
    const SourceTerms& t = terms[j];
    const double r = ej.radius;
    const size_t uj = static_cast<size_t>(ej.u1), uj2 = static_cast<size_t>(ej.u2);
    KernelValues v;
    if (ei.kind == kPartTriangle) {
      if (bTriangle(ej.kind)) {
        if (refresh) vTriangleKernelPartRowGK(geo.centroid[i], ei.dir, geo.triangle[j], self, v);
        else vTriangleKernelPartRow(geo.centroid[i], ei.dir, geo.triangle[j], self, v);
      } else {
        if (refresh) vLineKernelPartRowGK(geo.centroid[i], ei.dir, geo.line[j], v);
        else vLineKernelPartRow(geo.centroid[i], ei.dir, geo.line[j], v);
      }
      switch (ej.kind) {
        case kPartTriangle:
          if (!refresh) {
            R1[uj] += -(0.5 * delta + v.H);
            R1[uj2] += v.H - 0.5 * delta;
            R2[uj] += -v.W;
            R2[uj2] += v.W;
          }
          sums.b1 += (t.q1 + t.q2) * v.G;
          sums.b2 += (0.5 * delta - v.K) * t.q2 - (0.5 * delta + v.K) * t.q1;
          break;
        case kMouldTriangle:
          R1[uj] += g * v.G - v.H;
          R2[uj] += g * v.K - v.W;
          sums.b1 += gT * v.G, sums.c1 += gT * v.G;
          sums.b2 += gT * v.K, sums.c2 += gT * v.K;
          break;
        case kRunner:
          if (!refresh) {
            R1[uj] += -v.H * r;
            R2[uj] += -v.W * r;
          }
          sums.b1 += r * v.G * t.f;
          sums.b2 += r * v.K * t.f;
          break;
        default:   // channel network
          R1[uj] += (t.a * v.G - v.H) * r;
          R2[uj] += (t.a * v.K - v.W) * r;
          sums.b1 += r * v.G * t.f, sums.c1 += r * v.G * t.f;
          sums.b2 += r * v.K * t.f, sums.c2 += r * v.K * t.f;
          break;
      }
      continue;
    }
    const bool line_row = ei.kind != kMouldTriangle;
    if (bTriangle(ej.kind)) {
      if (line_row) {
        if (refresh) vTriangleKernelLineRowG(geo.row[i], geo.triangle[j], v);
        else vTriangleKernelLineRow(geo.row[i], geo.triangle[j], v);
      } else {
        if (refresh) vTriangleKernelMouldRowG(geo.centroid[i], geo.triangle[j], self, v);
        else vTriangleKernelMouldRow(geo.centroid[i], geo.triangle[j], self, v);
      }
    } else {
      if (line_row) {
        if (refresh) vLineKernelLineRowG(geo.row[i], geo.line[j], v);
        else vLineKernelLineRow(geo.row[i], geo.line[j], v);
      } else {
        if (refresh) vLineKernelMouldRowG(geo.centroid[i], geo.line[j], v);
        else vLineKernelMouldRow(geo.centroid[i], geo.line[j], v);
      }
    }
    switch (ej.kind) {
      case kPartTriangle:
        if (!refresh) {
          R1[uj] += -v.H;
          R1[uj2] += v.H;
        }
        sums.b1 += (t.q1 + t.q2) * v.G;
        break;
      case kMouldTriangle:
        R1[uj] += g * v.G - v.H;
        R1[ui] += v.H;
        sums.b1 += gT * v.G, sums.c1 += gT * v.G;
        break;
      case kRunner:
        if (!refresh) {
          R1[uj] += -v.H * r;
          if (line_row) R1[ui] += v.H * r;
        }
        sums.b1 += r * v.G * t.f;
        break;
      default:
        R1[uj] += (t.a * v.G - v.H) * r;
        if (line_row) R1[ui] += v.H * r;
        sums.b1 += r * v.G * t.f, sums.c1 += r * v.G * t.f;
        break;
    }
  }
}

// The nonzeros of a dense row buffer (1..n) in column order; the buffer is cleared.
SparseRow sTakeRow(std::vector<double>& R, int n) {
  SparseRow row;
  for (size_t k = 1; k <= static_cast<size_t>(n); ++k) {
    if (R[k] != 0.0) row.emplace_back(static_cast<int>(k), R[k]);
    R[k] = 0.0;
  }
  return row;
}

struct RawRows {
  SparseRow r1, r2;
  RowSums sums;
};

// Pivot, partner, scale, lagging and storage of row u.
bool bFinishRow(const BemModel& model, const std::vector<float>& tw, int u, SparseRow& row, double b, double c,
                MouldSystem& sys) {
  const size_t uu = static_cast<size_t>(u);
  const int face = model.face_kind[uu];
  int pivot = u;
  if (face != 0) {
    double best = -1.0;
    for (const auto& [k, value] : row) {
      const size_t kk = static_cast<size_t>(k);
      if (k > model.polymer_unknowns || model.face_kind[kk] == 0 || sys.taken[kk]) continue;
      if (std::fabs(value) >= best) best = std::fabs(value), pivot = k;
    }
  }
  sys.piv[uu] = pivot;
  sys.taken[static_cast<size_t>(pivot)] = 1;
  const int partner = face == 2 ? u + 1 : face == 1 ? u - 1 : u;
  sys.par[uu] = partner;
  double scale = 0.0;
  for (const auto& entry : row) scale = std::max(scale, std::fabs(entry.second));
  if (!(scale > 0.0) || !std::isfinite(scale)) return false;
  sys.S[uu] = static_cast<float>(scale);
  sys.C[uu] = static_cast<float>(c);
  double bu = b / scale, lagged = 0.0;
  for (auto& [k, value] : row) {
    value /= scale;
    if (k != u && k != partner && k != pivot && std::fabs(value) <= kLagLimit) {
      lagged -= value * tw[static_cast<size_t>(k)];
      if (std::fabs(value) > kStoredMinimum) sys.lagged.vAppend(u, k, static_cast<float>(value));
      value = 0.0;
    }
  }
  sys.b[uu] = static_cast<float>(bu + lagged);
  sys.D[uu] = static_cast<float>(lagged);
  for (const auto& [k, value] : row) {
    if (std::fabs(value) > kStoredMinimum) sys.rows.vAppend(u, k, static_cast<float>(value));
  }
  return true;
}

}  // namespace

void vNumberBemUnknowns(BemModel& model) {
  int u = 0, polymer = 0;
  model.face_kind.assign(1, 0);
  for (size_t e = 1; e < model.element.size(); ++e) {
    BemElement& el = model.element[e];
    el.u1 = ++u;
    model.face_kind.push_back(el.kind == kPartTriangle ? 2 : 0);
    if (el.kind == kPartTriangle) {
      el.u2 = ++u;
      model.face_kind.push_back(1);
      polymer += 2;
    } else {
      el.u2 = 0;
      if (el.kind == kRunner) ++polymer;
    }
  }
  model.unknowns = u;
  model.polymer_unknowns = polymer;
}

void vColdPolymerMessage(int element, double temperature) {
  vMessage(kConsoleReport, "\n !! Error C2009 !!  Polymer-part elm. %5d temp.=%8.2lf below Coolant temp. \n", element,
           temperature);
}

BemResult sGeometricIntegration(const BemModel& model, const std::vector<float>& tw, MouldSystem& sys,
                                const std::function<void(int)>& progress) {
  BemResult result = sCheckPolymerSources(model);
  if (result.status != BemStatus::kDone) return result;
  const int n = model.unknowns;
  const int elements = static_cast<int>(model.element.size()) - 1;
  const size_t size = static_cast<size_t>(n) + 1;
  sys.b.assign(size, 0.0F);
  sys.C.assign(size, 0.0F);
  sys.D.assign(size, 0.0F);
  sys.S.assign(size, 0.0F);
  sys.piv.assign(size, 0);
  sys.par.assign(size, 0);
  sys.taken.assign(size, 0);
  sys.rows.vStart(n);
  sys.lagged.vStart(n);
  const Geometry geo = sGeometry(model);
  const std::vector<SourceTerms> terms = sSourceTerms(model, tw);
  const int step = std::max(elements / 10, 1);
  int percent = 10;
  std::vector<RawRows> block(kRowBlock);
  for (int first = 1; first <= elements; first += kRowBlock) {
    const int last = std::min(first + kRowBlock - 1, elements);
#pragma omp parallel num_threads(std::max(model.threads, 1))
    {
      std::vector<double> R1(size, 0.0), R2(size, 0.0);
#pragma omp for schedule(dynamic)
      for (int i = first; i <= last; ++i) {
        RawRows& raw = block[static_cast<size_t>(i - first)];
        raw.sums = RowSums{};
        vRowSources(model, geo, terms, static_cast<size_t>(i), false, R1, R2, raw.sums);
        raw.r1 = sTakeRow(R1, n);
        raw.r2 = sTakeRow(R2, n);
      }
    }
    for (int i = first; i <= last; ++i) {
      if (i % step == 0) {
        progress(percent);
        percent += 10;
      }
      RawRows& raw = block[static_cast<size_t>(i - first)];
      const BemElement& e = model.element[static_cast<size_t>(i)];
      if (!bFinishRow(model, tw, e.u1, raw.r1, raw.sums.b1, raw.sums.c1, sys)) {
        result.status = BemStatus::kZeroRow;
        result.element = e.u1;
        return result;
      }
      if (e.kind == kPartTriangle && !bFinishRow(model, tw, e.u2, raw.r2, raw.sums.b2, raw.sums.c2, sys)) {
        result.status = BemStatus::kZeroRow;
        result.element = e.u2;
        return result;
      }
      raw.r1.clear(), raw.r1.shrink_to_fit();
      raw.r2.clear(), raw.r2.shrink_to_fit();
    }
  }
  sys.rows.vEndRows();
  sys.lagged.vEndRows();
  return result;
}

BemResult sUpdateRightHandSide(const BemModel& model, const std::vector<float>& tw, MouldSystem& sys) {
  BemResult result = sCheckPolymerSources(model);
  if (result.status != BemStatus::kDone) return result;
  const Geometry geo = sGeometry(model);
  const std::vector<SourceTerms> terms = sSourceTerms(model, tw);
  const int elements = static_cast<int>(model.element.size()) - 1;
#pragma omp parallel for num_threads(std::max(model.threads, 1)) schedule(dynamic)
  for (int i = 1; i <= elements; ++i) {
    std::vector<double> none;
    RowSums sums;
    vRowSources(model, geo, terms, static_cast<size_t>(i), true, none, none, sums);
    const BemElement& e = model.element[static_cast<size_t>(i)];
    for (const int u : {e.u1, e.u2}) {
      if (u == 0) continue;
      const size_t uu = static_cast<size_t>(u);
      double lagged = 0.0;
      for (int k = sys.lagged.first[uu]; k < sys.lagged.first[uu + 1]; ++k) {
        lagged -= static_cast<double>(sys.lagged.value[static_cast<size_t>(k)]) *
                  tw[static_cast<size_t>(sys.lagged.column[static_cast<size_t>(k)])];
      }
      sys.D[uu] = static_cast<float>(lagged);
    }
    const size_t u1 = static_cast<size_t>(e.u1);
    sys.b[u1] = static_cast<float>(sums.b1 / sys.S[u1] + sys.C[u1] / sys.S[u1] + sys.D[u1]);
    if (e.kind == kPartTriangle) {
      const size_t u2 = static_cast<size_t>(e.u2);
      sys.b[u2] = static_cast<float>(sums.b2 / sys.S[u2] + sys.C[u2] / sys.S[u2] + sys.D[u2]);
    }
  }
  return result;
}
