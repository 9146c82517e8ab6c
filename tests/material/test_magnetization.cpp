// The magnetization of a bound region at an element: the harmonic and
// formula distributions at element centres placed where the answer is
// known, the per-element rows looked up by element number (the first of a
// number listed twice), two per-element regions on one material each
// giving its own rows, and the lookups of many threads at once.
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <vector>

#include "formula/parser.h"
#include "io/card_input.h"
#include "material/magnetization.h"
#include "mesh/field_test_support.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"
#include "utility/files.h"

namespace {

const double PI = 3.14159265358979323846;

// Hexahedra of material 1 whose centres are the given points.
std::vector<FIXTURE_ELEMENT> hexahedra_at(const std::vector<std::array<double, 3>> &centres) {
   std::vector<FIXTURE_ELEMENT> elements;
   for (const auto &c : centres)
      elements.push_back({HEXA_N8E12, 1, {c[0], c[1], c[2]}, {{0.01, 0, 0}, {0, 0.01, 0}, {0, 0, 0.01}}});
   return elements;
}

class Magnetization : public FieldRun {
 protected:
   // The element table a binding made, which the region owns.
   static void unbind(_MAGNETIZED_REGION *region) {
      if (region->bound == nullptr) return;
      FREE(&region->bound->rows, "region->bound->rows");
      FREE(&region->bound, "region->bound");
   }
   std::array<double, 3> M_at(int k, const _MAGNETIZED_REGION *region) {
      std::array<double, 3> M = {0, 0, 0};
      const _COORDINATE    *frame = nullptr;
      get_magnetization(&v_elements[k], region, M.data(), &frame);
      EXPECT_EQ(frame, region->coordinate);
      return M;
   }
};

// Four poles, one harmonic of amplitude 1, MX 1: sin(2 (t - angle)).
TEST_F(Magnetization, HarmonicsAtTheElementCentresAngle) {
   build_and_number(hexahedra_at({{0.1, 0.1, 0.0}, {0.0, 0.2, 0.05}}));   // 45 and 90 degrees
   ASSERT_EQ(HEXA_N8E12->center[0], 0.0);
   static const struct {
      int    no_poles;
      double angle;
      double at_45, at_90;
   } cases[] = {{4, 0.0, 1.0, 0.0}, {4, 45.0, 0.0, 1.0}, {5, 0.0, 1.0, 0.0}, {1, 0.0, 0.0, 0.0}};
   for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << "NO_POLES " << c.no_poles << " ANGLE " << c.angle);
      _MAG_AMPLITUDE       harmonic = {1, 1.0};
      _MAGNETIZED_SIN_FUNC f = {1, c.no_poles, {1.0, 0.0, 0.0}, c.angle, &harmonic};
      _MAGNETIZED_REGION   region = {};
      region.dist_type = 2;
      region.coordinate_id = 0;
      region.data.magnetized_sin_func = &f;
      bind_magnetized_region(&region, &materials.records[0], 1);
      EXPECT_NEAR(M_at(0, &region)[0], c.at_45, 1e-12);
      EXPECT_NEAR(M_at(1, &region)[0], c.at_90, 1e-12);
      EXPECT_EQ(M_at(0, &region)[1], 0.0);
      unbind(&region);
   }
}

// In a cylindrical frame the formulas see (r, t, z) of the centre. The
// frame and the formulas come from a control input, read in a child.
TEST_F(Magnetization, FormulasOfTheCentreInACylindricalFrame) {
   build_and_number(hexahedra_at({{0.3, 0.4, 0.1}, {-0.2, 0.0, -0.3}}));
   const CardRun run = run_cards_in_child(
       "COORDINATE 1\n5 2 0 0 0\n1 0 0\n0 0 1\nMX(x,y,z) = x;;\nMY(x,y,z) = y;;\nMZ(x,y,z) = 2*z;;\n",
       [&](_FFILE *input) {
          read_coordinate();
          int                   lines = 0;
          _MAGNETIZED_MATH_FUNC f = {};
          f.mx = parse_equation(input->stream, "x", "y", "z", nullptr, &lines);
          f.my = parse_equation(input->stream, "x", "y", "z", nullptr, &lines);
          f.mz = parse_equation(input->stream, "x", "y", "z", nullptr, &lines);
          _MAGNETIZED_REGION region = {};
          region.dist_type = 3;
          region.coordinate_id = 5;
          region.data.magnetized_math_func = &f;
          bind_magnetized_region(&region, &materials.records[0], 1);
          for (int k = 0; k < 2; k++) {
             const std::array<double, 3> M = M_at(k, &region);
             printf("%.15g %.15g %.15g %d\n", M[0], M[1], M[2], region.coordinate == coordinate_pointer(5));
          }
       });
   ASSERT_EQ(run.child.status, 0) << run.child.err << run.check;
   double M[2][3];
   int    frame[2];
   ASSERT_EQ(sscanf(run.child.out.c_str(), "%lf %lf %lf %d %lf %lf %lf %d", &M[0][0], &M[0][1], &M[0][2],
                    &frame[0], &M[1][0], &M[1][1], &M[1][2], &frame[1]),
             8)
       << run.child.out;
   EXPECT_NEAR(M[0][0], 0.5, 1e-12);
   EXPECT_NEAR(M[0][1], std::atan2(0.4, 0.3), 1e-12);
   EXPECT_NEAR(M[0][2], 0.2, 1e-12);
   EXPECT_NEAR(M[1][0], 0.2, 1e-12);
   EXPECT_NEAR(M[1][1], PI, 1e-12);
   EXPECT_EQ(frame[0] + frame[1], 2);
}

