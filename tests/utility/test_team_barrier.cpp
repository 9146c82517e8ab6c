// tests/utility/test_team_barrier.cpp
// Every thread of a team passes the barrier only when all have come, and
// sees what each wrote before it came, round after round, for teams larger
// and smaller than the machine; items finished in any order are taken in
// order, one at a time, within their window; and a thread that waits long
// sleeps instead of spending its processor.
#include <gtest/gtest.h>
#include <omp.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "utility/team_barrier.h"

TEST(TeamBarrier, EveryThreadSeesEveryWriteOfTheRoundBefore) {
   for (int team : {1, 2, 3, 8, 13}) {
      const int         rounds = 500;
      TEAM_BARRIER      barrier;
      std::vector<int>  written((size_t)team, -1);
      std::atomic<long> stale{0};
#pragma omp parallel num_threads(team)
      {
         const int t = omp_get_thread_num(), n = omp_get_num_threads();
         for (int round = 0; round < rounds; round++) {
            written[(size_t)t] = round;
            barrier.wait(n);
            // Nobody writes again before every thread has read this round.
            for (int other = 0; other < n; other++)
               if (written[(size_t)other] != round) stale++;
            barrier.wait(n);
         }
      }
      EXPECT_EQ(stale.load(), 0) << "team " << team;
   }
}

// The scheduler's state letter of one thread of this process: 'S' while
// it sleeps in the kernel, 'R' while it runs or waits for a processor.
static char thread_state(long tid) {
   std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
   std::string line;
   std::getline(stat, line);
   const size_t name_end = line.rfind(')');
   return name_end == std::string::npos || name_end + 2 >= line.size() ? '?' : line[name_end + 2];
}

// Whether the threads of `tids` (from `first` on; 0 until a thread has
// given its id) were all seen asleep in the kernel several looks in a row.
// A thread that spun or yielded through its wait is never seen so, however
// fast or loaded the machine; the give-up bound only ends a broken run.
static bool seen_asleep(const std::vector<std::atomic<long>> &tids, size_t first) {
   const int  looks_in_a_row = 5;
   const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
   int        in_a_row = 0;
   while (in_a_row < looks_in_a_row && std::chrono::steady_clock::now() < give_up) {
      bool asleep = true;
      for (size_t t = first; t < tids.size(); t++)
         asleep = asleep && tids[t].load() != 0 && thread_state(tids[t].load()) == 'S';
      in_a_row = asleep ? in_a_row + 1 : 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
   }
   return in_a_row == looks_in_a_row;
}

static long this_thread_id() { return (long)syscall(SYS_gettid); }

// A thread that comes late keeps the others asleep, not busy: on a crowded
// machine their processors go to other work meanwhile. The late one holds
// until it has seen all the others asleep.
TEST(TeamBarrier, ThreadsWaitingForALateOneSleep) {
   const int team = 4;
   std::vector<std::atomic<long>> tids((size_t)team);
   std::atomic<int> passed{0};
   bool others_slept = false;
   TEAM_BARRIER barrier;
   std::vector<std::thread> threads;
   for (int t = 0; t < team; t++)
      threads.emplace_back([&, t] {
         tids[(size_t)t].store(this_thread_id());
         if (t == 0) others_slept = seen_asleep(tids, 1);
         for (int round = 0; round < 3; round++) barrier.wait(team);
         passed++;
      });
   for (std::thread &thread : threads) thread.join();
   EXPECT_EQ(passed.load(), team);
   EXPECT_TRUE(others_slept) << "the waiting threads never slept in the kernel";
}

// Items of a dynamic loop, finished after work of uneven length, are taken
// in loop order, one take at a time, each seeing its item's writes; no
// item starts before the one a window earlier is taken; and a thread held
// up on one item does not stop the others from finishing later ones.
TEST(OrderedTaking, ItemsAreTakenInOrderWithinTheirWindow) {
   for (int team : {1, 3, 8}) {
      for (int window : {1, 2, 16}) {
         SCOPED_TRACE(::testing::Message() << "team " << team << " window " << window);
         const int         items = 2000;
         ORDERED_TAKING    taking(window);
         std::vector<int>  slot_value((size_t)window, -1), taken;
         std::atomic<int>  inside{0}, most_inside{0}, early_starts{0};
         std::atomic<long> taken_count{0};
#pragma omp parallel for schedule(dynamic, 1) num_threads(team)
         for (int j = 0; j < items; j++) {
            taking.wait_for_room(j);
            if (taken_count.load() <= j - window) early_starts++;
            volatile double work = 0;
            for (int k = 0; k < (j * 7919) % 3000; k++) work = work + k;
            slot_value[(size_t)(j % window)] = j;
            taking.finish(j, [&](long k) {
               const int now = ++inside;
               if (now > most_inside.load()) most_inside.store(now);
               taken.push_back(slot_value[(size_t)(k % window)]);
               taken_count.store(k + 1);
               --inside;
            });
         }
         EXPECT_EQ(early_starts.load(), 0);
         EXPECT_EQ(most_inside.load(), 1);
         ASSERT_EQ((int)taken.size(), items);
         for (int j = 0; j < items; j++) ASSERT_EQ(taken[(size_t)j], j);
      }
   }
}

TEST(OrderedTaking, AHeldThreadLeavesTheOthersFinishingLaterItems) {
   ORDERED_TAKING    taking(8);
   std::atomic<bool> release{false};
   std::atomic<int>  finished_while_held{0};
   std::vector<long> taken;
#pragma omp parallel num_threads(4)
   {
#pragma omp single
      if (omp_get_num_threads() < 2) release.store(true);   // nobody else to finish them
      // Item 0 waits until the other threads have finished items 1..6.
#pragma omp for schedule(dynamic, 1)
      for (int j = 0; j < 7; j++) {
         taking.wait_for_room(j);
         if (j == 0)
            while (!release.load()) std::this_thread::yield();
         else if (++finished_while_held == 6)
            release.store(true);
         taking.finish(j, [&](long k) { taken.push_back(k); });
      }
   }
   EXPECT_EQ(finished_while_held.load(), 6);
   EXPECT_EQ(taken, (std::vector<long>{0, 1, 2, 3, 4, 5, 6}));
}

// A thread waiting for room while the item a window earlier is held sleeps
// until that item is taken, then goes on.
TEST(OrderedTaking, AThreadWaitingForRoomSleeps) {
   ORDERED_TAKING                 taking(1);
   std::atomic<bool>              first_started{false};
   std::vector<std::atomic<long>> waiter_tid(1);
   std::vector<long>              taken;
   bool                           waiter_slept = false;
   std::thread holder([&] {
      taking.wait_for_room(0);
      first_started.store(true);
      waiter_slept = seen_asleep(waiter_tid, 0);
      taking.finish(0, [&](long k) { taken.push_back(k); });
   });
   std::thread waiter([&] {
      waiter_tid[0].store(this_thread_id());
      while (!first_started.load()) std::this_thread::yield();
      taking.wait_for_room(1);
      taking.finish(1, [&](long k) { taken.push_back(k); });
   });
   holder.join();
   waiter.join();
   EXPECT_EQ(taken, (std::vector<long>{0, 1}));
   EXPECT_TRUE(waiter_slept) << "the thread waiting for room never slept in the kernel";
}
