// Boundary-element kernel integrals (see kernels.h). Pure functions of their arguments: they may
// run for many rows at once.
#include "cool/kernels.h"

#include <cmath>
#include <numbers>

#include "cool/ringkernel.h"
#include "runtime/platform.h"

namespace {

constexpr double kQuarterOverPi = 0.25 / std::numbers::pi;

double dDot(const Vector3& u, const Vector3& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }
Vector3 vMinus(const Vector3& u, const Vector3& v) { return {u[0] - v[0], u[1] - v[1], u[2] - v[2]}; }
double dLength(const Vector3& u) { return std::sqrt(dDot(u, u)); }
Vector3 vCross(const Vector3& u, const Vector3& v) {
  return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

Vector3 vCentroid(const TriangleSource& s) {
  Vector3 c;
  for (int k = 0; k < 3; ++k) c[k] = (s.p1[k] + s.p2[k] + s.p3[k]) / 3.0;
  return c;
}

// Per edge of the triangle seen from c: the distance h of c from the edge's line, the signed
// positions s1, s2 of the edge's ends along it, measured from the foot of the perpendicular, the
// edge's unit direction t and the offset `foot` of the line from c (length h).
struct EdgeView {
  double h, s1, s2;
  Vector3 t, foot;
};

template <typename EdgeFunction>
double dSumOverEdges(const TriangleSource& s, const Vector3& c, EdgeFunction f) {
  const Vector3* corner[3] = {&s.p1, &s.p2, &s.p3};
  double sum = 0.0;
  for (int e = 0; e < 3; ++e) {
    const Vector3& pa = *corner[e];
    const Vector3& pb = *corner[(e + 1) % 3];
    const Vector3 edge = vMinus(pb, pa);
    const double length = dLength(edge);
    if (length <= 0.0) continue;
    EdgeView v;
    for (int k = 0; k < 3; ++k) v.t[k] = edge[k] / length;
    const Vector3 ca = vMinus(pa, c);
    v.s1 = dDot(ca, v.t);
    v.s2 = v.s1 + length;
    for (int k = 0; k < 3; ++k) v.foot[k] = ca[k] - v.s1 * v.t[k];
    v.h = dLength(v.foot);
    if (v.h <= 0.0) continue;
    sum += f(v);
  }
  return sum;
}

// Averages a point kernel over the line quadrature points of a row: sum w_m v(x_m), times L/2.
template <typename PointKernel>
void vAverageOverRow(const LineRow& row, unsigned want, KernelValues& v, PointKernel kernel) {
  KernelValues sum;
  for (int m = 1; m <= gQuadrature.line_points; ++m) {
    KernelValues one;
    kernel(vLineGaussPoint(row.p1, row.p2, m), one);
    const double w = gQuadrature.line_weight[static_cast<size_t>(m)];
    sum.G += w * one.G;
    sum.H += w * one.H;
  }
  const double half = 0.5 * row.length;
  if (want & kWantG) v.G = sum.G * half;
  if (want & kWantH) v.H = sum.H * half;
}

void vStore(const KernelValues& from, unsigned want, KernelValues& to) {
  if (want & kWantG) to.G = from.G;
  if (want & kWantH) to.H = from.H;
  if (want & kWantK) to.K = from.K;
  if (want & kWantW) to.W = from.W;
}

void vTriangleRow(const Vector3& x, const Vector3& n_row, const TriangleSource& s, bool self, bool floor,
                  unsigned want, KernelValues& v) {
  if (!self) {
    vTriangleSourceKernel(x, n_row, s, floor, want, v);
    return;
  }
  KernelValues self_values;
  if (want & kWantG) self_values.G = dTriangleSelfSingleLayer(s) * kQuarterOverPi;
  if (want & kWantW) self_values.W = dTriangleSelfHypersingular(s) * kQuarterOverPi;
  vStore(self_values, want, v);
}

}  // namespace

double dTriangleHypersingular(const Vector3& x, const Vector3& n_row, const TriangleSource& s) {
  // W is n_x . grad_x of the double-layer integral, whose gradient is the field of a unit current
  // around the edges: per edge (unit t, ends s1 < s2 along it from the foot of x's perpendicular,
  // the line at offset f from x, |f| = h), int t x (x - y) / |x - y|^3 ds
  //   = (f x t) / h^2 [s2 / sqrt(h^2 + s2^2) - s1 / sqrt(h^2 + s1^2)].
  // The edges run counter-clockwise about the source normal; seen from the centroid this is the
  // finite part of the self term.
  const Vector3 cross = vCross(vMinus(s.p2, s.p1), vMinus(s.p3, s.p1));
  const double turn = dDot(cross, s.normal) >= 0.0 ? 1.0 : -1.0;
  const double sum = dSumOverEdges(s, x, [&](const EdgeView& e) {
    // On the edge's line (outside the edge) the edge's field vanishes.
    if (e.h <= 1e-12 * (e.s2 - e.s1)) return 0.0;
    const double ends = e.s2 / std::sqrt(e.h * e.h + e.s2 * e.s2) - e.s1 / std::sqrt(e.h * e.h + e.s1 * e.s1);
    return dDot(n_row, vCross(e.foot, e.t)) / (e.h * e.h) * ends;
  });
  return -turn * sum * kQuarterOverPi;
}

void vTriangleSourceKernel(const Vector3& x, const Vector3& n_row, const TriangleSource& s, bool floor,
                           unsigned want, KernelValues& v) {
  const double min_distance = floor ? kPartRowFloor * std::sqrt(static_cast<float>(s.area)) : 0.0;
  const double nn = dDot(n_row, s.normal);
  KernelValues sum;
  bool near = false;
  for (int k = 1; k <= gQuadrature.triangle_points; ++k) {
    const double w = gQuadrature.triangle_weight[static_cast<size_t>(k)];
    const Vector3 r = vMinus(vTriangleGaussPoint(s.p1, s.p2, s.p3, k), x);
    double R = dLength(r);
    if (floor && min_distance >= R) R = min_distance, near = true;
    const double inv = 1.0 / R, inv3 = inv * inv * inv;
    const double rnj = dDot(r, s.normal), rni = dDot(r, n_row);
    sum.G += w * inv;
    sum.H -= rnj * w * inv3;
    sum.K -= rni * w * inv3;
    sum.W += nn * w * inv3 - 3.0 * rni * rnj * w * inv3 * inv * inv;
  }
  const double scale = s.area * kQuarterOverPi;
  sum.G *= scale;
  sum.H *= scale;
  sum.K *= scale;
  sum.W *= scale;
  // Where the floor holds a rule point, W takes its exact edge form.
  if (near && (want & kWantW)) sum.W = dTriangleHypersingular(x, n_row, s);
  vStore(sum, want, v);
}

void vLineKernelOnAxis(const Vector3& x, const LineSource& s, KernelValues& v) {
  // Along the axis the ring values are 1/(2 sqrt(a^2 + t^2)) and a/(2 (a^2 + t^2)^(3/2)), t the
  // axial distance; their integrals between the signed end positions t1 and t2 are closed.
  const double a = s.radius;
  const double t1 = dDot(vMinus(s.p1, x), s.axis);
  const double t2 = dDot(vMinus(s.p2, x), s.axis);
  v.G = 0.5 * (std::asinh(t2 / a) - std::asinh(t1 / a));
  v.H = 0.5 * (t2 / std::sqrt(t2 * t2 + a * a) - t1 / std::sqrt(t1 * t1 + a * a)) / a;
}

void vLineSourceKernel(const Vector3& x, const Vector3& n_row, const LineSource& s, unsigned want,
                       KernelValues& v) {
  const Vector3 r = vMinus(s.p1, x);
  const double along = dDot(r, s.axis);
  Vector3 across;
  for (int k = 0; k < 3; ++k) across[k] = r[k] - along * s.axis[k];
  if (dLength(across) <= kOnAxisDistance && !(want & (kWantK | kWantW))) {
    KernelValues axial;
    vLineKernelOnAxis(x, s, axial);
    vStore(axial, want, v);
    return;
  }
  KernelValues sum;
  for (int k = 1; k <= gQuadrature.line_points; ++k) {
    const double w = gQuadrature.line_weight[static_cast<size_t>(k)];
    RingQuantities q;
    vRingKernel(x, vLineGaussPoint(s.p1, s.p2, k), s.axis, s.radius, q);
    double value = 0.0;
    if (want & kWantG) vRingSingleLayer(q, value), sum.G += w * value;
    if (want & kWantH) vRingDoubleLayer(q, value), sum.H += w * value;
    if (want & kWantK) vRingAdjointLayer(q, n_row, value), sum.K += w * value;
    if (want & kWantW) vRingHypersingular(q, n_row, value), sum.W += w * value;
  }
  const double half = 0.5 * s.length;
  sum.G *= half;
  sum.H *= half;
  sum.K *= half;
  sum.W *= half;
  vStore(sum, want, v);
}

double dTriangleSelfSingleLayer(const TriangleSource& s) {
  // int 1/R dA = sum over edges of h int ds / sqrt(h^2 + s^2).
  return dSumOverEdges(s, vCentroid(s), [](const EdgeView& e) {
    const double h = e.h, s1 = e.s1, s2 = e.s2;
    return h * (std::asinh(s2 / h) - std::asinh(s1 / h));
  });
}

double dTriangleSelfHypersingular(const TriangleSource& s) {
  // Finite part of int 1/R^3 dA = -(closed integral of dtheta / rho(theta)), with
  // dtheta / rho = h ds / (h^2 + s^2)^(3/2) along each edge.
  return -dSumOverEdges(s, vCentroid(s), [](const EdgeView& e) {
    const double h = e.h, s1 = e.s1, s2 = e.s2;
    return (s2 / std::sqrt(h * h + s2 * s2) - s1 / std::sqrt(h * h + s1 * s1)) / h;
  });
}

void vTriangleKernelPartRow(const Vector3& x, const Vector3& n_row, const TriangleSource& s, bool self,
                            KernelValues& v) {
  vTriangleRow(x, n_row, s, self, true, kWantG | kWantH | kWantK | kWantW, v);
}

void vTriangleKernelPartRowGK(const Vector3& x, const Vector3& n_row, const TriangleSource& s, bool self,
                              KernelValues& v) {
  vTriangleRow(x, n_row, s, self, true, kWantG | kWantK, v);
}

void vTriangleKernelMouldRow(const Vector3& x, const TriangleSource& s, bool self, KernelValues& v) {
  vTriangleRow(x, s.normal, s, self, false, kWantG | kWantH, v);
}

void vTriangleKernelMouldRowG(const Vector3& x, const TriangleSource& s, bool self, KernelValues& v) {
  vTriangleRow(x, s.normal, s, self, false, kWantG, v);
}

void vTriangleKernelLineRow(const LineRow& row, const TriangleSource& s, KernelValues& v) {
  vAverageOverRow(row, kWantG | kWantH, v, [&](const Vector3& x, KernelValues& one) {
    vTriangleSourceKernel(x, s.normal, s, false, kWantG | kWantH, one);
  });
}

void vTriangleKernelLineRowG(const LineRow& row, const TriangleSource& s, KernelValues& v) {
  vAverageOverRow(row, kWantG, v, [&](const Vector3& x, KernelValues& one) {
    vTriangleSourceKernel(x, s.normal, s, false, kWantG, one);
  });
}

void vLineKernelPartRow(const Vector3& x, const Vector3& n_row, const LineSource& s, KernelValues& v) {
  vLineSourceKernel(x, n_row, s, kWantG | kWantH | kWantK | kWantW, v);
}

void vLineKernelPartRowGK(const Vector3& x, const Vector3& n_row, const LineSource& s, KernelValues& v) {
  vLineSourceKernel(x, n_row, s, kWantG | kWantK, v);
}

void vLineKernelMouldRow(const Vector3& x, const LineSource& s, KernelValues& v) {
  vLineSourceKernel(x, s.axis, s, kWantG | kWantH, v);
}

void vLineKernelMouldRowG(const Vector3& x, const LineSource& s, KernelValues& v) {
  vLineSourceKernel(x, s.axis, s, kWantG, v);
}

void vLineKernelLineRow(const LineRow& row, const LineSource& s, KernelValues& v) {
  vAverageOverRow(row, kWantG | kWantH, v, [&](const Vector3& x, KernelValues& one) {
    vLineSourceKernel(x, s.axis, s, kWantG | kWantH, one);
  });
}

void vLineKernelLineRowG(const LineRow& row, const LineSource& s, KernelValues& v) {
  vAverageOverRow(row, kWantG, v, [&](const Vector3& x, KernelValues& one) {
    vLineSourceKernel(x, s.axis, s, kWantG, one);
  });
}

void vPackTriangles(const std::vector<TriangleSource>& sources, const std::vector<int>& which, TrianglePack& pack) {
  constexpr size_t lanes = kTriangleLanes;
  const size_t count = which.size();
  pack.packs = static_cast<int>((count + lanes - 1) / lanes);
  pack.points = gQuadrature.triangle_points;
  const size_t packs = static_cast<size_t>(pack.packs), points = static_cast<size_t>(pack.points);
  pack.source.assign(packs * lanes, 0);
  pack.point.assign(packs * points * 3 * lanes, 0.0);
  pack.normal.assign(packs * 3 * lanes, 0.0);
  pack.scale.assign(packs * lanes, 0.0);
  pack.floor.assign(packs * lanes, 0.0);
  for (size_t slot = 0; slot < packs * lanes; ++slot) {
    // An empty lane repeats the pack's first source (finite values, never stored).
    const bool empty = slot >= count;
    const int j = which[empty ? slot / lanes * lanes : slot];
    const TriangleSource& s = sources[static_cast<size_t>(j)];
    const size_t p = slot / lanes, lane = slot % lanes;
    pack.source[slot] = empty ? 0 : j;
    for (size_t k = 0; k < points; ++k) {
      const Vector3 y = vTriangleGaussPoint(s.p1, s.p2, s.p3, static_cast<int>(k) + 1);
      for (size_t c = 0; c < 3; ++c) pack.point[((p * points + k) * 3 + c) * lanes + lane] = y[c];
    }
    for (size_t c = 0; c < 3; ++c) pack.normal[(p * 3 + c) * lanes + lane] = s.normal[c];
    pack.scale[slot] = s.area * kQuarterOverPi;
    pack.floor[slot] = kPartRowFloor * std::sqrt(static_cast<float>(s.area));
  }
}

namespace {

// One pack's lanes; the terms as vTriangleSourceKernel writes them, lane by lane.
template <bool kFloor, unsigned kWant>
[[gnu::always_inline]] inline void vPackCore(const Vector3& x, const Vector3& n_row, const TrianglePack& pack, size_t p,
               const std::vector<TriangleSource>& sources, std::vector<KernelValues>& values) {
  constexpr size_t lanes = kTriangleLanes;
  constexpr bool want_k = (kWant & kWantK) != 0, want_w = (kWant & kWantW) != 0;
  const size_t points = static_cast<size_t>(pack.points);
  const double* normal = &pack.normal[p * 3 * lanes];
  const double* floor = &pack.floor[p * lanes];
  double G[lanes] = {}, H[lanes] = {}, K[lanes] = {}, W[lanes] = {}, nn[lanes];
  bool near[lanes] = {};
  for (size_t l = 0; l < lanes; ++l)
    nn[l] = n_row[0] * normal[l] + n_row[1] * normal[lanes + l] + n_row[2] * normal[2 * lanes + l];
  for (size_t k = 0; k < points; ++k) {
    const double w = gQuadrature.triangle_weight[k + 1];
    const double* y = &pack.point[(p * points + k) * 3 * lanes];
    for (size_t l = 0; l < lanes; ++l) {
      const double r0 = y[l] - x[0], r1 = y[lanes + l] - x[1], r2 = y[2 * lanes + l] - x[2];
      double R = std::sqrt(r0 * r0 + r1 * r1 + r2 * r2);
      if constexpr (kFloor) {
        near[l] = near[l] || floor[l] >= R;
        R = floor[l] >= R ? floor[l] : R;
      }
      const double inv = 1.0 / R, inv3 = inv * inv * inv;
      const double rnj = r0 * normal[l] + r1 * normal[lanes + l] + r2 * normal[2 * lanes + l];
      G[l] += w * inv;
      H[l] -= rnj * w * inv3;
      if constexpr (want_k || want_w) {
        const double rni = r0 * n_row[0] + r1 * n_row[1] + r2 * n_row[2];
        if constexpr (want_k) K[l] -= rni * w * inv3;
        if constexpr (want_w) W[l] += nn[l] * w * inv3 - 3.0 * rni * rnj * w * inv3 * inv * inv;
      }
    }
  }
  for (size_t l = 0; l < lanes; ++l) {
    const int j = pack.source[p * lanes + l];
    if (j == 0) continue;
    const double scale = pack.scale[p * lanes + l];
    KernelValues& v = values[static_cast<size_t>(j)];
    if constexpr ((kWant & kWantG) != 0) v.G = G[l] * scale;
    if constexpr ((kWant & kWantH) != 0) v.H = H[l] * scale;
    if constexpr (want_k) v.K = K[l] * scale;
    if constexpr (want_w) v.W = near[l] ? dTriangleHypersingular(x, n_row, sources[static_cast<size_t>(j)]) : W[l] * scale;
  }
}

template <bool kFloor, unsigned kWant>
[[gnu::always_inline]] inline void vPackKernels(const Vector3& x, const Vector3& n_row, const TrianglePack& pack,
                  const std::vector<TriangleSource>& sources, std::vector<KernelValues>& values) {
  for (size_t p = 0; p < static_cast<size_t>(pack.packs); ++p) vPackCore<kFloor, kWant>(x, n_row, pack, p, sources, values);
}

}  // namespace

SUITE_VECTOR_CLONES
void vTrianglePackKernels(const Vector3& x, const Vector3& n_row, const TrianglePack& pack,
                          const std::vector<TriangleSource>& sources, bool floor, unsigned want,
                          std::vector<KernelValues>& values) {
  // H costs next to nothing beside G, so the sets the rows ask for are G and H, G and K, or all.
  if ((want & (kWantK | kWantW)) == 0) {
    if (floor) vPackKernels<true, kWantG | kWantH>(x, n_row, pack, sources, values);
    else vPackKernels<false, kWantG | kWantH>(x, n_row, pack, sources, values);
  } else if ((want & kWantW) == 0) {
    if (floor) vPackKernels<true, kWantG | kWantH | kWantK>(x, n_row, pack, sources, values);
    else vPackKernels<false, kWantG | kWantH | kWantK>(x, n_row, pack, sources, values);
  } else {
    if (floor) vPackKernels<true, kWantG | kWantH | kWantK | kWantW>(x, n_row, pack, sources, values);
    else vPackKernels<false, kWantG | kWantH | kWantK | kWantW>(x, n_row, pack, sources, values);
  }
}
