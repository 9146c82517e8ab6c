// The force on a linear iron block beside a rectangular coil, through the
// real program on structured KORVA meshes, proved by virtual work.
//
// The coil (RECT, 1000 ampere-turns, centre line the square |x| = |y| =
// 0.06 m with corners of radius 0.01 m, section 8 x 8 mm) lies in a
// reduced-potential box of air (|x|, |y| < 0.08 m, |z| < 0.02 m). The block
// (mu_r 1000, 0.04 x 0.08 x 0.04 m) sits beside it in the total-potential
// air, x from 0.16 m. Cells of side h fill -0.08 m <= x <= 0.26 m,
// |y| <= 0.08 m and |z| <= 0.06 m: the coil, the gap, the block and the
// air over it (with coarse cells left over the block, the two methods
// below drift apart as h falls); coarser air lies beyond.
//
// Moving the block by one cell changes only the materials of the cells,
// so the coil's flux Psi, a flux loop of mesh edges along the coil's
// centre line, differs between the positions by the block alone, and the
// co-energy at constant current gives
//    Fx = (NI / 2) (Psi(+h) - Psi(-h)) / 2h,
// to be met by the block's row of the nodal-force table at the middle
// position, with B at the Gauss points (MAT_POINTS 1), where the element
// force is the exact derivative of the element energy. These runs keep the
// quarter y, z >= 0 (below). The energy table cannot give the co-energy:
// it sums the total region only, and the winding lies in the reduced one.
//
// The same runs show the two sides of the iron: the coil's Psi rises when
// the block's mu_r goes from 1 to 1000, while the block's own energy row
// falls to B^2 V / (2 mu0 mu_r) of its (larger) B, B taken at the element
// centres from the "magnetic" post file.
//
// Half models: the plane y = 0 is a plane of zero normal B (Bn0), the
// plane z = 0 one of zero tangential H (Ht0); the force of each half
// model, completed on its symmetry plane, is half the full model's (a
// quarter's a quarter), its flux loop half or all of the coil's, its
// energies the same part.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "output/korva_box_support.h"
#include "output/timed_run_support.h"
#include "source/program_run_support.h"
#include "support/run_directory_support.h"

