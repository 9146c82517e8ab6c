// The partner mesh formats through the real program: a MORVENTA triangle
// mesh and a QRT brick mesh give the field of the same elements written as
// a KORVA file, bit for bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "source/program_run_support.h"
#include "support/korva_bricks.h"

namespace {

// A one-step UNIF run of two materials (1 reduced air, 2 iron of mu_r 100
// in the total region) on "pre_geom" of the given code.
std::string control_input(int mesh_code, int node_order = 1) {
   STATIC_RUN_CARDS cards;
   cards.input_mesh_file = mesh_code;
   cards.iccg_conv = "1.e-12";
   std::ostringstream o;
   o << static_run_leading_cards(cards)
     << NO_PERIODIC_CARDS << material_cards(2, "1 1 0 0 1 0 0 0 0 0\n2 0 0 0 100 0 0 0 0 0\n")
     << static_run_closing_cards("COIL 1 1 1 0 0 1 0\nUNIF 0.3 -0.2 1.0 0\n");
   std::string text = o.str();
   const std::string orders = "\n1 1 0 0 0 0 1 0\n";
   text.replace(text.find(orders), orders.size(), "\n" + std::to_string(node_order) + " 1 0 0 0 0 1 0\n");
   return text;
}

std::vector<ELEMENT_B> field_of(int mesh_code, const std::string &mesh, std::string *failure,
                                int node_order = 1) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(mesh_code, node_order));
   write_whole_file(dir.file("pre_geom"), mesh);
   *failure = run_program(dir.path());
   if (!failure->empty()) return {};
   return total_region_B(dir.path(), failure);
}

void expect_bit_for_bit(const std::vector<ELEMENT_B> &a, const std::vector<ELEMENT_B> &b) {
   ASSERT_FALSE(a.empty());
   ASSERT_EQ(a.size(), b.size());
   for (size_t k = 0; k < a.size(); k++) {
      EXPECT_EQ(a[k].centre, b[k].centre) << k;
      EXPECT_EQ(a[k].B, b[k].B) << k;
   }
}

// The square [0, 100] mm squared in 4 x 4 cells of two triangles each;
// triangles 9 to 16 are of material 2 (the second list is empty).
TEST(PartnerMeshRun, MorventaGivesTheFieldOfItsPrismsAsKorva) {
   const int n = 5, N = n * n, M = 2 * 16;
   std::vector<std::vector<int>> triangles;
   for (int j = 0; j < 4; j++)
      for (int i = 0; i < 4; i++) {
         const int a = 1 + i + n * j, b = a + 1, c = a + n + 1, d = a + n;
         triangles.push_back({a, b, c});
         triangles.push_back({a, c, d});
      }
   std::string morventa = "-1 0\n" + std::to_string(N) + " " + std::to_string(M) + "\n";
   std::string korva = "GRID (I8,3E24.16)\n";
   char line[160];
   for (int j = 0; j < n; j++)
      for (int i = 0; i < n; i++) {
         morventa += std::to_string(25 * i) + " " + std::to_string(25 * j) + "\n";
      }
   for (int level = 0; level < 2; level++)
      for (int k = 0; k < N; k++) {
         snprintf(line, sizeof line, "%8d%24.16E%24.16E%24.16E\n", k + 1 + level * N,
                  25.0 * (k % n) / 1000.0, 25.0 * (k / n) / 1000.0, (double)level);
         korva += line;
      }
   korva += "-1\nCONC\n";
   for (size_t k = 0; k < triangles.size(); k++) {
      const std::vector<int> &t = triangles[k];
      morventa += std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + "\n";
      const int number = (int)k + 1;
      const int material = number >= 9 && number <= 16 ? 2 : 1;
      snprintf(line, sizeof line, "%d 306 %d %d %d %d %d %d %d\n", number, material, t[0], t[1],
               t[2], t[0] + N, t[1] + N, t[2] + N);
      korva += line;
   }
   morventa += "0 8\n9 10 11 12 13 14 15 16\n0 0\n";
   korva += "-1\n";
   std::string failure;
   const std::vector<ELEMENT_B> partner = field_of(13, morventa, &failure);
   ASSERT_EQ(failure, "");
   const std::vector<ELEMENT_B> native = field_of(2, korva, &failure);
   ASSERT_EQ(failure, "");
   EXPECT_EQ(partner.size(), 8u);
   expect_bit_for_bit(partner, native);
}

