// The magnetic property object: the factory's slot table for every kind and
// non-linear method, the linear law (also with a magnetization and in a
// cylindrical frame, where the point's position matters), the isotropic
// non-linear law reached through an element, the fixed-point residual, the
// user-defined hook, the stop of a law not built, and race freedom: the same
// evaluations in an OpenMP region, in std::threads and on one thread give
// identical bits.
#include <gtest/gtest.h>
#include <omp.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <functional>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "curve_fixture.h"
#include "element/element_test_support.h"
#include "io/card_input.h"
#include "material/linear_property.h"
#include "material/magnetic_property.h"
#include "material/magnetization.h"
#include "material/material.h"
#include "model/field_sources.h"
#include "model/volume_domain.h"
#include "settings/solver_settings.h"
#include "utility/allocate.h"
#include "utility/coordinate.h"

// Runs body in a child, failing the test when an expectation there failed
// (its messages come back in the child's output). The tests that build
// element kinds or start threads run so, to leave the test process as it was.
static void in_child(const std::function<void()> &body) {
   const ChildResult child = run_in_child([&] {
      body();
      fflush(stdout);
      if (::testing::Test::HasFailure()) _exit(3);
   });
   EXPECT_EQ(child.status, 0) << child.out << child.err;
   EXPECT_EQ(child.err, "");   // a sanitizer's report lands here
}

// Runs body with the non-linear method of the run set to method.
template <typename BODY>
static void with_method(int method, BODY body) {
   _NON_LINEAR_ITERATION settings = {};
   settings.NON_LINEAR_METHOD = method;
   _NON_LINEAR_ITERATION *before = non_linear_iteration;
   non_linear_iteration = &settings;
   body();
   non_linear_iteration = before;
}

static void free_property(_MagneticProperty *p) {
   FREE(&p->parameter, "parameter");
   FREE(&p, "MagneticProperty");
}

// The slots the factory installs for the type under the method, in a record
// of the caller's with no parameter record yet.
static _MagneticProperty slots_of(MagneticType type, int method) {
   _MagneticProperty slots = {};
   with_method(method, [&] {
      _MagneticProperty *made = create_Magnetic_Property(type);
      slots = *made;
      free_property(made);
   });
   return slots;
}

TEST(MagneticProperty, SlotTableOfEveryKind) {
   // Slots present, in the order H_and_dHdB, H_and_nu, H_and_energy.
   static const struct {
      int         type;
      const char *method0, *method1;
   } kinds[] = {
      {0, "--E", "--E"}, {1, "D-E", "-NE"}, {2, "D-E", "D-E"}, {3, "D-E", "D-E"},
      {4, "D-E", "-NE"}, {5, "D-E", "D-E"}, {6, "D-E", "D-E"}, {7, "D-E", "D-E"},
      {8, "D-E", "D-E"}, {9, "D-E", "D-E"},
   };
   for (const auto &k : kinds)
      for (int method : {0, 1}) {
         SCOPED_TRACE("type " + std::to_string(k.type) + " method " + std::to_string(method));
         with_method(method, [&] {
            _MagneticProperty *p = create_Magnetic_Property(k.type);
            const std::string slots = {p->H_and_dHdB ? 'D' : '-', p->H_and_nu ? 'N' : '-',
                                       p->H_and_energy ? 'E' : '-'};
            EXPECT_EQ(slots, method == 1 ? k.method1 : k.method0);
            EXPECT_EQ(p->type, k.type);
            EXPECT_NE(p->parameter, nullptr);
            EXPECT_EQ(p->loss_property, nullptr);
            free_property(p);
         });
      }
}

TEST(MagneticProperty, RefusedTypes) {
   for (int type : {10, -1, 11}) {
      const CardRun run = run_cards_in_child("", [&](_FFILE *) { create_Magnetic_Property(type); });
      const std::string message =
          "MagneticProperty type " + std::to_string(type) + " is not allowed\n";
      EXPECT_EQ(run.child.status, 1);
      EXPECT_EQ(run.child.err, message + exception_line());
      EXPECT_EQ(run.check, message + exception_line());
   }
}

// A material with a linear permeability bound to one element.
struct LINEAR_CASE {
   _LinearProperty   mu = {};
   _MagneticProperty property = {};
   _MAT_PROPERTY     material = {};
   std::unique_ptr<TEST_ELEMENT> element;

