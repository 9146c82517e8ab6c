// The EXMAG element against the uniformly magnetized cube: Bz on the axis
// of a cube of side 1 m with M = 1 T along z, near (1.5 m from the centre,
// the cuboid's closed form) and far (10 m, the dipole of moment M V / mu0),
// on one element and on eight; A against the dipole's potential; the files
// and their faults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "element/gauss.h"
#include "io/block_reader_run.h"
#include "mesh/magnetization_file.h"
#include "output/korva_box_support.h"
#include "source/coil_element.h"
#include "support/test_support.h"
#include "utility/files.h"

namespace {

// The cube [-0.5, 0.5]^3 cut into n^3 elements of material 1.
std::string cube_mesh(int n) {
   KORVA_BOX box;
   for (int k = 0; k <= n; k++) {
      const double v = -0.5 + (double)k / n;
      box.xs.push_back(v), box.ys.push_back(v), box.zs.push_back(v);
   }
   return korva_box_text(box, [](double, double, double) { return 1; }, {}, {});
}

// One STEP with an EVAL block per entry of `steps`: elements 1..count,
// each with M = (0, 0, mz).
std::string magnetization_file(int count, const std::vector<double> &steps,
                               const std::vector<int> &order = {}) {
   std::ostringstream s;
   for (size_t st = 0; st < steps.size(); st++) {
      s << "STEP\n" << st + 1 << " 1 " << st << ".0\nEVAL MAGNETIZATION\n";
      for (int k = 0; k < count; k++) {
         const int number = order.empty() ? k + 1 : order[(size_t)k];
         s << number << " 0.0 0.0 " << steps[st] << " 0.0\n";
      }
      s << "-1\n";
   }
   return s.str();
}

// Bz on the axis of the cuboid |x| <= a, |y| <= b, |z| <= c with
// polarization J along z, at height z > c.
double cuboid_Bz(double J, double a, double b, double c, double z) {
   const auto term = [&](double d) { return std::atan(a * b / (d * std::sqrt(a * a + b * b + d * d))); };
   return J / M_PI * (term(z - c) - term(z + c));
}

struct FIELDS {
   double near_Bz, far_Bz, far_A[3];
};

// Reads the body with POINTS_IN_1D 3 and prints the fields.
CardRun exmag_run(const std::string &mesh, const std::string &magnetization) {
   return run_block_reader("", [mesh, magnetization] {
      set_v_element_types();
      set_gauss(create_gauss(3, 3, 5));
      const std::string dir = run_directory;
      if (!mesh.empty()) write_whole_file(dir + "EXMAG_mesh", mesh);
      if (!magnetization.empty()) write_whole_file(dir + "EXMAG_magnetization", magnetization);
      EXMAG_FIELD body;
      body.Read(nullptr);
      const double near[3] = {0, 0, 1.5}, far[3] = {0, 0, 10.0}, side[3] = {3.0, -1.0, 2.0};
      double B[3], A[3];
      body.B_Field(near, B, nullptr);
      printf("near = %.17g\n", B[2]);
      body.B_Field(far, B, nullptr);
      printf("far = %.17g\n", B[2]);
      body.A_Field(side, A, nullptr);
      printf("A = %.17g %.17g %.17g\n", A[0], A[1], A[2]);
   });
}

double printed(const std::string &out, const std::string &name, int index = 0) {
   const size_t at = out.find(name + " = ");
   if (at == std::string::npos) return NAN;
   const char *p = out.c_str() + at + name.size() + 3;
   double value = NAN;
   for (int k = 0; k <= index; k++) value = std::strtod(p, const_cast<char **>(&p));
   return value;
}

// Only the first step counts: the second carries M = 5 T.
TEST(ExternalMagnetization, CubeNearAndFar) {
   const double near_truth = cuboid_Bz(1.0, 0.5, 0.5, 0.5, 1.5);
   EXPECT_NEAR(near_truth, 0.0453592908, 1e-9);
   const double far_truth = 1.0 * 1.0 / (2 * M_PI * 1000.0);
   const struct {
      int    n;
      double near_tolerance;
   } cases[] = {{1, 2e-3}, {2, 2e-5}};
   for (const auto &c : cases) {
      SCOPED_TRACE(std::to_string(c.n * c.n * c.n) + " elements");
      const int count = c.n * c.n * c.n;
      const CardRun run = exmag_run(cube_mesh(c.n), magnetization_file(count, {1.0, 5.0}));
      ASSERT_EQ(run.child.status, 0) << run.child.err << run.check;
      const std::string &out = run.child.out;
      EXPECT_NEAR(printed(out, "near"), near_truth, c.near_tolerance * near_truth);
      EXPECT_NEAR(printed(out, "far"), far_truth, 1e-4 * far_truth);
      // The dipole's potential M V x R / (4 pi r^3) at (3, -1, 2).
      const double R[3] = {3.0, -1.0, 2.0}, r = std::sqrt(14.0);
      const double s = 1.0 / (4 * M_PI * r * r * r);
      EXPECT_NEAR(printed(out, "A", 0), -R[1] * s, 1e-3 * s);
      EXPECT_NEAR(printed(out, "A", 1), R[0] * s, 1e-3 * s);
      EXPECT_NEAR(printed(out, "A", 2), 0.0, 1e-9 * s);
      char note[160];
      snprintf(note, sizeof note,
               "*** EXMAG_magnetization file has been read ******************\n"
               "    Number of elements    %d : min 1 : max %d\n\n",
               count, count);
      EXPECT_NE(run.check.find(note), std::string::npos) << run.check;
   }
}

TEST(ExternalMagnetization, FaultsOfTheFiles) {
   const std::string mesh = cube_mesh(2);
   const struct {
      const char *name;
      std::string mesh, magnetization;
      const char *message;
   } cases[] = {
      {"records out of mesh order", mesh, magnetization_file(8, {1.0}, {1, 2, 3, 5, 4, 6, 7, 8}),
       "メッシュと磁化の要素数が一致しません．\n"},
      {"no mesh", "", magnetization_file(8, {1.0}), "****  file EXMAG_mesh cannot be opened **** \n"},
      {"short value line", mesh, "STEP\n1 1 0.0\nEVAL M\n1 0.0 0.0 1.0\n-1\n",
       "****  file EXMAG_magnetization is damaged (a value line does not give five numbers). Job "
       "stops. ****\n"},
      {"blocks of different lengths", mesh,
       magnetization_file(8, {1.0}) + "STEP\n2 1 1.0\nEVAL M\n1 0 0 1 0\n-1\n",
       "****  file EXMAG_magnetization is damaged (its EVAL blocks differ in length). Job stops. "
       "****\n"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const CardRun run = exmag_run(c.mesh, c.magnetization);
      EXPECT_EQ(run.child.status, 1);
      EXPECT_NE(run.child.err.find(c.message), std::string::npos) << run.child.err;
   }
}

}  // namespace
