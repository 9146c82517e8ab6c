// utility/mark_bytes.h
// Flags of nodes and edges are bit fields that share their bytes with
// flags another thread may write, so a team that marks them marks bytes of
// its own, one a flag (any thread stores the same 1 there), and every node
// or edge then takes its mark.
#ifndef ZENDREL_UTILITY_MARK_BYTES_H
#define ZENDREL_UTILITY_MARK_BYTES_H

#include <atomic>
#include <memory>

class _MARK_BYTES {
 public:
   // n bytes, cleared on `team` threads.
   _MARK_BYTES(int n, int team) : bytes_(new std::atomic<unsigned char>[(size_t)n]) {
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
      for (int k = 0; k < n; k++) bytes_[(size_t)k].store(0, std::memory_order_relaxed);
   }
   void mark(long k) { bytes_[(size_t)k].store(1, std::memory_order_relaxed); }
   unsigned char at(long k) const { return bytes_[(size_t)k].load(std::memory_order_relaxed); }

 private:
   std::unique_ptr<std::atomic<unsigned char>[]> bytes_;
};

#endif
