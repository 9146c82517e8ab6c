// Second-order edge elements whose redundant edge unknowns are left out,
// through the real program: a cube of tetrahedra in a uniform field gives
// B0 with and without the elimination (and the corner rule), with fewer
// unknowns by exactly the edges that lost theirs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/tetra_cube_mesh.h"
#include "source/program_run_support.h"

namespace {

const double B0[3] = {0.3, -0.2, 1.0};

// The tetrahedral cube (block total, mu_r 1; air reduced) as 10-node
// elements of the second edge order; `edge_type` the card "* EDGE_TYPE *
// ELIMINATE_HIGHER_ORDER_EDGES * BIRO_STYLE *".
std::string control_input(const std::string &edge_type) {
   STATIC_RUN_CARDS cards;
   cards.tree_gauge = -1, cards.regularization = 1;
   cards.input_mesh_file = 2;
   std::ostringstream s;
   s << static_run_leading_cards(cards)
     << NO_PERIODIC_CARDS << material_cards(2, "1 0 0 0 1 0 0 0 0 0\n2 1 0 0 1 0 0 0 0 0\n")
     << static_run_closing_cards("COIL 1 1 1 0 0 1 0\nUNIF 0.3 -0.2 1.0 0\n");
   std::string text = s.str();
   const std::string order = "\n1 1 0 0 0 0 1 0\n";
   text.replace(text.find(order), order.size(),
                "\n2 2 0 0 0 0 1 0\n* EDGE_TYPE * ELIMINATE_HIGHER_ORDER_EDGES * BIRO_STYLE *\n" +
                    edge_type + "\n");
   return text;
}

struct NUMBERED_RUN {
   std::vector<ELEMENT_B> field;
   int unknowns = -1;
   int edges_without_unknown = -1;
};

NUMBERED_RUN run(const std::string &edge_type, std::string *failure) {
   ScratchDirectory dir;
   write_whole_file(dir.file("input"), control_input(edge_type));
   write_whole_file(dir.file("pre_geom"), quadratic_mesh(true));
   NUMBERED_RUN r;
   *failure = run_program(dir.path());
   if (!failure->empty()) return r;
   r.field = total_region_B(dir.path(), failure);
   const ChildResult child = run_in_child([&] {
      read_back_model(dir.path());
      int without = 0;
      for (int k = 0; k < no_edges; k++) without += edges[k].potential == nullptr ? 1 : 0;
      FILE *out = fopen((dir.path() + "counts").c_str(), "w");
      fprintf(out, "%d %d\n", no_unknowns, without);
      fclose(out);
   });
   if (child.status != 0) *failure += "counts: " + child.err;
   std::istringstream in(read_whole_file(dir.path() + "counts"));
   in >> r.unknowns >> r.edges_without_unknown;
   return r;
}

void expect_uniform(const NUMBERED_RUN &r) {
   ASSERT_FALSE(r.field.empty());
   for (const ELEMENT_B &e : r.field)
      for (int c = 0; c < 3; c++) EXPECT_NEAR(e.B[c], B0[c], 1e-6);
}

void expect_fewer(const NUMBERED_RUN &plain, const NUMBERED_RUN &fewer) {
   expect_uniform(fewer);
   ASSERT_EQ(plain.field.size(), fewer.field.size());
   for (size_t k = 0; k < plain.field.size(); k++)
      for (int q = 0; q < 3; q++) EXPECT_NEAR(plain.field[k].B[q], fewer.field[k].B[q], 1e-8);
   const int marked = fewer.edges_without_unknown - plain.edges_without_unknown;
   EXPECT_GT(marked, 0);
   EXPECT_EQ(plain.unknowns - fewer.unknowns, marked);
}

// The elimination and the corner rule on 24-edge tetrahedra, the
// elimination on 18-edge ones, each against its kind without either.
TEST(HighOrderEliminationRun, FewerUnknownsTheSameUniformField) {
   static const struct {
      const char *plain;
      std::vector<const char *> eliminated;
   } kinds[] = {
       {"0 -1 -1", {"0 0 -1", "0 -1 0"}},
       {"1 -1 -1", {"1 0 -1"}},
   };
   for (const auto &kind : kinds) {
      std::string failure;
      const NUMBERED_RUN plain = run(kind.plain, &failure);
      ASSERT_EQ(failure, "");
      expect_uniform(plain);
      for (const char *card : kind.eliminated) {
         SCOPED_TRACE(card);
         const NUMBERED_RUN fewer = run(card, &failure);
         ASSERT_EQ(failure, "");
         expect_fewer(plain, fewer);
      }
   }
}

}  // namespace