// 4 x 4 x 4 bricks, the inner 2 x 2 x 2 of material 2: the QRT file holds
// the coordinates the KORVA reader makes of the bricks' millimetres.
TEST(PartnerMeshRun, QrtGivesTheFieldOfItsBricksAsKorva) {
   KORVA_BRICKS m;
   for (int k = 0; k <= 4; k++) {
      m.x.push_back(0.025 * k);
      m.y.push_back(0.025 * k);
      m.z.push_back(0.02 * k);
   }
   m.material = [](int i, int j, int k) {
      return i >= 1 && i <= 2 && j >= 1 && j <= 2 && k >= 1 && k <= 2 ? 2 : 1;
   };
   auto as_read = [](double metres) {
      char mm[32];
      snprintf(mm, sizeof mm, "%16.8E", metres * 1e3);
      return std::strtod(mm, nullptr) * 0.001;
   };
   char line[200];
   std::string qrt = "125\n";
   for (int k = 0; k <= 4; k++)
      for (int j = 0; j <= 4; j++)
         for (int i = 0; i <= 4; i++) {
            snprintf(line, sizeof line, "%d 0 %.17g %.17g %.17g\n", m.node(i, j, k), as_read(m.x[(size_t)i]),
                     as_read(m.y[(size_t)j]), as_read(m.z[(size_t)k]));
            qrt += line;
         }
   qrt += "64 0 0\n";
   int number = 0;
   for (int k = 0; k < 4; k++)
      for (int j = 0; j < 4; j++)
         for (int i = 0; i < 4; i++) {
            int n[8];
            m.cell_nodes(i, j, k, n);
            snprintf(line, sizeof line, "%d 8 %d 0 %d %d %d %d %d %d %d %d\n", ++number,
                     m.material(i, j, k), n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
            qrt += line;
         }
   std::string failure;
   const std::vector<ELEMENT_B> partner = field_of(14, qrt, &failure);
   ASSERT_EQ(failure, "");
   const std::vector<ELEMENT_B> native = field_of(2, m.text(), &failure);
   ASSERT_EQ(failure, "");
   EXPECT_EQ(partner.size(), 8u);
   expect_bit_for_bit(partner, native);
}

// The same 4 x 4 x 4 bricks as 20-node hexahedra: corners and mid-edge
// nodes on the lattice of half cells, numbered x fastest from 1. Each
// element lists its nodes in the KORVA order of its kind (corners and the
// mid-nodes between them round the bottom face, the four upright edges,
// then round the top face); the QRT record takes the same list.
struct HEXA20_BRICKS {
   static constexpr int cells = 4, lines = 2 * cells + 1;
   static int node(int I, int J, int K) { return 1 + I + lines * (J + lines * K); }
   static int material(int i, int j, int k) {
      return i >= 1 && i <= 2 && j >= 1 && j <= 2 && k >= 1 && k <= 2 ? 2 : 1;
   }
   // Positions on the half-cell lattice (0, 1, 2 across a cell) in KORVA order.
   static constexpr int order[20][3] = {
       {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}, {0, 2, 0},
       {0, 1, 0}, {0, 0, 1}, {2, 0, 1}, {2, 2, 1}, {0, 2, 1}, {0, 0, 2}, {1, 0, 2},
       {2, 0, 2}, {2, 1, 2}, {2, 2, 2}, {1, 2, 2}, {0, 2, 2}, {0, 1, 2}};
   std::vector<int> element_nodes(int i, int j, int k) const {
      std::vector<int> n;
      for (const auto &o : order) n.push_back(node(2 * i + o[0], 2 * j + o[1], 2 * k + o[2]));
      return n;
   }
   // The lattice nodes the elements use, with their coordinates as text.
   std::vector<std::pair<int, std::string>> used_nodes() const {
      std::vector<char> used(lines * lines * lines + 1, 0);
      for (int k = 0; k < cells; k++)
         for (int j = 0; j < cells; j++)
            for (int i = 0; i < cells; i++)
               for (int n : element_nodes(i, j, k)) used[(size_t)n] = 1;
      std::vector<std::pair<int, std::string>> list;
      char text[100];
      for (int K = 0; K < lines; K++)
         for (int J = 0; J < lines; J++)
            for (int I = 0; I < lines; I++) {
               if (!used[(size_t)node(I, J, K)]) continue;
               snprintf(text, sizeof text, "%24.16E%24.16E%24.16E", 0.0125 * I, 0.0125 * J, 0.01 * K);
               list.emplace_back(node(I, J, K), text);
            }
      return list;
   }
   std::string korva() const {
      std::string s = "GRID (I8,3E24.16)\n";
      char number[16];
      for (const auto &n : used_nodes()) {
         snprintf(number, sizeof number, "%8d", n.first);
         s += number + n.second + "\n";
      }
      s += "-1\nCONC\n";
      records([&](int e, int m, const std::vector<int> &n) {
         s += std::to_string(e) + " 320 " + std::to_string(m);
         for (int v : n) s += " " + std::to_string(v);
         s += "\n";
      });
      return s + "-1\n";
   }
   std::string qrt() const {
      const auto nodes = used_nodes();
      std::string s = std::to_string(nodes.size()) + "\n";
      for (const auto &n : nodes) s += std::to_string(n.first) + " 0 " + n.second + "\n";
      s += std::to_string(cells * cells * cells) + " 0 0\n";
      records([&](int e, int m, const std::vector<int> &n) {
         s += std::to_string(e) + " 20 " + std::to_string(m) + " 0";
         for (int v : n) s += " " + std::to_string(v);
         s += "\n";
      });
      return s;
   }
   template <typename WRITE>
   void records(WRITE write) const {
      int number = 0;
      for (int k = 0; k < cells; k++)
         for (int j = 0; j < cells; j++)
            for (int i = 0; i < cells; i++) write(++number, material(i, j, k), element_nodes(i, j, k));
   }
};

// With second-order nodal functions both readers keep the 20-node kind.
TEST(PartnerMeshRun, QrtTwentyNodeBricksGiveTheFieldOfTheKorvaFile) {
   const HEXA20_BRICKS m;
   std::string failure;
   const std::vector<ELEMENT_B> partner = field_of(14, m.qrt(), &failure, 2);
   ASSERT_EQ(failure, "");
   const std::vector<ELEMENT_B> native = field_of(2, m.korva(), &failure, 2);
   ASSERT_EQ(failure, "");
   EXPECT_EQ(partner.size(), 8u);
   expect_bit_for_bit(partner, native);
   for (const ELEMENT_B &e : partner) EXPECT_GT(e.B[2], 0.0);   // the iron carries the field
}

}  // namespace
