// A ring conductor of rectangular section driven as an SDEFCOIL source by
// a current-driven supply, run by the real program on Gmsh tetrahedral
// meshes (NASTRAN bulk data, INPUT_MESH_FILE 3). The ring a <= r <= b,
// -h/2 <= z <= h/2 is modelled by one octant: B.n = 0 on x = 0 and y = 0,
// H.t = 0 on z = 0, the ring's upper half between its four bounding
// surfaces (inner and outer cylinder, bottom and top). Their distances give
// the part's two potentials, rising with r and with z, whose gradients'
// cross product is the uniform azimuthal J = I / (h (b - a)); the half
// section carries CURRENT 0.5 of the supply's current I.
//
// On the axis such a ring gives
//    Bz(z) = (mu0 J / 2) [F(z + h/2) - F(z - h/2)],
//    F(u) = u ln((b + sqrt(b^2 + u^2)) / (a + sqrt(a^2 + u^2))).
// Bz is harmonic in the air, so its mean over a ball about an axis point
// is its value there; the ball's part in the octant has the same mean by
// symmetry. The test takes the volume-weighted mean Bz of the elements
// whose centres lie in the ball, at the ring's centre and at z = (a + b)/2,
// on the mesh of size h and of 2h. The printed resistance is the loss of
// the unit drive, J^2 V / sigma over the modelled sector, J = CURRENT over
// its half section.
//
// The sector's radial sections on x = 0 and y = 0 are current surfaces
// (the ring's material conducts, CAL_Je 1). J . n on a face of a
// tetrahedron is the Jacobian of the two potentials over that face, so the
// current through a section is the area its image covers in the plane of
// the potentials: the unit square, whatever the mesh. Each section carries
// the half section's share of the supply to rounding: the sections'
// triangles face out of the sector, and the current, which runs
// anticlockwise seen from above (Bz > 0 on the axis), leaves through
// x = 0 and enters through y = 0.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "io/converted_mesh.h"
#include "source/program_run_support.h"
#include "support/run_directory_support.h"

