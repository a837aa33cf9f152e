// Lagged couplings gathered by source block (see laggedblocks.h).
#include "cool/laggedblocks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>

#include "runtime/platform.h"

namespace {

constexpr double kPseudoInverseFloor = 1e-10;   // eigenvalues below this share of the largest: 0

// Interleaves the low 10 bits of three integers.
std::uint32_t uSpread(std::uint32_t v) {
  v &= 0x3ff;
  v = (v | (v << 16)) & 0x030000ff;
  v = (v | (v << 8)) & 0x0300f00f;
  v = (v | (v << 4)) & 0x030c30c3;
  v = (v | (v << 2)) & 0x09249249;
  return v;
}

// Pseudo-inverse of a symmetric 4 x 4 matrix by Jacobi rotations.
std::array<double, 16> sPseudoInverse(std::array<double, 16> a) {
  std::array<double, 16> v{};
  for (int i = 0; i < 4; ++i) v[static_cast<size_t>(5 * i)] = 1.0;
  auto at = [](std::array<double, 16>& m, int r, int c) -> double& { return m[static_cast<size_t>(4 * r + c)]; };
  for (int sweep = 0; sweep < 50; ++sweep) {
    double off = 0.0;
    for (int p = 0; p < 4; ++p)
      for (int q = p + 1; q < 4; ++q) off += at(a, p, q) * at(a, p, q);
    if (off < 1e-30) break;
    for (int p = 0; p < 4; ++p) {
      for (int q = p + 1; q < 4; ++q) {
        if (at(a, p, q) == 0.0) continue;
        const double theta = (at(a, q, q) - at(a, p, p)) / (2.0 * at(a, p, q));
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < 4; ++k) {   // a := a J (columns p, q)
          const double akp = at(a, k, p), akq = at(a, k, q);
          at(a, k, p) = c * akp - s * akq;
          at(a, k, q) = s * akp + c * akq;
        }
        for (int k = 0; k < 4; ++k) {   // a := J^T a (rows p, q)
          const double apk = at(a, p, k), aqk = at(a, q, k);
          at(a, p, k) = c * apk - s * aqk;
          at(a, q, k) = s * apk + c * aqk;
        }
        for (int k = 0; k < 4; ++k) {
          const double vkp = at(v, k, p), vkq = at(v, k, q);
          at(v, k, p) = c * vkp - s * vkq;
          at(v, k, q) = s * vkp + c * vkq;
        }
      }
    }
  }
  double largest = 0.0;
  for (int i = 0; i < 4; ++i) largest = std::max(largest, std::fabs(at(a, i, i)));
  std::array<double, 16> inverse{};
  for (int e = 0; e < 4; ++e) {
    const double lambda = at(a, e, e);
    if (!(std::fabs(lambda) > kPseudoInverseFloor * largest)) continue;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) inverse[static_cast<size_t>(4 * r + c)] += at(v, r, e) * at(v, c, e) / lambda;
  }
  return inverse;
}

}  // namespace

namespace {

// Adds a block over `members` at `level`: centre, radius, each member's w [1, d] and M+.
void vAddBlock(const std::vector<int>& members, int level, const std::vector<Vector3>& point,
               const std::vector<double>& size, LaggedBlocks& lag) {
  const int b = ++lag.blocks;
  Vector3 c{0, 0, 0};
  for (const int u : members)
    for (int d = 0; d < 3; ++d) c[d] += point[static_cast<size_t>(u)][d] / static_cast<double>(members.size());
  double radius = 0.0, extent = 0.0;
  for (const int u : members) {
    const Vector3& p = point[static_cast<size_t>(u)];
    radius = std::max(radius, std::hypot(p[0] - c[0], p[1] - c[1], p[2] - c[2]));
    extent = std::max(extent, std::sqrt(size[static_cast<size_t>(u)]));
  }
  radius += extent;
  const double unit = radius > 0.0 ? radius : 1.0;
  std::array<double, 16> M{};
  const size_t l = static_cast<size_t>(level);
  for (const int u : members) {
    const size_t uu = static_cast<size_t>(u);
    const Vector3& p = point[uu];
    const std::array<double, 4> e{1.0, (p[0] - c[0]) / unit, (p[1] - c[1]) / unit, (p[2] - c[2]) / unit};
    lag.block[uu][l] = b;
    for (size_t r = 0; r < 4; ++r) {
      lag.basis[uu][l][r] = size[uu] * e[r];
      for (size_t q = 0; q < 4; ++q) M[4 * r + q] += size[uu] * e[r] * e[q];
    }
  }
  lag.centre.push_back(c);
  lag.radius.push_back(radius);
  lag.pinv.push_back(sPseudoInverse(M));
}

}  // namespace

