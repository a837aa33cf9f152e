// The boundary-element rows (see integration.h). Rows are computed in parallel, a block of row
// elements at a time, each row by one thread in a fixed order of additions. Each part row takes
// the largest polymer column that no earlier row took as its pivot, so the pivots are chosen in
// row order, on one thread, from a few candidates per row found with the rows; the rest of the
// finishing (scaling, lagging, the lagged sum) is again one row per thread (the rows without
// faces, their own pivots, right after their integration), and the finished rows are stored in
// row order. The results do not depend on the thread count.
#include "cool/integration.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "cool/records.h"
#include "runtime/message.h"

namespace {

// Row elements per block: a part element's rows keep their whole coefficients until the pivots
// are chosen, the other rows only what is stored of them, so their blocks can be larger.
constexpr int kRowBlock = 64;
constexpr int kOtherRowBlock = 256;

bool bTriangle(int kind) { return kind == kPartTriangle || kind == kMouldTriangle; }

using SparseRow = std::vector<std::pair<int, double>>;

// What each source brings, the same for every row.
struct SourceTerms {
  double q1 = 0.0, q2 = 0.0;   // part faces: (Tw - T_e) h / k_m
  double a = 0.0, f = 0.0;     // lines: a = -h/k_m (channels), f the flux term
};

// What the rows read of each source element, packed close: a row visits every source.
struct SourceInfo {
  int kind = 0;
  int u1 = 0, u2 = 0;
  double radius = 0.0;
};

struct Geometry {
  std::vector<SourceInfo> source;
  std::vector<TriangleSource> triangle;
  std::vector<LineSource> line;
  std::vector<LineRow> row;
  std::vector<Vector3> centroid;
  TrianglePack triangles;        // every triangle source
  TrianglePack part_triangles;   // the part's, the only ones the refresh reads
};

Geometry sGeometry(const BemModel& model) {
  const size_t count = model.element.size();
  Geometry g;
  g.source.resize(count);
  for (size_t j = 1; j < count; ++j) {
    const BemElement& e = model.element[j];
    g.source[j] = SourceInfo{e.kind, e.u1, e.u2, e.radius};
  }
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
  std::vector<int> triangles, part;
  for (size_t j = 1; j < count; ++j) {
    if (!bTriangle(model.element[j].kind)) continue;
    triangles.push_back(static_cast<int>(j));
    if (model.element[j].kind == kPartTriangle) part.push_back(static_cast<int>(j));
  }
  vPackTriangles(g.triangle, triangles, g.triangles);
  vPackTriangles(g.triangle, part, g.part_triangles);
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

// Source terms of element j. Part faces: their flux from the current wall temperatures, lagged
// into the right-hand side. Channels: the coolant's convection folded into the matrix (a) and the
// coolant side of it (f). Runners: like a part face, a lagged flux (a = 0).
void vPartSourceTerms(const BemModel& model, const std::vector<float>& tw, size_t j, SourceTerms& t) {
  const BemElement& e = model.element[j];
  const double km = model.mould_conductivity;
  t.q1 = (tw[static_cast<size_t>(e.u1)] - e.temperature) * e.h1 / km;
  t.q2 = (tw[static_cast<size_t>(e.u2)] - e.temperature) * e.h2 / km;
}

void vChannelSourceTerms(const BemModel& model, size_t j, SourceTerms& t) {
  const BemElement& e = model.element[j];
  t.a = -e.h1 / model.mould_conductivity;
  t.f = t.a * e.temperature;
}

void vRunnerSourceTerms(const BemModel& model, const std::vector<float>& tw, size_t j, SourceTerms& t) {
  const BemElement& e = model.element[j];
  t.a = 0.0;
  t.f = (tw[static_cast<size_t>(e.u1)] - e.temperature) * e.h1 / model.mould_conductivity;
}

// Every source's terms, once per pass (the same for every row).
std::vector<SourceTerms> sSourceTerms(const BemModel& model, const std::vector<float>& tw) {
  std::vector<SourceTerms> s(model.element.size());
  for (size_t j = 1; j < model.element.size(); ++j) {
    switch (model.element[j].kind) {
      case kPartTriangle: vPartSourceTerms(model, tw, j, s[j]); break;
      case kRunner: vRunnerSourceTerms(model, tw, j, s[j]); break;
      case kMouldTriangle: break;   // the exterior's g and g T_amb are the same for all
      default: vChannelSourceTerms(model, j, s[j]); break;
    }
  }
  return s;
}

// The right-hand side (and its constant part) of one row element's one or two rows.
struct RowSums {
  double b1 = 0.0, b2 = 0.0, c1 = 0.0, c2 = 0.0;
};

// What one pass over the rows reads.
struct RowPass {
  const BemModel& model;
  const Geometry& geo;
  const std::vector<SourceTerms>& terms;
  double g;    // -h_ext / k_m
  double gT;   // g T_amb
};

RowPass sRowPass(const BemModel& model, const Geometry& geo, const std::vector<SourceTerms>& terms) {
  const double g = -kExteriorHeatTransfer / model.mould_conductivity;
  return RowPass{model, geo, terms, g, g * model.ambient};
}

// The kernels of every triangle source (the refresh: every part triangle) in the rows of element
// i, a pack of sources at a time, into tri (by source): for part rows G, H, K, W (the refresh G
// and K), for mould rows G and H, for line rows G and H averaged over the row's line points. Each
// value is the one the single-source kernel of the row kind gives; the row's own triangle is left
// to its self terms. `one` is a work buffer of the same size.
void vTriangleKernels(const RowPass& pass, size_t i, bool refresh, std::vector<KernelValues>& tri,
                      std::vector<KernelValues>& one) {
  const BemElement& ei = pass.model.element[i];
  const Geometry& geo = pass.geo;
  const TrianglePack& pack = refresh ? geo.part_triangles : geo.triangles;
  if (ei.kind == kPartTriangle) {
    vTrianglePackKernels(geo.centroid[i], ei.dir, pack, geo.triangle, true,
                         refresh ? kWantG | kWantK : kWantG | kWantH | kWantK | kWantW, tri);
  } else if (ei.kind == kMouldTriangle) {
    vTrianglePackKernels(geo.centroid[i], ei.dir, pack, geo.triangle, false, kWantG | kWantH, tri);
  } else {
    // sum_m w_m v(x_m) over the row's line points, times L/2, as the line-row kernels average.
    const LineRow& row = geo.row[i];
    for (const int j : pack.source) tri[static_cast<size_t>(j)] = KernelValues{};
    for (int m = 1; m <= gQuadrature.line_points; ++m) {
      vTrianglePackKernels(vLineGaussPoint(row.p1, row.p2, m), ei.dir, pack, geo.triangle, false, kWantG | kWantH, one);
      const double w = gQuadrature.line_weight[static_cast<size_t>(m)];
      for (const int j : pack.source) {
        if (j == 0) continue;
        KernelValues& sum = tri[static_cast<size_t>(j)];
        sum.G += w * one[static_cast<size_t>(j)].G;
        sum.H += w * one[static_cast<size_t>(j)].H;
      }
    }
    const double half = 0.5 * row.length;
    for (const int j : pack.source) {
      KernelValues& sum = tri[static_cast<size_t>(j)];
      sum.G *= half;
      sum.H *= half;
    }
  }
}

// Kernels of source j seen from part row i: G, H, K, W, or in the refresh G and K; those of a
// triangle source other than the row's own from tri (vTriangleKernels).
KernelValues sPartRowKernels(const RowPass& pass, size_t i, size_t j, bool refresh, const std::vector<KernelValues>& tri) {
  const BemElement& ei = pass.model.element[i];
  const Vector3& x = pass.geo.centroid[i];
  KernelValues v;
  if (bTriangle(pass.geo.source[j].kind)) {
    if (i != j) v = tri[j];
    else if (refresh) vTriangleKernelPartRowGK(x, ei.dir, pass.geo.triangle[j], true, v);
    else vTriangleKernelPartRow(x, ei.dir, pass.geo.triangle[j], true, v);
  } else {
    if (refresh) vLineKernelPartRowGK(x, ei.dir, pass.geo.line[j], v);
    else vLineKernelPartRow(x, ei.dir, pass.geo.line[j], v);
  }
  return v;
}

// Kernels of source j seen from mould row i (its centroid): G, H, or in the refresh G; those of
// a triangle source other than the row's own from tri.
KernelValues sMouldRowKernels(const RowPass& pass, size_t i, size_t j, bool refresh, const std::vector<KernelValues>& tri) {
  const Vector3& x = pass.geo.centroid[i];
  KernelValues v;
  if (bTriangle(pass.geo.source[j].kind)) {
    if (i != j) v = tri[j];
    else if (refresh) vTriangleKernelMouldRowG(x, pass.geo.triangle[j], true, v);
    else vTriangleKernelMouldRow(x, pass.geo.triangle[j], true, v);
  } else {
    if (refresh) vLineKernelMouldRowG(x, pass.geo.line[j], v);
    else vLineKernelMouldRow(x, pass.geo.line[j], v);
  }
  return v;
}

// Kernels of source j seen from runner or channel row i (averaged over its line points); those
// of a triangle source from tri.
KernelValues sLineRowKernels(const RowPass& pass, size_t i, size_t j, bool refresh, const std::vector<KernelValues>& tri) {
  KernelValues v;
  if (bTriangle(pass.geo.source[j].kind)) {
    v = tri[j];
  } else {
    if (refresh) vLineKernelLineRowG(pass.geo.row[i], pass.geo.line[j], v);
    else vLineKernelLineRow(pass.geo.row[i], pass.geo.line[j], v);
  }
  return v;
}

// Right-hand side terms of source j in part row i's two rows (G and K of v).
void vPartRowRightHandSide(const RowPass& pass, size_t i, size_t j, const KernelValues& v, RowSums& sums) {
  const SourceInfo& ej = pass.geo.source[j];
  const SourceTerms& t = pass.terms[j];
  const double delta = i == j ? 1.0 : 0.0, r = ej.radius;
  switch (ej.kind) {
    case kPartTriangle:
      sums.b1 += (t.q1 + t.q2) * v.G;
      sums.b2 += (0.5 * delta - v.K) * t.q2 - (0.5 * delta + v.K) * t.q1;
      break;
    case kMouldTriangle:
      sums.b1 += pass.gT * v.G, sums.c1 += pass.gT * v.G;
      sums.b2 -= pass.gT * v.K, sums.c2 -= pass.gT * v.K;
      break;
    case kRunner:
      sums.b1 += r * v.G * t.f;
      sums.b2 -= r * v.K * t.f;
      break;
    default:   // channel network
      sums.b1 += r * v.G * t.f, sums.c1 += r * v.G * t.f;
      sums.b2 -= r * v.K * t.f, sums.c2 -= r * v.K * t.f;
      break;
  }
}

// Right-hand side terms of source j in a mould or line row (G of v): the same for both.
void vSingleRowRightHandSide(const RowPass& pass, size_t j, const KernelValues& v, RowSums& sums) {
  const SourceInfo& ej = pass.geo.source[j];
  const SourceTerms& t = pass.terms[j];
  switch (ej.kind) {
    case kPartTriangle: sums.b1 += (t.q1 + t.q2) * v.G; break;
    case kMouldTriangle: sums.b1 += pass.gT * v.G, sums.c1 += pass.gT * v.G; break;
    case kRunner: sums.b1 += ej.radius * v.G * t.f; break;
    default: sums.b1 += ej.radius * v.G * t.f, sums.c1 += ej.radius * v.G * t.f; break;
  }
}

// Matrix terms of source j in a mould row (line_row false) or a runner or channel row: the
// free term comes through the double layers added to the row's own unknown, in mould rows from
// mould sources only, in line rows from mould and line sources.
void vSingleRowMatrix(const RowPass& pass, size_t i, size_t j, const KernelValues& v, bool line_row,
                      std::vector<double>& R1) {
  const SourceInfo& ej = pass.geo.source[j];
  const SourceTerms& t = pass.terms[j];
  const size_t ui = static_cast<size_t>(pass.model.element[i].u1);
  const size_t uj = static_cast<size_t>(ej.u1), uj2 = static_cast<size_t>(ej.u2);
  const double r = ej.radius;
  switch (ej.kind) {
    case kPartTriangle:
      R1[uj] += -v.H;
      R1[uj2] += v.H;
      break;
    case kMouldTriangle:
      R1[uj] += pass.g * v.G - v.H;
      R1[ui] += v.H;
      break;
    case kRunner:
      R1[uj] += -v.H * r;
      if (line_row) R1[ui] += v.H * r;
      break;
    default:
      R1[uj] += (t.a * v.G - v.H) * r;
      if (line_row) R1[ui] += v.H * r;
      break;
  }
}

// vRowPart: source j's terms in the two rows of part element i (R1 face 1, R2 face 2); the part
// rows carry the free term 1/2 explicitly. The second row is the first one's derivative along the
// row normal: every single layer enters it as -K times the normal gradient it stands for (the
// faces' flux -Q, the exterior's g (T - T_amb), a channel's a (T - T_e)), K being minus that
// derivative of G. With +K on the exterior and channel terms, as the faces' flux has it, a part
// between unequal moulds came out with its hotter face on the thin side.
void vRowPart(const RowPass& pass, size_t i, size_t j, const std::vector<KernelValues>& tri, std::vector<double>& R1,
              std::vector<double>& R2, RowSums& sums) {
  const SourceInfo& ej = pass.geo.source[j];
  const KernelValues v = sPartRowKernels(pass, i, j, false, tri);
  const SourceTerms& t = pass.terms[j];
  const double delta = i == j ? 1.0 : 0.0, r = ej.radius;
  const size_t uj = static_cast<size_t>(ej.u1), uj2 = static_cast<size_t>(ej.u2);
  switch (ej.kind) {
    case kPartTriangle:
      R1[uj] += -(0.5 * delta + v.H);
      R1[uj2] += v.H - 0.5 * delta;
      R2[uj] += -v.W;
      R2[uj2] += v.W;
      break;
    case kMouldTriangle:
      R1[uj] += pass.g * v.G - v.H;
      R2[uj] += -pass.g * v.K - v.W;
      break;
    case kRunner:
      R1[uj] += -v.H * r;
      R2[uj] += -v.W * r;
      break;
    default:
      R1[uj] += (t.a * v.G - v.H) * r;
      R2[uj] += (-t.a * v.K - v.W) * r;
      break;
  }
  vPartRowRightHandSide(pass, i, j, v, sums);
}

// vRowMould: source j's terms in the row of mould element i.
void vRowMould(const RowPass& pass, size_t i, size_t j, const std::vector<KernelValues>& tri, std::vector<double>& R1,
               RowSums& sums) {
  const KernelValues v = sMouldRowKernels(pass, i, j, false, tri);
  vSingleRowMatrix(pass, i, j, v, false, R1);
  vSingleRowRightHandSide(pass, j, v, sums);
}

// vRowLine: source j's terms in the row of runner or channel element i.
void vRowLine(const RowPass& pass, size_t i, size_t j, const std::vector<KernelValues>& tri, std::vector<double>& R1,
              RowSums& sums) {
  const KernelValues v = sLineRowKernels(pass, i, j, false, tri);
  vSingleRowMatrix(pass, i, j, v, true, R1);
  vSingleRowRightHandSide(pass, j, v, sums);
}

// The refresh rows: the right-hand side terms of a part or runner source j alone.
void vRhsRowPart(const RowPass& pass, size_t i, size_t j, const std::vector<KernelValues>& tri, RowSums& sums) {
  vPartRowRightHandSide(pass, i, j, sPartRowKernels(pass, i, j, true, tri), sums);
}

void vRhsRowMould(const RowPass& pass, size_t i, size_t j, const std::vector<KernelValues>& tri, RowSums& sums) {
  vSingleRowRightHandSide(pass, j, sMouldRowKernels(pass, i, j, true, tri), sums);
}

void vRhsRowLine(const RowPass& pass, size_t i, size_t j, const std::vector<KernelValues>& tri, RowSums& sums) {
  vSingleRowRightHandSide(pass, j, sLineRowKernels(pass, i, j, true, tri), sums);
}

// A thread's kernel buffers (by source): the triangle sources' values of a row and a work buffer.
struct KernelBuffers {
  std::vector<KernelValues> tri, one;
  void vSize(size_t sources) { tri.resize(sources), one.resize(sources); }
};

// All sources in the rows of element i, in source order.
void vIntegrateRows(const RowPass& pass, size_t i, KernelBuffers& kb, std::vector<double>& R1,
                    std::vector<double>& R2, RowSums& sums) {
  const int kind = pass.model.element[i].kind;
  vTriangleKernels(pass, i, false, kb.tri, kb.one);
  for (size_t j = 1; j < pass.geo.source.size(); ++j) {
    if (kind == kPartTriangle) vRowPart(pass, i, j, kb.tri, R1, R2, sums);
    else if (kind == kMouldTriangle) vRowMould(pass, i, j, kb.tri, R1, sums);
    else vRowLine(pass, i, j, kb.tri, R1, sums);
  }
}

// The part and runner sources' right-hand side terms in the rows of element i.
void vRefreshRows(const RowPass& pass, size_t i, KernelBuffers& kb, RowSums& sums) {
  const int kind = pass.model.element[i].kind;
  vTriangleKernels(pass, i, true, kb.tri, kb.one);
  for (size_t j = 1; j < pass.geo.source.size(); ++j) {
    const int source = pass.geo.source[j].kind;
    if (source != kPartTriangle && source != kRunner) continue;
    if (kind == kPartTriangle) vRhsRowPart(pass, i, j, kb.tri, sums);
    else if (kind == kMouldTriangle) vRhsRowMould(pass, i, j, kb.tri, sums);
    else vRhsRowLine(pass, i, j, kb.tri, sums);
  }
}

// The nonzeros of a dense row buffer (1..n) in column order into row; the buffer is cleared.
void vTakeRow(std::vector<double>& R, int n, SparseRow& row) {
  row.clear();
  for (size_t k = 1; k <= static_cast<size_t>(n); ++k) {
    if (R[k] != 0.0) row.emplace_back(static_cast<int>(k), R[k]);
    R[k] = 0.0;
  }
}

// A part row's pivot is the polymer face column of largest magnitude that no earlier row took,
// the last such column on a tie (NaN never). The rows keep their kPivotCandidates best columns in
// that order of preference; only a row whose candidates were all taken before it looks at its
// whole row again.
constexpr int kPivotCandidates = 8;

struct PivotCandidates {
  std::array<int, kPivotCandidates> column{};
  std::array<double, kPivotCandidates> magnitude{};
  int count = 0;          // kept
  int eligible = 0;       // polymer face columns of the row
};

bool bPivotEligible(const BemModel& model, int k) {
  return k <= model.polymer_unknowns && model.face_kind[static_cast<size_t>(k)] != 0;
}

// Whether (m, k) is preferred to (mb, kb): larger, or as large and later.
bool bPreferred(double m, int k, double mb, int kb) { return m > mb || (m == mb && k > kb); }

PivotCandidates sPivotCandidates(const BemModel& model, const SparseRow& row) {
  PivotCandidates c;
  for (const auto& [k, value] : row) {
    if (!bPivotEligible(model, k)) continue;
    const double m = std::fabs(value);
    if (!(m >= 0.0)) continue;
    ++c.eligible;
    int at = c.count;
    if (at == kPivotCandidates && !bPreferred(m, k, c.magnitude[kPivotCandidates - 1], c.column[kPivotCandidates - 1]))
      continue;
    if (at == kPivotCandidates) --at;
    else ++c.count;
    for (; at > 0 && bPreferred(m, k, c.magnitude[static_cast<size_t>(at - 1)], c.column[static_cast<size_t>(at - 1)]);
         --at) {
      c.magnitude[static_cast<size_t>(at)] = c.magnitude[static_cast<size_t>(at - 1)];
      c.column[static_cast<size_t>(at)] = c.column[static_cast<size_t>(at - 1)];
    }
    c.magnitude[static_cast<size_t>(at)] = m;
    c.column[static_cast<size_t>(at)] = k;
  }
  return c;
}

// The pivot of row u (a part row when face != 0), marked as taken.
void vTakePivot(const BemModel& model, int u, const SparseRow& row, const PivotCandidates& c, MouldSystem& sys) {
  int pivot = u;
  if (model.face_kind[static_cast<size_t>(u)] != 0) {
    bool found = false;
    for (int r = 0; r < c.count && !found; ++r) {
      const int k = c.column[static_cast<size_t>(r)];
      if (!sys.taken[static_cast<size_t>(k)]) pivot = k, found = true;
    }
    if (!found && c.eligible > c.count) {
      double best = -1.0;
      for (const auto& [k, value] : row) {
        if (!bPivotEligible(model, k) || sys.taken[static_cast<size_t>(k)]) continue;
        if (std::fabs(value) >= best) best = std::fabs(value), pivot = k;
      }
    }
  }
  sys.piv[static_cast<size_t>(u)] = pivot;
  sys.taken[static_cast<size_t>(pivot)] = 1;
}

// One row on its way from the integration to the stored system.
struct RowWork {
  int u = 0;
  SparseRow raw;            // coefficients in column order, as integrated
  double b = 0.0, c = 0.0;  // right-hand side and its constant part, unscaled
  PivotCandidates candidates;
  bool finished = false;    // false: the row has no coefficient
  std::vector<std::pair<int, float>> stored;
  LaggedRow lagged;
};

// What the finishing of the rows reads besides the row itself.
struct FinishPass {
  const BemModel& model;
  const std::vector<char>& never_lag;   // per unknown
  const std::vector<double>& y;         // the unknowns at the wall temperatures of the integration
  const std::vector<std::array<double, 4>>& moments;   // their block moments
};

// vFinishRow: partner, scale, lagging and the right-hand side of row w.u (its pivot chosen). The
// row is written in the unknowns of sys.columns (coefficient times the column's scale) before it
// is scaled by its largest coefficient and lagged; the offsets go to the right-hand side in
// double. Channel-network columns are never lagged: their unknowns are not temperatures one can
// lag at. Writes only row w.u's entries of sys; the stored and lagged coefficients stay in w.
// w.finished false when the row has no coefficient at all.
void vFinishRow(const FinishPass& pass, const Vector3& at, RowWork& w, SparseRow& lagged_row, LaggedGatherWork& gather,
                MouldSystem& sys) {
  const BemModel& model = pass.model;
  const int u = w.u;
  const size_t uu = static_cast<size_t>(u);
  const int face = model.face_kind[uu];
  const int pivot = face == 0 ? u : sys.piv[uu];   // a row without faces is its own pivot (vTakePivot)
  const int partner = face == 2 ? u + 1 : face == 1 ? u - 1 : u;
  sys.par[uu] = partner;
  const ColumnMap& map = sys.columns;
  SparseRow& row = w.raw;
  double offsets = 0.0, scale = 0.0;
  for (auto& [k, value] : row) {
    offsets += value * map.offset[static_cast<size_t>(k)];
    value *= map.scale[static_cast<size_t>(k)];
    scale = std::max(scale, std::fabs(value));
  }
  w.finished = scale > 0.0 && std::isfinite(scale);
  if (!w.finished) return;
  sys.S[uu] = static_cast<float>(scale);
  sys.C[uu] = w.c;
  sys.constant[uu] = (w.c - offsets) / scale;
  // Each coefficient is lagged (kept when not negligible) or stored (when not negligible).
  lagged_row.clear();
  w.stored.clear();
  for (const auto& [k, raw] : row) {
    const size_t kk = static_cast<size_t>(k);
    const double value = raw / scale;
    const bool negligible = !(std::fabs(value) > kStoredMinimum);
    if (k != u && k != partner && k != pivot && !pass.never_lag[kk] && std::fabs(value) <= kLagLimit) {
      if (!negligible) lagged_row.emplace_back(k, value);
    } else if (!negligible) {
      w.stored.emplace_back(k, static_cast<float>(value));
    }
  }
  vGatherLaggedRow(at, lagged_row, sys.lagged, gather, w.lagged);
  const double lagged = -dLaggedSum(w.lagged, pass.y, pass.moments);
  sys.b[uu] = static_cast<float>((w.b - w.c) / scale + sys.constant[uu] + lagged);
  sys.D[uu] = static_cast<float>(lagged);
  w.raw.clear();
}

// Stores a finished row; the row's buffers are kept for the next block.
void vStoreRow(RowWork& w, MouldSystem& sys) {
  sys.rows.vAppendRow(w.u, w.stored);
  vAppendLaggedRow(w.u, w.lagged, sys.lagged);
  w.stored.clear();
  w.lagged.near.clear(), w.lagged.far.clear();
}

// The unknowns the rows are written in: a channel wall's temperature as its difference from its
// coolant over 1/(|a| r) when the coolant's convection outweighs conduction (|a| r > 1), the
// mould exterior's from the ambient, the polymer unknowns' from the process coolant temperature.
ColumnMap sColumnMap(const BemModel& model, const std::vector<SourceTerms>& terms, std::vector<char>& never_lag) {
  ColumnMap map;
  const size_t size = static_cast<size_t>(model.unknowns) + 1;
  map.offset.assign(size, 0.0);
  map.scale.assign(size, 1.0);
  never_lag.assign(size, 0);
  for (size_t j = 1; j < model.element.size(); ++j) {
    const BemElement& e = model.element[j];
    const size_t u = static_cast<size_t>(e.u1);
    if (e.kind == kMouldTriangle) {
      map.offset[u] = model.ambient;
    } else if (e.kind == kPartTriangle || e.kind == kRunner) {
      map.offset[u] = model.coolant;
      if (e.kind == kPartTriangle) map.offset[static_cast<size_t>(e.u2)] = model.coolant;
    } else {
      map.offset[u] = e.temperature;
      map.scale[u] = 1.0 / std::max(1.0, std::fabs(terms[j].a) * e.radius);
      never_lag[u] = 1;
    }
  }
  return map;
}

// A block of row elements first..last on its way through the finishing: its rows in row order,
// element i's first row, then a part element's second.
struct RowBlock {
  int first = 1, last = 0;          // last < first: nothing (left) to store
  std::vector<int> first_row;       // per element of the block and one past: its first row
  std::vector<RowWork> work;
  int row(int i) const { return first_row[static_cast<size_t>(i - first)]; }
};

void vLayOutBlock(const BemModel& model, int first, int last, RowBlock& block) {
  block.first = first, block.last = last;
  block.first_row.assign(static_cast<size_t>(last - first) + 2, 0);
  int r = 0;
  for (int i = first; i <= last; ++i) {
    const BemElement& e = model.element[static_cast<size_t>(i)];
    block.first_row[static_cast<size_t>(i - first)] = r;
    r += e.kind == kPartTriangle ? 2 : 1;
  }
  block.first_row[static_cast<size_t>(last - first + 1)] = r;
  block.work.resize(static_cast<size_t>(r));
  for (int i = first; i <= last; ++i) {
    const BemElement& e = model.element[static_cast<size_t>(i)];
    block.work[static_cast<size_t>(block.row(i))].u = e.u1;
    if (e.kind == kPartTriangle) block.work[static_cast<size_t>(block.row(i) + 1)].u = e.u2;
  }
}

// A row's pivot candidates; a row whose unknown lies on no face is its own pivot and needs none.
PivotCandidates RowPivotCandidates(const BemModel& model, const RowWork& w) {
  return model.face_kind[static_cast<size_t>(w.u)] != 0 ? sPivotCandidates(model, w.raw) : PivotCandidates{};
}

// All sources in the rows of element i of the block, and the rows' pivot candidates.
void vIntegrateElementRows(const RowPass& pass, int i, KernelBuffers& kb, std::vector<double>& R1,
                           std::vector<double>& R2, RowBlock& block) {
  RowSums sums;
  vIntegrateRows(pass, static_cast<size_t>(i), kb, R1, R2, sums);
  const int n = pass.model.unknowns;
  RowWork& w1 = block.work[static_cast<size_t>(block.row(i))];
  vTakeRow(R1, n, w1.raw);
  w1.b = sums.b1, w1.c = sums.c1;
  w1.candidates = RowPivotCandidates(pass.model, w1);
  if (pass.model.element[static_cast<size_t>(i)].kind == kPartTriangle) {
    RowWork& w2 = block.work[static_cast<size_t>(block.row(i) + 1)];
    vTakeRow(R2, n, w2.raw);
    w2.b = sums.b2, w2.c = sums.c2;
    w2.candidates = RowPivotCandidates(pass.model, w2);
  }
}

// The progress lines as the stored rows pass every step-th element.
struct RowProgress {
  int step;
  int percent;
  const std::function<void(int)>& progress;
};

// Stores the finished rows of a block in row order, with the progress lines; false (and result
// set) at the first row without any coefficient. The block is left empty.
bool bStoreBlock(RowBlock& block, RowProgress& p, MouldSystem& sys, BemResult& result) {
  const int first = block.first, last = block.last;
  block.last = first - 1;
  for (int i = first; i <= last; ++i) {
    if (i % p.step == 0) {
      p.progress(p.percent);
      p.percent += 10;
    }
    for (int r = block.row(i); r < block.row(i + 1); ++r) {
      RowWork& w = block.work[static_cast<size_t>(r)];
      if (!w.finished) {
        result.status = BemStatus::kZeroRow;
        result.element = w.u;
        return false;
      }
      vStoreRow(w, sys);
    }
  }
  return true;
}

// The unknowns of the rows at wall temperatures tw (1..n).
std::vector<double> sUnknowns(const MouldSystem& sys, const std::vector<float>& tw, int n) {
  std::vector<double> y(static_cast<size_t>(n) + 1, 0.0);
  for (size_t k = 1; k < y.size(); ++k) y[k] = sys.columns.dUnknown(k, tw[k]);
  return y;
}

// The blocks of the lagged couplings over the unknowns: each at its element's centre.
void vStartLaggedBlocks(const BemModel& model, const Geometry& geo, const std::vector<char>& never_lag,
                        MouldSystem& sys) {
  const size_t size = static_cast<size_t>(model.unknowns) + 1;
  std::vector<Vector3> point(size, Vector3{0, 0, 0});
  std::vector<double> element_size(size, 0.0);
  std::vector<char> gathered(size, 0);
  for (size_t j = 1; j < model.element.size(); ++j) {
    const BemElement& e = model.element[j];
    for (const int u : {e.u1, e.u2}) {
      if (u == 0) continue;
      const size_t uu = static_cast<size_t>(u);
      point[uu] = geo.centroid[j];
      element_size[uu] = e.size;
      gathered[uu] = !never_lag[uu] && e.size > 0.0;
    }
  }
  vBuildLaggedBlocks(model.unknowns, point, element_size, model.face_kind, gathered, sys.lagged);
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
  sys.C.assign(size, 0.0);
  sys.constant.assign(size, 0.0);
  sys.D.assign(size, 0.0F);
  sys.S.assign(size, 0.0F);
  sys.piv.assign(size, 0);
  sys.par.assign(size, 0);
  sys.taken.assign(size, 0);
  sys.rows.vStart(n);
  const Geometry geo = sGeometry(model);
  const std::vector<SourceTerms> terms = sSourceTerms(model, tw);
  const RowPass pass = sRowPass(model, geo, terms);
  std::vector<char> never_lag;
  sys.columns = sColumnMap(model, terms, never_lag);
  vStartLaggedBlocks(model, geo, never_lag, sys);
  const std::vector<double> y = sUnknowns(sys, tw, n);
  const std::vector<std::array<double, 4>> moments = sBlockMoments(sys.lagged, y);
  const FinishPass finish{model, never_lag, y, moments};
  RowProgress stored{std::max(elements / 10, 1), 10, progress};
  // Two blocks in flight: while the threads integrate one, one of them stores the one before.
  std::array<RowBlock, 2> blocks;
  const int threads = std::max(model.threads, 1);
  // Each thread's row buffers, kept through all blocks (rows of a large model are too long to
  // allocate anew for every row on many threads at once).
  struct Scratch {
    std::vector<double> R1, R2;
    SparseRow raw, lagged_row;
    LaggedGatherWork gather;
    KernelBuffers kernels;
  };
  std::vector<Scratch> scratch(static_cast<size_t>(threads));
  for (Scratch& t : scratch) t.R1.assign(size, 0.0), t.R2.assign(size, 0.0), t.kernels.vSize(model.element.size());
  bool failed = false;
  auto bPartElement = [&](int i) { return model.element[static_cast<size_t>(i)].kind == kPartTriangle; };
  for (int first = 1, b = 0; first <= elements; b ^= 1) {
    RowBlock& block = blocks[static_cast<size_t>(b)];
    RowBlock& previous = blocks[static_cast<size_t>(b ^ 1)];
    const int last = std::min(first + (bPartElement(first) ? kRowBlock : kOtherRowBlock) - 1, elements);
    vLayOutBlock(model, first, last, block);
    first = last + 1;
#pragma omp parallel num_threads(threads)
    {
#pragma omp single nowait
      failed = !bStoreBlock(previous, stored, sys, result);
      Scratch& t = scratch[static_cast<size_t>(omp_get_thread_num())];
      // Rows other than the part's are their own pivots: they are finished at once, while their
      // coefficients are still in the thread's cache; the part rows wait for their pivots.
      auto vFinishElement = [&](int i) {
        const Vector3& at = geo.centroid[static_cast<size_t>(i)];
        for (int r = block.row(i); r < block.row(i + 1); ++r)
          vFinishRow(finish, at, block.work[static_cast<size_t>(r)], t.lagged_row, t.gather, sys);
      };
#pragma omp for schedule(dynamic)
      for (int i = block.first; i <= block.last; ++i) {
        if (bPartElement(i)) {
          vIntegrateElementRows(pass, i, t.kernels, t.R1, t.R2, block);
          continue;
        }
        // The row's coefficients in the thread's buffer: only the finished row stays in the block.
        RowWork& w = block.work[static_cast<size_t>(block.row(i))];
        std::swap(w.raw, t.raw);
        vIntegrateElementRows(pass, i, t.kernels, t.R1, t.R2, block);
        vFinishElement(i);
        std::swap(w.raw, t.raw);
      }
#pragma omp single
      for (RowWork& w : block.work) vTakePivot(model, w.u, w.raw, w.candidates, sys);
#pragma omp for schedule(dynamic)
      for (int i = block.first; i <= block.last; ++i) {
        if (bPartElement(i)) vFinishElement(i);
      }
    }
    if (failed) return result;
  }
  for (RowBlock& block : blocks) {
    if (block.first <= block.last && !bStoreBlock(block, stored, sys, result)) return result;
  }
  sys.rows.vEndRows();
  sys.lagged.near.vEndRows();
  sys.lagged.far.vEndRows();
  return result;
}

BemResult sUpdateRightHandSide(const BemModel& model, const std::vector<float>& tw, MouldSystem& sys) {
  BemResult result = sCheckPolymerSources(model);
  if (result.status != BemStatus::kDone) return result;
  const Geometry geo = sGeometry(model);
  const std::vector<SourceTerms> terms = sSourceTerms(model, tw);
  const RowPass pass = sRowPass(model, geo, terms);
  const int elements = static_cast<int>(model.element.size()) - 1;
  const std::vector<double> y = sUnknowns(sys, tw, model.unknowns);
  const std::vector<std::array<double, 4>> moments = sBlockMoments(sys.lagged, y);
  const int threads = std::max(model.threads, 1);
  std::vector<KernelBuffers> buffers(static_cast<size_t>(threads));
  for (KernelBuffers& kb : buffers) kb.vSize(model.element.size());
#pragma omp parallel for num_threads(threads) schedule(dynamic)
  for (int i = 1; i <= elements; ++i) {
    RowSums sums;
    vRefreshRows(pass, static_cast<size_t>(i), buffers[static_cast<size_t>(omp_get_thread_num())], sums);
    const BemElement& e = model.element[static_cast<size_t>(i)];
    for (const int u : {e.u1, e.u2}) {
      if (u != 0) sys.D[static_cast<size_t>(u)] = static_cast<float>(-dLaggedSum(sys.lagged, u, y, moments));
    }
    const size_t u1 = static_cast<size_t>(e.u1);
    sys.b[u1] = static_cast<float>(sums.b1 / sys.S[u1] + sys.constant[u1] + sys.D[u1]);
    if (e.kind == kPartTriangle) {
      const size_t u2 = static_cast<size_t>(e.u2);
      sys.b[u2] = static_cast<float>(sums.b2 / sys.S[u2] + sys.constant[u2] + sys.D[u2]);
    }
  }
  return result;
}

// ---- Stage routines over the records ---------------------------------------------------------------

MouldSystem gMouldSystem;
CoolMouldSolve gMouldSolve;

BemModel sBemModelFromRecords() {
  const CoolModel& m = gCool;
  BemModel model;
  model.element.resize(static_cast<size_t>(m.element_total) + 1);
  auto point = [&](int node) {
    const size_t n = static_cast<size_t>(node);
    return Vector3{m.x[n], m.y[n], m.z[n]};
  };
  for (int e = 1; e <= m.element_total; ++e) {
    const size_t i = static_cast<size_t>(e);
    BemElement& el = model.element[i];
    el.kind = m.kind[i];
    el.p1 = point(m.node1[i]);
    el.p2 = point(m.node2[i]);
    if (m.node3[i] != 0) el.p3 = point(m.node3[i]);
    el.dir = {m.dir_x[i], m.dir_y[i], m.dir_z[i]};
    el.size = m.size[i];
    el.radius = bTriangle(el.kind) ? 0.0 : m.thickness[i];
    el.temperature = m.temperature[i];
    el.h1 = m.h1[i];
    el.h2 = m.h2[i];
    el.u1 = m.unknown1[i];
    el.u2 = m.unknown2[i];
    el.number = m.file_number[i];
  }
  model.unknowns = m.unknowns;
  model.polymer_unknowns = m.polymer_unknowns;
  model.face_kind = m.face_kind;
  model.mould_conductivity = gCoolMaterial.mould_conductivity;
  model.ambient = gCoolProcess.ambient_temperature;
  model.coolant = gCoolProcess.coolant_temperature;
  model.threads = gMouldSolve.threads;
  return model;
}

namespace {

void vStopOnBemFault(const BemResult& r) {
  if (r.status == BemStatus::kDone) return;
  if (r.status == BemStatus::kColdPolymer) vColdPolymerMessage(r.element, r.temperature);
  else vMessage(kConsoleReport, "\n The mould equations have no coefficient in row %d.\n", r.element);
  std::exit(1);
}

}  // namespace

void vGeometricIntegration() {
  const BemModel model = sBemModelFromRecords();
  vStopOnBemFault(sGeometricIntegration(model, gCool.wall_temperature, gMouldSystem, [](int percent) {
    vMessage(kConsoleLog, "\n Geometry integration is complemented %3d %%\n", percent);
  }));
}

void vUpdateRightHandSide() {
  const BemModel model = sBemModelFromRecords();
  vStopOnBemFault(sUpdateRightHandSide(model, gCool.wall_temperature, gMouldSystem));
}
