// Magnetic and electric energies on the separate affine elements of the
// field tests, with exact edge values of a uniform B0 and node values of a
// uniform E0: every linear element stores B0^2 V / (2 mu) and
// eps E0^2 V / 2, at its centre and at its Gauss points alike; the AC
// average of re + j im fields is (|B_re|^2 + |B_im|^2) V / (4 mu).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "material/linear_property.h"
#include "material/magnetic_property.h"
#include "output/energy.h"
#include "output/quantity_run_support.h"

namespace {

const double MU0 = 1.2566370614359173e-6;
const double B0[3] = {0.3, -0.2, 0.5};
// Indexed from 0: entry m belongs to material m + 1, whose record is materials.records[m].
const double MU_R[3] = {1.0, 4.0, 10.0};

// Gives materials 1 to 3 constant permeabilities and leaves the exact edge integrals of B0 in x,
// so that a test can compare each region's energy with a closed form. Tests that need another
// field build their own vector or fill x_dot.
class Energies : public QuantityRun {
 protected:
   // Owned by the fixture: the material records only borrow these pointers, and TearDown frees
   // them.
   _MagneticProperty *linear[3] = {};

   void SetUp() override {
      QuantityRun::SetUp();
      for (int m = 0; m < 3; m++) {
         linear[m] = create_Magnetic_Property(MAGNETIC_LINEAR);
         auto *mu = static_cast<_LinearProperty *>(linear[m]->parameter);
         mu->kind = 1;
         mu->value.real = MU0 * MU_R[m];
         materials.records[(size_t)m].magnetic_property = linear[m];
      }
      // Has to come first: the volume loop and the edge integrals below work on the elements and
      // numbering it creates.
      build_and_number(first_order_elements());
      // The element matrices of pre-processing would have stored the volumes.
      for (int i = 0; i < no_v_elements; i++)
         v_elements[i].volume = fixture[(size_t)v_elements[i].number - 1].volume();
      set_edge_integrals(x, B0);
      prepare_PlayModel_iron_loss_files();
   }
   void TearDown() override {
      magnetic_energy_output_close();
      // The switch is global and the loops over {0, 1} leave it at 1, so without this reset the
      // next test would start in Gauss-point mode.
      use_mat_property_at_gauss_points = 0;
      for (_MagneticProperty *p : linear) {
         // The parameter block is reached through the property, so it has to be freed first.
         FREE(&p->parameter, "parameter");
         FREE(&p, "MagneticProperty");
      }
      QuantityRun::TearDown();
   }

