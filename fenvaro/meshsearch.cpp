#include "meshsearch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

// Open-addressing table from a key of three 64-bit words to a group number 0, 1, 2, ... in order
// of first insertion.
class KeyGroups {
 public:
  using Key = std::array<int64_t, 3>;

  explicit KeyGroups(size_t expected) {
    size_t size = 16;
    while (size < 2 * expected) size *= 2;
    slots_.assign(size, -1);
  }

  // The group of `key`, created when new.
  int iGroupOf(const Key& key) {
    size_t s = Slot(key);
    while (slots_[s] >= 0) {
      if (keys_[slots_[s]] == key) return slots_[s];
      s = (s + 1) & (slots_.size() - 1);
    }
    slots_[s] = static_cast<int>(keys_.size());
    keys_.push_back(key);
    return slots_[s];
  }

  // The group of `key`, or -1.
  int iFind(const Key& key) const {
    size_t s = Slot(key);
    while (slots_[s] >= 0) {
      if (keys_[slots_[s]] == key) return slots_[s];
      s = (s + 1) & (slots_.size() - 1);
    }
    return -1;
  }

  int iGroupCount() const { return static_cast<int>(keys_.size()); }

 private:
  size_t Slot(const Key& key) const {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (int64_t k : key) {
      h ^= static_cast<uint64_t>(k) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
      h *= 0xFF51AFD7ED558CCDull;
      h ^= h >> 33;
    }
    return static_cast<size_t>(h) & (slots_.size() - 1);
  }

  std::vector<int> slots_;
  std::vector<Key> keys_;
};

// Members 1..count of each group in ascending order, as compressed rows.
struct GroupLists {
  std::vector<int> start;    // group g holds members[start[g] .. start[g + 1] - 1]
  std::vector<int> members;
};

GroupLists ListGroups(int count, const std::vector<int>& group_of, int groups) {
  GroupLists lists;
  lists.start.assign(groups + 1, 0);
  for (int i = 1; i <= count; ++i) ++lists.start[group_of[i] + 1];
  for (int g = 0; g < groups; ++g) lists.start[g + 1] += lists.start[g];
  lists.members.resize(count);
  std::vector<int> fill(lists.start.begin(), lists.start.end() - 1);
  for (int i = 1; i <= count; ++i) lists.members[fill[group_of[i]]++] = i;
  return lists;
}

// A coordinate's cell on a grid of spacing h; far-out and non-finite values share clamped cells
// (the exact test still decides).
int64_t iCell(double v, double h) {
  constexpr double kLimit = 4.0e18;
  const double q = std::floor(v / h);
  if (std::isnan(q)) return static_cast<int64_t>(kLimit) + 2;
  if (q > kLimit) return static_cast<int64_t>(kLimit);
  if (q < -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(q);
}

}  // namespace

std::vector<IndexPair> FindOverlappingElements(int count, std::span<const int> n1, std::span<const int> n2,
                                               std::span<const int> n3) {
  std::vector<IndexPair> pairs;
  if (count < 2) return pairs;
  KeyGroups table(count);
  std::vector<int> group_of(count + 1, 0);
  for (int i = 1; i <= count; ++i) {
    KeyGroups::Key key{n1[i], n2[i], n3[i]};
    std::sort(key.begin(), key.end());
    group_of[i] = table.iGroupOf(key);
  }
  const GroupLists lists = ListGroups(count, group_of, table.iGroupCount());
  for (int i = 1; i <= count; ++i) {
    const int g = group_of[i];
    if (lists.start[g + 1] - lists.start[g] < 2) continue;
    for (int k = lists.start[g]; k < lists.start[g + 1]; ++k)
      if (lists.members[k] != i) pairs.emplace_back(i, lists.members[k]);
  }
  return pairs;
}

std::vector<IndexPair> FindCoincidentNodes(int count, std::span<const double> x, std::span<const double> y,
                                           std::span<const double> z, double tolerance) {
  std::vector<IndexPair> pairs;
  if (count < 2) return pairs;
  // With cells twice the tolerance, two nodes closer than the tolerance lie in the same or in
  // neighbouring cells even after the rounding of the cell division.
  const double h = 2.0 * tolerance;
  KeyGroups table(count);
  std::vector<int> group_of(count + 1, 0);
  std::vector<KeyGroups::Key> cell(count + 1);
  for (int i = 1; i <= count; ++i) {
    cell[i] = {iCell(x[i], h), iCell(y[i], h), iCell(z[i], h)};
    group_of[i] = table.iGroupOf(cell[i]);
  }
  const GroupLists lists = ListGroups(count, group_of, table.iGroupCount());
  std::vector<int> near;
  for (int i = 1; i <= count; ++i) {
    near.clear();
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          const int g = table.iFind({cell[i][0] + dx, cell[i][1] + dy, cell[i][2] + dz});
          if (g < 0) continue;
          for (int k = lists.start[g]; k < lists.start[g + 1]; ++k) {
            const int j = lists.members[k];
            if (j != i && std::fabs(x[i] - x[j]) < tolerance && std::fabs(y[i] - y[j]) < tolerance &&
                std::fabs(z[i] - z[j]) < tolerance)
              near.push_back(j);
          }
        }
    std::sort(near.begin(), near.end());
    for (int j : near) pairs.emplace_back(i, j);
  }
  return pairs;
}

std::vector<char> MarkGateConnectedNodes(int node_count, int element_count, std::span<const int> n1,
                                         std::span<const int> n2, std::span<const int> n3,
                                         std::span<const int> gate_flag) {
  std::vector<char> marked(node_count + 1, 0);
  auto valid = [node_count](int n) { return n >= 1 && n <= node_count; };
  auto for_nodes = [&](int e, auto&& visit) {
    if (valid(n1[e])) visit(n1[e]);
    if (valid(n2[e])) visit(n2[e]);
    if (n3[e] != 0 && valid(n3[e])) visit(n3[e]);
  };
  // Node -> element lists as compressed rows.
  std::vector<int> start(node_count + 2, 0);
  for (int e = 1; e <= element_count; ++e) for_nodes(e, [&](int n) { ++start[n + 1]; });
  for (int n = 1; n <= node_count; ++n) start[n + 1] += start[n];
  std::vector<int> elements(start[node_count + 1]);
  std::vector<int> fill(start.begin(), start.end());
  for (int e = 1; e <= element_count; ++e) for_nodes(e, [&](int n) { elements[fill[n]++] = e; });

  std::vector<int> queue;
  queue.reserve(node_count);
  for (int n = 1; n <= node_count; ++n)
    if (gate_flag[n] > 0) {
      marked[n] = 1;
      queue.push_back(n);
    }
  std::vector<char> element_done(element_count + 1, 0);
  for (size_t head = 0; head < queue.size(); ++head) {
    const int n = queue[head];
    for (int k = start[n]; k < start[n + 1]; ++k) {
      const int e = elements[k];
      if (element_done[e]) continue;
      element_done[e] = 1;
      for_nodes(e, [&](int m) {
        if (!marked[m]) {
          marked[m] = 1;
          queue.push_back(m);
        }
      });
    }
  }
  return marked;
}
