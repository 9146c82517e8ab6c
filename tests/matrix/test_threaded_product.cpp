// The row blocks of the threaded kernels and the threaded product: blocks
// that cover the rows once whatever n and the thread count, a product equal
// to the serial one and repeating bit for bit, with or without the reach
// of each block's slice.
#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

#include "matrix/profile_fixture.h"
#include "matrix/profile_kernels.h"

TEST(RowBlocks, CoverTheRowsOnceInBlockOrder) {
   static const struct {
      int n, T;
      std::vector<std::pair<int, int>> blocks;
   } cases[] = {
       {10, 4, {{0, 3}, {3, 6}, {6, 9}, {9, 10}}},
       {5, 4, {{0, 2}, {2, 4}, {4, 5}, {5, 5}}},
       {3, 8, {{0, 1}, {1, 2}, {2, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}}},
       {7, 1, {{0, 7}}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message() << "n=" << c.n << " T=" << c.T);
      for (int b = 0; b < c.T; b++) {
         const _ROW_BLOCK rows = row_block(b, c.T, c.n);
         EXPECT_EQ(rows.first, c.blocks[b].first);
         EXPECT_EQ(rows.end, c.blocks[b].second);
      }
   }
}

// y = A x by T threads through dprodm_openmp, with scratch sized exactly
// (ASan sees any write past it).
static std::vector<double> threaded_product(ProfileMatrix &a, const std::vector<double> &x,
                                            int T) {
   std::vector<double> y(a.n, -1.0);
   std::vector<double> scratch((size_t)(T - 1) * a.n, -1.0);
   double *slices = T > 1 ? scratch.data() : nullptr;
#pragma omp parallel num_threads(T)
   {
      const int t = omp_get_thread_num();
      EXPECT_EQ(omp_get_num_threads(), T);
      const _ROW_BLOCK rows = row_block(t, T, a.n);
      dprodm_openmp(a.n, a.row_head_pointers.data(), a.no_elements_in_rows.data(),
                    a.index.data(), a.values.data(), x.data(), y.data(), t, rows.first, rows.end,
                    T, slices);
   }
   return y;
}

static std::vector<double> serial_product(ProfileMatrix &a, const std::vector<double> &x) {
   std::vector<double> y(a.n);
   dprodm_c(a.n, a.row_head_pointers.data(), a.no_elements_in_rows.data(), a.index.data(),
            a.values.data(), x.data(), y.data());
   return y;
}

TEST(ThreadedProduct, OneThreadIsTheSerialProductAndMoreRepeatBitForBit) {
   omp_set_dynamic(0);
   ProfileMatrix a = laplacian_3d(5, true, shuffled_order(125, 3));
   std::vector<double> x(a.n);
   for (int i = 0; i < a.n; i++) x[i] = std::cos(0.37 * i);
   EXPECT_EQ(threaded_product(a, x, 1), serial_product(a, x));
   const std::vector<double> truth = dense_product(a, x);
   for (int T : {2, 4, 7}) {
      SCOPED_TRACE(T);
      const std::vector<double> y = threaded_product(a, x, T);
      for (int i = 0; i < a.n; i++) EXPECT_NEAR(y[i], truth[i], 1e-12);
      EXPECT_EQ(threaded_product(a, x, T), y);
   }
}

// The block halves with each block's reach: the same sums as clearing and
// adding whole slices, on a banded and on a shuffled numbering, and with a
// thread taking several blocks.
TEST(ThreadedProduct, ReachLimitedSlicesGiveTheSameSums) {
   for (bool shuffled : {false, true}) {
      SCOPED_TRACE(shuffled);
      ProfileMatrix a = laplacian_3d(6, true, shuffled ? shuffled_order(216, 5) : std::vector<int>{});
      std::vector<double> x(a.n);
      for (int i = 0; i < a.n; i++) x[i] = 1.0 + std::sin(0.11 * i);
      const int T = 4;
      std::vector<int> reach(T);
      product_reach(a.n, a.row_head_pointers.data(), a.index.data(), T, reach.data());
      if (!shuffled) {
         EXPECT_GT(reach[T - 1], 0);   // a band reaches only the rows just above
      }
      std::vector<double> y(a.n), scratch((size_t)(T - 1) * a.n, 1e300);
#pragma omp parallel num_threads(2)
      {
         for (int b = omp_get_thread_num(); b < T; b += omp_get_num_threads())
            dprodm_block_scatter(a.n, a.row_head_pointers.data(), a.index.data(), a.values.data(),
                                 x.data(), y.data(), scratch.data(), b, T, reach.data());
#pragma omp barrier
         for (int b = omp_get_thread_num(); b < T; b += omp_get_num_threads())
            dprodm_block_gather(a.n, y.data(), scratch.data(), b, T, reach.data());
      }
      EXPECT_EQ(y, threaded_product(a, x, T));
   }
}