_MAGNETIZED_REGION per_element_region(_ELEMENT_MAGNETIZATION *table) {
   _MAGNETIZED_REGION region = {};
   region.dist_type = 1;
   region.data.element_magetization = table;
   return region;
}

// Rows by element number, in any order; a number listed twice keeps its
// first row; a second region on the same material has rows of its own.
TEST_F(Magnetization, PerElementRowsByNumberForEachRegion) {
   build_and_number(hexahedra_at({{0.1, 0.0, 0.0}, {0.2, 0.0, 0.0}, {0.3, 0.0, 0.0}}));
   const int n0 = v_elements[0].number, n1 = v_elements[1].number, n2 = v_elements[2].number;
   _ELEMENT_MAGNETIZATION_DATA first_rows[] = {
       {n2, {0, 0, 3}}, {n0, {0, 0, 1}}, {n2, {0, 0, 99}}, {n1, {0, 0, 2}}, {12345, {0, 0, 7}}};
   _ELEMENT_MAGNETIZATION_DATA second_rows[] = {{n0, {-1, 0, 0}}, {n1, {-2, 0, 0}}, {n2, {-3, 0, 0}}};
   _ELEMENT_MAGNETIZATION first_table = {5, first_rows}, second_table = {3, second_rows};
   _MAGNETIZED_REGION first = per_element_region(&first_table), second = per_element_region(&second_table);
   bind_magnetized_region(&first, &materials.records[0], 1);
   bind_magnetized_region(&second, &materials.records[0], 2);
   for (int k = 0; k < 3; k++) {
      EXPECT_EQ(M_at(k, &first)[2], k + 1.0) << k;
      EXPECT_EQ(M_at(k, &second)[0], -(k + 1.0)) << k;
      EXPECT_EQ(M_at(k, &first)[2], k + 1.0) << k;
   }
   unbind(&first);
   unbind(&second);
}

// The lookups of the parallel B integration: every thread gets every
// element's own value.
TEST_F(Magnetization, ManyThreadsLookUpAtOnce) {
   std::vector<std::array<double, 3>> centres;
   for (int k = 0; k < 40; k++) centres.push_back({0.1 * std::cos(0.15 * k), 0.1 * std::sin(0.15 * k), 0.0});
   build_and_number(hexahedra_at(centres));
   _MAG_AMPLITUDE       harmonic = {1, 1.0};
   _MAGNETIZED_SIN_FUNC f = {1, 2, {1.0, 0.0, 0.0}, 0.0, &harmonic};
   _MAGNETIZED_REGION   region = {};
   region.dist_type = 2;
   region.data.magnetized_sin_func = &f;
   bind_magnetized_region(&region, &materials.records[0], 1);
   std::vector<double> serial((size_t)no_v_elements), parallel((size_t)no_v_elements);
   for (int k = 0; k < no_v_elements; k++) serial[(size_t)k] = M_at(k, &region)[0];
   int mismatches = 0;
#pragma omp parallel for num_threads(4) reduction(+ : mismatches)
   for (int round = 0; round < 400; round++) {
      const int          k = round % no_v_elements;
      double             M[3];
      const _COORDINATE *frame = nullptr;
      get_magnetization(&v_elements[k], &region, M, &frame);
      mismatches += M[0] != serial[(size_t)k];
   }
   EXPECT_EQ(mismatches, 0);
   // The mesh file keeps nine digits of each coordinate.
   for (int k = 0; k < no_v_elements; k++)
      EXPECT_NEAR(serial[(size_t)k], std::sin(0.15 * k), 1e-7);
   unbind(&region);
}

}   // namespace
