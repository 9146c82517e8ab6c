// utility/team_barrier.h
// Waits of the threads of an OpenMP team that spin briefly before they
// sleep: for every thread of the team, and for room in an ordered taking.
// The run's threads wait passively (see runtime_start), so an OpenMP
// barrier puts a thread that arrives early to sleep and the last to arrive
// wakes it through the kernel, which on a virtual machine costs tens of
// microseconds a thread. A solver iteration waits several times for
// imbalances of a few microseconds; these waits spin through those, yield
// while the processor has nothing else to run, then sleep in the kernel
// until the thread that ends the wait wakes them. On a machine crowded by
// other programs a sleeping thread leaves its processor to them and is
// woken as soon as the wait ends; a thread that kept yielding would stay
// behind a busy program for a whole time slice at every look, and the team
// with it.
#ifndef ZENDREL_UTILITY_TEAM_BARRIER_H
#define ZENDREL_UTILITY_TEAM_BARRIER_H

#include <atomic>
#include <mutex>
#include <vector>

class TEAM_BARRIER {
 public:
   // Every thread of the enclosing team calls it with the team's size; all
   // return once the last has come, each seeing what the others wrote
   // before they came.
   void wait(int team);

 private:
   std::atomic<int>      arrived_{0};
   std::atomic<unsigned> round_{0};
   std::atomic<int>      sleepers_{0};
};

// Items 0, 1, 2, ... finished by the threads of a team in any order and
// taken in order: a thread that finishes an item takes it, and every item
// after it already finished, when the items before have been taken, else
// leaves them to the thread that finishes the last one missing. So no
// thread waits for another's turn, only for room: item k may be started
// when item k - window has been taken, and at most `window` items are
// between start and taking at a time (their slots: item % window). Takes
// run one at a time, in item order, each seeing what its item's finisher
// wrote.
class ORDERED_TAKING {
 public:
   explicit ORDERED_TAKING(int window);
   void wait_for_room(long item);
   template <typename TAKE>
   void finish(long item, TAKE take) {
      finished_[(size_t)(item % window_)].store(item, std::memory_order_release);
      std::lock_guard<std::mutex> hold(taking_);
      const long first = taken_.load(std::memory_order_relaxed);
      long next = first;
      for (; finished_[(size_t)(next % window_)].load(std::memory_order_acquire) == next; next++) {
         take(next);
         taken_.store(next + 1, std::memory_order_release);
      }
      if (next != first) wake_room_waiters();
   }

 private:
   void wake_room_waiters();

   int                            window_;
   std::vector<std::atomic<long>> finished_;   // per slot: the last item finished there
   std::atomic<long>              taken_{0};    // the next item to take
   std::mutex                     taking_;
   std::atomic<unsigned>          takings_{0};   // counts the finishes that took items
   std::atomic<int>               sleepers_{0};
};

#endif
