// Result quantities of real runs on structured KORVA meshes.
//
// A filament-section ring (radius 0.1 m, 1000 A, 5 mm section) lies in a
// reduced-potential block of air (|x|, |y| <= 0.125 m, |z| <= 0.025 m)
// inside total-potential air out to 1 m. A flux loop of mesh edges, the
// square |x| = |y| = 0.15 m at z = 0.05 m, must enclose the circulation of
// the ring's closed-form A_phi along the same square; the loop given by
// node numbers and by line elements of the mesh file agree; the error falls
// with the mesh. The same run integrates B of the ring alone (its COIL
// series) at points, against the closed-form loop field.
#include <gtest/gtest.h>
#include <omp.h>
#include <algorithm>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "io/converted_mesh.h"
#include "output/korva_box_support.h"
#include "output/loop_field_support.h"
#include "output/timed_run_support.h"
#include "source/program_run_support.h"

namespace {

const double MU0 = 1.2566370614359173e-6;
const double RADIUS = 0.1, CURRENT = 1000.0, SIDE = 0.15, HEIGHT = 0.05;

// The closed-form vector potential of the filament ring (azimuthal, Wb/m)
// and its flux density at a point.
double A_phi(double rho, double z) {
   const double k2 = 4 * RADIUS * rho / ((RADIUS + rho) * (RADIUS + rho) + z * z);
   const double k = std::sqrt(k2);
   return MU0 * CURRENT / (M_PI * k) * std::sqrt(RADIUS / rho) *
          ((1 - k2 / 2) * std::comp_ellint_1(k) - std::comp_ellint_2(k));
}

void ring_B(double x, double y, double z, double B[3]) {
   const double point[3] = {x, y, z};
   loop_B(CURRENT, RADIUS, 0.0, point, B);
}

// The circulation of A along the closed polygon, 8 Gauss points a side.
double circulation(const std::vector<std::array<double, 3>> &polygon) {
   static const double xg[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267,
                                0.9602898564975363};
   static const double wg[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745,
                                0.1012285362903763};
   double sum = 0.0;
   for (size_t s = 0; s + 1 < polygon.size(); s++) {
      const auto &p = polygon[s], &q = polygon[s + 1];
      const double d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
      for (int g = 0; g < 8; g++) {
         const double t = 0.5 + 0.5 * (g < 4 ? -xg[g] : xg[g - 4]), w = 0.5 * wg[g % 4];
         const double x = p[0] + t * d[0], y = p[1] + t * d[1], z = p[2] + t * d[2];
         const double rho = std::hypot(x, y), A = A_phi(rho, z);
         sum += w * A * (-y / rho * d[0] + x / rho * d[1]);
      }
   }
   return sum;
}

KORVA_BOX ring_box(int refinements) {
   KORVA_BOX b;
   const std::vector<double> plane = mirrored({0.0, 0.0625, 0.125, SIDE, 0.2, 0.3, 0.5, 1.0});
   const std::vector<double> height = mirrored({0.0, 0.025, HEIGHT, 0.1, 0.2, 0.4, 1.0});
   b.xs = b.ys = plane;
   b.zs = height;
   for (int r = 0; r < refinements; r++) {
      b.xs = b.ys = refined(b.xs);
      b.zs = refined(b.zs);
   }
   return b;
}

// The square's node chain, counter-clockwise seen from +z, closed.
std::vector<int> square_nodes(const KORVA_BOX &b) {
   const int k = KORVA_BOX::index_of(b.zs, HEIGHT);
   const int lo = KORVA_BOX::index_of(b.xs, -SIDE), hi = KORVA_BOX::index_of(b.xs, SIDE);
   std::vector<int> chain;
   for (int i = lo; i < hi; i++) chain.push_back(b.node(i, lo, k));
   for (int j = lo; j < hi; j++) chain.push_back(b.node(hi, j, k));
   for (int i = hi; i > lo; i--) chain.push_back(b.node(i, hi, k));
   for (int j = hi; j > lo; j--) chain.push_back(b.node(lo, j, k));
   chain.push_back(chain.front());
   return chain;
}

const std::vector<std::array<double, 3>> B_points = {
    {0.0, 0.0, 0.0}, {0.0, 0.0, 0.1}, {0.05, 0.02, 0.03}, {0.2, -0.1, 0.15}, {0.12, 0.0, 0.0}};

std::string control_input(const KORVA_BOX &b, int read_option) {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 2;
   std::string leading = static_run_leading_cards(cards);
   leading = replaced(leading, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                      "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   leading = replaced(leading, "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n",
                      "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 3 0\n");
   leading = replaced(leading, "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n",
                      "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 1 0\n");
   std::ostringstream blocks;
   blocks << "* NO_LOOPS * READ_OPTION *\n1 " << read_option << "\n";
   if (read_option == 0) {
      const std::vector<int> chain = square_nodes(b);
      blocks << "* NO_NODES *\n" << chain.size() << "\n* NODE_IDS *\n";
      for (size_t k = 0; k < chain.size(); k++)
         blocks << chain[k] << (k % 10 == 9 || k + 1 == chain.size() ? "\n" : " ");
   } else {
      blocks << "* LINE_MAT_IDS *\n5\n";
   }
   blocks << "* XSYMMETRY * YSYMMETRY * ZSYMMETRY * ROTATION *\n0 0 0 1\n"
          << "* NO_POINTS * NO_MAT_IDS * NO_COIL_SERIES * INTEG_OPT * MESH_INPUT *\n"
          << B_points.size() << " 0 1 0 0\n";
   for (const auto &p : B_points) blocks << p[0] << " " << p[1] << " " << p[2] << "\n";
   blocks << "* COIL_SERIES *\n1\n";
   const std::string energy_card = "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n";
   leading = replaced(leading, energy_card, energy_card + blocks.str());
   return leading + NO_PERIODIC_CARDS +
          material_cards(2, "1 1 0 0 1 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n") +
          static_run_closing_cards("COIL 1 1 1 0 0 1 0\nLOOP 1000 0.1 0 0.005 0.005\n");
}

std::string mesh_text(const KORVA_BOX &b) {
   const std::vector<int>  chain = square_nodes(b);
   std::vector<KORVA_LINE> lines;
   for (size_t k = 0; k + 1 < chain.size(); k++) lines.push_back({chain[k], chain[k + 1], 5});
   return korva_box_text(
       b,
       [](double x, double y, double z) {
          return std::fabs(x) < 0.125 && std::fabs(y) < 0.125 && std::fabs(z) < 0.025 ? 1 : 2;
       },
       {}, lines);
}

struct RING_RUN {
   double              flux = 0.0;
   std::vector<double> B;   // 3 per point
   double              seconds = 0.0;
};

RING_RUN run_ring(int refinements, int read_option) {
   RING_RUN         result;
   ScratchDirectory dir;
   const KORVA_BOX  b = ring_box(refinements);
   write_whole_file(dir.file("pre_geom"), mesh_text(b));
   write_whole_file(dir.file("input"), control_input(b, read_option));
   if (!timed_run(dir, &result.seconds, 4000)) return result;
   const std::string out = read_whole_file(dir.file("output"));
   size_t            at = out.find("          Loop No         Magnetic flux (Wb)");
   EXPECT_NE(at, std::string::npos) << out;
   if (at == std::string::npos) return result;
   at = out.find('\n', at) + 1;
   int number = 0;
   EXPECT_EQ(sscanf(out.c_str() + at, "%d : %lf", &number, &result.flux), 2);
   at = out.find("|B| \n", out.find("B by v_element integration (T)"));
   EXPECT_NE(at, std::string::npos);
   std::istringstream rows(out.substr(at + 5));
   for (size_t p = 0; p < B_points.size(); p++) {
      int    n;
      double x, y, z, bx, by, bz, magnitude;
      rows >> n >> x >> y >> z >> bx >> by >> bz >> magnitude;
      result.B.insert(result.B.end(), {bx, by, bz});
   }
   return result;
}

TEST(QuantityRuns, FluxLoopAroundARingAndItsFieldAtPoints) {
   const double truth = circulation({{-SIDE, -SIDE, HEIGHT},
                                     {SIDE, -SIDE, HEIGHT},
                                     {SIDE, SIDE, HEIGHT},
                                     {-SIDE, SIDE, HEIGHT},
                                     {-SIDE, -SIDE, HEIGHT}});
   const RING_RUN coarse = run_ring(0, 0);
   const RING_RUN lines = run_ring(0, 1);
   const RING_RUN fine = run_ring(1, 0);
   const double   coarse_error = std::fabs(coarse.flux / truth - 1);
   const double   fine_error = std::fabs(fine.flux / truth - 1);
   std::printf("ring flux truth %.6e Wb; h %.6e (%.2e, %.1f s), h/2 %.6e (%.2e, %.1f s), lines %.1f s\n",
               truth, coarse.flux, coarse_error, coarse.seconds, fine.flux, fine_error, fine.seconds,
               lines.seconds);
   EXPECT_LT(fine_error, 0.01);
   EXPECT_LT(fine_error, coarse_error);
   EXPECT_NEAR(lines.flux, coarse.flux, 1e-9 * std::fabs(truth));
   ASSERT_EQ(coarse.B.size(), 3 * B_points.size());
   for (size_t p = 0; p < B_points.size(); p++) {
      double B[3];
      ring_B(B_points[p][0], B_points[p][1], B_points[p][2], B);
      const double scale = std::sqrt(B[0] * B[0] + B[1] * B[1] + B[2] * B[2]);
      for (int c = 0; c < 3; c++) EXPECT_NEAR(coarse.B[3 * p + (size_t)c], B[c], 1e-3 * scale) << p;
   }
}

}  // namespace