   // sum over the elements of material m of the energy density times V
   double truth(int m, double density) const {
      double sum = 0.0;
      // m counts from 0 while the fixture's material numbers count from 1, hence m + 1.
      for (const FIXTURE_ELEMENT &e : fixture)
         if (e.material == m + 1) sum += density * e.volume();
      return sum;
   }
   double magnetic_truth(int m) const {
      // B0 . B0 = 0.09 + 0.04 + 0.25 = 0.38, so for m = 1 (relative permeability 4) the density is
      // 0.38 / (8 MU0), about 3.78e4 J/m^3.
      return truth(m, dot(B0, B0) / (2 * MU0 * MU_R[m]));
   }
};

TEST_F(Energies, UniformFieldAtCentresAndGaussPoints) {
   // Both passes are held to the same truth, so totals carried over from the first call would show
   // up as doubled values in the second.
   for (int points : {0, 1}) {
      SCOPED_TRACE(points);
      use_mat_property_at_gauss_points = points;
      print_magnetic_energy();
      for (int m = 0; m < 3; m++) {
         EXPECT_NEAR(energy_in_regions[m], magnetic_truth(m), 1e-12 * magnetic_truth(m));
         EXPECT_NEAR(co_energy_in_regions[m], magnetic_truth(m), 1e-12 * magnetic_truth(m));
      }
   }
   char row[120];
   // The BH/2 column is filled from the energy again, because in a linear material the two are
   // equal.
   snprintf(row, sizeof row, "         %4d      %11.4e      %11.4e      %11.4e\n", 2,
            energy_in_regions[1], co_energy_in_regions[1], energy_in_regions[1]);
   const std::string out = listing();
   EXPECT_NE(out.find("*** Total magnetic energy in regions  **********************\n"
                      "        MAT No.       energy (J)        co_energy (J)     BH/2 (J)\n"),
             std::string::npos);
   EXPECT_NE(out.find(row), std::string::npos) << out;
   EXPECT_NE(out.find("        Total     "), std::string::npos);
   EXPECT_NE(json().find("MAGNETIC_ENERGY"), std::string::npos);
}

TEST_F(Energies, ReducedRegionsLeaveTheTableAndWideNumbers) {
   materials.records[2].flags2 = 1;   // material 3 in a reduced region
   for (int i = 0; i < no_v_elements; i++)
      if (v_elements[i].material->id == 3) v_elements[i].rgn = 1;
   post_file_out.WIDE = 1;
   print_magnetic_energy();
   EXPECT_EQ(energy_in_regions[2], 0.0);
   const std::string out = listing();
   // Twelve blanks, the 3 and six blanks are how a row of the table would begin for material 3, so
   // finding none shows that the row was left out, not printed as zero.
   EXPECT_EQ(out.find("            3      "), std::string::npos) << out;
   char total[160];
   const double W = magnetic_truth(0) + magnetic_truth(1);
   // With WIDE set the columns carry eight decimals instead of four, and the total is expected to
   // add up materials 1 and 2 only.
   snprintf(total, sizeof total, "        Total     %16.8e      %16.8e      %16.8e\n\n",
            energy_in_regions[0] + energy_in_regions[1], co_energy_in_regions[0] + co_energy_in_regions[1],
            energy_in_regions[0] + energy_in_regions[1]);
   EXPECT_NE(out.find(total), std::string::npos) << out;
   EXPECT_NEAR(energy_in_regions[0] + energy_in_regions[1], W, 1e-12 * W);
}

TEST_F(Energies, OneCycleAverageOfAComplexField) {
   const double B1[3] = {0.1, 0.4, -0.2};
   std::vector<double> re(x.size(), 0.0), im(x.size(), 0.0);
   set_edge_integrals(re, B0);
   set_edge_integrals(im, B1);
   std::vector<double> X(2 * x.size());
   // Complex unknowns are interleaved: unknown k has its real part at 2k and its imaginary part at
   // 2k + 1.
   for (size_t k = 0; k < x.size(); k++) X[2 * k] = re[k], X[2 * k + 1] = im[k];
   std::vector<double> W(3);
   total_magnetic_energy_in_AC(314.0, X.data(), W.data());
   for (int m = 0; m < 3; m++) {
      // The 4 is the 2 of the energy density times the 2 of averaging a squared sinusoid over a
      // cycle. Here the squares add up to 0.38 + 0.21 = 0.59, which gives about 1.17e5 J/m^3 in
      // material 1.
      const double expected = truth(m, (dot(B0, B0) + dot(B1, B1)) / (4 * MU0 * MU_R[m]));
      EXPECT_NEAR(W[(size_t)m], expected, 1e-12 * expected);
   }
   print_magnetic_energy_in_AC(314.0, X.data());
   char row[80];
   snprintf(row, sizeof row, "         %4d      %11.4e\n", 3, W[2]);
   EXPECT_NE(listing().find(std::string("*** Average magnetic energy in regions  **********************\n"
                                        "        MAT No.       energy (J) \n")),
             std::string::npos);
   EXPECT_NE(listing().find(row), std::string::npos);
   EXPECT_NE(listing().find("         Total     "), std::string::npos);
}

// One permittivity record in "element_e_matrices", for the hexahedron: the
// edge block i + 1 on its diagonal, zeros elsewhere. The average is then
// omega^2 / 4 times the sum of (i + 1) (re_i^2 + im_i^2) over its edges.
TEST_F(Energies, ElectricAverageFromTheStoredPermittivityMatrix) {
   const double B1[3] = {0.1, 0.4, -0.2}, omega = 2 * M_PI * 50;
   const _V_ELEMENT *hexa = &v_elements[0];
   ASSERT_EQ(hexa->number, 1);
   // Size of a packed lower triangle over edges and then nodes: 12 edges and 8 nodes make 20 rows
   // and 20 * 21 / 2 = 210 values.
   const int ne = hexa->type->no_edges, nn = hexa->type->no_nodes, n = (ne + nn) * (ne + nn + 1) / 2;
   std::vector<double> values((size_t)n, 0.0);
   // index walks the triangle row by row, so the diagonal of row i lands at i (i + 3) / 2: 0, 2, 5
   // and so on.
   for (int i = 0, index = 0; i < ne + nn; i++)
      for (int j = 0; j <= i; j++, index++) values[(size_t)index] = i < ne && j == i ? i + 1.0 : 0.0;
   FILE *f = fopen(dir.file("element_e_matrices").c_str(), "wb");
   // The record is led by the element number and its count of values; a lone -1 follows the last
   // record.
   const int32_t head[2] = {1, n}, end = -1;
   fwrite(head, sizeof head, 1, f);
   fwrite(values.data(), sizeof(double), values.size(), f);
   fwrite(&end, sizeof end, 1, f);
   // Closing flushes the buffered record, which must be on disk before the energy routine reads
   // it.
   fclose(f);
   std::vector<double> re(x.size(), 0.0), im(x.size(), 0.0);
   set_edge_integrals(re, B0);
   set_edge_integrals(im, B1);
   std::vector<double> X(2 * x.size());
   for (size_t k = 0; k < x.size(); k++) X[2 * k] = re[k], X[2 * k + 1] = im[k];
   double sum = 0.0;
   for (int j = 0; j < ne; j++) {
      const _EDGE *e = hexa->edges[j];
      const double re_j = line_integral(B0, e->start, e->end), im_j = line_integral(B1, e->start, e->end);
      // Only squares enter because the matrix is diagonal, so the direction in which an edge is
      // stored does not affect the sum.
      sum += (j + 1.0) * (re_j * re_j + im_j * im_j);
   }
   std::vector<double> W(3);
   total_electric_energy_in_AC(omega, X.data(), W.data());
   const double expected = omega * omega / 4 * sum;
   // A zero expectation would also make the tolerance below zero and let an all-zero result pass.
   EXPECT_GT(expected, 0.0);
   EXPECT_NEAR(W[0], expected, 1e-12 * expected);
   EXPECT_EQ(W[1], 0.0);
   print_electric_energy_in_AC(omega, X.data());
   EXPECT_NE(listing().find("*** Average electric energy in regions  **********************\n"),
             std::string::npos);
}

TEST_F(Energies, ElectricEnergyOfAUniformField) {
   const double     E0[3] = {2.0e3, -1.0e3, 0.5e3}, eps = 4.0 * 8.854187817e-12;
   _LinearProperty  permittivity = {};
   permittivity.kind = 1;
   permittivity.value.real = eps;
   // Only material 1 is given a permittivity here, which is why region 2 must come out as exactly
   // 0. The record points at a local variable.
   materials.records[0].eps = &permittivity;
   // V = -E0 . r, through its time integral's derivative
   set_node_values(x_dot, [&](const _NODE *n) { return -(E0[0] * n->x + E0[1] * n->y + E0[2] * n->z); });
   electric_energy_output_prepare();
   for (int points : {0, 1}) {
      use_mat_property_at_gauss_points = points;
      print_electric_energy();
      // E0 . E0 = 5.25e6, so the density is eps * 2.625e6, about 9.30e-5 J/m^3.
      const double expected = truth(0, eps * dot(E0, E0) / 2);
      EXPECT_NEAR(electric_energy_in_regions[0], expected, 1e-9 * expected);
      EXPECT_EQ(electric_energy_in_regions[0], co_electric_energy_in_regions[0]);
      EXPECT_EQ(electric_energy_in_regions[1], 0.0);
   }
   electric_energy_output_close();
   // permittivity dies with this test, so the record must not keep its address into TearDown.
   materials.records[0].eps = nullptr;
   EXPECT_NE(listing().find("*** Total electric energy in regions  **********************\n"
                            "        MAT No.       energy (J)        co_energy (J)\n"),
             std::string::npos);
}

}  // namespace