void vBuildLaggedBlocks(int n, const std::vector<Vector3>& point, const std::vector<double>& size,
                        const std::vector<int>& face_kind, const std::vector<char>& gathered, LaggedBlocks& lag) {
  const size_t count = static_cast<size_t>(n) + 1;
  lag.block.assign(count, {});
  lag.basis.assign(count, {});
  Vector3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  for (size_t u = 1; u < count; ++u) {
    for (int c = 0; c < 3; ++c) lo[c] = std::min(lo[c], point[u][c]), hi[c] = std::max(hi[c], point[u][c]);
  }
  // Unknowns in order of face kind, then of the space-filling key, then of number.
  std::vector<std::uint32_t> key(count, 0);
  std::vector<int> order;
  for (size_t u = 1; u < count; ++u) {
    if (!gathered[u]) continue;
    std::uint32_t k = 0;
    for (int c = 0; c < 3; ++c) {
      const double span = hi[c] - lo[c];
      const double t = span > 0.0 ? (point[u][c] - lo[c]) / span : 0.0;
      k |= uSpread(static_cast<std::uint32_t>(std::min(1023.0, std::max(0.0, t * 1023.0)))) << c;
    }
    key[u] = k;
    order.push_back(static_cast<int>(u));
  }
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const size_t ua = static_cast<size_t>(a), ub = static_cast<size_t>(b);
    if (face_kind[ua] != face_kind[ub]) return face_kind[ua] > face_kind[ub];
    if (key[ua] != key[ub]) return key[ua] < key[ub];
    return a < b;
  });
  lag.blocks = 0;
  lag.centre.assign(1, {});
  lag.radius.assign(1, 0.0);
  lag.pinv.assign(1, {});
  // Level l: runs of kLagBlock x kGroup^l consecutive unknowns of one face kind.
  size_t run = static_cast<size_t>(kLagBlock);
  for (int level = 0; level < kLevels; ++level, run *= static_cast<size_t>(kGroup)) {
    for (size_t first = 0; first < order.size();) {
      const int kind = face_kind[static_cast<size_t>(order[first])];
      std::vector<int> members;
      size_t last = first;
      while (last < order.size() && last - first < run && face_kind[static_cast<size_t>(order[last])] == kind)
        members.push_back(order[last++]);
      vAddBlock(members, level, point, size, lag);
      first = last;
    }
    if (level == 0) lag.finest = lag.blocks;
  }
  // A row's lagged couplings come a few neighbouring columns at a time: columns slot by slot.
  lag.near.vStart(n, true);
  lag.far.vStart(n, true);
  lag.far_slope.clear();
}

namespace {

// Four doubles in the vector unit: each lane the same operations, to the bit, as one at a time.
using Double4 = double __attribute__((vector_size(32)));

}  // namespace

SUITE_VECTOR_CLONES
void vGatherLaggedRow(const Vector3& at, const std::vector<std::pair<int, double>>& lagged, const LaggedBlocks& lag,
                      LaggedGatherWork& work, LaggedRow& row) {
  row.near.clear();
  row.far.clear();
  // m per block the row gathers into, in the order the blocks are first met.
  std::vector<std::pair<int, std::array<double, 4>>>& touched = work.touched;
  std::vector<int>& slot = work.slot;
  std::vector<signed char>& far = work.far;
  const size_t blocks = static_cast<size_t>(lag.blocks) + 1;
  if (slot.size() != blocks) slot.assign(blocks, -1), far.assign(blocks, -1);
  touched.clear();
  work.judged.clear();
  auto bFar = [&](int b) {
    signed char& f = far[static_cast<size_t>(b)];
    if (f < 0) {
      const Vector3& c = lag.centre[static_cast<size_t>(b)];
      f = std::hypot(at[0] - c[0], at[1] - c[1], at[2] - c[2]) > kFarBlock * lag.radius[static_cast<size_t>(b)] ? 1 : 0;
      work.judged.push_back(b);
    }
    return f == 1;
  };
  for (const auto& [k, value] : lagged) {
    const size_t kk = static_cast<size_t>(k);
    int level = kLevels - 1;
    while (level >= 0 && !(lag.block[kk][static_cast<size_t>(level)] != 0 && bFar(lag.block[kk][static_cast<size_t>(level)])))
      --level;
    if (level < 0) {
      row.near.emplace_back(k, static_cast<float>(value));
      continue;
    }
    const int b = lag.block[kk][static_cast<size_t>(level)];
    if (slot[static_cast<size_t>(b)] < 0) {
      slot[static_cast<size_t>(b)] = static_cast<int>(touched.size());
      touched.push_back({b, {}});
    }
    // m = sum v [1, d]: the basis holds w [1, d]. The four terms at once in the vector unit.
    const std::array<double, 4>& e = lag.basis[kk][static_cast<size_t>(level)];
    std::array<double, 4>& m = touched[static_cast<size_t>(slot[static_cast<size_t>(b)])].second;
    Double4 ev, mv;
    std::memcpy(&ev, e.data(), sizeof ev);
    std::memcpy(&mv, m.data(), sizeof mv);
    mv += value * ev / e[0];
    std::memcpy(m.data(), &mv, sizeof mv);
  }
  std::sort(touched.begin(), touched.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [b, m] : touched) {
    const std::array<double, 16>& p = lag.pinv[static_cast<size_t>(b)];
    std::array<double, 4> a{};
    for (size_t r = 0; r < 4; ++r)
      for (size_t q = 0; q < 4; ++q) a[r] += p[4 * r + q] * m[q];
    row.far.push_back({b, {static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2]),
                           static_cast<float>(a[3])}});
    slot[static_cast<size_t>(b)] = -1;
  }
  for (const int b : work.judged) far[static_cast<size_t>(b)] = -1;
}

