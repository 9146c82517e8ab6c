// utility/team_barrier.cpp
// A counting barrier with a round number: the last thread in clears the
// count, then opens the round; the others watch the round. An ordered
// taking keeps the next item to take and the item last finished in each
// slot of its window.
#include "utility/team_barrier.h"

#include <immintrin.h>

#include <thread>

namespace {

// About fifty microseconds of pause instructions: longer than the
// imbalance of a solver step, shorter than a time slice.
const int SPINS_BEFORE_YIELDING = 2500;

// Spins, then yields, until done() holds.
template <typename DONE>
void wait_until(DONE done) {
   for (int spin = 0; !done(); spin++) {
      if (spin < SPINS_BEFORE_YIELDING)
         _mm_pause();
      else
         std::this_thread::yield();
   }
}

}   // namespace

void TEAM_BARRIER::wait(int team) {
   if (team <= 1) return;
   const unsigned round = round_.load(std::memory_order_acquire);
   if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == team) {
      arrived_.store(0, std::memory_order_relaxed);
      round_.store(round + 1, std::memory_order_release);
      return;
   }
   wait_until([&] { return round_.load(std::memory_order_acquire) != round; });
}

ORDERED_TAKING::ORDERED_TAKING(int window)
    : window_(window < 1 ? 1 : window), finished_((size_t)window_) {
   for (std::atomic<long> &slot : finished_) slot.store(-1, std::memory_order_relaxed);
}

void ORDERED_TAKING::wait_for_room(long item) {
   wait_until([&] { return taken_.load(std::memory_order_acquire) > item - window_; });
}