   // A cube of side 0.2 m centred at centre.
   explicit LINEAR_CASE(const double centre[3]) {
      set_up_element_kinds();
      const AFFINE_MAP map = {{centre[0], centre[1], centre[2]}, {{0.1, 0, 0}, {0, 0.1, 0}, {0, 0, 0.1}}};
      element.reset(new TEST_ELEMENT(HEXA_N8E12, map));
      property = slots_of(MAGNETIC_LINEAR, 0);
      property.parameter = &mu;
      material.id = 1;
      material.magnetic_property = &property;
      element->element.material = &material;
   }
   void H_and_energy(const double *B, double *H, double *coenergy, double *energy) {
      property.H_and_energy(B, &element->element, 0.0, 0.0, 0.0, H, coenergy, energy);
   }
};

static const double origin[3] = {0.0, 0.0, 0.0};

TEST(MagneticProperty, LinearLaw) {
   in_child([] {
      LINEAR_CASE  c(origin);
      c.mu.kind = 1;
      c.mu.value.real = 2.0 * mu0;
      const double B[3] = {1.0, 0.0, 0.0};
      double       H[3], coenergy, energy = -7.0;
      c.H_and_energy(B, H, &coenergy, &energy);
      EXPECT_DOUBLE_EQ(H[0], 397887.35772973835);
      EXPECT_EQ(H[1], 0.0);
      EXPECT_DOUBLE_EQ(coenergy, 198943.67886486917);
      EXPECT_EQ(energy, -7.0);   // a linear law leaves the energy alone
   });
}

