// A permeable ball (mu_r 1000, radius 0.1 m) in the uniform field of a
// Helmholtz pair (two 1000 A loops of radius 0.5 m at z = +-0.25 m), run
// through the real program on a Gmsh tetrahedral mesh given as NASTRAN bulk
// data in large fields (INPUT_MESH_FILE 3). One octant is meshed: Bn0 on
// x = 0 and y = 0, Ht0 on z = 0. The ball and the air to r = 0.25 m are in
// the total region, the air of the coils in the reduced region. Inside the
// ball the field is uniform, 3 mu_r / (mu_r + 2) times the pair's centre
// field (4/5)^1.5 mu0 N I / R; the mean B of the "magnetic" element records
// with centres within 0.05 m of the centre is compared with it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "io/converted_mesh.h"
#include "source/program_run_support.h"

namespace {

const double MU0 = 1.2566370614359173e-6;
const double MU_R = 1000.0, CURRENT = 1000.0, LOOP_RADIUS = 0.5;
// First-order edge elements on this mesh (6905 tetrahedra) give the field
// inside 3.7 % low; the error falls as the air around the ball is refined
// (13 % with sizes twice as large, 1.7 % on a graded mesh of 30k
// tetrahedra, too slow for the suite).
const double SPHERE_TOLERANCE = 0.04;

std::string replaced(std::string text, const std::string &from, const std::string &to) {
   const size_t at = text.find(from);
   EXPECT_NE(at, std::string::npos) << from;
   if (at != std::string::npos) text.replace(at, from.size(), to);
   return text;
}

std::string control_input() {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 3;
   std::string s = static_run_leading_cards(cards);
   s = replaced(s, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   s = replaced(s, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 0\n",
                "COIL_OPTION * POST_FFT *\n2 1 0 0 0 0 0 0 0 0\n");
   s = replaced(s, "* COIL_FORCE *\n0 0 0 0 0 0 0 0 0 0 0 0\n",
                "* COIL_FORCE *\n0 0 1 0 0 0 0 0 0 0 0 0\n");
   s = replaced(s, "* MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n",
                "* MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n");
   s = replaced(s, "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n",
                "* NO_BN0_PLANES *\n2\n*  CX  *  CY  *  CZ  *  C(m)  *\n1 0 0 0\n0 1 0 0\n"
                "* NO_HT0_PLANES *\n1\n*  CX  *  CY  *  CZ  *  C(m)  *\n0 0 1 0\n");
   s += "* CYCLIC * SYMMETRICITY * SLIDE_NDIV * SLIDE_MAT_ID * FITTNESS * LINE_INPUT * N_CYCLIC * SLIDE_OPTION *\n"
        "0 0 0 0 0 0 0 0\n"
        "* NO_MAT_IDS * EXTEND_TOTAL * NO_SMAT_IDS *\n3 0 0\n"
        "* MAT_ID * POTENTIAL * B_H_CURVE_ID * SIGMA * MU * PACKING * ANISOTROPY * IRON_LOSS * SIGMA_DEPEND_ID * EPS *\n"
        "1 0 0 0 1000 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n3 1 0 0 1 0 0 0 0 0\n";
   return s + static_run_closing_cards("COIL 1 1 2 0 0 1 0\nLOOP 1000 0.5 0.25 0 0\n"
                                       "LOOP 1000 0.5 -0.25 0 0\n");
}

// The records of the block after the card that starts with `card`.
std::map<int, std::vector<double>> block_records(const std::string &text, const std::string &card) {
   std::map<int, std::vector<double>> records;
   std::istringstream                 in(text);
   std::string                        line;
   while (std::getline(in, line) && line.compare(0, card.size(), card) != 0) {}
   while (std::getline(in, line) && line != "      -1") {
      std::istringstream  fields(line);
      int                 number = 0;
      std::vector<double> values;
      fields >> number;
      for (double v; fields >> v;) values.push_back(v);
      records[number] = values;
   }
   return records;
}

}  // namespace

TEST(PermeableSphereRun, UniformFieldInsideTheBall) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input());
   write_whole_file(dir.file("pre_geom.nas"),
                    read_whole_file(std::string(ZENDREL_FIXTURE_DIR) + "/gmsh/sphere_octant.nas"));
   ASSERT_EQ(run_program(dir.path()), "");

   const std::vector<KorvaBlock> mesh = parse_korva(read_whole_file(dir.file("pre_geom")));
   ASSERT_EQ(mesh.size(), 2u);
   std::map<int, std::array<double, 3>> nodes;
   for (const KorvaNode &n : mesh[0].nodes) nodes[n.id] = {n.x[0], n.x[1], n.x[2]};
   const auto B = block_records(read_whole_file(dir.file("magnetic")), "EVAL   3");

   double sum[3] = {0, 0, 0};
   int    count = 0;
   for (const KorvaElement &e : mesh[1].elements) {
      double centre[3] = {0, 0, 0};
      for (int n : e.nodes)
         for (int c = 0; c < 3; c++) centre[c] += nodes[n][c] / e.nodes.size();
      if (std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]) >= 0.05)
         continue;
      ASSERT_EQ(e.property, 1);
      const auto found = B.find(e.id);
      ASSERT_NE(found, B.end()) << e.id;
      for (int c = 0; c < 3; c++) sum[c] += found->second[c];
      count++;
   }
   ASSERT_GE(count, 50);
   const double B0 = std::pow(0.8, 1.5) * MU0 * CURRENT / LOOP_RADIUS;
   const double inside = 3 * MU_R / (MU_R + 2) * B0;
   const double mean[3] = {sum[0] / count, sum[1] / count, sum[2] / count};
   std::printf("mean B inside (%d elements): %.5e %.5e %.5e T, closed form %.5e T, error %.2f %%\n",
               count, mean[0], mean[1], mean[2], inside, 100 * (mean[2] / inside - 1));
   EXPECT_NEAR(mean[2], inside, SPHERE_TOLERANCE * inside);
   EXPECT_LT(std::fabs(mean[0]), 0.01 * mean[2]);
   EXPECT_LT(std::fabs(mean[1]), 0.01 * mean[2]);
}