namespace {

// The same ring in one octant of a Gmsh tetrahedral mesh (Bn0 on x = 0 and
// y = 0, Ht0 on z = 0, the ring in a reduced-potential box): a flux surface
// of the mesh's triangles, the quarter disk of radius 0.15 m at z = 0.05 m,
// must carry the circulation of the closed-form A_phi around its triangles
// (its rim: the radii lie on planes where A has no tangential part), and
// its average B is that flux over the triangles' area. The "flux" file's
// B_normal times each triangle's area adds up to the same flux.
struct DISK_RUN {
   double flux = 0.0, B_average = 0.0;        // the listing's row
   double truth = 0.0, area = 0.0;            // from the converted mesh
   double flux_from_file = 0.0, seconds = 0.0;
   size_t triangles = 0;
};

std::string disk_input() {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 3;
   std::string s = static_run_leading_cards(cards);
   s = replaced(s, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n", "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   s = replaced(s, "COIL_OPTION * POST_FFT *\n0 1 1 0 0 0 0 0 0 0\n", "COIL_OPTION * POST_FFT *\n0 1 1 0 0 1 0 0 0 0\n");
   s = replaced(s, "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n",
                "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 1 0\n");
   s = replaced(s, "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n",
                "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
                "* NO_LOOPS * READ_OPTION *\n1 2\n* MAT_IDS *\n5\n");
   s = replaced(s, "* NO_BN0_PLANES *\n0\n* NO_HT0_PLANES *\n0\n",
                "* NO_BN0_PLANES *\n2\n*  CX  *  CY  *  CZ  *  C(m)  *\n1 0 0 0\n0 1 0 0\n"
                "* NO_HT0_PLANES *\n1\n*  CX  *  CY  *  CZ  *  C(m)  *\n0 0 1 0\n");
   return s + NO_PERIODIC_CARDS +
          material_cards(2, "1 1 0 0 1 0 0 0 0 0\n2 0 0 0 1 0 0 0 0 0\n") +
          static_run_closing_cards("COIL 1 1 1 0 0 1 0\nLOOP 1000 0.1 0 0.005 0.005\n");
}

DISK_RUN run_disk(const char *fixture) {
   DISK_RUN         result;
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), disk_input());
   write_whole_file(dir.file("pre_geom.nas"),
                    read_whole_file(std::string(ZENDREL_FIXTURE_DIR) + "/gmsh/" + fixture));
   if (!timed_run(dir, &result.seconds, 4000)) return result;
   const std::string out = read_whole_file(dir.file("output"));
   const size_t      at = out.find("Average of B on surface (T)\n");
   EXPECT_NE(at, std::string::npos) << out;
   if (at == std::string::npos) return result;
   int id = 0;
   EXPECT_EQ(sscanf(out.c_str() + out.find('\n', at) + 1, "%d : %lf %lf", &id, &result.flux, &result.B_average), 3);
   EXPECT_EQ(id, 5);

