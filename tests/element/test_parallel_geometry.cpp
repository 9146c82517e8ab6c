// The _openmp and _struct forms of the element geometry called from an
// OpenMP loop over many distorted elements give the serial results bit for
// bit. Run under the ThreadSanitizer build this also shows that they share
// no scratch. The OpenMP runtime is not built for ThreadSanitizer, so the
// end of the parallel region is made visible to it by an atomic hand-over:
// each thread releases its results, the main thread acquires them all.
#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "element/element_test_support.h"

struct RESULT {
   double det_openmp, det_struct;
   double curls_openmp[54][3], curls_struct[54][3];
   double position[3];
};

static void evaluate(const _V_ELEMENT *element, const GAUSSN *table, int point, RESULT *out,
                     V_ELEMENT_SHAPE_FUNCTION *s) {
   const double xi = table->p[0][point], eta = table->p[1][point], zeta = table->p[2][point];
   out->det_openmp = Jacobian_and_rotations_openmp(element, xi, eta, zeta, out->curls_openmp);
   out->det_struct = Jacobian_and_rotations_struct(element, xi, eta, zeta, s);
   std::memcpy(out->curls_struct, s->rotations, sizeof(double) * 3 * element->type->no_edges);
   global_position_in_v_element_struct(element, xi, eta, zeta, out->position, s);
}

TEST(ParallelGeometry, LoopResultsEqualSerialResultsBitForBit) {
   set_up_element_kinds();
   const _V_ELEMENT_TYPE *kinds[] = {HEXA_N8E12, HEXA_N27E54, TETRA_N10E24, PRISM_N15E9,
                                     PYRAMID_N13E8};
   const int no_elements = 400;
   std::vector<std::unique_ptr<TEST_ELEMENT>> elements;
   for (int k = 0; k < no_elements; k++)
      elements.emplace_back(new TEST_ELEMENT(const_cast<_V_ELEMENT_TYPE *>(kinds[k % 5]),
                                             general_affine_map(), 0.1, k + 1));
   const int no_points = 27;   // every kind evaluates its first points (at most 27 exist)
   const auto point_count = [&](int k) {
      return std::min(no_points, (*elements[k]->element.type->gauss)->no_points);
   };
   std::vector<RESULT> serial(no_elements * no_points), parallel(no_elements * no_points);
   std::memset(serial.data(), 0, serial.size() * sizeof(RESULT));
   std::memset(parallel.data(), 0, parallel.size() * sizeof(RESULT));

   static V_ELEMENT_SHAPE_FUNCTION serial_scratch;
   for (int k = 0; k < no_elements; k++)
      for (int q = 0; q < point_count(k); q++)
         evaluate(&elements[k]->element, *elements[k]->element.type->gauss, q,
                  &serial[k * no_points + q], &serial_scratch);

   int no_threads = 0;
   std::atomic<int> no_finished{0};
#pragma omp parallel num_threads(4)
   {
#pragma omp single
      no_threads = omp_get_num_threads();
      std::unique_ptr<V_ELEMENT_SHAPE_FUNCTION> scratch(new V_ELEMENT_SHAPE_FUNCTION);
#pragma omp for schedule(dynamic, 7)
      for (int k = 0; k < no_elements; k++)
         for (int q = 0; q < point_count(k); q++)
            evaluate(&elements[k]->element, *elements[k]->element.type->gauss, q,
                     &parallel[k * no_points + q], scratch.get());
      no_finished.fetch_add(1, std::memory_order_release);
   }
   ASSERT_EQ(no_finished.load(std::memory_order_acquire), no_threads);
   EXPECT_GE(no_threads, 1);
   EXPECT_EQ(std::memcmp(serial.data(), parallel.data(), serial.size() * sizeof(RESULT)), 0);
   EXPECT_NE(serial[0].det_openmp, 0.0);
}
