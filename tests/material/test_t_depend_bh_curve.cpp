// The law of a B-H curve set, element by element: whether a thread meets
// one temperature again and again (and builds the blended curve once) or a
// new temperature at every call (and blends only the segment it needs), H
// and dH/dB are those of the whole blended curve at that temperature, bit
// for bit, on both sides of every point, below and beyond the curve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "material/bh_curve.h"
#include "material/magnetic_property.h"
#include "material/material.h"
#include "material/t_depend_bh_curve.h"
#include "model/mesh.h"

namespace {

struct CURVE_DATA {
   std::vector<double> H, B, energy;
   B_H_CURVE           curve{};
   CURVE_DATA(std::vector<double> h, std::vector<double> b)
       : H(std::move(h)), B(std::move(b)), energy(H.size()) {
      curve = B_H_CURVE{7, (int)H.size(), H.data(), B.data(), energy.data()};
      make_b_h_curve(&curve);
   }
};

struct SET_MODEL {
   CURVE_DATA                        cold, hot;
   B_H_CURVE                         curves[2];
   double                            T[2] = {20.0, 120.0}, Bm_T[3] = {0, 100, 200}, Bm[3] = {1.8, 1.7, 1.6};
   _Bm_vs_T                          table{3, 1000.0, Bm_T, Bm};
   _Temperature_Dependent_B_H_curves set{};
   TemparatureDependentNonlinear     cell{};
   _MagneticProperty                 law{};
   _MAT_PROPERTY                     material{};
   _V_ELEMENT                        element{};
   double                            temperature[2] = {0.0, 0.0};

   SET_MODEL(int type, CURVE_DATA c, CURVE_DATA h) : cold(std::move(c)), hot(std::move(h)) {
      curves[0] = cold.curve, curves[1] = hot.curve;
      const int most = std::max(cold.curve.no_data, hot.curve.no_data);
      set = {1, 2, cold.curve.no_data, T, cold.H.data(), curves, &table, type, most};
      T_dependent_B_H_curves = &set;
      no_T_dependent_B_H_curves = 1;
      cell.curve = &set;
      law.type = MAGNETIC_T_DEPEND_NONLINEAR;
      law.parameter = &cell;
      material.magnetic_property = &law;
      element.material = &material;
      element.temperature = temperature;
   }
   ~SET_MODEL() {
      T_dependent_B_H_curves = nullptr;
      no_T_dependent_B_H_curves = 0;
   }
};

void expect_law_of_whole_curve(SET_MODEL &m, const std::vector<double> &temperatures) {
   int calls = 0;
   for (double b = 0.0; b <= 2.6; b += 0.0625) {
      const double B[3] = {0.6 * b, 0.0, 0.8 * b};
      for (double t : temperatures) {
         m.temperature[0] = t;
         // The law's answers first: at a new temperature the first of them
         // comes from the segment alone.
         double H[3], dHdB[3][3], H_energy[3], e, H_whole[3], dHdB_whole[3][3], e_whole;
         if (++calls % 2 == 0) {
            H_and_dHdB_TemparatureDependentNonlinear(B, &m.element, 0, 0, 0, H, dHdB);
            H_and_energy_TemparatureDependentNonlinear(B, &m.element, 0, 0, 0, H_energy, &e, nullptr);
         } else {
            H_and_energy_TemparatureDependentNonlinear(B, &m.element, 0, 0, 0, H_energy, &e, nullptr);
            H_and_dHdB_TemparatureDependentNonlinear(B, &m.element, 0, 0, 0, H, dHdB);
         }
         const B_H_CURVE *whole = get_B_H_curve_at_a_temp(t, &m.set);
         H_and_dHdB(whole, B, H_whole, dHdB_whole);
         EXPECT_EQ(std::memcmp(H, H_whole, sizeof H), 0) << b << " at " << t;
         EXPECT_EQ(std::memcmp(dHdB, dHdB_whole, sizeof dHdB), 0) << b << " at " << t;
         H_and_energy(whole, B, H_whole, &e_whole);
         EXPECT_EQ(std::memcmp(H_energy, H_whole, sizeof H), 0) << b << " at " << t;
         EXPECT_EQ(e, e_whole) << b << " at " << t;
         // Another temperature in between: the next call is a new one again.
         get_B_H_curve_at_a_temp(-1.0, &m.set);
      }
   }
}

}  // namespace

TEST(TemperatureBHSet, EveryCallAnswersFromTheWholeBlendedCurve) {
   const std::vector<double> H = {0, 100, 300, 1000, 5000, 50000};
   // TYPE 0: one H grid; TYPE 1: the hot curve on points of its own, more
   // of them than the cold one has.
   SET_MODEL grid(0, CURVE_DATA(H, {0, 0.5, 1.0, 1.4, 1.7, 2.0}),
                  CURVE_DATA(H, {0, 0.45, 0.9, 1.26, 1.53, 1.8}));
   // Alternating temperatures (a new one at every call), one temperature
   // many times, and temperatures outside the curves.
   expect_law_of_whole_curve(grid, {45.0, 95.0, 20.0, 120.0, 10.0, 150.0});
   expect_law_of_whole_curve(grid, {70.0, 70.0, 70.0});
   SET_MODEL own(1, CURVE_DATA(H, {0, 0.5, 1.0, 1.4, 1.7, 2.0}),
                 CURVE_DATA({0, 150, 500, 900, 2000, 8000, 60000}, {0, 0.55, 1.0, 1.2, 1.35, 1.6, 1.85}));
   expect_law_of_whole_curve(own, {45.0, 95.0, 20.0, 120.0, 10.0, 150.0});
   expect_law_of_whole_curve(own, {70.0, 70.0, 70.0});
}