void vAppendLaggedRow(int u, const LaggedRow& row, LaggedBlocks& lag) {
  lag.near.vAppendRow(u, row.near);
  for (const auto& [b, a] : row.far) {
    lag.far.vAppend(u, b, a[0]);
    lag.far_slope.push_back({a[1], a[2], a[3]});
  }
}

std::vector<std::array<double, 4>> sBlockMoments(const LaggedBlocks& lag, const std::vector<double>& y) {
  std::vector<std::array<double, 4>> P(static_cast<size_t>(lag.blocks) + 1, {0, 0, 0, 0});
  for (size_t u = 1; u < lag.block.size(); ++u) {
    for (size_t l = 0; l < static_cast<size_t>(kLevels); ++l) {
      const int b = lag.block[u][l];
      if (b == 0) continue;
      for (size_t r = 0; r < 4; ++r) P[static_cast<size_t>(b)][r] += lag.basis[u][l][r] * y[u];
    }
  }
  return P;
}

namespace {

// One gathered coupling's share of a lagged sum: a . P with the block's moments P. Both forms of
// the sum add the same terms in the same order.
double dFarTerm(float a0, float a1, float a2, float a3, const std::array<double, 4>& P) {
  return a0 * P[0] + a1 * P[1] + a2 * P[2] + a3 * P[3];
}

}  // namespace

double dLaggedSum(const LaggedBlocks& lag, int u, const std::vector<double>& y,
                  const std::vector<std::array<double, 4>>& moments) {
  double sum = 0.0;
  lag.near.vForEach(u, [&](int col, int k) {
    sum += static_cast<double>(lag.near.value[static_cast<size_t>(k)]) * y[static_cast<size_t>(col)];
  });
  lag.far.vForEach(u, [&](int block, int k) {
    const size_t s = static_cast<size_t>(k);
    sum += dFarTerm(lag.far.value[s], lag.far_slope[s][0], lag.far_slope[s][1], lag.far_slope[s][2],
                    moments[static_cast<size_t>(block)]);
  });
  return sum;
}

namespace {

// sum[l] += term(column, slot) over the slots of row u + l, l < kRowsSideBySide, each row's in
// slot order; the rows go side by side over the slots all of them have, then one at a time.
template <typename Term>
void vSideBySide(const MouldRows& rows, int u, double (&sum)[kRowsSideBySide], Term term) {
  int k[kRowsSideBySide], end[kRowsSideBySide];
  int common = 1 << 30;
  for (int l = 0; l < kRowsSideBySide; ++l) {
    const size_t uu = static_cast<size_t>(u + l);
    k[l] = u + l <= rows.n ? rows.first[uu] : 0;
    end[l] = u + l <= rows.n ? rows.first[uu + 1] : 0;
    common = std::min(common, end[l] - k[l]);
  }
  const int* column = rows.column.data();
  for (int t = 0; t < common; ++t) {
    for (int l = 0; l < kRowsSideBySide; ++l) sum[l] += term(column[k[l] + t], k[l] + t);
  }
  for (int l = 0; l < kRowsSideBySide; ++l) {
    for (int s = k[l] + common; s < end[l]; ++s) sum[l] += term(column[s], s);
  }
}

}  // namespace

void vLaggedSums(const LaggedBlocks& lag, int u, const std::vector<double>& y,
                 const std::vector<std::array<double, 4>>& moments, double (&sum)[kRowsSideBySide]) {
  if (!lag.near.by_slot || !lag.far.by_slot) {   // rows kept by runs: one at a time
    for (int l = 0; l < kRowsSideBySide; ++l) sum[l] = u + l <= lag.near.n ? dLaggedSum(lag, u + l, y, moments) : 0.0;
    return;
  }
  for (double& s : sum) s = 0.0;
  const float* near = lag.near.value.data();
  vSideBySide(lag.near, u, sum, [&](int col, int k) {
    return static_cast<double>(near[k]) * y[static_cast<size_t>(col)];
  });
  const float* far = lag.far.value.data();
  const std::array<float, 3>* slope = lag.far_slope.data();
  vSideBySide(lag.far, u, sum, [&](int block, int k) {
    return dFarTerm(far[k], slope[k][0], slope[k][1], slope[k][2], moments[static_cast<size_t>(block)]);
  });
}

double dLaggedSum(const LaggedRow& row, const std::vector<double>& y, const std::vector<std::array<double, 4>>& moments) {
  double sum = 0.0;
  for (const auto& [col, value] : row.near) sum += static_cast<double>(value) * y[static_cast<size_t>(col)];
  for (const auto& [block, a] : row.far) sum += dFarTerm(a[0], a[1], a[2], a[3], moments[static_cast<size_t>(block)]);
  return sum;
}
