// The fast searches of the mesh checks against the all-pairs comparisons they replace.
#include "model/meshsearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

std::vector<IndexPair> BruteOverlaps(int count, const std::vector<int>& a, const std::vector<int>& b,
                                     const std::vector<int>& c) {
  std::vector<IndexPair> pairs;
  for (int i = 1; i <= count; ++i)
    for (int j = 1; j <= count; ++j) {
      if (i == j) continue;
      std::array<int, 3> p{a[i], b[i], c[i]}, q{a[j], b[j], c[j]};
      std::sort(p.begin(), p.end());
      std::sort(q.begin(), q.end());
      if (p == q) pairs.emplace_back(i, j);
    }
  return pairs;
}

std::vector<IndexPair> BruteCoincident(int count, const std::vector<double>& x, const std::vector<double>& y,
                                       const std::vector<double>& z, double tol) {
  std::vector<IndexPair> pairs;
  for (int i = 1; i <= count; ++i)
    for (int j = 1; j <= count; ++j)
      if (i != j && std::fabs(x[i] - x[j]) < tol && std::fabs(y[i] - y[j]) < tol && std::fabs(z[i] - z[j]) < tol)
        pairs.emplace_back(i, j);
  return pairs;
}

// The literal marking: gate nodes, then as many sweeps over all elements as there are nodes.
std::vector<char> BruteMarking(int nodes, int elements, const std::vector<int>& a, const std::vector<int>& b,
                               const std::vector<int>& c, const std::vector<int>& gate) {
  std::vector<char> m(nodes + 1, 0);
  auto ok = [nodes](int n) { return n >= 1 && n <= nodes; };
  for (int n = 1; n <= nodes; ++n) m[n] = gate[n] > 0;
  for (int pass = 0; pass < nodes; ++pass)
    for (int e = 1; e <= elements; ++e) {
      std::vector<int> own{a[e], b[e]};
      if (c[e] != 0) own.push_back(c[e]);
      bool any = false;
      for (int n : own) any = any || (ok(n) && m[n]);
      if (any)
        for (int n : own)
          if (ok(n)) m[n] = 1;
    }
  return m;
}

TEST(PreprocessSearch, OverlapsMatchAllPairsOnRandomMeshes) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 200; ++trial) {
    const int nodes = 3 + static_cast<int>(rng() % 6);   // few nodes: many repeated sets
    const int count = 1 + static_cast<int>(rng() % 40);
    std::vector<int> a(count + 1), b(count + 1), c(count + 1);
    for (int e = 1; e <= count; ++e) {
      a[e] = 1 + static_cast<int>(rng() % nodes);
      b[e] = 1 + static_cast<int>(rng() % nodes);
      c[e] = (rng() % 3 == 0) ? 0 : 1 + static_cast<int>(rng() % nodes);   // runners among triangles
    }
    ASSERT_EQ(FindOverlappingElements(count, a, b, c), BruteOverlaps(count, a, b, c)) << "trial " << trial;
  }
}

TEST(PreprocessSearch, OverlapOfTwoElementsInAnyNodeOrder) {
  // Elements 5 (1 2 3) and 9 (3 1 2) and two runners on one pair of nodes.
  std::vector<int> a(12, 0), b(12, 0), c(12, 0);
  for (int e = 1; e <= 11; ++e) {
    a[e] = 10 + 3 * e;
    b[e] = 11 + 3 * e;
    c[e] = 12 + 3 * e;
  }
  a[5] = 1, b[5] = 2, c[5] = 3;
  a[9] = 3, b[9] = 1, c[9] = 2;
  a[10] = 7, b[10] = 8, c[10] = 0;
  a[11] = 8, b[11] = 7, c[11] = 0;
  const std::vector<IndexPair> want{{5, 9}, {9, 5}, {10, 11}, {11, 10}};
  EXPECT_EQ(FindOverlappingElements(11, a, b, c), want);
}