   // The triangles of material 5 of the converted mesh, by element number.
   const std::vector<KorvaBlock> mesh = parse_korva(read_whole_file(dir.file("pre_geom")));
   EXPECT_EQ(mesh.size(), 2u);
   if (mesh.size() != 2) return result;
   std::map<int, std::array<double, 3>> nodes;
   for (const KorvaNode &n : mesh[0].nodes) nodes[n.id] = {n.x[0], n.x[1], n.x[2]};
   std::map<int, double> area_of;
   for (const KorvaElement &e : mesh[1].elements) {
      if (e.code != 203 || e.property != 5) continue;
      const auto &p = nodes[e.nodes[0]], &q = nodes[e.nodes[1]], &r = nodes[e.nodes[2]];
      result.truth += circulation({p, q, r, p});
      const double u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, v[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
      const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      area_of[e.id] = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
      result.area += area_of[e.id];
   }
   result.triangles = area_of.size();

   // "flux": surface, element, centre and B_normal per triangle.
   std::istringstream rows(read_whole_file(dir.file("flux")));
   std::string        line;
   size_t             listed = 0;
   while (std::getline(rows, line)) {
      int    surface = 0, element = 0;
      double x, y, z, B_normal;
      if (sscanf(line.c_str(), "%d %d %lf %lf %lf %lf", &surface, &element, &x, &y, &z, &B_normal) != 6) continue;
      const auto found = area_of.find(element);
      EXPECT_TRUE(surface == 5 && found != area_of.end()) << line;
      if (found == area_of.end()) continue;
      result.flux_from_file += B_normal * found->second;
      listed++;
   }
   EXPECT_EQ(listed, result.triangles);
   return result;
}

TEST(QuantityRuns, FluxSurfaceOnAGmshDisk) {
   const DISK_RUN coarse = run_disk("disk_octant_0.02.nas");
   const DISK_RUN fine = run_disk("disk_octant_0.01.nas");
   for (const DISK_RUN *r : {&coarse, &fine}) {
      ASSERT_GT(r->triangles, 0u);
      EXPECT_NEAR(r->area, M_PI * 0.15 * 0.15 / 4, 0.01 * r->area);   // the inscribed polygon
      EXPECT_NEAR(r->B_average, r->flux / r->area, 1e-6 * std::fabs(r->B_average));
      EXPECT_NEAR(r->flux_from_file, r->flux, 1e-6 * std::fabs(r->flux));
   }
   const double coarse_error = std::fabs(coarse.flux / coarse.truth - 1);
   const double fine_error = std::fabs(fine.flux / fine.truth - 1);
   std::printf("quarter disk flux: h %.6e Wb vs %.6e (%.2e, %zu triangles, %.1f s); "
               "h/2 %.6e Wb vs %.6e (%.2e, %zu triangles, %.1f s); B_avg %.6e T vs %.6e T\n",
               coarse.flux, coarse.truth, coarse_error, coarse.triangles, coarse.seconds, fine.flux, fine.truth,
               fine_error, fine.triangles, fine.seconds, fine.B_average, fine.truth / fine.area);
   EXPECT_LT(fine_error, 0.01);
   EXPECT_LT(fine_error, coarse_error);
   EXPECT_NEAR(fine.B_average, fine.truth / fine.area, 0.01 * fine.truth / fine.area);
}

}  // namespace

