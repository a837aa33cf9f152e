#include "pipe/profile.h"

#include <algorithm>
#include <cmath>
#include <numeric>

std::vector<int> ReverseCuthillMcKee(const std::vector<std::vector<int>>& adjacency) {
  const size_t n = adjacency.size();
  std::vector<int> order;
  order.reserve(n);
  std::vector<bool> placed(n, false);
  // Starting vertices: least degree first (ties by number), so that each part starts at an end.
  std::vector<int> by_degree(n);
  std::iota(by_degree.begin(), by_degree.end(), 0);
  std::stable_sort(by_degree.begin(), by_degree.end(),
                   [&](int a, int b) { return adjacency[static_cast<size_t>(a)].size() < adjacency[static_cast<size_t>(b)].size(); });
  for (int start : by_degree) {
    if (placed[static_cast<size_t>(start)]) continue;
    size_t head = order.size();
    order.push_back(start);
    placed[static_cast<size_t>(start)] = true;
    while (head < order.size()) {
      const int v = order[head++];
      std::vector<int> next;
      for (int w : adjacency[static_cast<size_t>(v)]) {
        if (!placed[static_cast<size_t>(w)]) {
          placed[static_cast<size_t>(w)] = true;
          next.push_back(w);
        }
      }
      std::stable_sort(next.begin(), next.end(), [&](int a, int b) {
        return adjacency[static_cast<size_t>(a)].size() < adjacency[static_cast<size_t>(b)].size();
      });
      order.insert(order.end(), next.begin(), next.end());
    }
  }
  std::reverse(order.begin(), order.end());
  return order;
}

void vSetProfile(ProfileSystem& s, int size, const std::vector<std::pair<int, int>>& pairs) {
  s.size = size;
  s.first.resize(static_cast<size_t>(size));
  std::iota(s.first.begin(), s.first.end(), 0);
  for (const auto& [i, j] : pairs) {
    const int row = std::max(i, j), column = std::min(i, j);
    s.first[static_cast<size_t>(row)] = std::min(s.first[static_cast<size_t>(row)], column);
  }
  s.row_start.assign(static_cast<size_t>(size) + 1, 0);
  for (int i = 0; i < size; ++i) {
    const size_t r = static_cast<size_t>(i);
    s.row_start[r + 1] = s.row_start[r] + static_cast<size_t>(i - s.first[r] + 1);
  }
  s.lower.assign(s.row_start.back(), 0.0);
  s.rhs.assign(static_cast<size_t>(size), 0.0);
}

void vClearProfile(ProfileSystem& s) {
  std::fill(s.lower.begin(), s.lower.end(), 0.0);
  std::fill(s.rhs.begin(), s.rhs.end(), 0.0);
}

void vAddToProfile(ProfileSystem& s, int i, int j, double v) {
  const int row = std::max(i, j), column = std::min(i, j);
  const size_t r = static_cast<size_t>(row);
  s.lower[s.row_start[r] + static_cast<size_t>(column - s.first[r])] += v;
}

bool bSolveProfile(ProfileSystem& s) {
  const int n = s.size;
  auto entry = [&](int row, int column) -> double& {
    const size_t r = static_cast<size_t>(row);
    return s.lower[s.row_start[r] + static_cast<size_t>(column - s.first[r])];
  };
  // Cholesky, row by row: L(i,j) = (A(i,j) - sum_k L(i,k) L(j,k)) / L(j,j) over the common profile.
  for (int i = 0; i < n; ++i) {
    const int fi = s.first[static_cast<size_t>(i)];
    for (int j = fi; j <= i; ++j) {
      const int fj = s.first[static_cast<size_t>(j)];
      double sum = entry(i, j);
      for (int k = std::max(fi, fj); k < j; ++k) sum -= entry(i, k) * entry(j, k);
      if (j < i) {
        entry(i, j) = sum / entry(j, j);
      } else {
        if (!(sum > 0.0) || !std::isfinite(sum)) return false;
        entry(i, i) = std::sqrt(sum);
      }
    }
  }
  // L y = b, then L^T x = y.
  for (int i = 0; i < n; ++i) {
    double sum = s.rhs[static_cast<size_t>(i)];
    for (int k = s.first[static_cast<size_t>(i)]; k < i; ++k) sum -= entry(i, k) * s.rhs[static_cast<size_t>(k)];
    s.rhs[static_cast<size_t>(i)] = sum / entry(i, i);
  }
  for (int i = n - 1; i >= 0; --i) {
    const double x = s.rhs[static_cast<size_t>(i)] / entry(i, i);
    s.rhs[static_cast<size_t>(i)] = x;
    for (int k = s.first[static_cast<size_t>(i)]; k < i; ++k) s.rhs[static_cast<size_t>(k)] -= entry(i, k) * x;
  }
  for (double x : s.rhs) {
    if (!std::isfinite(x)) return false;
  }
  return true;
}