namespace {

const double MU0 = 1.2566370614359173e-6;
const double AMPERE_TURNS = 1000.0, CENTRE_LINE = 0.06;
const double REDUCED_SIDE = 0.08, REDUCED_HEIGHT = 0.02;
const double BLOCK_X = 0.16, BLOCK_LENGTH = 0.04, BLOCK_HALF_WIDTH = 0.04, BLOCK_HALF_HEIGHT = 0.02;
enum { REDUCED_AIR = 1, AIR = 2, BLOCK = 3 };
// HALF_Y keeps y >= 0 (Bn0 on y = 0), HALF_Z z >= 0 (Ht0 on z = 0), QUARTER both.
enum MODEL { FULL, HALF_Y, HALF_Z, QUARTER };

bool cut_at_y(MODEL m) { return m == HALF_Y || m == QUARTER; }
bool cut_at_z(MODEL m) { return m == HALF_Z || m == QUARTER; }

// How many copies of the meshed part make the whole model.
int copies(MODEL m) { return m == FULL ? 1 : m == QUARTER ? 4 : 2; }

struct CASE {
   double h = 0.02;      // the cell of the coil and block region
   int    shift = 0;     // the block's position in cells
   double mu_r = 1000.0;
   MODEL  model = FULL;
};

// Nodes every h from `from` to `to`, then the coarse air steps beyond.
std::vector<double> axis(double from, double to, double h, const std::vector<double> &below,
                         const std::vector<double> &above) {
   std::vector<double> nodes(below);
   const int cells = (int)std::lround((to - from) / h);
   for (int k = 0; k <= cells; k++) nodes.push_back(from + k * h);
   nodes.insert(nodes.end(), above.begin(), above.end());
   return nodes;
}

KORVA_BOX box_of(const CASE &c) {
   KORVA_BOX b;
   const double top = 0.06;   // fine cells over the block as well
   b.xs = axis(-REDUCED_SIDE, 0.26, c.h, {-0.6, -0.35, -0.2, -0.12}, {0.32, 0.4, 0.5, 0.6});
   b.ys = axis(cut_at_y(c.model) ? 0.0 : -REDUCED_SIDE, REDUCED_SIDE, c.h,
               cut_at_y(c.model) ? std::vector<double>{} : std::vector<double>{-0.6, -0.35, -0.2, -0.12},
               {0.12, 0.2, 0.35, 0.6});
   b.zs = axis(cut_at_z(c.model) ? 0.0 : -top, top, c.h,
               cut_at_z(c.model) ? std::vector<double>{} : std::vector<double>{-0.6, -0.3, -0.15, -0.08},
               {0.08, 0.15, 0.3, 0.6});
   return b;
}

int material_at(const CASE &c, double x, double y, double z) {
   if (std::fabs(x) < REDUCED_SIDE && std::fabs(y) < REDUCED_SIDE && std::fabs(z) < REDUCED_HEIGHT)
      return REDUCED_AIR;
   const double x0 = BLOCK_X + c.shift * c.h;
   if (x > x0 && x < x0 + BLOCK_LENGTH && std::fabs(y) < BLOCK_HALF_WIDTH && std::fabs(z) < BLOCK_HALF_HEIGHT)
      return BLOCK;
   return AIR;
}

// The coil's centre line as a chain of mesh nodes at z = 0, counter-clockwise
// seen from +z: the closed square, or its half y >= 0 from (s, 0) to (-s, 0).
std::vector<int> centre_line(const KORVA_BOX &b, bool half) {
   const int k = KORVA_BOX::index_of(b.zs, 0.0);
   const int lo = KORVA_BOX::index_of(b.xs, -CENTRE_LINE), hi = KORVA_BOX::index_of(b.xs, CENTRE_LINE);
   const int ylo = KORVA_BOX::index_of(b.ys, -CENTRE_LINE), yhi = KORVA_BOX::index_of(b.ys, CENTRE_LINE);
   std::vector<int> chain;
   if (half) {
      const int y0 = KORVA_BOX::index_of(b.ys, 0.0);
      for (int j = y0; j < yhi; j++) chain.push_back(b.node(hi, j, k));
      for (int i = hi; i > lo; i--) chain.push_back(b.node(i, yhi, k));
      for (int j = yhi; j >= y0; j--) chain.push_back(b.node(lo, j, k));
      return chain;
   }
   for (int i = lo; i < hi; i++) chain.push_back(b.node(i, ylo, k));
   for (int j = ylo; j < yhi; j++) chain.push_back(b.node(hi, j, k));
   for (int i = hi; i > lo; i--) chain.push_back(b.node(i, yhi, k));
   for (int j = yhi; j > ylo; j--) chain.push_back(b.node(lo, j, k));
   chain.push_back(chain.front());
   return chain;
}

std::string control_input(const CASE &c, const KORVA_BOX &b) {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = 2;
   cards.tree_gauge = -1;
   cards.regularization = 1;
   // KORVA post files, element values only, wide numbers; the magnetic
   // file gives the block's B.
   std::string s = with_element_post_files(static_run_leading_cards(cards), "0 0 1 0 0 0 0 0 0 0 0 0");
   s = replaced(s, "* MAT_POINTS *\n2 3 0\n", "* MAT_POINTS *\n2 3 1\n");
   s = replaced(s, "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 0 0\n",
                "* Q_AVERAGE * HEAT * MAG_FLUX * CUR_FLUX *\n0 0 1 0\n");
   std::ostringstream loop;
   const std::vector<int> chain = centre_line(b, cut_at_y(c.model));
   loop << "* NO_LOOPS * READ_OPTION *\n1 0\n* NO_NODES *\n" << chain.size() << "\n* NODE_IDS *\n";
   for (size_t k = 0; k < chain.size(); k++)
      loop << chain[k] << (k % 10 == 9 || k + 1 == chain.size() ? "\n" : " ");
   const std::string force_card = "* FORCE_J_B * FORCE_NODAL * MAGNETIC_ENERGY * IRON_LOSS *\n";
   s = replaced(s, force_card + "0 0 1 0\n", force_card + "0 1 1 0\n" + loop.str());
   const std::string planes = "*  CX  *  CY  *  CZ  *  C(m)  *\n";
   if (cut_at_y(c.model))
      s = replaced(s, "* NO_BN0_PLANES *\n0\n", "* NO_BN0_PLANES *\n1\n" + planes + "0 1 0 0\n");
   if (cut_at_z(c.model))
      s = replaced(s, "* NO_HT0_PLANES *\n0\n", "* NO_HT0_PLANES *\n1\n" + planes + "0 0 1 0\n");
   std::ostringstream materials;
   materials << REDUCED_AIR << " 1 0 0 1 0 0 0 0 0\n"
             << AIR << " 0 0 0 1 0 0 0 0 0\n"
             << BLOCK << " 0 0 0 " << c.mu_r << " 0 0 0 0 0\n";
   std::ostringstream coil;
   coil << "COIL 1 1 1 0 0 1 0\nRECT " << AMPERE_TURNS << " 0\n0 0 0 0.05 0.05 0.01 0.008 0.008\n";
   return s + NO_PERIODIC_CARDS + material_cards(3, materials.str()) +
          static_run_closing_cards(coil.str());
}

// What a run gives, for the whole model: a part's rows times its copies.
struct RESULT {
   double psi = 0.0;                      // the coil's flux, Wb
   double force[3] = {0, 0, 0};           // the block's row of the nodal-force table, N
   double total_force[3] = {0, 0, 0};     // its Total row
   double W_block = 0.0, W_air = 0.0;     // energy rows, J
   double W_from_B = 0.0;                 // B^2 V / (2 mu0 mu_r) summed over the block's elements
   double seconds = 0.0;
   int    elements = 0;
};

// The numbers after `label` in the text from `title` on.
std::vector<double> numbers_after(const std::string &text, const std::string &title, const std::string &label,
                                  int count) {
   std::vector<double> values;
   const size_t from = text.find(title);
   if (from == std::string::npos) return values;
   const size_t at = text.find(label, from);
   if (at == std::string::npos) return values;
   const char *p = text.c_str() + at + label.size();
   for (int k = 0; k < count; k++) {
      char *end = nullptr;
      const double v = std::strtod(p, &end);
      if (end == p) break;
      values.push_back(v);
      p = end;
   }
   return values;
}

// B of every element of the "magnetic" file, by element number.
std::map<int, std::vector<double>> element_B(const std::string &text) {
   return block_records(text, "EVAL   3");
}

RESULT run_case(const CASE &c) {
   RESULT           r;
   ScratchDirectory dir;
   const KORVA_BOX  b = box_of(c);
   write_whole_file(dir.file("pre_geom"),
                    korva_box_text(b, [&](double x, double y, double z) { return material_at(c, x, y, z); }, {}, {}));
   write_whole_file(dir.file("input"), control_input(c, b));
   if (!timed_run(dir, &r.seconds)) return r;
   const std::string out = read_whole_file(dir.file("output"));
   const std::vector<double> flux =
       numbers_after(out, "Loop No         Magnetic flux (Wb)", "  1  :", 1);
   const std::vector<double> force = numbers_after(out, "Total NODAL Forces", "   MAT       3", 3);
   const std::vector<double> total = numbers_after(out, "Total NODAL Forces", " Total        ", 3);
   const std::vector<double> block = numbers_after(out, "Total magnetic energy in regions", "            3", 1);
   const std::vector<double> air = numbers_after(out, "Total magnetic energy in regions", "            2", 1);
   // The force table lists magnetic and conducting materials only.
   const size_t block_row = c.mu_r != 1.0 ? 3 : 0;
   EXPECT_TRUE(flux.size() == 1 && force.size() == block_row && total.size() == 3 && block.size() == 1 &&
               air.size() == 1)
       << out;
   if (flux.size() != 1 || force.size() != block_row || total.size() != 3 || block.size() != 1 ||
       air.size() != 1)
      return r;
   const int n = copies(c.model);
   r.psi = cut_at_y(c.model) ? 2 * flux[0] : flux[0];
   for (size_t k = 0; k < 3; k++) {
      if (block_row != 0) r.force[k] = n * force[k];
      r.total_force[k] = n * total[k];
   }
   r.W_block = n * block[0], r.W_air = n * air[0];
   // The block's energy from its elements' B, cell by cell.
   const std::map<int, std::vector<double>> B = element_B(read_whole_file(dir.file("magnetic")));
   int number = 1;
   for (size_t k = 0; k + 1 < b.zs.size(); k++)
      for (size_t j = 0; j + 1 < b.ys.size(); j++)
         for (size_t i = 0; i + 1 < b.xs.size(); i++, number++) {
            const double dx = b.xs[i + 1] - b.xs[i], dy = b.ys[j + 1] - b.ys[j], dz = b.zs[k + 1] - b.zs[k];
            if (material_at(c, b.xs[i] + dx / 2, b.ys[j] + dy / 2, b.zs[k] + dz / 2) != BLOCK) continue;
            const auto found = B.find(number);
            EXPECT_TRUE(found != B.end() && found->second.size() >= 3) << number;
            if (found == B.end() || found->second.size() < 3) continue;
            const std::vector<double> &v = found->second;
            r.W_from_B += n * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * dx * dy * dz / (2 * MU0 * c.mu_r);
         }
   r.elements = number - 1;
   return r;
}

// The virtual-work force from the middle and shifted positions of one mesh,
// and the block's row at the middle, printed.
struct VIRTUAL_WORK {
   RESULT middle;
   double virtual_work = 0.0, error = 0.0;
};

VIRTUAL_WORK virtual_work_on(double h) {
   VIRTUAL_WORK v;
   CASE c;
   c.h = h;
   c.model = QUARTER;
   c.shift = -1;
   const RESULT minus = run_case(c);
   c.shift = 1;
   const RESULT plus = run_case(c);
   c.shift = 0;
   v.middle = run_case(c);
   v.virtual_work = AMPERE_TURNS / 2 * (plus.psi - minus.psi) / (2 * h);
   v.error = std::fabs(v.middle.force[0] / v.virtual_work - 1);
   std::printf("h %.3f m (%d cells): Psi %.8e / %.8e / %.8e Wb, virtual work Fx %.6e N, "
               "block row Fx %.6e N (%.2f %%); %.1f s, %.1f s, %.1f s\n",
               h, v.middle.elements, minus.psi, v.middle.psi, plus.psi, v.virtual_work,
               v.middle.force[0], 100 * v.error, minus.seconds, v.middle.seconds, plus.seconds);
   return v;
}

TEST(VirtualWorkRun, BlockForceByFluxLinkageAndTheIronsTwoSides) {
   const VIRTUAL_WORK coarse = virtual_work_on(0.02);
   const VIRTUAL_WORK fine = virtual_work_on(0.01);
   EXPECT_LT(coarse.middle.force[0], 0.0) << "the coil draws the block towards it";
   EXPECT_LT(coarse.error, 0.03);
   EXPECT_LT(fine.error, 0.03);
   EXPECT_LT(fine.error, coarse.error);

   // The block's energy at the Gauss points against its centre B: a few
   // per cent on these cells.
   CASE air;
   air.model = QUARTER;
   air.mu_r = 1.0;
   const RESULT a = run_case(air);
   const RESULT &iron = coarse.middle;
   std::printf("mu_r 1: Psi %.8e Wb, block energy %.6e J (from B %.6e J); mu_r 1000: Psi %.8e Wb, "
               "block energy %.6e J (from B %.6e J); %.1f s\n",
               a.psi, a.W_block, a.W_from_B, iron.psi, iron.W_block, iron.W_from_B, a.seconds);
   EXPECT_GT(iron.psi, a.psi);
   EXPECT_LT(iron.W_block, 0.01 * a.W_block);
   EXPECT_NEAR(a.W_block, a.W_from_B, 0.05 * a.W_block);
   EXPECT_NEAR(iron.W_block, iron.W_from_B, 0.05 * iron.W_block);
}

TEST(VirtualWorkRun, HalfModelsGiveTheFullModelsForce) {
   const RESULT full = run_case(CASE{});
   const char *const names[] = {"full", "y >= 0, Bn0 on y = 0", "z >= 0, Ht0 on z = 0", "quarter y, z >= 0"};
   std::printf("full: block Fx %.6e N, Psi %.8e Wb, %d cells, %.1f s\n", full.force[0], full.psi, full.elements,
               full.seconds);
   EXPECT_LT(std::fabs(full.force[1]), 1e-6 * std::fabs(full.force[0]));
   EXPECT_LT(std::fabs(full.force[2]), 1e-6 * std::fabs(full.force[0]));
   for (const MODEL model : {HALF_Y, HALF_Z, QUARTER}) {
      SCOPED_TRACE(names[model]);
      CASE c;
      c.model = model;
      const RESULT part = run_case(c);
      std::printf("%s: block Fx %.6e N, Psi %.8e Wb, %d cells, %.1f s\n", names[model], part.force[0], part.psi,
                  part.elements, part.seconds);
      EXPECT_NEAR(part.force[0], full.force[0], 0.01 * std::fabs(full.force[0]));
      EXPECT_NEAR(part.total_force[0], full.total_force[0], 0.01 * std::fabs(full.total_force[0]));
      EXPECT_NEAR(part.psi, full.psi, 0.01 * full.psi);
      EXPECT_NEAR(part.W_block, full.W_block, 0.01 * full.W_block);
      EXPECT_NEAR(part.W_air, full.W_air, 0.01 * full.W_air);
   }
}

}  // namespace