namespace {

// An aluminium-like plate (|x|, |y| <= 0.05 m, |z| <= 0.005 m, total
// potential) under a ring of 0.03 m at z = 0.02 m switched on at t = 0:
// the eddy currents circle, so the current through the whole cut x = 0
// vanishes, the two halves of the cut x = 0.0125 m carry equal and
// opposite currents, and the other side of a half-cut (the mirror cut
// x = -0.0125 m, which carries the same current) counts it with the
// opposite sign. A repeated id gets no element: it prints 0.
const double PLATE = 0.05, SHEET = 0.005, CUT = 0.0125;

KORVA_BOX plate_box() {
   KORVA_BOX b;
   b.xs = b.ys = mirrored({0.0, CUT, 0.025, 0.0375, PLATE, 0.08, 0.15, 0.3});
   b.zs = mirrored({0.0, SHEET, 0.015, 0.03, 0.06, 0.15, 0.3});
   return b;
}

// Quadrilaterals of the plane x = xs[i] over the plate's cells, normal +x,
// material by the side of y.
std::vector<KORVA_QUAD> cut_quads(const KORVA_BOX &b, double x, int material_lower, int material_upper) {
   std::vector<KORVA_QUAD> quads;
   const int i = KORVA_BOX::index_of(b.xs, x);
   for (int k = 0; k + 1 < (int)b.zs.size(); k++)
      for (int j = 0; j + 1 < b.ny(); j++) {
         const double yc = (b.ys[(size_t)j] + b.ys[(size_t)j + 1]) / 2, zc = (b.zs[(size_t)k] + b.zs[(size_t)k + 1]) / 2;
         if (std::fabs(yc) > PLATE || std::fabs(zc) > SHEET) continue;
         quads.push_back({{b.node(i, j, k), b.node(i, j + 1, k), b.node(i, j + 1, k + 1), b.node(i, j, k + 1)},
                          yc > 0 ? material_upper : material_lower});
      }
   return quads;
}

std::string plate_input() {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 2;
   cards.tree_gauge = -1;
   cards.regularization = 1;
   std::string s = static_run_leading_cards(cards);
   s = replaced(s, "* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n", "* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n");
   s = replaced(s, "STEADY_CURRENT *\n1 0 0 0 0 0 0 0\n", "STEADY_CURRENT *\n0 0 0 1 0 0 0 0\n");
   s = replaced(s, "1.e-10 1.1 10.0 100 0 0 0 0 0\n", "1.e-10 1.1 10.0 100 0 1.0 0 0 0\n");
   s = replaced(s, "CYCLE_OPTION *\n1 0.0 1.0 0 0 0 0 0 0 0\n", "CYCLE_OPTION *\n2 0.0 1.e-3 0 0 0 0 0 0 0\n");
   s = replaced(s, "CONT *\n1 1 1 0 0 0 0\n", "CONT *\n1 2 1 0 0 0 0\n");
   s = replaced(s, "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n",
                "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 1\n");
   const std::string energy_card = "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n";
   s = replaced(s, energy_card,
                "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
                "* NO_SURFACES *\n5\n* MAT_ID_NOS *\n9 7 8 -7 -10\n");
   return s + NO_PERIODIC_CARDS +
          material_cards(2, "1 0 0 3.5e7 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n") +
          static_run_closing_cards("COIL 1 1 1 0 0 1 0\nLOOP 1000 0.03 0.02 0 0\n");
}

// The currents of the last table of the listing, by row.
std::vector<double> last_current_table(const std::string &out) {
   std::vector<double> currents;
   size_t at = out.rfind("       Surface Mat_id         Current flux (A)");
   if (at == std::string::npos) return currents;
   std::istringstream rows(out.substr(out.find('\n', at) + 1));
   std::string        line;
   while (std::getline(rows, line) && !line.empty()) {
      int    id = 0;
      double current = 0.0;
      if (sscanf(line.c_str(), "%d : %lf", &id, &current) == 2) currents.push_back(current);
   }
   return currents;
}

TEST(QuantityRuns, EddyCurrentsThroughCutsOfAPlate) {
   ScratchDirectory dir;
   const KORVA_BOX  b = plate_box();
   std::vector<KORVA_QUAD> quads = cut_quads(b, 0.0, 9, 9);
   for (const KORVA_QUAD &q : cut_quads(b, CUT, 8, 7)) quads.push_back(q);
   for (const KORVA_QUAD &q : cut_quads(b, -CUT, 11, 10)) quads.push_back(q);
   write_whole_file(dir.file("pre_geom"),
                    korva_box_text(
                        b,
                        [](double x, double y, double z) {
                           return std::fabs(x) < PLATE && std::fabs(y) < PLATE && std::fabs(z) < SHEET ? 1 : 2;
                        },
                        quads, {}));
   write_whole_file(dir.file("input"), plate_input());
   double seconds = 0.0;
   ASSERT_TRUE(timed_run(dir, &seconds));
   const std::vector<double> I = last_current_table(read_whole_file(dir.file("output")));
   ASSERT_EQ(I.size(), 5u);
   std::printf("plate cuts: whole %.3e A, halves %.6e A and %.6e A, other side %.6e A (%.1f s)\n",
               I[0], I[1], I[2], I[4], seconds);
   EXPECT_GT(std::fabs(I[1]), 1.0);
   EXPECT_LT(std::fabs(I[0]), 1e-3 * std::fabs(I[1]));
   EXPECT_NEAR(I[2], -I[1], 1e-6 * std::fabs(I[1]));
   EXPECT_EQ(I[3], 0.0);
   EXPECT_NEAR(I[4], -I[1], 0.05 * std::fabs(I[1]));
}

}  // namespace

