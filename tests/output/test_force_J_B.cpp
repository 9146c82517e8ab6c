// J x B forces on hand-set solutions: in a conductor with the uniform field
// of A = B0 x r / 2 and a uniform dA/dt = -E0 (no V), every element carries
// sigma (E0 x B0) V_e; the table lists only current-carrying materials.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "output/force_J_B.h"
#include "output/force_test_support.h"

namespace {

const double B0[3] = {0.2, -0.5, 0.8};   // T
const double E0[3] = {0.03, 0.01, -0.02};   // V/m

using ForceJB = ForceRun;

// The six numbers after the row's label, or NaN when the row is missing.
std::vector<double> row_after(const std::string &listing, const std::string &label) {
   const size_t at = listing.find(label);
   std::vector<double> values(6, NAN);
   if (at == std::string::npos) return values;
   const char *p = listing.c_str() + at + label.size();
   for (double &v : values) v = std::strtod(p, const_cast<char **>(&p));
   return values;
}

TEST_F(ForceJB, UniformCurrentInAUniformFieldGivesSigmaEcrossBPerVolume) {
   const double h = 0.01;
   build_block(2, h, [](int i, int, int) { return i == 0 ? PLATE : IRON; });
   set_edge_integrals(x, B0);
   const double A_dot[3] = {-E0[0], -E0[1], -E0[2]};
   set_uniform_edge_values(x_dot, A_dot);
   print_out.FORCE_J_B = 1;
   post_file_out.NODE_OUT = 1;
   std::vector<double> nodal(3 * (size_t)no_nodes, 7.0);
   force_J_B(element_forces.data(), nullptr, nodal.data());
   double f[3] = {E0[1] * B0[2] - E0[2] * B0[1], E0[2] * B0[0] - E0[0] * B0[2],
                  E0[0] * B0[1] - E0[1] * B0[0]};
   for (double &c : f) c *= SIGMA_PLATE * h * h * h;
   const double scale = std::sqrt(dot(f, f));
   double nodal_sum[3] = {0.0, 0.0, 0.0};
   for (int i = 0; i < no_nodes; i++)
      for (int c = 0; c < 3; c++) nodal_sum[c] += nodal[3 * i + c];
   for (int k = 0; k < no_v_elements; k++) {
      const bool plate = v_elements[k].material->id == PLATE;
      for (int c = 0; c < 3; c++)
         EXPECT_NEAR(element_forces[3 * k + c], plate ? f[c] : 0.0, 1e-12 * scale) << k << " " << c;
   }
   for (int c = 0; c < 3; c++) EXPECT_NEAR(nodal_sum[c], 4 * f[c], 1e-12 * scale);
   const std::string out = listing();
   EXPECT_NE(out.find("***   Total J*B Forces   ****"), std::string::npos) << out;
   EXPECT_EQ(out.find("   MAT       2"), std::string::npos) << "no current in iron";
   const std::vector<double> plate = row_after(out, "   MAT       3");
   const std::vector<double> total = row_after(out, "\n Total");
   for (int c = 0; c < 3; c++) {
      EXPECT_NEAR(plate[c], 4 * f[c], 1e-5 * 4 * scale);
      EXPECT_EQ(total[c], plate[c]);
   }
   // Torque about the origin: the elements' centres at x = h/2.
   double torque_truth[3] = {0.0, 0.0, 0.0};
   for (int k = 0; k < no_v_elements; k++) {
      if (v_elements[k].material->id != PLATE) continue;
      const double *p = v_elements[k].center;
      torque_truth[0] += p[1] * f[2] - p[2] * f[1];
      torque_truth[1] += p[2] * f[0] - p[0] * f[2];
      torque_truth[2] += p[0] * f[1] - p[1] * f[0];
   }
   for (int c = 0; c < 3; c++) EXPECT_NEAR(total[3 + c], torque_truth[c], 1e-5 * scale * h + 1e-20);
}

TEST_F(ForceJB, WideNumbersAndAveragedRunsPrintAsTheSwitchesSay) {
   build_block(1, 0.01, [](int, int, int) { return PLATE; });
   set_edge_integrals(x, B0);
   print_out.FORCE_J_B = 1;
   post_file_out.WIDE = 1;
   force_J_B(element_forces.data(), nullptr, nodal_forces.data());
   post_file_out.AVERAGE = 1;
   force_J_B(element_forces.data(), nullptr, nodal_forces.data());
   const std::string out = listing();
   EXPECT_NE(out.find("   MAT       3    0.00000000e+00    0.00000000e+00"), std::string::npos) << out;
   EXPECT_EQ(out.find("Total J*B"), out.rfind("Total J*B")) << "one table only";
}

}  // namespace