// The reluctivity of a cylindrical tensor depends on where the point is:
// the element sits on the y axis, so radial there is global y.
TEST(MagneticProperty, LinearLawFindsThePointOfACylindricalFrame) {
   in_child([] {
      const double       on_y_axis[3] = {0.0, 2.0, 0.0};
      LINEAR_CASE        c(on_y_axis);
      const _COORDINATE  cylinder = {4, COORDINATE_CYLINDRICAL, 0, 0, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      LinearAnisotropy   t = {&cylinder, 1000.0 * mu0, mu0, mu0};
      c.mu = {1, 1, 1, {}};
      c.mu.value.tensor = &t;
      const double radial[3] = {0.0, 1.0, 0.0}, tangential[3] = {1.0, 0.0, 0.0};
      double       H[3], coenergy, energy;
      c.H_and_energy(radial, H, &coenergy, &energy);
      EXPECT_NEAR(H[1], 1.0 / (1000.0 * mu0), 1e-6);
      EXPECT_NEAR(H[0], 0.0, 1e-9);
      c.H_and_energy(tangential, H, &coenergy, &energy);
      EXPECT_NEAR(H[0], 1.0 / mu0, 1e-6);
      EXPECT_NEAR(H[1], 0.0, 1e-9);
   });
}

// A magnet: H = nu (B - amplitude M) for every MAGNET region of the material.
TEST(MagneticProperty, LinearMagnetSubtractsItsMagnetization) {
   in_child([] {
      const double       on_y_axis[3] = {0.0, 2.0, 0.0};
      LINEAR_CASE        c(on_y_axis);
      c.mu.kind = 1;
      c.mu.value.real = 1.05 * mu0;
      c.material.source_type = 2;
      const _COORDINATE  cylinder = {4, COORDINATE_CYLINDRICAL, 0, 0, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      _MAGNETIZED_REGION along_x = {}, radial = {};
      along_x.coordinate = &GLOBAL_COORD;
      along_x.data.magnetization[0] = 1.2;
      radial.coordinate = &cylinder;
      radial.data.magnetization[0] = 0.5;   // radial component: global y at this element
      _MAT_PROPERTY   other = {};
      _VOLUME_DOMAIN  domains[3] = {};
      domains[0].material = &c.material, domains[0].region = &along_x;
      domains[1].material = &other, domains[1].region = &radial;   // not this material
      domains[2].material = &c.material, domains[2].region = &radial;
      _VOLUME_DOMAINS regions = {3, domains};
      _FIELD_SOURCE   sources[2] = {};
      sources[0].source_type = ELMCUR_SOURCE;   // passed over
      sources[1].source_type = MAGNET_SOURCE;
      sources[1].amplitude = 2.0;
      sources[1].field = &regions;
      field_sources = {2, sources, nullptr};
      const double B[3] = {2.4, 1.0, 0.0};
      double       H[3], coenergy, energy;
      c.H_and_energy(B, H, &coenergy, &energy);
      field_sources = {0, nullptr, nullptr};
      EXPECT_NEAR(H[0], 0.0, 1e-9);
      EXPECT_NEAR(H[1], 0.0, 1e-9);
      EXPECT_NEAR(coenergy, 0.0, 1e-9);
   });
}

TEST(MagneticProperty, IsotropicLawThroughTheElement) {
   std::unique_ptr<TEST_CURVE> curve(three_point_curve());
   for (int method : {0, 1}) {
      SCOPED_TRACE(method);
      with_method(method, [&] {
         _MagneticProperty *p = create_Magnetic_Property(MAGNETIC_ISOTROPIC_NONLINEAR);
         static_cast<IsotropicNonlinear *>(p->parameter)->curve = &curve->curve;
         _MAT_PROPERTY material = {};
         material.magnetic_property = p;
         _V_ELEMENT element = {};
         element.material = &material;
         const double B[3] = {0.0, 1.25, 0.0};
         double       H[3], dHdB[3][3], nu[3], coenergy, energy = 3.0;
         if (method == 1) {
            p->H_and_nu(B, &element, 0.1, 0.2, 0.3, H, nu);
            EXPECT_DOUBLE_EQ(nu[2], 440.0);
         } else {
            p->H_and_dHdB(B, &element, 0.1, 0.2, 0.3, H, dHdB);
            EXPECT_DOUBLE_EQ(dHdB[1][1], 1800.0);
            EXPECT_DOUBLE_EQ(dHdB[0][0], 440.0);
         }
         EXPECT_DOUBLE_EQ(H[1], 550.0);
         p->H_and_energy(B, &element, 0, 0, 0, H, &coenergy, &energy);
         EXPECT_DOUBLE_EQ(coenergy, 556.25);
         EXPECT_EQ(energy, 3.0);
         free_property(p);
      });
   }
}

TEST(MagneticProperty, FixedPointResidual) {
   const double B[3] = {1, 2, 3}, H[3] = {10, 20, 30}, nu[3] = {5, 5, 5};
   double       G[3];
   calculate_G_of_fixed_point(MAGNETIC_ISOTROPIC_NONLINEAR, B, H, nu, G);
   EXPECT_EQ(G[0], 5.0);
   EXPECT_EQ(G[1], 10.0);
   EXPECT_EQ(G[2], 15.0);
}

TEST(MagneticProperty, UserDefinedHook) {
   _MagneticProperty user = {}, linear = {};
   user.type = MAGNETIC_USER_DEFINED;
   linear.type = MAGNETIC_LINEAR;
   int             sentinel = 0;
   _MAT_PROPERTY   materials[3] = {};
   materials[0].magnetic_property = &linear;
   materials[0].magnetic_property->parameter = &sentinel;
   materials[2].magnetic_property = &user;   // materials[1] has no property
   mat_properties = materials;
   no_mat_properties = 3;
   set_user_defined_magnetic_property_to_mat_properties();
   mat_properties = nullptr;
   no_mat_properties = 0;
   EXPECT_EQ(linear.parameter, &sentinel);
   ASSERT_NE(user.parameter, nullptr);
   auto *hook = static_cast<_USER_DEFINED_MAGNETIC_PROPERTY *>(user.parameter);
   EXPECT_EQ(hook->get_H_and_dHdB, &get_H_and_dHdB);
   EXPECT_EQ(user.H_and_dHdB, nullptr);   // the hook does not install operations
   double B[3] = {1, 2, 3}, H[3] = {4, 5, 6}, dHdB[3][3] = {{7, 8, 9}, {1, 2, 3}, {4, 5, 6}};
   hook->get_H_and_dHdB(hook, nullptr, B, H, dHdB);
   EXPECT_EQ(H[0], 4.0); EXPECT_EQ(H[2], 6.0);
   EXPECT_EQ(dHdB[0][2], 9.0); EXPECT_EQ(dHdB[2][0], 4.0);
   allocate_user_defined_element_quantities();
   free_user_defined_element_quantities();
   free_user_defined_element_quantities();
   FREE(&user.parameter, "USER_DEFINED_MAGNETIC_PROPERTY");
}

// ---- race freedom ----------------------------------------------------------------

namespace {
struct EVALUATION {
   double H[3], dHdB[3][3], coenergy;
};

// Elements alternating between a saturating iron and a linear cylindrical
// tensor (whose law computes the point's position), each with B vectors up
// to 2.5 T from a fixed seed.
struct RACE_MODEL {
   std::unique_ptr<TEST_CURVE>              curve;
   _MagneticProperty                        iron = {}, air = {};
   IsotropicNonlinear                       iron_record = {};
   _COORDINATE                              cylinder = {};
   LinearAnisotropy                         tensor = {};
   _LinearProperty                          mu = {};
   _MAT_PROPERTY                            materials[2] = {};
   std::vector<std::unique_ptr<TEST_ELEMENT>> elements;
   std::vector<std::array<double, 3>>       B;
   static const int                         no_points = 8;

   RACE_MODEL() : curve(saturating_curve()) {
      set_up_element_kinds();
      iron = slots_of(MAGNETIC_ISOTROPIC_NONLINEAR, 0);
      air = slots_of(MAGNETIC_LINEAR, 0);
      iron_record.curve = &curve->curve;
      iron.parameter = &iron_record;
      cylinder = {3, COORDINATE_CYLINDRICAL, 0.1, 0, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      tensor = {&cylinder, 2.0 * mu0, 3.0 * mu0, 5.0 * mu0};
      mu = {1, 1, 1, {}};
      mu.value.tensor = &tensor;
      air.parameter = &mu;
      materials[0].magnetic_property = &iron;
      materials[1].magnetic_property = &air;
      std::mt19937                           random(3);
      std::uniform_real_distribution<double> component(-1.45, 1.45);
      for (int e = 0; e < 200; e++) {
         elements.emplace_back(new TEST_ELEMENT(HEXA_N8E12, general_affine_map(), 0.1, e + 1));
         elements.back()->element.material = &materials[e % 2];
         for (int q = 0; q < no_points; q++)
            B.push_back({component(random), component(random), component(random)});
      }
   }

   void evaluate(int e, int q, EVALUATION *out) const {
      const _V_ELEMENT        *element = &elements[e]->element;
      const _MagneticProperty *p = element->material->magnetic_property;
      const double            *b = B[e * no_points + q].data();
      const double             x = -0.5 + q * 0.125;
      double                   energy = 0.0;
      std::memset(out, 0, sizeof *out);
      if (p->H_and_dHdB != nullptr) p->H_and_dHdB(b, element, x, 0.2, -0.3, out->H, out->dHdB);
      p->H_and_energy(b, element, x, 0.2, -0.3, out->H, &out->coenergy, &energy);
   }
   int size() const { return (int)elements.size(); }
};
}  // namespace

static std::vector<EVALUATION> serial_results(const RACE_MODEL &model) {
   std::vector<EVALUATION> results(model.size() * RACE_MODEL::no_points);
   for (int e = 0; e < model.size(); e++)
      for (int q = 0; q < RACE_MODEL::no_points; q++)
         model.evaluate(e, q, &results[e * RACE_MODEL::no_points + q]);
   return results;
}

static bool same_bits(const std::vector<EVALUATION> &a, const std::vector<EVALUATION> &b) {
   return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

// libgomp is not built for ThreadSanitizer: the end of the region is handed
// over through an atomic so that the reads after it are ordered.
TEST(MagneticPropertyRace, OpenMPRegionMatchesOneThread) {
   in_child([] {
      const RACE_MODEL              model;
      const std::vector<EVALUATION> serial = serial_results(model);
      std::vector<EVALUATION>       parallel(serial.size());
      std::atomic<int>              no_finished{0};
      int                           no_threads = 0;
   #pragma omp parallel num_threads(4)
      {
   #pragma omp single
         no_threads = omp_get_num_threads();
   #pragma omp for schedule(dynamic, 3)
         for (int e = 0; e < model.size(); e++)
            for (int q = 0; q < RACE_MODEL::no_points; q++)
               model.evaluate(e, q, &parallel[e * RACE_MODEL::no_points + q]);
         no_finished.fetch_add(1, std::memory_order_release);
      }
      ASSERT_EQ(no_finished.load(std::memory_order_acquire), no_threads);
      EXPECT_TRUE(same_bits(serial, parallel));
      EXPECT_NE(serial[0].H[0], 0.0);
   });
}

// The same work on std::threads, each taking every fourth element: the form
// to run under ThreadSanitizer.
TEST(MagneticPropertyRace, StdThreadsMatchOneThread) {
   in_child([] {
      const RACE_MODEL              model;
      const std::vector<EVALUATION> serial = serial_results(model);
      std::vector<EVALUATION>       parallel(serial.size());
      std::vector<std::thread>      threads;
      for (int t = 0; t < 4; t++)
         threads.emplace_back([&, t] {
            for (int e = t; e < model.size(); e += 4)
               for (int q = 0; q < RACE_MODEL::no_points; q++)
                  model.evaluate(e, q, &parallel[e * RACE_MODEL::no_points + q]);
         });
      for (std::thread &thread : threads) thread.join();
      EXPECT_TRUE(same_bits(serial, parallel));
   });
}