namespace {

// The ring about an iron block (mu_r 1000, |x|, |y| <= 0.0625 m,
// |z| <= 0.025 m): B at points from the block's magnetization and the
// ring, printed with 16 digits, is the same when a post-processing job
// integrates it on 8 threads as when the solving job did on one.
std::string iron_input(int parallel, bool solve) {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 2;
   cards.parallel = parallel;
   std::string s = static_run_leading_cards(cards);
   s = replaced(s, "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n* SOLVE_EQUATION * POST_PROCESSING *\n1 0\n",
                solve ? "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n1 1\n* SOLVE_EQUATION * POST_PROCESSING *\n1 1\n"
                      : "* PRE_PROCESSING * MAKE_SYSTEM_MATRICES *\n0 0\n* SOLVE_EQUATION * POST_PROCESSING *\n0 1\n");
   s = replaced(s, "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 0 0\n",
                "* MESH * A * V * B * B_INTEG * J_Q *\n0 0 0 0 3 0\n");
   const std::string energy_card = "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 1 0\n";
   s = replaced(s, energy_card,
                "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n0 0 0 0\n"
                "* XSYMMETRY * YSYMMETRY * ZSYMMETRY * ROTATION *\n0 0 0 1\n"
                "* NO_POINTS * NO_MAT_IDS * NO_COIL_SERIES * INTEG_OPT * MESH_INPUT *\n3 1 1 0 0\n"
                "0 0 0.1\n0.08 0.01 0.0\n0.03 -0.02 0.05\n* MAT_IDS *\n1\n* COIL_SERIES *\n1\n");
   return s + NO_PERIODIC_CARDS +
          material_cards(2, "1 0 0 0 1000 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n") +
          static_run_closing_cards("COIL 1 1 1 0 0 1 0\nLOOP 1000 0.1 0 0 0\n");
}

std::vector<double> B_table(const std::string &out) {
   std::vector<double> values;
   const size_t        at = out.find("|B| \n", out.find("B by v_element integration (T)"));
   if (at == std::string::npos) return values;
   std::istringstream rows(out.substr(at + 5));
   for (int p = 0; p < 3; p++) {
      double number, x, y, z, b[4];
      if (!(rows >> number >> x >> y >> z >> b[0] >> b[1] >> b[2] >> b[3])) break;
      values.insert(values.end(), {b[0], b[1], b[2]});
   }
   return values;
}

TEST(QuantityRuns, BIntegrationOnOneAndEightThreads) {
   ScratchDirectory dir;
   const KORVA_BOX  b = ring_box(0);
   write_whole_file(dir.file("pre_geom"),
                    korva_box_text(
                        b,
                        [](double x, double y, double z) {
                           return std::fabs(x) < 0.0625 && std::fabs(y) < 0.0625 && std::fabs(z) < 0.025 ? 1 : 2;
                        },
                        {}, {}));
   write_whole_file(dir.file("input"), iron_input(1, true));
   ASSERT_EQ(run_program(dir.path()), "") << read_whole_file(dir.file("check")).substr(0, 3000);
   const std::vector<double> one = B_table(read_whole_file(dir.file("output")));
   write_whole_file(dir.file("input"), iron_input(8, false));
   ASSERT_EQ(run_program(dir.path()), "") << read_whole_file(dir.file("check")).substr(0, 3000);
   const std::string         out = read_whole_file(dir.file("output"));
   const std::vector<double> eight = B_table(out);
   // PARALLEL_NO is capped at the processors this process may use.
   const std::string threads = "no_parallel=" + std::to_string(std::min(8, omp_get_num_procs())) + "\n";
   EXPECT_NE(read_whole_file(dir.file("check")).find(threads), std::string::npos);
   ASSERT_EQ(one.size(), 9u);
   ASSERT_EQ(eight.size(), 9u);
   for (int p = 0; p < 3; p++) {
      const double scale = std::sqrt(one[3 * p] * one[3 * p] + one[3 * p + 1] * one[3 * p + 1] +
                                     one[3 * p + 2] * one[3 * p + 2]);
      for (int c = 0; c < 3; c++) EXPECT_NEAR(eight[(size_t)(3 * p + c)], one[(size_t)(3 * p + c)], 1e-12 * scale);
   }
   // The iron's magnetization adds to the ring's field on the axis above it.
   double ring[3];
   ring_B(0, 0, 0.1, ring);
   EXPECT_GT(one[2], ring[2]);
}

}  // namespace
