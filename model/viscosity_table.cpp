// Tabulated shear-thinning ratio of the Cross forms (viscosity_table.h).
#include "model/viscosity_table.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

namespace {

constexpr int kNewtonPasses = 200;
constexpr double kNewtonTolerance = 1e-15;   // change relative to 1 + |y| that ends the steps
constexpr int kMaxTables = 64;               // flow indices of one run (two materials need two)

// The tables of the run. A slot is filled under the lock before the count that publishes it is
// raised; readers look only at published slots, which never change again.
struct TableRegistry {
  std::mutex lock;
  std::array<std::unique_ptr<CrossRatioTable>, kMaxTables> tables;
  std::atomic<int> count{0};
};

TableRegistry& gRegistry() {
  static TableRegistry registry;
  return registry;
}

const CrossRatioTable* pFindTable(const TableRegistry& r, int count, double n) {
  for (int i = 0; i < count; ++i)
    if (r.tables[i]->dFlowIndex() == n) return r.tables[i].get();
  return nullptr;
}

}  // namespace

double dExactCrossLogRatio(double x, double n) {
  // phi(y) = ln(e^y + e^(x + n y)) rises (slope between n and 1) and is convex; it is positive at
  // y = 0 and at y = -x/n, so Newton steps from the smaller of the two fall monotonically to the
  // root.
  double y = std::min(0.0, -x / n);
  for (int pass = 0; pass < kNewtonPasses; ++pass) {
    const double t = x + n * y;
    const double hi = std::max(y, t);
    const double ey = std::exp(y - hi), et = std::exp(t - hi);
    const double phi = hi + std::log(ey + et);
    const double slope = (ey + n * et) / (ey + et);
    const double next = y - phi / slope;
    if (!(next < y)) return y;   // at the root to rounding
    const bool done = y - next <= kNewtonTolerance * (1.0 + std::fabs(y));
    y = next;
    if (done) return y;
  }
  return y;
}

CrossRatioTable::CrossRatioTable(double n) : n_(n) {
  const int intervals = static_cast<int>((kHighestX - kLowestX) * kIntervalsPerUnit);
  nodes_.resize(intervals + 1);
  const double h = 1.0 / kIntervalsPerUnit;
  for (int i = 0; i <= intervals; ++i) {
    const double x = kLowestX + i * h;
    const double y = dExactCrossLogRatio(x, n);
    const double w = std::exp(y);
    // 1 - w from the equation itself (u1 w^n), which keeps its digits where w is near 1.
    const double rest = std::exp(x + n * y);
    const double denominator = w + n * rest;
    const double slope = -rest / denominator;
    nodes_[i] = Node{y, h * slope, h * h * w * slope / (denominator * denominator)};
  }
}

double CrossRatioTable::dBelowTable(double x) { return -std::exp(x); }

double CrossRatioTable::dAboveTable(double x) const {
  const double y = -x / n_;
  return (std::log1p(-std::exp(y)) - x) / n_;
}

const CrossRatioTable* pCrossRatioTable(double n) {
  if (!(n >= CrossRatioTable::kLowestIndex && n < CrossRatioTable::kHighestIndex)) return nullptr;
  TableRegistry& r = gRegistry();
  if (const CrossRatioTable* t = pFindTable(r, r.count.load(std::memory_order_acquire), n)) return t;
  const std::lock_guard<std::mutex> guard(r.lock);
  const int count = r.count.load(std::memory_order_relaxed);
  if (const CrossRatioTable* t = pFindTable(r, count, n)) return t;
  if (count >= kMaxTables) return nullptr;
  r.tables[count] = std::make_unique<CrossRatioTable>(n);
  r.count.store(count + 1, std::memory_order_release);
  return r.tables[count].get();
}