namespace {

const double MU0 = 4e-7 * M_PI;
const double A_IN = 0.04, B_OUT = 0.06, HEIGHT = 0.02, SUPPLY_CURRENT = 1000.0;
const double J_RING = SUPPLY_CURRENT / (HEIGHT * (B_OUT - A_IN));
const double BALL = 0.02;   // radius of the averaging balls
const std::string FIXTURES = std::string(ZENDREL_FIXTURE_DIR) + "/gmsh/";

double F(double u) {
   return u * std::log((B_OUT + std::sqrt(B_OUT * B_OUT + u * u)) /
                       (A_IN + std::sqrt(A_IN * A_IN + u * u)));
}

double axis_Bz(double z) {
   return 0.5 * MU0 * J_RING * (F(z + HEIGHT / 2) - F(z - HEIGHT / 2));
}

// With `loop` the ring is air in a reduced-potential region and a LOOP COIL
// of the same section and current drives the run (the rest of the model
// total potential): the analytic coil against the meshed conductor.
std::string control_input(bool loop) {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 3;
   // KORVA post files with the B of every element ("magnetic").
   std::string s = with_element_post_files(static_run_leading_cards(cards), "0 0 1 0 0 0 0 0 0 0 0 0");
   s = replaced(s, "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n",
                "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 1\n");
   s = replaced(s, "* MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n",
                "* MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n"
                "* NO_SURFACES *\n2\n* MAT_ID_NOS *\n15 16\n");
   s = replaced(s, "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n",
                "* NO_BN0_PLANES *\n2\n*  CX  *  CY  *  CZ  *  C(m)  *\n1 0 0 0\n0 1 0 0\n"
                "* NO_HT0_PLANES *\n1\n*  CX  *  CY  *  CZ  *  C(m)  *\n0 0 1 0\n");
   std::ostringstream rest;
   rest << NO_PERIODIC_CARDS
        << material_cards(2, std::string(loop ? "1 1 0 0 1 0 0 0 0 0\n" : "1 0 0 1e6 1 0 0 0 0 0\n") +
                                 "2 0 0 0 1 0 0 0 0 0\n")
        << "* SOURCE *\nSOURCE\n";
   if (loop)
      rest << "COIL 1 1 1 0 0 1 0\nLOOP " << SUPPLY_CURRENT << " " << 0.5 * (A_IN + B_OUT) << " 0 "
           << B_OUT - A_IN << " " << HEIGHT << "\nEND\n* END *\nEND\n";
   else
      rest << "SDEFCOIL 1 1 0\n1 11 12 13 14 0.5 1e6 1\n" << ONE_CURRENT_SUPPLY << "END\n";
   rest << "* NO_DATA *\n1 0\n* TIME_ID * OPTION *\n1 0\n"
           "*   C0    *   C1    *   C2    *   C3     *   C4     *  C5    *   C6    *\n"
        << (loop ? 1.0 : SUPPLY_CURRENT)
        << " 0 0 0 0 0 0\n*  TEXP   *   TCYCLE  *    PHASE4   *\n0 0 0\n"
           "* NO_CURVES * NO_T_DEPEND_CURVES * NO_2D_B_H * NO_B_H_MAGNET_CURVES * NO_T_DEPEND_B_H_MAGNET_CURVES *\n"
           "0 0 0 0 0\n";
   return s + rest.str();
}

using POINT = std::array<double, 3>;

double tetrahedron_volume(const POINT &p0, const POINT &p1, const POINT &p2, const POINT &p3) {
   double u[3], v[3], w[3];
   for (size_t c = 0; c < 3; c++) u[c] = p1[c] - p0[c], v[c] = p2[c] - p0[c], w[c] = p3[c] - p0[c];
   return std::fabs(u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
                    u[2] * (v[0] * w[1] - v[1] * w[0])) / 6.0;
}

struct RING_RUN {
   bool                done = false;
   double              seconds = 0.0;
   std::vector<double> mean_Bz;     // at AXIS_POINTS
   std::vector<int>    elements;    // in each ball
   double              resistance = 0.0;
   std::vector<double> section_currents;   // through surfaces 15 and 16, as printed
};

const double AXIS_POINTS[] = {0.0, 0.5 * (A_IN + B_OUT)};

// The SDEFCOIL run's printed resistance and the currents through the
// sector's radial sections.
void read_conductor_rows(const std::string &output, RING_RUN *result) {
   const std::string label = "resistance (calculated from conductance ) of source series ID 1 is ";
   const size_t      at = output.find(label);
   EXPECT_NE(at, std::string::npos);
   if (at != std::string::npos) result->resistance = std::stod(output.substr(at + label.size()));
   const std::string table = "       Surface Mat_id         Current flux (A)            \n";
   const size_t      table_at = output.find(table);
   EXPECT_NE(table_at, std::string::npos);
   std::istringstream rows(table_at == std::string::npos ? "" : output.substr(table_at + table.size()));
   int         mat_id = 0;
   std::string colon;
   double      current = 0.0;
   for (int expected_id = 15; rows >> mat_id >> colon >> current && colon == ":"; expected_id++) {
      EXPECT_EQ(mat_id, expected_id);
      result->section_currents.push_back(current);
   }
}

RING_RUN run_ring(const std::string &fixture, bool loop = false) {
   RING_RUN         result;
   ScratchDirectory dir;
   write_whole_file(dir.file("pre_geom.nas"), read_whole_file(FIXTURES + fixture));
   write_whole_file(dir.file("input"), control_input(loop));
   const auto        start = std::chrono::steady_clock::now();
   const std::string failure = run_program(dir.path());
   result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
   EXPECT_EQ(failure, "") << read_whole_file(dir.file("check")).substr(0, 3000);
   if (!failure.empty()) return result;
   const std::string output = read_whole_file(dir.file("output"));
   if (!loop) read_conductor_rows(output, &result);
   const std::vector<KorvaBlock> mesh = parse_korva(read_whole_file(dir.file("pre_geom")));
   EXPECT_EQ(mesh.size(), 2u);
   if (mesh.size() != 2) return result;
   std::map<int, POINT> nodes;
   for (const KorvaNode &n : mesh[0].nodes) nodes[n.id] = {n.x[0], n.x[1], n.x[2]};
   const auto B = block_records(read_whole_file(dir.file("magnetic")), "EVAL   3");
   for (double z : AXIS_POINTS) {
      double sum[3] = {0, 0, 0}, volume = 0.0;
      int    count = 0;
      for (const KorvaElement &e : mesh[1].elements) {
         if (e.code != 304) continue;
         POINT corner[4], centre = {0, 0, 0};
         for (size_t k = 0; k < 4; k++) {
            corner[k] = nodes[e.nodes[k]];
            for (size_t c = 0; c < 3; c++) centre[c] += 0.25 * corner[k][c];
         }
         if (std::hypot(centre[0], centre[1], centre[2] - z) >= BALL) continue;
         EXPECT_EQ(e.property, 2) << e.id;
         const auto found = B.find(e.id);
         EXPECT_NE(found, B.end()) << e.id;
         if (found == B.end() || found->second.size() < 3) continue;
         const double v = tetrahedron_volume(corner[0], corner[1], corner[2], corner[3]);
         for (size_t c = 0; c < 3; c++) sum[c] += v * found->second[c];
         volume += v;
         count++;
      }
      EXPECT_GT(count, 0);
      if (count == 0) return result;
      result.mean_Bz.push_back(sum[2] / volume);
      result.elements.push_back(count);
   }
   result.done = true;
   return result;
}

TEST(SDefCoilRingRun, AxisFieldOfARingOfRectangularSectionFallsWithTheMeshSize) {
   const RING_RUN fine = run_ring("ring_octant.nas");
   const RING_RUN coarse = run_ring("ring_octant_coarse.nas");
   ASSERT_TRUE(fine.done && coarse.done);
   for (size_t p = 0; p < fine.mean_Bz.size(); p++) {
      const double truth = axis_Bz(AXIS_POINTS[p]);
      const double h_error = fine.mean_Bz[p] / truth - 1, h2_error = coarse.mean_Bz[p] / truth - 1;
      std::printf("Bz at z = %.3f: %.5e T against %.5e: h %.2f %% (%d elements), 2h %.2f %% (%d)\n",
                  AXIS_POINTS[p], fine.mean_Bz[p], truth, 100 * h_error, fine.elements[p],
                  100 * h2_error, coarse.elements[p]);
      EXPECT_LT(std::fabs(h_error), 0.03) << p;
      EXPECT_LT(std::fabs(h_error), std::fabs(h2_error)) << p;
   }
   std::printf("runs: h %.1f s, 2h %.1f s\n", fine.seconds, coarse.seconds);
   const double half_section = 0.5 * HEIGHT * (B_OUT - A_IN);
   const double sector = 0.25 * M_PI * (B_OUT * B_OUT - A_IN * A_IN) * 0.5 * HEIGHT;
   const double resistance = std::pow(0.5 / half_section, 2) * sector / 1e6;
   EXPECT_NEAR(fine.resistance, resistance, 0.01 * resistance);
   const double half_share = 0.5 * SUPPLY_CURRENT;
   for (const RING_RUN *run : {&fine, &coarse}) {
      ASSERT_EQ(run->section_currents.size(), 2u);
      std::printf("section currents %.8e A (x = 0), %.8e A (y = 0)\n", run->section_currents[0],
                  run->section_currents[1]);
      EXPECT_NEAR(run->section_currents[0], half_share, 1e-6 * half_share);
      EXPECT_NEAR(run->section_currents[1], -half_share, 1e-6 * half_share);
   }
}

// The same ring as an analytic LOOP COIL of its section on the coarse mesh,
// the conductor made reduced-potential air: the axis field meets the
// closed form within the meshed conductor's tolerance.
TEST(SDefCoilRingRun, ALoopCoilOfTheSameSectionOnTheSameMeshMeetsTheClosedForm) {
   const RING_RUN loop = run_ring("ring_octant_coarse.nas", true);
   ASSERT_TRUE(loop.done);
   for (size_t p = 0; p < loop.mean_Bz.size(); p++) {
      const double truth = axis_Bz(AXIS_POINTS[p]);
      std::printf("LOOP: Bz at z = %.3f: %.5e T against %.5e (%.2f %%)\n", AXIS_POINTS[p],
                  loop.mean_Bz[p], truth, 100 * (loop.mean_Bz[p] / truth - 1));
      EXPECT_NEAR(loop.mean_Bz[p], truth, 0.03 * truth) << p;
   }
}

}   // namespace