TEST(PreprocessSearch, CoincidentNodesMatchAllPairsOnRandomClouds) {
  std::mt19937 rng(5);
  const double tol = 1e-5;
  for (int trial = 0; trial < 200; ++trial) {
    const int count = 1 + static_cast<int>(rng() % 60);
    // Points on a lattice of steps around the tolerance, with jitter: pairs just inside and just
    // outside the limit, across cell borders, and on both sides of 0.
    std::uniform_int_distribution<int> step(-3, 3);
    std::uniform_real_distribution<double> jitter(-0.6e-5, 0.6e-5);
    std::vector<double> x(count + 1), y(count + 1), z(count + 1);
    for (int i = 1; i <= count; ++i) {
      x[i] = step(rng) * 1e-5 + jitter(rng);
      y[i] = step(rng) * 1e-5 + jitter(rng);
      z[i] = (trial % 2) ? 0.0 : step(rng) * 1e-5 + jitter(rng);
    }
    if (count > 3) x[count] = x[1] + 1e-5;   // exactly at the limit: not coincident
    ASSERT_EQ(FindCoincidentNodes(count, x, y, z, tol), BruteCoincident(count, x, y, z, tol)) << "trial " << trial;
  }
}

TEST(PreprocessSearch, CoincidentNodesFarFromTheOriginAndNonFinite) {
  std::vector<double> x{0, 1e3, 1e3 + 5e-6, 1e300, 1e300, std::nan(""), std::nan("")};
  std::vector<double> y(7, 2.0), z(7, -4.0);
  const std::vector<IndexPair> got = FindCoincidentNodes(6, x, y, z, 1e-5);
  EXPECT_EQ(got, BruteCoincident(6, x, y, z, 1e-5));
  const std::vector<IndexPair> want{{1, 2}, {2, 1}, {3, 4}, {4, 3}};
  EXPECT_EQ(got, want);
}

TEST(PreprocessSearch, GateMarkingMatchesRepeatedSweeps) {
  std::mt19937 rng(3);
  for (int trial = 0; trial < 300; ++trial) {
    const int nodes = 1 + static_cast<int>(rng() % 25);
    const int count = static_cast<int>(rng() % 20);
    std::vector<int> a(count + 1), b(count + 1), c(count + 1), gate(nodes + 1, 0);
    for (int e = 1; e <= count; ++e) {
      // Now and then a node number out of range (0, negative, beyond the count).
      auto pick = [&]() {
        const int bad[3] = {0, -1, nodes + 1};
        return rng() % 15 == 0 ? bad[rng() % 3] : 1 + static_cast<int>(rng() % nodes);
      };
      a[e] = pick();
      b[e] = pick();
      c[e] = (rng() % 3 == 0) ? 0 : pick();
    }
    for (int n = 1; n <= nodes; ++n)
      gate[n] = (rng() % 9 == 0) ? 1 + static_cast<int>(rng() % 2) : -static_cast<int>(rng() % 2);
    ASSERT_EQ(MarkGateConnectedNodes(nodes, count, a, b, c, gate), BruteMarking(nodes, count, a, b, c, gate))
        << "trial " << trial;
  }
}

TEST(PreprocessSearch, GateMarkingFollowsAChainInReverseElementOrder) {
  // Elements numbered against the chain: one sweep moves one step, the search all of it.
  const int nodes = 6;
  std::vector<int> a{0, 5, 4, 3, 2, 1}, b{0, 6, 5, 4, 3, 2}, c(6, 0), gate{0, 0, 0, 0, 0, 0, 2};
  const std::vector<char> m = MarkGateConnectedNodes(nodes, 5, a, b, c, gate);
  for (int n = 1; n <= nodes; ++n) EXPECT_EQ(m[n], 1) << n;
  gate[6] = 0;
  gate[1] = -20;   // not a gate: no flag above 0
  EXPECT_EQ(MarkGateConnectedNodes(nodes, 5, a, b, c, gate), std::vector<char>(nodes + 1, 0));
}

}  // namespace
