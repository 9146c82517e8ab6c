// utility/team_barrier.cpp
// A counting barrier with a round number: the last thread in clears the
// count, then opens the round; the others watch the round. An ordered
// taking keeps the next item to take and the item last finished in each
// slot of its window.
#include "utility/team_barrier.h"

#include <immintrin.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <thread>

namespace {

static_assert(sizeof(std::atomic<unsigned>) == sizeof(unsigned) &&
                  std::atomic<unsigned>::is_always_lock_free,
              "the kernel waits on the word itself");

// The kernel's wait on a 32-bit word: sleeps while `word` holds `seen`
// (returns at once when it does not, and may return early); and the wake
// of every thread sleeping on it.
void sleep_while_unchanged(std::atomic<unsigned> &word, unsigned seen) {
   syscall(SYS_futex, reinterpret_cast<unsigned *>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr,
           nullptr, 0);
}

void wake_all_on(std::atomic<unsigned> &word) {
   syscall(SYS_futex, reinterpret_cast<unsigned *>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
           nullptr, 0);
}

// About fifty microseconds of pause instructions: longer than the
// imbalance of a solver step, shorter than a time slice.
const int SPINS_BEFORE_YIELDING = 2500;

// A yield that comes back later than this let another program run; one
// that comes back at once found the processor free.
const auto GIVEN_AWAY = std::chrono::microseconds(50);
// The longest a thread yields on a free processor before it sleeps.
const auto LONGEST_YIELDING = std::chrono::milliseconds(2);

// Yields while that costs nothing, until done() holds (true) or a yield
// gave the processor to other work or the yielding has gone on long
// enough (false).
template <typename DONE>
bool yield_until(DONE done) {
   using clock = std::chrono::steady_clock;
   const clock::time_point start = clock::now();
   for (clock::time_point before = start;;) {
      if (done()) return true;
      if (before - start > LONGEST_YIELDING) return false;
      std::this_thread::yield();
      const clock::time_point after = clock::now();
      if (after - before > GIVEN_AWAY) return false;
      before = after;
   }
}

// Spins, yields while the processor has nothing else to run, then sleeps,
// until done() holds. Whoever makes done() hold does so before it changes
// `word`, then wakes the sleepers if it sees any: a waiter counted among
// them before its last look at done() either finds the word changed, so
// that the kernel lets it go at once, or is woken. A sleep and its wake
// cost tens of microseconds, which a wait on an idle machine need not pay;
// on a crowded one a yield may wait out another program's time slice,
// where a sleeper is woken as soon as the wait ends.
template <typename DONE>
void wait_until(std::atomic<unsigned> &word, std::atomic<int> &sleepers, DONE done) {
   for (int spin = 0; spin < SPINS_BEFORE_YIELDING; spin++) {
      if (done()) return;
      _mm_pause();
   }
   if (yield_until(done)) return;
   for (;;) {
      const unsigned seen = word.load(std::memory_order_seq_cst);
      if (done()) return;
      sleepers.fetch_add(1, std::memory_order_seq_cst);
      if (!done()) sleep_while_unchanged(word, seen);
      sleepers.fetch_sub(1, std::memory_order_seq_cst);
   }
}

void wake_sleepers(std::atomic<unsigned> &word, std::atomic<int> &sleepers) {
   if (sleepers.load(std::memory_order_seq_cst) > 0) wake_all_on(word);
}

}   // namespace

void TEAM_BARRIER::wait(int team) {
   if (team <= 1) return;
   const unsigned round = round_.load(std::memory_order_acquire);
   if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == team) {
      arrived_.store(0, std::memory_order_relaxed);
      round_.store(round + 1, std::memory_order_seq_cst);
      wake_sleepers(round_, sleepers_);
      return;
   }
   wait_until(round_, sleepers_, [&] { return round_.load(std::memory_order_acquire) != round; });
}

ORDERED_TAKING::ORDERED_TAKING(int window)
    : window_(window < 1 ? 1 : window), finished_((size_t)window_) {
   for (std::atomic<long> &slot : finished_) slot.store(-1, std::memory_order_relaxed);
}

void ORDERED_TAKING::wait_for_room(long item) {
   wait_until(takings_, sleepers_,
              [&] { return taken_.load(std::memory_order_acquire) > item - window_; });
}

void ORDERED_TAKING::wake_room_waiters() {
   takings_.fetch_add(1, std::memory_order_seq_cst);
   wake_sleepers(takings_, sleepers_);
}
