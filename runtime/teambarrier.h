// The threads' own barrier: the programs run OpenMP with a passive wait policy, whose barriers put
// the threads to sleep at once, too slow between pieces of work microseconds apart.
#pragma once

#include <algorithm>
#include <atomic>

// A reusable barrier for the threads of one parallel region: a count and a generation number. A
// waiting thread spins for a while (the next barrier is usually microseconds away, and a thread
// that went to sleep is late for the next one, which sends the others to sleep in turn), then
// sleeps until the last one arrives: on a machine with more runnable threads than processors the
// one being waited for needs the processor more than the waiters do.
class TeamBarrier {
 public:
  void vReset(int nThreads) {
    nThreads_ = nThreads;
    count_.store(0, std::memory_order_relaxed);
    sleeps_.store(0, std::memory_order_relaxed);
    passed_ = 0;
  }
  // Waits that ended asleep, as a share of all waits since vReset (0 with no barrier passed).
  double dSleepingShare() const {
    const double waits = static_cast<double>(passed_) * (nThreads_ - 1);
    return waits > 0 ? sleeps_.load(std::memory_order_relaxed) / waits : 0.0;
  }
  long nPassed() const { return passed_; }
  void vWait() {
    if (nThreads_ <= 1) return;
    const unsigned generation = generation_.load(std::memory_order_acquire);
    if (count_.fetch_add(1, std::memory_order_acq_rel) == nThreads_ - 1) {
      count_.store(0, std::memory_order_relaxed);
      ++passed_;
      generation_.fetch_add(1, std::memory_order_release);
      generation_.notify_all();
      return;
    }
    for (int spin = 0; spin < kSpinsBeforeSleep; ++spin) {
      if (generation_.load(std::memory_order_acquire) != generation) return;
      __builtin_ia32_pause();
    }
    sleeps_.fetch_add(1, std::memory_order_relaxed);
    while (generation_.load(std::memory_order_acquire) == generation) generation_.wait(generation);
  }

 private:
  static constexpr int kSpinsBeforeSleep = 20000;   // about half a millisecond
  int nThreads_ = 1;
  std::atomic<int> count_{0};
  std::atomic<unsigned> generation_{0};
  std::atomic<int> sleeps_{0};
  long passed_ = 0;   // written by the last thread of each barrier only
};

// The team size for a run of work passing many barriers: the thread count asked for, unless the
// waits show that the machine has no processors to spare for it (more runnable threads than
// processors: a team member that loses its processor holds every barrier up). When most waits of a
// run end asleep, the next runs take half the threads; every kProbeRuns runs with fewer threads one
// tries twice as many. Only the speed may depend on it.
class TeamSizer {
 public:
  int nTeam(int asked) const { return std::max(std::min(asked, nCap_), 1); }
  // After a run on nUsed threads whose barriers were those counted by `barrier`.
  void vJudge(int nUsed, const TeamBarrier& barrier) {
    ++nSinceChange_;
    if (nUsed > 1 && barrier.nPassed() >= kJudgedFrom && barrier.dSleepingShare() > kCrowdedShare) {
      nCap_ = std::max(1, nUsed / 2);
      nSinceChange_ = 0;
    } else if (nSinceChange_ >= kProbeRuns && nCap_ <= nUsed) {
      nCap_ = 2 * nUsed;
      nSinceChange_ = 0;
    }
  }

 private:
  static constexpr double kCrowdedShare = 0.3;   // of the waits that end asleep
  static constexpr long kJudgedFrom = 20;        // barriers in a run
  static constexpr int kProbeRuns = 16;
  int nCap_ = 1 << 20;
  int nSinceChange_ = 0;
};
